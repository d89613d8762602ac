/*
 * Joins the name onto a fixed folder without asking the system, so the result is never empty here.
 */
#include "platform/policy_location.h"

namespace fumidori {

QString machine_policy_file(const QString& file_name) {
  return QStringLiteral("/etc/fumidori/") + file_name;
}

}  // namespace fumidori

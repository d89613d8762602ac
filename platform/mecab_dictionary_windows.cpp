/*
 * Builds the dictionary path from the running program's folder, so a QCoreApplication must already
 * exist.
 */
#include <QCoreApplication>

#include "platform/mecab_dictionary.h"

namespace fumidori {

QString mecab_dictionary_folder() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/dic");
}

const char* mecab_no_settings_file() { return "nul"; }

}  // namespace fumidori

#include "platform/policy_location.h"

// windows.h first: the others need its types.
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace fumidori {

QString machine_policy_file(const QString& file_name) {
  // Asked of the system, not read from %ProgramData%: a user can change their own environment.
  PWSTR folder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder))) {
    CoTaskMemFree(folder);
    return {};
  }
  const QString path = QString::fromWCharArray(folder) + QStringLiteral("\\Fumidori\\") + file_name;
  CoTaskMemFree(folder);
  return path;
}

}  // namespace fumidori

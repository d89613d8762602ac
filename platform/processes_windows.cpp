#include "platform/processes.h"

// windows.h first: the others need its types.
#include <windows.h>

#include <lmcons.h>

#include <QFileInfo>

namespace fumidori {

bool program_running(qint64 pid, const QString& program_file) {
  if (pid <= 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    // Not there, or not ours to look at: only "access denied" means it is alive.
    return GetLastError() == ERROR_ACCESS_DENIED;
  }
  DWORD exit_code = 0;
  bool running = GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE;
  if (running) {
    wchar_t image[MAX_PATH * 2];
    DWORD size = MAX_PATH * 2;
    if (QueryFullProcessImageNameW(process, 0, image, &size)) {
      const QString name = QFileInfo(QString::fromWCharArray(image, static_cast<int>(size))).fileName();
      running = name.compare(program_file, Qt::CaseInsensitive) == 0;
    }
  }
  CloseHandle(process);
  return running;
}

QString signed_in_user() {
  wchar_t name[UNLEN + 1];
  DWORD size = UNLEN + 1;
  if (GetUserNameW(name, &size) && size > 0) {
    // The size counts the ending zero.
    return QString::fromWCharArray(name, static_cast<int>(size) - 1);
  }
  return qEnvironmentVariable("USERNAME");
}

}  // namespace fumidori

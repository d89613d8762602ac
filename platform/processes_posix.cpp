#include "platform/processes.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>

namespace fumidori {

bool program_running(qint64 pid, const QString& program_file) {
  if (pid <= 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  // Linux names the process's program; elsewhere (or without permission) the number is enough.
  const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(pid));
  const QString target = exe.symLinkTarget();
  if (target.isEmpty()) return true;
  // A program replaced on disk while running shows " (deleted)" after its name.
  QString name = QFileInfo(target).fileName();
  name.remove(QStringLiteral(" (deleted)"));
  return name == program_file;
}

QString signed_in_user() {
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr) {
    return QString::fromLocal8Bit(entry->pw_name);
  }
  return qEnvironmentVariable("USER");
}

}  // namespace fumidori

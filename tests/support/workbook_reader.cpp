#include "support/workbook_reader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fumidori::test {

namespace {

#ifdef _WIN32
// The path as the host's programs see it. The Windows build's tests run under Wine, which starts
// the host's Python but gives the test its own drive letters.
QString host_path(const QString& path) {
  using ToUnix = char* (*)(const wchar_t*);
  const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (to_unix == nullptr) return path;
  const QString native = QDir::toNativeSeparators(path);
  char* unix_name = to_unix(reinterpret_cast<const wchar_t*>(native.utf16()));
  if (unix_name == nullptr) return path;
  const QString result = QString::fromUtf8(unix_name);
  HeapFree(GetProcessHeap(), 0, unix_name);
  return result;
}
#endif

}  // namespace

QByteArray run_host_python(const QString& script_name, const QStringList& paths) {
  const QString script = QStringLiteral(FUMIDORI_TESTS_DIR "/support/") + script_name;
#ifdef _WIN32
  // Under Wine a host program starts, but its output and its end cannot be waited for: it writes
  // its answer to a file, renamed into place when whole.
  QTemporaryDir answers;
  const QString answer = answers.filePath(QStringLiteral("answer"));
  QStringList arguments{host_path(script)};
  for (const QString& path : paths) arguments << host_path(path);
  arguments << host_path(answer);
  if (!QProcess::startDetached(QStringLiteral("Z:/usr/bin/python3"), arguments)) {
    qWarning("Python could not be started");
    return {};
  }
  QElapsedTimer waited;
  waited.start();
  while (!QFileInfo::exists(answer) && waited.elapsed() < 60000) QThread::msleep(50);
  QFile file(answer);
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning("No answer from Python");
    return {};
  }
  return file.readAll();
#else
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + paths);
  if (!python.waitForFinished(60000) || python.exitCode() != 0) {
    qWarning("%s", python.readAllStandardError().constData());
    return {};
  }
  return python.readAllStandardOutput();
#endif
}

QJsonObject read_workbook(const QString& path) {
  const QJsonObject book =
      QJsonDocument::fromJson(run_host_python(QStringLiteral("read_workbook.py"), {path})).object();
  if (book.contains(QStringLiteral("error"))) {
    qWarning("%s", qPrintable(book[QStringLiteral("error")].toString()));
    return {};
  }
  return book;
}

}  // namespace fumidori::test

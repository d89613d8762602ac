/*
 * Runs one named part of a test in a second process of the same program. ChildPart objects put
 * their functions in a map as they are constructed, so the child, being the same executable, finds
 * them by name. Child sends flag, part name and arguments on the command line, where is_child and
 * run_child read them back; the answer returns as a "ready" line, output and exit status.
 */
#include "support/child_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fumidori::test {

namespace {

constexpr const char* CHILD_FLAG = "--fumidori-child";

// A local static is built on first use, so static ChildPart objects of other source files can
// register whatever the initialisation order.
QMap<QString, ChildPart::Body>& parts() {
  static QMap<QString, ChildPart::Body> registered;
  return registered;
}

}  // namespace

ChildPart::ChildPart(const char* name, Body body) {
  parts().insert(QString::fromUtf8(name), std::move(body));
}

Child::Child(const QString& part, const QStringList& arguments) {
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.setWorkingDirectory(QDir::currentPath());
  process_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  process_.start(QCoreApplication::applicationFilePath(),
                 QStringList{QString::fromLatin1(CHILD_FLAG), part} + arguments);
  started_ = process_.waitForStarted(60000);
}

Child::~Child() {
  if (process_.state() != QProcess::NotRunning) kill();
}

bool Child::wait_ready(int ms) {
  QByteArray seen;
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    if (process_.canReadLine() ||
        process_.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
      while (process_.canReadLine()) {
        // Lines read here are gone from what output() returns later; those after "ready" stay.
        seen = process_.readLine();
        if (seen.startsWith("ready")) return true;
      }
    } else if (process_.state() == QProcess::NotRunning) {
      return false;
    }
  }
  return false;
}

void Child::kill() {
  process_.kill();
  process_.waitForFinished(60000);
}

bool Child::wait(int ms) {
  // A child that never started has not finished its part.
  if (!started_) return false;
  // waitForFinished() returns false for a process that has already ended, so that case is answered
  // first.
  if (process_.state() == QProcess::NotRunning) return true;
  if (process_.waitForFinished(ms)) return true;
  kill();
  return false;
}

bool Child::killed() const { return started_ && process_.exitStatus() == QProcess::CrashExit; }

int Child::exit_code() const { return !started_ || killed() ? -1 : process_.exitCode(); }

QString Child::output() {
  return QString::fromUtf8(process_.readAllStandardOutput() + process_.readAllStandardError());
}

void tell_ready() {
  std::fputs("ready\n", stdout);
  // Output to a pipe is buffered in blocks; unflushed, the line would not reach wait_ready() in
  // time.
  std::fflush(stdout);
}

bool is_child(int argc, char** argv) { return argc > 2 && std::strcmp(argv[1], CHILD_FLAG) == 0; }

void run_child(int argc, char** argv) {
  // Stays the exit code when no part has the given name.
  int code = 125;
  {
    QCoreApplication app(argc, argv);
    const QString name = QString::fromLocal8Bit(argv[2]);
    QStringList arguments;
    for (int i = 3; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const auto part = parts().constFind(name);
    if (part == parts().constEnd()) {
      std::fprintf(stderr, "no child part named %s\n", argv[2]);
    } else {
      code = (*part)(arguments);
    }
    // _Exit need not flush the streams, so buffered output could be lost without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
  }
  // Leaves without running the program's static destructors: a child's end is what the parent
  // looks at, not how the program tidies up.
  std::_Exit(code);
}

}  // namespace fumidori::test

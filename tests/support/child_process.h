// Tests that kill a process mid-write start the test program again as a fresh child: a child made
// by fork() in a process with threads (the copies' worker, Qt's own) may hang on a lock another
// thread held at the fork. The child runs one named part of the test file, in the working
// directory and environment of the moment it was started.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>

namespace fumidori::test {

// A part of a test program that a child runs: its arguments in, its exit code out.
class ChildPart {
 public:
  using Body = std::function<int(const QStringList& arguments)>;
  // Registered at start-up, as a static object of the test file.
  ChildPart(const char* name, Body body);
};

// One child running a part. It is killed and waited for when it goes.
class Child {
 public:
  Child(const QString& part, const QStringList& arguments = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits until the child says it is about to begin (see `tell_ready`).
  bool wait_ready(int ms = 60000);
  // Kills it at once and waits for the end.
  void kill();
  // Waits for the end; a child that is not done in time is killed, and false returned (also for
  // a child that could not be started).
  bool wait(int ms = 120000);
  // After the end: killed by a signal (or crashed), or the code it exited with.
  bool killed() const;
  int exit_code() const;
  QString output();
  qint64 pid() const { return process_.processId(); }

 private:
  QProcess process_;
  bool started_ = false;
};

// In a child: tells the parent the part is about to begin.
void tell_ready();

// True when this program was started as a child; then `run_child` runs the part and exits.
bool is_child(int argc, char** argv);
[[noreturn]] void run_child(int argc, char** argv);

}  // namespace fumidori::test

// QTEST_MAIN, and the child parts of the file when the program is started as a child.
#define FUMIDORI_TEST_MAIN(TestObject)                                               \
  int main(int argc, char* argv[]) {                                                 \
    if (fumidori::test::is_child(argc, argv)) fumidori::test::run_child(argc, argv); \
    QApplication app(argc, argv);                                                    \
    app.setAttribute(Qt::AA_Use96Dpi, true);                                         \
    TestObject tc;                                                                   \
    QTEST_SET_MAIN_SOURCE_PATH                                                       \
    return QTest::qExec(&tc, argc, argv);                                            \
  }

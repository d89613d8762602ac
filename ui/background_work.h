// Reading a file from outside (a workbook, another teacher's data file, a list of notes) can take
// seconds. It runs off the window's thread: the window stays usable, a line says what is being read
// and for how many seconds, and a button stops it. The work looks at the stop flag between rows (a
// query through its progress handler) and returns early when it is set.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QThread;
class QTimer;

namespace fumidori {

class BackgroundWork : public QObject {
  Q_OBJECT
 public:
  using Stop = std::atomic<bool>;

  // `line` shows "what（N 秒）" while the work runs; `stop` is shown beside it and stops the work.
  // Both belong to the caller and are hidden when nothing runs.
  BackgroundWork(QLabel* line, QPushButton* stop, QObject* parent = nullptr);
  // Asks the work to stop and waits for it: nothing the work touches outlives its owner.
  ~BackgroundWork() override;

  bool running() const { return running_; }

  // Runs `work` on a thread of its own and then `done` on the window's thread (with whether the
  // teacher stopped it). One at a time: false, and nothing started, while another runs.
  bool start(const QString& what, std::function<void(const Stop&)> work,
             std::function<void(bool stopped)> done);
  // The line's text while the work runs; may be called from the work's thread.
  void set_what(const QString& what);
  // What the stop button does; tests call it to stop a read halfway.
  void stop();

 signals:
  void finished(bool stopped);

 private:
  void show_line();

  QLabel* line_;
  QPushButton* stop_button_;
  QTimer* seconds_;
  // A QThread rather than a std::thread: Qt tidies what a thread of its own kept for itself (a
  // regular expression's stack, say) when it ends, which it cannot do for a foreign one on
  // Windows.
  std::unique_ptr<QThread> thread_;
  std::shared_ptr<Stop> stop_flag_;
  QString what_;
  int elapsed_ = 0;
  bool running_ = false;
};

}  // namespace fumidori

// A line for reading a file from outside (another teacher's data file, a backup to restore, a
// year copy): the read runs off the window's thread with the seconds shown and a stop button,
// while the handler that asked for it waits in an event loop of its own. The window stays usable,
// and the handler goes on where it was once the read is over.
#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>

namespace fumidori {

class BackgroundWork;

class OutsideReadLine : public QWidget {
  Q_OBJECT

 public:
  enum class Result {
    Done,     // the read ran to its end (it may have failed: the read says so)
    Stopped,  // the teacher pressed stop
    Busy,     // another read of this line is running: nothing was started
    Gone,     // the line went or the program is closing: the caller does nothing more
  };

  explicit OutsideReadLine(QWidget* parent = nullptr);

  // Runs `read` on a thread of its own; every outside connection it opens stops at the stop
  // button. What `read` fills must outlive a Gone result (hold it through a shared pointer).
  Result run(const QString& what, std::function<void(const std::atomic<bool>& stop)> read);
  // What the stop button does.
  void stop();
  bool running() const;

 private:
  BackgroundWork* work_ = nullptr;
};

}  // namespace fumidori

// The automatic copies (start-up, save, shutdown) leave the teacher's path: they are taken one
// after another on a thread of their own, in the order they were asked for. The teacher waits for
// the commit only. A copy before a restore is not one of them: the restore waits for it.
#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "store/data_file.h"

namespace fumidori {

class BackupQueue : public QObject {
  Q_OBJECT

 public:
  // The program's one queue.
  static BackupQueue& instance();

  // Asks for a copy of `data` tagged `tag` (see create_automatic_backup), taken once the copies
  // asked for before it are done. A save's copy that has not started gives way to a newer save's
  // copy of the same file: each copy is taken of the file as it is when the copy starts, so the
  // newer one holds everything the older would have held.
  void request(const DataFile& data, const QString& tag);
  // While held, copies asked for wait in the queue: the start-up copy waits for the window's
  // first paint, so that a start on a two-core machine does not share it with the copy. Released,
  // they are taken in order as usual.
  void hold();
  void release();
  // Waits until every copy asked for is written or has failed; false when `timeout_ms` (when not
  // negative) passed first. After a full wait no thread of the queue is left running.
  bool wait_idle(int timeout_ms = -1);

  // What takes a copy: create_automatic_backup, or a stand-in a test gives (empty: the real one
  // again). Set while the queue is idle.
  using Copier = std::function<void(const DataFile&, const QString& tag)>;
  void set_copier(Copier copier);

 signals:
  // A copy was written or failed; backup_problem() says which. Emitted on the queue's thread, so a
  // window hears of it through its own event loop.
  void copyFinished();

 private:
  BackupQueue() = default;
  ~BackupQueue() override;
  void run();
  // Starts the thread when copies wait and none runs, unless held. Called with the lock held.
  void start_locked();

  struct Job {
    DataFile data;
    QString tag;
  };

  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  Copier copier_;
  bool running_ = false;
  bool held_ = false;
  // Started when a copy is asked for and none runs; it ends once the queue is empty.
  std::thread thread_;
};

}  // namespace fumidori

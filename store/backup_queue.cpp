#include "store/backup_queue.h"

#include <chrono>
#include <exception>

#include "store/backups.h"

namespace fumidori {

BackupQueue& BackupQueue::instance() {
  static BackupQueue queue;
  return queue;
}

BackupQueue::~BackupQueue() { wait_idle(); }

void BackupQueue::request(const DataFile& data, const QString& tag) {
  std::lock_guard lock(mutex_);
  const QString save = QStringLiteral("save");
  if (tag == save && !jobs_.empty() && jobs_.back().tag == save &&
      jobs_.back().data.folder() == data.folder()) {
    jobs_.back() = {data, tag};
    return;
  }
  jobs_.push_back({data, tag});
  start_locked();
}

void BackupQueue::start_locked() {
  if (running_ || held_ || jobs_.empty()) return;
  // The thread that ran the last copies has left its loop, or is about to: it needs the lock no
  // more.
  if (thread_.joinable()) thread_.join();
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

void BackupQueue::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void BackupQueue::release() {
  std::lock_guard lock(mutex_);
  held_ = false;
  start_locked();
}

void BackupQueue::run() {
  std::unique_lock lock(mutex_);
  while (!jobs_.empty()) {
    const Job job = jobs_.front();
    jobs_.pop_front();
    const Copier copier = copier_;
    lock.unlock();
    // Nothing a copy meets may end the program: what escapes is a failed copy like any other.
    try {
      if (copier) {
        copier(job.data, job.tag);
      } else {
        create_automatic_backup(job.data, job.tag);
      }
    } catch (const std::exception& e) {
      report_backup_failure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
      report_backup_failure(QStringLiteral("予期しないエラー"));
    }
    emit copyFinished();
    lock.lock();
  }
  running_ = false;
  idle_.notify_all();
}

void BackupQueue::set_copier(Copier copier) {
  std::lock_guard lock(mutex_);
  copier_ = std::move(copier);
}

bool BackupQueue::wait_idle(int timeout_ms) {
  std::unique_lock lock(mutex_);
  // Whoever waits for the copies wants those asked for taken, held or not.
  if (held_ && !jobs_.empty()) {
    held_ = false;
    start_locked();
  }
  if (timeout_ms < 0) {
    idle_.wait(lock, [this] { return !running_; });
  } else if (!idle_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [this] { return !running_; })) {
    return false;
  }
  // The thread has left its loop; joining it leaves none behind (a forked child must not inherit
  // one it does not have).
  if (thread_.joinable()) thread_.join();
  return true;
}

}  // namespace fumidori

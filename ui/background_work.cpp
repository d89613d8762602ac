/*
 * Runs one piece of work at a time on its own thread and keeps a text line, a stop button and a
 * one-second timer in step with it. start() shows the widgets and launches the thread; when the
 * work returns, a queued call hides them again, then runs the callback and emits the signal. The
 * shared atomic flag carries a stop request to the work, which must check it itself.
 */
#include "ui/background_work.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace fumidori {

BackgroundWork::BackgroundWork(QLabel* line, QPushButton* stop, QObject* parent)
    : QObject(parent), line_(line), stop_button_(stop), seconds_(new QTimer(this)) {
  seconds_->setInterval(1000);
  connect(seconds_, &QTimer::timeout, this, [this] {
    ++elapsed_;
    show_line();
  });
  if (stop_button_) {
    stop_button_->hide();
    connect(stop_button_, &QPushButton::clicked, this, &BackgroundWork::stop);
  }
  if (line_) line_->hide();
}

BackgroundWork::~BackgroundWork() {
  if (stop_flag_) stop_flag_->store(true);
  if (thread_) thread_->wait();
}

bool BackgroundWork::start(const QString& what, std::function<void(const Stop&)> work,
                           std::function<void(bool stopped)> done) {
  if (running_) return false;
  // The last run clears running_ from a call queued before its thread has quite ended, and a
  // QThread must not be destroyed while running.
  if (thread_) thread_->wait();
  running_ = true;
  what_ = what;
  elapsed_ = 0;
  // A new flag for each run, so an earlier stop does not carry over.
  auto flag = std::make_shared<Stop>(false);
  stop_flag_ = flag;
  show_line();
  if (line_) line_->show();
  if (stop_button_) {
    stop_button_->setEnabled(true);
    stop_button_->show();
  }
  seconds_->start();
  QPointer<BackgroundWork> self(this);
  thread_.reset(
      QThread::create([self, flag, work = std::move(work), done = std::move(done)]() mutable {
        work(*flag);
        // The owner joins this thread before it goes, so `self` is alive here; the call below runs
        // on the window's thread once the event loop gets to it.
        QMetaObject::invokeMethod(
            self.data(),
            [self, flag, done = std::move(done)] {
              if (!self) return;
              self->seconds_->stop();
              // Cleared before done, so that done may call start() again.
              self->running_ = false;
              if (self->line_) self->line_->hide();
              if (self->stop_button_) self->stop_button_->hide();
              const bool stopped = flag->load();
              if (done) done(stopped);
              // Checked again because done may have deleted this object.
              if (self) emit self->finished(stopped);
            },
            Qt::QueuedConnection);
      }));
  thread_->start();
  return true;
}

void BackgroundWork::set_what(const QString& what) {
  QPointer<BackgroundWork> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, what] {
        if (!self || !self->running_) return;
        self->what_ = what;
        self->show_line();
      },
      Qt::QueuedConnection);
}

void BackgroundWork::stop() {
  if (!running_ || !stop_flag_) return;
  stop_flag_->store(true);
  if (stop_button_) stop_button_->setEnabled(false);
}

void BackgroundWork::show_line() {
  if (!line_) return;
  // No count in the first second; after three ticks it ends in （3 秒）.
  line_->setText(elapsed_ > 0 ? QStringLiteral("%1（%2 秒）").arg(what_).arg(elapsed_) : what_);
}

}  // namespace fumidori

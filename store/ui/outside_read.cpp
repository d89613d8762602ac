/*
 * Makes a background read look like a plain call: run hands the read to BackgroundWork, then spins
 * a local event loop until the finish callback quits it. Callback and waiting call share a small
 * heap state, which tells a finished read from a loop that ended for another reason.
 */
#include "store/ui/outside_read.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <memory>
#include <optional>

#include "store/connection.h"
#include "ui/background_work.h"

namespace fumidori {

OutsideReadLine::OutsideReadLine(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("outside_read_line"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* line = new QLabel;
  line->setObjectName(QStringLiteral("lbl_outside_read"));
  auto* stop = new QPushButton(QStringLiteral("⏹ 止める"));
  stop->setObjectName(QStringLiteral("btn_outside_stop"));
  stop->setAccessibleName(QStringLiteral("読み込みを止める"));
  row->addWidget(line);
  row->addWidget(stop);
  row->addStretch(1);
  work_ = new BackgroundWork(line, stop, this);
}

bool OutsideReadLine::running() const { return work_->running(); }

void OutsideReadLine::stop() { work_->stop(); }

OutsideReadLine::Result OutsideReadLine::run(
    const QString& what, std::function<void(const std::atomic<bool>& stop)> read) {
  // Held by the finish callback too, which may come after run has returned; the guarded loop
  // pointer is null by then.
  struct State {
    std::optional<bool> stopped;
    QPointer<QEventLoop> loop;
  };
  auto state = std::make_shared<State>();
  QEventLoop loop;
  state->loop = &loop;
  // This widget can be deleted while the loop below runs, so no member is touched after it.
  QPointer<OutsideReadLine> self(this);
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  const bool started = work_->start(
      what,
      [read = std::move(read)](const BackgroundWork::Stop& stop) {
        const OutsideStop scope(&stop);
        read(stop);
      },
      [state](bool stopped) {
        state->stopped = stopped;
        if (state->loop) state->loop->quit();
      });
  if (!started) return Result::Busy;
  // A quit before exec has no effect: if the callback has already run, entering the loop would
  // wait for a second one.
  if (!state->stopped) loop.exec();
  // The loop also ends when the program quits; the read then finishes on its own.
  if (!self || !state->stopped) return Result::Gone;
  return *state->stopped ? Result::Stopped : Result::Done;
}

}  // namespace fumidori

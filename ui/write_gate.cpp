/*
 * Switches the registered controls off together while the gate is closed and puts each back as its
 * panel wants it on reopening. close_one notes the wanted state before it forces a control off;
 * open_one applies that note and forgets it. In between, the event filter (widgets) and
 * enabledChanged (actions) catch a panel enabling a control, note the wish and switch the control
 * off again, while applying_ keeps the gate's own changes out of both.
 */
#include "ui/write_gate.h"

#include <QAction>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace fumidori {

namespace {

bool is_text_field(const QObject* control) {
  return control->metaObject()->indexOfProperty("readOnly") >= 0;
}

}  // namespace

void WriteGate::add(QWidget* control) {
  controls_.append(control);
  control->installEventFilter(this);
  if (!open_) close_one(control);
}

void WriteGate::add(QAction* action) {
  controls_.append(action);
  connect(action, &QAction::enabledChanged, this, [this, action](bool enabled) {
    if (applying_ || open_ || !enabled) return;
    wanted_[action] = true;
    close_one(action);
  });
  if (!open_) close_one(action);
}

void WriteGate::set_open(bool open) {
  if (open == open_) return;
  open_ = open;
  for (const QPointer<QObject>& control : std::as_const(controls_)) {
    if (control.isNull()) continue;
    if (open) {
      open_one(control);
    } else {
      close_one(control);
    }
  }
}

// Also runs while the gate is already closed. A note already there is kept then, because the
// control's present state may be the gate's own doing.
void WriteGate::close_one(QObject* control) {
  applying_ = true;
  if (is_text_field(control)) {
    if (!wanted_.contains(control)) wanted_[control] = !control->property("readOnly").toBool();
    control->setProperty("readOnly", true);
  } else if (auto* action = qobject_cast<QAction*>(control)) {
    if (!wanted_.contains(control)) wanted_[control] = action->isEnabled();
    action->setEnabled(false);
  } else if (auto* widget = qobject_cast<QWidget*>(control)) {
    // WA_ForceDisabled marks a widget disabled by a call of its own, so one that is off only
    // because its parent is off still counts as wanted.
    if (!wanted_.contains(control)) wanted_[control] = !widget->testAttribute(Qt::WA_ForceDisabled);
    widget->setEnabled(false);
  }
  applying_ = false;
}

void WriteGate::open_one(QObject* control) {
  const bool wanted = wanted_.value(control, true);
  wanted_.remove(control);
  applying_ = true;
  if (is_text_field(control)) {
    control->setProperty("readOnly", !wanted);
  } else if (auto* action = qobject_cast<QAction*>(control)) {
    action->setEnabled(wanted);
  } else if (auto* widget = qobject_cast<QWidget*>(control)) {
    widget->setEnabled(wanted);
  }
  applying_ = false;
}

bool WriteGate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !open_ && !applying_ && !is_text_field(watched)) {
    auto* widget = static_cast<QWidget*>(watched);
    // The panel enabled it (its own state changed): keep that for later, and keep it off now.
    if (!widget->testAttribute(Qt::WA_ForceDisabled)) {
      wanted_[watched] = true;
      close_one(watched);
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace fumidori

/*
 * Holds the minimum and maximum length as two sliders and passes the pair to the session. A change
 * is first snapped to a multiple of 10, then the other slider is pushed along if the two would
 * cross, and then both values are published. This relies on the order in which the handlers are
 * connected to valueChanged.
 */
#include "editing/ui/length_sliders.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include "ui/session.h"
#include "ui/theme.h"

namespace fumidori {

namespace {

// Its colours come from the window's style sheet, by its name.
QSlider* length_slider(const QString& name, int value) {
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setObjectName(name);
  slider->setRange(0, 400);
  slider->setSingleStep(10);
  slider->setPageStep(10);
  slider->setTickInterval(10);
  slider->setFixedWidth(120);
  slider->setValue(value);
  // Takes the focus by Tab only, so a click on the scale leaves it where it was.
  slider->setFocusPolicy(Qt::TabFocus);
  // The scale moves in steps of 10, however it is dragged.
  QObject::connect(slider, &QSlider::valueChanged, slider, [slider](int v) {
    // 124 gives 129 / 10 * 10 = 120, and 125 gives 130. The setValue below enters this handler
    // again with a multiple of 10, which snaps to itself, so it ends there.
    const int snapped = (v + 5) / 10 * 10;
    if (snapped != v) slider->setValue(snapped);
  });
  return slider;
}

}  // namespace

LengthSliders::LengthSliders(Session& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(2);  // as in the assistant's column around it
  scale_min_len_ = length_slider(QStringLiteral("scale_min_len"), 120);
  scale_max_len_ = length_slider(QStringLiteral("scale_max_len"), 250);
  const auto value_label = [](QSlider* slider) {
    auto* label = new QLabel(QString::number(slider->value()));
    label->setObjectName(QStringLiteral("lbl_scale_value"));
    label->setFont(ui_font(8));
    // Room for the widest value, so the row does not shift when the number gains a digit.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("400")) + 4);
    QObject::connect(slider, &QSlider::valueChanged, label,
                     [label](int v) { label->setText(QString::number(v)); });
    return label;
  };
  auto* lbl_min = new QLabel(QStringLiteral("最小文字数:"));
  lbl_min->setBuddy(scale_min_len_);
  auto* lbl_max = new QLabel(QStringLiteral("最大文字数:"));
  lbl_max->setBuddy(scale_max_len_);
  row->addWidget(lbl_min);
  row->addSpacing(2);
  row->addWidget(scale_min_len_);
  row->addWidget(value_label(scale_min_len_));
  row->addSpacing(10);
  row->addWidget(lbl_max);
  row->addWidget(scale_max_len_);
  row->addWidget(value_label(scale_max_len_));
  row->addStretch(1);
  // Reads both sliders instead of the signal's argument, so it also sees a value changed by a
  // nested handler.
  const auto publish = [this] {
    session_.set_target_length(scale_min_len_->value(), scale_max_len_->value());
  };
  connect(scale_min_len_, &QSlider::valueChanged, this, [this, publish] {
    control_min_scale();
    publish();
  });
  connect(scale_max_len_, &QSlider::valueChanged, this, [this, publish] {
    control_max_scale();
    publish();
  });
  // The starting values were set before the handlers were connected, so the session gets 120 and
  // 250 from this call.
  publish();
}

// With a maximum of 250, a minimum moved to 300 sets the maximum to 300. That runs
// control_max_scale, which finds the two equal and stops.
void LengthSliders::control_min_scale() {
  if (scale_min_len_->value() > scale_max_len_->value())
    scale_max_len_->setValue(scale_min_len_->value());
}

void LengthSliders::control_max_scale() {
  if (scale_max_len_->value() < scale_min_len_->value())
    scale_min_len_->setValue(scale_max_len_->value());
}

}  // namespace fumidori

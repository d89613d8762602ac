/*
 * Remembers the label's height for each width asked, so repeated layout passes skip measuring the
 * wrapped text again.
 */
#include "ui/wrapped_label.h"

#include <QEvent>

namespace fumidori {

int WrappedLabel::heightForWidth(int width) const {
  if (text() != measured_text_ || font() != measured_font_ ||
      contentsMargins() != measured_margins_) {
    heights_.clear();
    measured_text_ = text();
    measured_font_ = font();
    measured_margins_ = contentsMargins();
  }
  const auto found = heights_.constFind(width);
  if (found != heights_.cend()) return *found;
  const int height = QLabel::heightForWidth(width);
  heights_.insert(width, height);
  return height;
}

void WrappedLabel::changeEvent(QEvent* event) {
  // A new style can alter heights while text, font and margins compare equal. Cleared first, so
  // the base class's handling finds no stale height.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) heights_.clear();
  QLabel::changeEvent(event);
}

}  // namespace fumidori

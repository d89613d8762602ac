// A word-wrapped label that keeps the heights it has measured.
#pragma once

#include <QHash>
#include <QLabel>
#include <QMargins>

namespace fumidori {

// After each change the layouts ask a word-wrapped label for its height at a few widths many
// times over, and each answer lays the text out again (with an emoji, its bitmap decoded again):
// the heights are kept until the text, font, margins or style change.
class WrappedLabel : public QLabel {
 public:
  using QLabel::QLabel;

  int heightForWidth(int width) const override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  mutable QHash<int, int> heights_;
  mutable QString measured_text_;
  mutable QFont measured_font_;
  mutable QMargins measured_margins_;
};

}  // namespace fumidori

// The one guard against losing an unsaved edit: the editor keeps it told whether it holds one, and
// whatever would leave or replace that remark (another student, subject or term, a restore) asks
// it first.
#pragma once

class QWidget;

namespace fumidori {

class Desktop;

class UnsavedGuard {
 public:
  UnsavedGuard(Desktop& desktop, QWidget* window) : desktop_(desktop), window_(window) {}

  bool changed() const { return changed_; }
  void set_changed(bool changed) { changed_ = changed; }

  // True when nothing unsaved is there, or the teacher agrees to drop it.
  bool may_leave() const;

 private:
  Desktop& desktop_;
  QWidget* window_;
  bool changed_ = false;
};

}  // namespace fumidori

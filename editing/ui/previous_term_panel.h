// The tab " 📋 前学期の所見を参照 ": the same student's remark of the term before, beside the
// editor.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace fumidori {

class Desktop;
class Session;

class PreviousTermPanel : public QWidget {
  Q_OBJECT

 public:
  PreviousTermPanel(Session& session, Desktop& desktop, QWidget* parent = nullptr);

  // The chosen student's remark of the term before, for the chosen subject.
  void load_previous_term_shoken();
  void clear();

 private:
  Session& session_;
  Desktop& desktop_;
  QPlainTextEdit* text_prev_shoken_ = nullptr;
};

}  // namespace fumidori

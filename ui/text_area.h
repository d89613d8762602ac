// The program's multi-line text fields.
#pragma once

#include <QPlainTextEdit>

namespace fumidori {

// A text area that drops NUL characters from what is pasted or dropped into it: the workbook
// writer takes C strings and would cut a remark at the first one.
class TextArea : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace fumidori

/*
 * Inserts pasted or dropped content as plain text, replacing any selection; content without text
 * is ignored.
 */
#include "ui/text_area.h"

#include <QMimeData>
#include <QTextCursor>

namespace fumidori {

void TextArea::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText()) return;
  QString text = source->text();
  text.remove(QChar(0));
  textCursor().insertText(text);
  ensureCursorVisible();
}

}  // namespace fumidori

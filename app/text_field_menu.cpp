/*
 * Keeps a single QMenu for many text fields and remembers which one asked for it. attach() wires
 * fields to the menu and can run again for widgets built later; show_context_menu() records the
 * field, and the three actions then work on it. The record is a QPointer, so if the field is
 * destroyed it turns null, both casts fail and the actions change nothing.
 */
#include "app/text_field_menu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace fumidori {

TextFieldMenu::TextFieldMenu(QWidget* window) : QObject(window) {
  setObjectName(QStringLiteral("text_field_menu"));
  context_menu_ = new QMenu(window);
  context_menu_->setObjectName(QStringLiteral("context_menu"));
  context_menu_->setTearOffEnabled(false);
  context_menu_->addAction(QStringLiteral("コピー"), this, [this] { menu_copy(); });
  context_menu_->addAction(QStringLiteral("貼り付け"), this, [this] { menu_paste(); });
  context_menu_->addAction(QStringLiteral("すべて選択"), this, [this] { menu_select_all(); });
}

// `fields` must hold no null. On a later call `root` should be just the newly built part: text
// fields under it that are missing from `fields` lose their menu, including ones attached earlier.
// Attaching a field twice would connect its signal twice.
void TextFieldMenu::attach(QWidget* root, const QList<QWidget*>& fields) {
  for (QWidget* field : fields) {
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal reports a point relative to the field, while popup() expects screen coordinates.
    connect(field, &QWidget::customContextMenuRequested, this,
            [this, field](const QPoint& at) { show_context_menu(field, field->mapToGlobal(at)); });
  }
  // Every other text field has no menu at all, not even the toolkit's own.
  for (auto* edit : root->findChildren<QLineEdit*>()) {
    if (!fields.contains(edit)) edit->setContextMenuPolicy(Qt::NoContextMenu);
  }
  for (auto* edit : root->findChildren<QPlainTextEdit*>()) {
    if (!fields.contains(edit)) edit->setContextMenuPolicy(Qt::NoContextMenu);
  }
}

void TextFieldMenu::show_context_menu(QWidget* field, const QPoint& global_position) {
  active_widget_ = field;
  context_menu_->popup(global_position);
}

void TextFieldMenu::menu_copy() {
  QString text;
  if (auto* line = qobject_cast<QLineEdit*>(active_widget_)) {
    // The masked key never leaves its field.
    if (line->echoMode() != QLineEdit::Normal) return;
    text = line->selectedText();
  } else if (auto* area = qobject_cast<QPlainTextEdit*>(active_widget_)) {
    text = area->textCursor().selectedText();
    // Paragraph breaks arrive from the cursor as U+2029, which plain-text programs may not show as
    // new lines.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  }
  if (text.isEmpty()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(text);
}

void TextFieldMenu::menu_paste() {
  QString text = QGuiApplication::clipboard()->text();
  text.remove(QChar(0));  // see TextArea
  // Checked after the removal, so a clipboard of nothing but null characters also counts as empty.
  if (text.isEmpty()) return;
  if (auto* line = qobject_cast<QLineEdit*>(active_widget_)) {
    // Inserted at the cursor; a selection stays in place instead of being replaced.
    const int position = line->cursorPosition();
    line->deselect();
    line->setCursorPosition(position);
    line->insert(text);
  } else if (auto* area = qobject_cast<QPlainTextEdit*>(active_widget_)) {
    QTextCursor cursor = area->textCursor();
    // insertText() replaces whatever its cursor has selected; clearing moves the anchor to the
    // cursor position and keeps the text.
    cursor.clearSelection();
    cursor.insertText(text);
    area->setTextCursor(cursor);
  }
}

void TextFieldMenu::menu_select_all() {
  if (auto* line = qobject_cast<QLineEdit*>(active_widget_)) {
    line->selectAll();
  } else if (auto* area = qobject_cast<QPlainTextEdit*>(active_widget_)) {
    area->selectAll();
  }
}

}  // namespace fumidori

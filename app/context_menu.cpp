// One menu (copy, paste, select all) for the text fields, acting on the field it was opened on.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "app/main_window.h"

namespace fumidori {

// Builds the menu once and routes right-clicks from a fixed list of fields to it. Opening it
// stores the clicked field in active_widget, and the copy, paste and select-all handlers read that
// member to find their target, casting it to a line edit or a plain text area. The listed fields
// must exist before create_context_menu runs, because the lookups go by object name and the
// results are used without a null check.
void MainWindow::create_context_menu() {
  context_menu = new QMenu(this);
  context_menu->setObjectName(QStringLiteral("context_menu"));
  context_menu->setTearOffEnabled(false);
  context_menu->addAction(QStringLiteral("コピー"), this, [this] { menu_copy(); });
  context_menu->addAction(QStringLiteral("貼り付け"), this, [this] { menu_paste(); });
  context_menu->addAction(QStringLiteral("すべて選択"), this, [this] { menu_select_all(); });

  const QList<QWidget*> fields = {findChild<QLineEdit*>(QStringLiteral("entry_search")),
                                  findChild<QLineEdit*>(QStringLiteral("entry_new_template")),
                                  text_shoken,
                                  findChild<QLineEdit*>(QStringLiteral("entry_new_class")),
                                  findChild<QLineEdit*>(QStringLiteral("entry_new_teacher")),
                                  findChild<QLineEdit*>(QStringLiteral("entry_new_student")),
                                  findChild<QLineEdit*>(QStringLiteral("entry_folder_path")),
                                  findChild<QPlainTextEdit*>(QStringLiteral("text_ai_input")),
                                  findChild<QPlainTextEdit*>(QStringLiteral("text_ai_output")),
                                  findChild<QLineEdit*>(QStringLiteral("entry_api_key"))};
  for (QWidget* field : fields) {
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(field, &QWidget::customContextMenuRequested, this,
            [this, field](const QPoint& at) { show_context_menu(field, field->mapToGlobal(at)); });
  }
  // Every other text field has no menu at all, not even the toolkit's own.
  for (auto* edit : findChildren<QLineEdit*>()) {
    if (!fields.contains(edit)) edit->setContextMenuPolicy(Qt::NoContextMenu);
  }
  for (auto* edit : findChildren<QPlainTextEdit*>()) {
    if (!fields.contains(edit)) edit->setContextMenuPolicy(Qt::NoContextMenu);
  }
}

// popup() returns at once and the chosen action runs later, so the target has to be stored before
// the menu opens.
void MainWindow::show_context_menu(QWidget* field, const QPoint& global_position) {
  active_widget = field;
  context_menu->popup(global_position);
}

void MainWindow::menu_copy() {
  QString text;
  if (auto* line = qobject_cast<QLineEdit*>(active_widget)) {
    // The masked key never leaves its field.
    if (line->echoMode() != QLineEdit::Normal) return;
    text = line->selectedText();
  } else if (auto* area = qobject_cast<QPlainTextEdit*>(active_widget)) {
    // A QTextCursor gives line breaks between paragraphs as U+2029; they become '\n' so that other
    // programs see ordinary lines.
    text = area->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  }
  // With nothing selected the clipboard keeps what it held, since this returns before clear().
  if (text.isEmpty()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(text);
}

void MainWindow::menu_paste() {
  QString text = QGuiApplication::clipboard()->text();
  text.remove(QChar(0));  // see TextArea
  if (text.isEmpty()) return;
  if (auto* line = qobject_cast<QLineEdit*>(active_widget)) {
    // Inserted at the cursor; a selection stays in place instead of being replaced.
    const int position = line->cursorPosition();
    // QLineEdit::insert() would overwrite selected text, so the selection is dropped first. With
    // "bc" selected in "abcd" and the cursor at 3, pasting "X" gives "abcXd".
    line->deselect();
    line->setCursorPosition(position);
    line->insert(text);
  } else if (auto* area = qobject_cast<QPlainTextEdit*>(active_widget)) {
    QTextCursor cursor = area->textCursor();
    cursor.clearSelection();
    cursor.insertText(text);
    // textCursor() returned a copy, so the area takes it back to lose its old selection and show
    // the caret after the pasted text.
    area->setTextCursor(cursor);
    // Only the text_shoken area reports a paste this way; the other fields just receive the text.
    if (area == text_shoken) on_text_modified();
  }
}

void MainWindow::menu_select_all() {
  if (auto* line = qobject_cast<QLineEdit*>(active_widget)) {
    line->selectAll();
  } else if (auto* area = qobject_cast<QPlainTextEdit*>(active_widget)) {
    area->selectAll();
  }
}

}  // namespace fumidori

// The tab of stock phrases and the two links out.
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "domain/domain.h"
#include "store/connection.h"
#include "templates/templates.h"
#include "ui/theme.h"

namespace fumidori {

// Lays out, from top to bottom, the search row, the phrase list and the row for a new phrase. The
// widgets are created without a parent; the layouts installed on tab make it their owner. The list
// starts empty until refresh_templates runs.
void MainWindow::build_template_tab(QWidget* tab) {
  auto* column = new QVBoxLayout(tab);
  column->setContentsMargins(0, 2, 0, 2);
  column->setSpacing(5);

  auto* search = new QHBoxLayout;
  search->setSpacing(2);
  entry_search = new QLineEdit;
  entry_search->setObjectName(QStringLiteral("entry_search"));
  entry_search->setAccessibleName(QStringLiteral("文例の検索語"));
  entry_search->setFont(text_font(10));
  connect(entry_search, &QLineEdit::returnPressed, this, [this] { refresh_templates(); });
  // A chars of 0 keeps the button's natural width. Otherwise the minimum is that many digit widths
  // plus 16 pixels: 6 chars with digits 7 pixels wide give 58.
  const auto button = [&](const QString& text, int chars) {
    auto* b = new QPushButton(text);
    if (chars > 0)
      b->setMinimumWidth(b->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 16);
    return b;
  };
  auto* btn_search = button(QStringLiteral("検索"), 6);
  connect(btn_search, &QPushButton::clicked, this, [this] { refresh_templates(); });
  auto* btn_clear = button(QStringLiteral("クリア"), 6);
  connect(btn_clear, &QPushButton::clicked, this, [this] { clear_search(); });
  auto* btn_web = button(QStringLiteral("💡 ネット文例"), 0);
  connect(btn_web, &QPushButton::clicked, this, [this] { open_web_templates(); });
  auto* btn_folder = button(QStringLiteral("📂 自校資料"), 0);
  btn_folder->setFont(ui_font(8, true));
  btn_folder->setStyleSheet(flat_button_style(QStringLiteral("#34495E"), 8, 3, 6));
  connect(btn_folder, &QPushButton::clicked, this, [this] { open_reference_folder(); });
  search->addWidget(entry_search, 1);
  search->addWidget(btn_search);
  search->addWidget(btn_clear);
  search->addWidget(btn_web);
  search->addWidget(btn_folder);
  column->addLayout(search);

  listbox_templates = new QListWidget;
  listbox_templates->setObjectName(QStringLiteral("listbox_templates"));
  listbox_templates->setAccessibleName(QStringLiteral("文例の一覧（ダブルクリックで挿入）"));
  listbox_templates->setStyleSheet(QStringLiteral("QListWidget { background: #F8F9FA; }"));
  listbox_templates->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  listbox_templates->setWordWrap(false);
  // Mouse events over the rows go to the viewport and not to the list widget, so the filter has to
  // be installed there.
  listbox_templates->viewport()->installEventFilter(this);
  column->addWidget(listbox_templates, 1);

  auto* add = new QHBoxLayout;
  add->setSpacing(5);
  entry_new_template = new QLineEdit;
  entry_new_template->setObjectName(QStringLiteral("entry_new_template"));
  entry_new_template->setAccessibleName(QStringLiteral("登録する文例"));
  entry_new_template->setFont(text_font(10));
  auto* btn_add = new QPushButton(QStringLiteral("文例を登録"));
  connect(btn_add, &QPushButton::clicked, this, [this] { add_template(); });
  add->addWidget(entry_new_template, 1);
  add->addWidget(btn_add);
  column->addLayout(add);
}

// Reads subject, search word and school type afresh on each call. An empty word makes
// find_templates list the subject's phrases; with a word the subject plays no part.
void MainWindow::refresh_templates() {
  const QString subject = combo_subject->currentText();
  const QString word = strip(entry_search->text());
  // Cleared before the early returns, so a missing school type or a failed read leaves an empty
  // list and not the phrases of an earlier choice.
  listbox_templates->clear();
  if (!current_school_type) return;
  QStringList phrases;
  try {
    phrases = find_templates(data_file_, *current_school_type, subject, word);
  } catch (const StoreError& e) {
    report_store_error(QStringLiteral("文例を読み込めませんでした。"), e);
    return;
  }
  // The notice goes in as an ordinary row, which insert_template then has to recognise by its
  // text.
  if (phrases.isEmpty()) {
    listbox_templates->addItem(NO_TEMPLATE_ROW);
  } else {
    listbox_templates->addItems(phrases);
  }
}

// Clearing the box does not emit returnPressed, so the list has to be refreshed here.
void MainWindow::clear_search() {
  entry_search->clear();
  refresh_templates();
}

void MainWindow::insert_template() {
  const QList<QListWidgetItem*> selected = listbox_templates->selectedItems();
  if (selected.isEmpty()) return;
  const QString text = selected.first()->text();
  // The notice for an empty result can be selected like a phrase but must not end up in the user's
  // text.
  if (text == NO_TEMPLATE_ROW) return;
  // insertText replaces a selection, so the selection is dropped first and the selected text
  // stays. textCursor() returns a copy; setTextCursor then moves the editor's own cursor to just
  // after the phrase.
  QTextCursor cursor = text_shoken->textCursor();
  cursor.clearSelection();
  cursor.insertText(text);
  text_shoken->setTextCursor(cursor);
  on_text_modified();
}

void MainWindow::add_template() {
  const QString subject = strip(combo_subject->currentText());
  const QString text = strip(entry_new_template->text());
  // A missing subject, text or school type ends the call without a message, and what was typed
  // stays in the box.
  if (subject.isEmpty() || text.isEmpty() || !current_school_type) return;
  try {
    // The qualified name is needed: inside the class, the member insert_template, which takes no
    // arguments, hides the free function.
    fumidori::insert_template(data_file_, *current_school_type, subject, text);
  } catch (const StoreError& e) {
    report_store_error(QStringLiteral("文例を登録できませんでした。"), e);
    return;
  }
  // Reached only after a successful insert, so an error leaves the text in place for another try.
  // The refresh still applies the search word, so with one set the new phrase appears only if it
  // matches.
  entry_new_template->clear();
  refresh_templates();
}

void MainWindow::open_web_templates() { desktop().open_url(web_templates_url()); }

// An unset path or a folder that no longer exists ends the call without a message.
void MainWindow::open_reference_folder() {
  // Opened by the desktop's file manager, never through a shell.
  if (folder_path.isEmpty() || !QFileInfo::exists(folder_path)) return;
  desktop().open_path(folder_path);
}

}  // namespace fumidori

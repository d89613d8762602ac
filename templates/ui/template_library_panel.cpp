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

#include "templates/ui/template_library_panel.h"

#include <QMouseEvent>

#include "domain/domain.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "templates/templates.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/theme.h"

namespace fumidori {

// Builds three rows: search, list, registration. The list starts empty; refresh_templates fills it
// and needs a chosen class. The text size of the list comes separately, through set_text_size.
TemplateLibraryPanel::TemplateLibraryPanel(Session& session, Desktop& desktop, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop) {
  setObjectName(QStringLiteral("tab_templates"));
  // A tab page takes the theme's background from the style sheet, as a plain QWidget would.
  setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 2, 0, 2);
  column->setSpacing(5);

  auto* search = new QHBoxLayout;
  search->setSpacing(2);
  entry_search_ = new QLineEdit;
  entry_search_->setObjectName(QStringLiteral("entry_search"));
  entry_search_->setAccessibleName(QStringLiteral("文例の検索語"));
  entry_search_->setFont(text_font(10));
  connect(entry_search_, &QLineEdit::returnPressed, this, [this] { refresh_templates(); });
  // chars is a minimum width counted in digits plus 16 pixels: with a digit 7 pixels wide, 6 gives
  // 7 * 6 + 16 = 58. With 0 the button keeps its natural width.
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
  btn_folder->setObjectName(QStringLiteral("btn_reference_folder"));
  connect(btn_folder, &QPushButton::clicked, this, [this] { open_reference_folder(); });
  search->addWidget(entry_search_, 1);
  search->addWidget(btn_search);
  search->addWidget(btn_clear);
  search->addWidget(btn_web);
  search->addWidget(btn_folder);
  column->addLayout(search);

  listbox_templates_ = new QListWidget;
  listbox_templates_->setObjectName(QStringLiteral("listbox_templates"));
  listbox_templates_->setAccessibleName(QStringLiteral("文例の一覧（ダブルクリックで挿入）"));
  listbox_templates_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  listbox_templates_->setWordWrap(false);
  // An item view gets its mouse events on the viewport, not on the list widget itself, so the
  // filter has to sit there for eventFilter to see the double click.
  listbox_templates_->viewport()->installEventFilter(this);
  column->addWidget(listbox_templates_, 1);

  auto* add = new QHBoxLayout;
  add->setSpacing(5);
  entry_new_template_ = new QLineEdit;
  // The field and its button are both registered as writing, so neither can be used while the
  // folder is held by another program.
  session_.writes(entry_new_template_);
  entry_new_template_->setObjectName(QStringLiteral("entry_new_template"));
  entry_new_template_->setAccessibleName(QStringLiteral("登録する文例"));
  entry_new_template_->setFont(text_font(10));
  auto* btn_add = new QPushButton(QStringLiteral("文例を登録"));
  session_.writes(btn_add);
  connect(btn_add, &QPushButton::clicked, this, [this] { add_template(); });
  add->addWidget(entry_new_template_, 1);
  add->addWidget(btn_add);
  column->addLayout(add);
}

// Asks find_templates again each time; nothing is cached. The list is emptied first, so without a
// class or after a failed read it stays empty and shows no phrases of an earlier choice.
void TemplateLibraryPanel::refresh_templates() {
  const QString subject = session_.subject();
  // A search word of blanks alone, full-width ones included, becomes empty and so lists the
  // subject's phrases.
  const QString word = strip(entry_search_->text());
  listbox_templates_->clear();
  if (!session_.chosen_class()) return;
  QStringList phrases;
  try {
    phrases = find_templates(session_.data(), session_.chosen_class()->school_type, subject, word);
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("文例を読み込めませんでした。"), e));
    return;
  }
  if (phrases.isEmpty()) {
    // The notice is an ordinary row that can be selected, so insert_template has to recognise it
    // by its text.
    listbox_templates_->addItem(NO_TEMPLATE_ROW);
  } else {
    listbox_templates_->addItems(phrases);
  }
}

void TemplateLibraryPanel::clear_search() {
  // Clearing the field does not trigger returnPressed, so the list is refreshed explicitly.
  entry_search_->clear();
  refresh_templates();
}

// Does not touch the editor: the phrase goes out by signal, and whoever is connected puts it in.
// Without a selection nothing is sent.
void TemplateLibraryPanel::insert_template() {
  const QList<QListWidgetItem*> selected = listbox_templates_->selectedItems();
  if (selected.isEmpty()) return;
  const QString text = selected.first()->text();
  if (text == NO_TEMPLATE_ROW) return;
  emit insertRequested(text);
}

// Registers the typed phrase under the current subject and the class's school type. A missing
// subject, text or class ends it without a message.
void TemplateLibraryPanel::add_template() {
  const QString subject = strip(session_.subject());
  const QString text = strip(entry_new_template_->text());
  if (subject.isEmpty() || text.isEmpty() || !session_.chosen_class()) return;
  try {
    // The namespace is spelled out because inside the class the name insert_template finds the
    // member function, which takes no arguments.
    fumidori::insert_template(session_.data(), session_.chosen_class()->school_type, subject, text);
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("文例を登録できませんでした。"), e));
    return;
  }
  // Reached only after a successful insert; on a store error the typed text stays for another try.
  entry_new_template_->clear();
  // The search word still applies: a new phrase that does not hold it is stored but not listed.
  refresh_templates();
}

void TemplateLibraryPanel::open_web_templates() { desktop_.open_url(web_templates_url()); }

void TemplateLibraryPanel::open_reference_folder() {
  // Opened by the desktop's file manager, never through a shell.
  if (folder_path_.isEmpty() || !QFileInfo::exists(folder_path_)) return;
  desktop_.open_path(folder_path_);
}

// The height is for five lines plus 8 pixels: a line spacing of 15 gives 15 * 5 + 8 = 83. The font
// must be set first, since the metrics are taken from it.
void TemplateLibraryPanel::set_text_size(int points) {
  listbox_templates_->setFont(text_font(points));
  listbox_templates_->setMinimumHeight(listbox_templates_->fontMetrics().lineSpacing() * 5 + 8);
}

bool TemplateLibraryPanel::eventFilter(QObject* watched, QEvent* event) {
  // A left double click on a phrase inserts it; the first click has already selected it.
  if (watched == listbox_templates_->viewport() && event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // Returning true afterwards ends the event here, so the list does not handle the double click
    // as well. Other events go on to the base class.
    insert_template();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace fumidori

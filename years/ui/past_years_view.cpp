/*
 * Shows the closed years' copies and lets the user read, export and delete them. Control runs down
 * a chain: refresh_years lists the copies, open_year reads one and sets open_, copy_ and classes_,
 * show_class loads its students, and show_student fills the blocks on the right. Rows of the
 * widgets are used directly as indexes into years_, classes_ and students_, so each list must be
 * filled in the same order as its widget and cleared along with it. The exports read from copy_
 * too, and delete_year undoes the whole chain when the copy on show is the one to go.
 */
#include "years/ui/past_years_view.h"

#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "export/workbook.h"
#include "notes/notes.h"
#include "records/record_texts.h"
#include "roster/roster.h"
#include "store/connection.h"
#include "store/outside_file.h"
#include "store/ui/file_output.h"
#include "store/ui/outside_read.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/theme.h"

namespace fumidori {

// Builds the widgets from top to bottom and fills the year list last, when the widgets that
// refresh_years touches exist. It selects the newest year but does not open it: reading a copy
// waits for a double click or the open button.
PastYearsView::PastYearsView(Session& session, Desktop& desktop, QWidget* parent)
    : QDialog(parent), session_(session), desktop_(desktop) {
  setObjectName(QStringLiteral("past_years_view"));
  setWindowTitle(QStringLiteral("📚 これまでの年度"));
  resize(1000, 720);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(15, 10, 15, 10);
  column->setSpacing(8);

  auto* list_label = new QLabel(QStringLiteral("「") + YEAR_FOLDER_NAME +
                                QStringLiteral("」フォルダの控え（読み取り専用）"));
  column->addWidget(list_label);
  tree_years_ = new QTreeWidget;
  tree_years_->setObjectName(QStringLiteral("tree_years"));
  tree_years_->setHeaderLabels(
      {QStringLiteral("年度"), QStringLiteral("クラス"), QStringLiteral("所見")});
  tree_years_->setRootIsDecorated(false);
  tree_years_->setMaximumHeight(130);
  list_label->setBuddy(tree_years_);
  connect(tree_years_, &QTreeWidget::itemDoubleClicked, this,
          [this] { open_year(tree_years_->currentIndex().row()); });
  column->addWidget(tree_years_);

  auto* year_buttons = new QHBoxLayout;
  auto* btn_open = new QPushButton(QStringLiteral("📂 開く"));
  btn_open->setObjectName(QStringLiteral("btn_open_year"));
  connect(btn_open, &QPushButton::clicked, this,
          [this] { open_year(tree_years_->currentIndex().row()); });
  year_buttons->addWidget(btn_open);
  btn_delete_ = new QPushButton(QStringLiteral("🗑 この年度のデータを削除"));
  session_.writes(btn_delete_);
  btn_delete_->setObjectName(QStringLiteral("btn_delete_year"));
  connect(btn_delete_, &QPushButton::clicked, this, [this] { delete_year(); });
  year_buttons->addWidget(btn_delete_);
  year_buttons->addStretch(1);
  column->addLayout(year_buttons);
  reading_ = new OutsideReadLine;
  column->addWidget(reading_);

  year_area_ = new QWidget;
  auto* area = new QVBoxLayout(year_area_);
  area->setContentsMargins(0, 0, 0, 0);
  lbl_title_ = new QLabel;
  lbl_title_->setObjectName(QStringLiteral("lbl_past_year_title"));
  lbl_title_->setFont(ui_font(12, true));
  lbl_title_->setStyleSheet(QStringLiteral("color: %1;").arg(COLOR_PRIMARY));
  area->addWidget(lbl_title_);

  auto* split = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* class_row = new QHBoxLayout;
  auto* class_label = new QLabel(QStringLiteral("クラス:"));
  combo_class_ = new QComboBox;
  combo_class_->setObjectName(QStringLiteral("combo_past_class"));
  combo_class_->setAccessibleDescription(QStringLiteral("これまでの年度のクラス"));
  class_label->setBuddy(combo_class_);
  connect(combo_class_, &QComboBox::currentIndexChanged, this,
          [this](int index) { show_class(index); });
  class_row->addWidget(class_label);
  class_row->addWidget(combo_class_, 1);
  left->addLayout(class_row);
  list_students_ = new QListWidget;
  list_students_->setObjectName(QStringLiteral("list_past_students"));
  list_students_->setAccessibleName(QStringLiteral("これまでの年度の児童・生徒"));
  connect(list_students_, &QListWidget::currentRowChanged, this,
          [this](int row) { show_student(row); });
  left->addWidget(list_students_, 1);
  split->addLayout(left, 1);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("past_remarks_scroll"));
  scroll->setWidgetResizable(true);
  blocks_ = new QWidget;
  blocks_->setObjectName(QStringLiteral("past_remarks"));
  blocks_layout_ = new QVBoxLayout(blocks_);
  // This stretch stays the layout's last item and pushes the blocks to the top. add_block inserts
  // before it and clear_blocks stops at it, so both count on it being there.
  blocks_layout_->addStretch(1);
  scroll->setWidget(blocks_);
  split->addWidget(scroll, 3);
  area->addLayout(split, 1);

  auto* exports = new QHBoxLayout;
  auto* term_label = new QLabel(QStringLiteral("学期:"));
  combo_term_ = new QComboBox;
  combo_term_->setObjectName(QStringLiteral("combo_past_term"));
  combo_term_->addItems(TERMS);
  combo_term_->setAccessibleDescription(QStringLiteral("Excelに出力する学期"));
  term_label->setBuddy(combo_term_);
  exports->addWidget(term_label);
  exports->addWidget(combo_term_);
  auto* btn_term = new QPushButton(QStringLiteral("📊 学期のExcel出力"));
  btn_term->setObjectName(QStringLiteral("btn_past_term_workbook"));
  connect(btn_term, &QPushButton::clicked, this, [this] { export_term_workbook(); });
  exports->addWidget(btn_term);
  auto* btn_record = new QPushButton(QStringLiteral("📘 要録Excel出力"));
  btn_record->setObjectName(QStringLiteral("btn_past_record_workbook"));
  connect(btn_record, &QPushButton::clicked, this, [this] { export_record_workbook(); });
  exports->addWidget(btn_record);
  exports->addStretch(1);
  area->addLayout(exports);
  column->addWidget(year_area_, 1);
  // Stays off until open_year has read a copy; delete_year switches it off again when the open
  // copy goes.
  year_area_->setEnabled(false);

  refresh_years();
  if (!years_.isEmpty()) {
    tree_years_->setCurrentItem(tree_years_->topLevelItem(0));
  } else {
    lbl_title_->setText(QStringLiteral(
        "まだ控えはありません。「🗂 新しい年度を始める」で年度を閉"
        "じると、ここに並びます。"));
  }
}

// Rebuilds years_ and the tree together, one top-level item per copy in the same order. open_year
// and delete_year rely on that when they take the tree's current row as an index.
void PastYearsView::refresh_years() {
  years_ = list_year_copies(session_.data());
  tree_years_->clear();
  for (const YearCopy& copy : years_) {
    auto* item = new QTreeWidgetItem(tree_years_);
    // With the year 0 there is no year to show, so the file name stands in for it.
    QString name = copy.year != 0 ? year_label(copy.year) : QFileInfo(copy.path).fileName();
    // Only later copies are told apart: the second copy of a year gets "（2つ目の控え）" after its label,
    // the first gets nothing.
    if (copy.year != 0 && copy.number > 1)
      name += QStringLiteral("（%1つ目の控え）").arg(copy.number);
    item->setText(0, name);
    if (copy.problem.isEmpty()) {
      item->setText(1, QStringLiteral("%1クラス").arg(copy.classes));
      item->setText(2, QStringLiteral("%1件").arg(copy.remarks));
    } else {
      item->setText(1, QStringLiteral("読み込めません"));
      // The column has room only for the short notice; the full reason is in the tooltip.
      item->setToolTip(1, copy.problem);
    }
  }
  btn_delete_->setEnabled(!years_.isEmpty());
}

// Reads the copy's classes in the background and puts them on show only once everything has
// succeeded. Returns false, with the year shown before left as it was, when no row fits, the read
// does not finish or the copy cannot be used.
bool PastYearsView::open_year(int row) {
  // With no current item in the tree the row is -1.
  if (row < 0 || row >= years_.size()) return false;
  const YearCopy copy = years_[row];  // the list may change while the copy is read
  const DataFile data = DataFile::read_only_copy(copy.path);
  // A copy is read as any file from outside: off the window's thread, its tables checked first.
  struct Read {
    QList<ClassRow> classes;
    std::optional<StoreError> failure;
    QString problem;
  };
  // Held by a shared pointer that the job copies, so the result lives as long as either side needs
  // it, even if this function has returned by then.
  auto read = std::make_shared<Read>();
  const auto result = reading_->run(QStringLiteral("📚 この年度の控えを読み込んでいます…"),
                                    [read, data](const std::atomic<bool>&) {
                                      try {
                                        {
                                          // The inner block closes this connection before
                                          // load_classes is given the same copy.
                                          Connection db(data);
                                          if (const auto problem = outside_schema_problem(db)) {
                                            read->problem = *problem;
                                            return;
                                          }
                                        }
                                        read->classes = load_classes(data);
                                      } catch (const StoreError& e) {
                                        read->failure = e;
                                      }
                                    });
  // These results leave before any member is touched, so the copy opened earlier stays on show and
  // usable.
  if (result == OutsideReadLine::Result::Busy || result == OutsideReadLine::Result::Gone)
    return false;
  if (result == OutsideReadLine::Result::Stopped) return false;
  if (!read->problem.isEmpty()) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        QStringLiteral("この年度の控えを読み込めませんでした。\n\n理由: ") + read->problem);
    return false;
  }
  if (read->failure) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        store_error_text(QStringLiteral("この年度の控えを読み込めませんでした。"), *read->failure));
    return false;
  }
  const QList<ClassRow> classes = read->classes;
  // From here nothing can send the function back: open_, copy_ and classes_ change together and
  // describe the same copy.
  open_ = copy;
  copy_ = data;
  classes_ = classes;
  lbl_title_->setText(year_label(copy.year) + QStringLiteral("のデータ（読み取り専用）"));
  year_area_->setEnabled(true);
  // Adding the first entry to an empty combo box makes it current and emits currentIndexChanged.
  // Blocked, show_class runs just once, from the call below, when the box is complete.
  combo_class_->blockSignals(true);
  combo_class_->clear();
  for (const ClassRow& c : classes_) combo_class_->addItem(class_display_entry(c));
  combo_class_->blockSignals(false);
  // For a copy without classes, -1 still empties the student list and the blocks of the year shown
  // before.
  show_class(classes_.isEmpty() ? -1 : 0);
  return true;
}

// Empties everything below the class first and only then checks the index, so that -1 or a failed
// read leaves an empty list and not the students of another class.
void PastYearsView::show_class(int index) {
  // Clearing the list can change its current row, which would call show_student while students_
  // still holds the class shown before.
  list_students_->blockSignals(true);
  list_students_->clear();
  list_students_->blockSignals(false);
  students_.clear();
  clear_blocks();
  if (!copy_ || index < 0 || index >= classes_.size()) return;
  try {
    students_ = load_students(*copy_, classes_[index].id);
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("名簿を読み込めませんでした。"), e));
    return;
  }
  // Added in the order of students_, since show_student takes the list's row as its index.
  for (const StudentRow& s : students_) list_students_->addItem(student_label(s));
  // After the clear no row is current, so this emits currentRowChanged, and that signal shows the
  // first student.
  if (!students_.isEmpty()) list_students_->setCurrentRow(0);
}

void PastYearsView::show_student(int row) {
  clear_blocks();
  if (!copy_ || row < 0 || row >= students_.size()) return;
  QList<PastRemark> remarks;
  QList<std::pair<QString, QString>> records;
  QList<Note> notes;
  // All three reads finish before the first block is added: if one fails, the user gets the
  // message and an empty pane, not part of a student's texts.
  try {
    remarks = past_remarks(*copy_, students_[row].id);
    records = past_record_texts(*copy_, students_[row].id);
    notes = load_notes(*copy_, students_[row].id);
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("所見を読み込めませんでした。"), e));
    return;
  }
  // Remarks come first, in the order past_remarks gives them, then the record texts, then all
  // notes joined in a single block that one button copies.
  for (const PastRemark& r : remarks) add_block(r.term + QStringLiteral("・") + r.subject, r.text);
  for (const auto& [field, text] : records) add_block(QStringLiteral("📘 要録: ") + field, text);
  if (!notes.isEmpty()) {
    QStringList lines;
    // Oldest first, as the year went.
    for (auto it = notes.crbegin(); it != notes.crend(); ++it) {
      lines << it->day.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ') + it->subject +
                   QStringLiteral("：") + it->text;
    }
    add_block(QStringLiteral("📒 所見のタネ（%1件）").arg(notes.size()),
              lines.join(QLatin1Char('\n')));
  }
  // An empty heading makes add_block leave out the title and the copy button, so the notice cannot
  // be copied as if it were a remark.
  if (remarks.isEmpty() && records.isEmpty() && notes.isEmpty()) {
    add_block(QString(), QStringLiteral("※ この年度の所見は登録されていません。"));
  }
}

void PastYearsView::add_block(const QString& heading, const QString& text) {
  auto* block = new QFrame;
  block->setObjectName(QStringLiteral("past_remark"));
  block->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(block);
  layout->setContentsMargins(8, 6, 8, 6);
  if (!heading.isEmpty()) {
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(heading);
    title->setFont(ui_font(10, true));
    top->addWidget(title, 1);
    auto* copy = new QPushButton(QStringLiteral("📋 コピー"));
    copy->setObjectName(QStringLiteral("btn_copy_past"));
    copy->setAccessibleName(heading + QStringLiteral("をコピー"));
    // The text is captured by value: the reference passed in may be gone long before the button is
    // pressed.
    connect(copy, &QPushButton::clicked, this,
            [text] { QGuiApplication::clipboard()->setText(text); });
    top->addWidget(copy);
    layout->addLayout(top);
  }
  auto* body = new QLabel(text);
  body->setObjectName(QStringLiteral("lbl_past_text"));
  body->setWordWrap(true);
  // Left to itself, QLabel guesses the format and could take a text with tags in it for rich text;
  // here it appears exactly as it was written.
  body->setTextFormat(Qt::PlainText);
  body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  body->setFont(text_font(10));
  layout->addWidget(body);
  // The last item is the stretch, so count() - 1 is the place just before it: with two blocks and
  // the stretch the count is 3, and the new block goes in at 2, below the others.
  blocks_layout_->insertWidget(blocks_layout_->count() - 1, block);
}

void PastYearsView::clear_blocks() {
  // Takes items from the front until only the stretch is left. takeAt hands the item over to the
  // caller, and deleting the item does not delete the widget in it, so both are deleted here.
  while (blocks_layout_->count() > 1) {
    QLayoutItem* item = blocks_layout_->takeAt(0);
    delete item->widget();
    delete item;
  }
}

void PastYearsView::export_term_workbook() {
  // Both are set together by open_year and reset together by delete_year: copy_ gives the rows,
  // open_ the year for the file name and the messages.
  if (!copy_ || !open_) return;
  const QString term = combo_term_->currentText();
  const QString path =
      desktop_.save_file(this,
                         QStringLiteral("所見一覧出力(") + year_label(open_->year) +
                             QLatin1Char(' ') + term + QStringLiteral(")"),
                         QStringLiteral("通知表所見一覧表_") + year_label(open_->year) +
                             QLatin1Char('_') + term + QStringLiteral(".xlsx"),
                         QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral("xlsx"));
  // Without a path the export ends here, before the copy is read or a file written.
  if (path.isEmpty()) return;
  write_and_open(
      desktop_, this, path,
      {QStringLiteral("所見の一覧を読み込めなかったため、Excelファイルを作成できませんでした。")},
      [&] { return write_term_workbook(path, term, term_export_source(*copy_, term)); },
      [&](const ExportResult&) {
        return year_label(open_->year) + QLatin1Char(' ') + term +
               QStringLiteral("の所見一覧Excelを出力しました。\nファイルを自動で開きます。");
      });
}

void PastYearsView::export_record_workbook() {
  const int index = combo_class_->currentIndex();
  // The combo box has the index -1 when it is empty, as with a copy that holds no classes.
  // Otherwise its index fits classes_, from which open_year filled it.
  if (!copy_ || !open_ || index < 0 || index >= classes_.size()) return;
  const ClassRow& row = classes_[index];
  const QString path =
      desktop_.save_file(this, QStringLiteral("要録Excelの保存先"),
                         file_name_of(QStringLiteral("指導要録_") + row.class_name +
                                      QLatin1Char('_') + year_label(open_->year)) +
                             QStringLiteral(".xlsx"),
                         QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  write_and_open(
      desktop_, this, path,
      {QStringLiteral("要録の文を読み込めなかったため、Excelファイルを作成できませんでした。")},
      [&] {
        return write_record_workbook(path, open_->year,
                                     load_record_export(*copy_, row, open_->year));
      },
      [&](const ExportResult&) {
        return row.class_name + QStringLiteral("の要録Excel（") + year_label(open_->year) +
               QStringLiteral("）を出力しました。\nファイルを自動で開きます。");
      });
}

void PastYearsView::delete_year() {
  const int row = tree_years_->currentIndex().row();
  if (row < 0 || row >= years_.size()) return;
  // A copy and not a reference: refresh_years replaces years_ below, while the path and the name
  // are still needed for the messages.
  const YearCopy copy = years_[row];
  const QString year = copy.year != 0 ? year_label(copy.year) : QFileInfo(copy.path).fileName();
  if (!desktop_.question(
          this, QStringLiteral("年度のデータの削除"),
          year + QStringLiteral("のデータ（所見 %1件）を削除しますか？\n削除すると元に戻せません"
                                "（バックアップからも戻せません）。")
                     .arg(copy.remarks))) {
    return;
  }
  // The view lets go of the copy before the file is removed; otherwise choosing a student or
  // exporting later would go to a file that is no longer there. Another year that is open stays
  // open.
  if (open_ && open_->path == copy.path) {
    open_.reset();
    copy_.reset();
    classes_.clear();
    // Signals are not blocked here on purpose of effect: the index falls to -1 and show_class(-1)
    // empties students_ and the student list.
    combo_class_->clear();
    clear_blocks();
    lbl_title_->clear();
    year_area_->setEnabled(false);
  }
  if (const auto failure = delete_year_copy(copy.path)) {
    desktop_.error(this, QStringLiteral("エラー"),
                   year + QStringLiteral("のデータを削除できませんでした。\n\n理由: ") + *failure);
    // The list is read again after a failure too, so that it shows what is in the folder now.
    refresh_years();
    return;
  }
  refresh_years();
  desktop_.information(this, QStringLiteral("削除"),
                       year + QStringLiteral("のデータを削除しました。"));
}

}  // namespace fumidori

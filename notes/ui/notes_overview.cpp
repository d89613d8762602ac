/*
 * Shows how many notes each student of the chosen class has this term, in one table with a total
 * and a column per subject that has notes, and moves notes out to a workbook or in from a file.
 * refresh reads the counts from the store and settles the columns; fill_tree then sorts and draws
 * what was read, so a click on a heading reorders without reading again. An import runs in three
 * steps: the roster is read first, the file is parsed in the background against that copy, and the
 * finishing callback keeps the notes and hands the result to show_import, which refreshes the
 * table.
 */
#include "notes/ui/notes_overview.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "export/workbook.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/files.h"
#include "store/ui/file_output.h"
#include "ui/background_work.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/theme.h"

namespace fumidori {

namespace {

// What the read hands back to the window's thread.
struct Reading {
  // Filled by the background work and read by the finishing callback. Its problem field carries
  // both kinds of failure, a file that could not be read and contents that could not be used.
  NotesRead read;
  bool unreadable = false;  // the file itself could not be read
};

}  // namespace

NotesOverview::NotesOverview(Session& session, Desktop& desktop, QWidget* parent)
    : QDialog(parent), session_(session), desktop_(desktop) {
  setObjectName(QStringLiteral("notes_overview"));
  setWindowTitle(QStringLiteral("📒 タネの一覧"));
  resize(760, 600);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(15, 10, 15, 10);
  auto* title = new QLabel;
  title->setObjectName(QStringLiteral("lbl_notes_overview_title"));
  title->setFont(ui_font(11, true));
  title->setWordWrap(true);
  // With no class chosen the title stays blank, and refresh leaves the table empty in the same
  // case.
  if (session_.chosen_class()) {
    title->setText(session_.chosen_class()->class_name + QStringLiteral("　") + session_.term() +
                   QStringLiteral("のタネの数（少ない順）。今週よく見てあげたい子が上に来ます。"
                                  "ダブルクリックでその子のタネを開きます。"));
  }
  column->addWidget(title);
  tree_ = new QTreeWidget;
  tree_->setObjectName(QStringLiteral("tree_notes_overview"));
  tree_->setAccessibleName(QStringLiteral("クラスのタネの数（少ない順）"));
  tree_->setRootIsDecorated(false);
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionsClickable(true);
  tree_->header()->setSortIndicatorShown(true);
  connect(tree_->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { order_by_column(column); });
  title->setBuddy(tree_);
  // The row carries the student's id in column 0 under Qt::UserRole, put there by fill_tree, so
  // this works whatever the current order is.
  connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    emit studentChosen(item->data(0, Qt::UserRole).toLongLong());
  });
  column->addWidget(tree_, 1);

  auto* buttons = new QHBoxLayout;
  auto* btn_export = new QPushButton(QStringLiteral("📒 タネをExcelに出力"));
  btn_export->setObjectName(QStringLiteral("btn_export_notes"));
  connect(btn_export, &QPushButton::clicked, this, [this] { export_notes(); });
  buttons->addWidget(btn_export);
  btn_import_ = new QPushButton(QStringLiteral("📒 タネを読み込む"));
  session_.writes(btn_import_);
  btn_import_->setObjectName(QStringLiteral("btn_import_notes"));
  connect(btn_import_, &QPushButton::clicked, this, [this] { import_notes_file(); });
  buttons->addWidget(btn_import_);
  lbl_progress_ = new QLabel;
  lbl_progress_->setObjectName(QStringLiteral("lbl_notes_import_progress"));
  buttons->addWidget(lbl_progress_);
  btn_stop_ = new QPushButton(QStringLiteral("⏹ 止める"));
  btn_stop_->setObjectName(QStringLiteral("btn_stop_notes_import"));
  btn_stop_->setAccessibleName(QStringLiteral("所見のタネの読み込みを止める"));
  buttons->addWidget(btn_stop_);
  // Made after the label and the stop button because it is handed both.
  reading_ = new BackgroundWork(lbl_progress_, btn_stop_, this);
  buttons->addStretch(1);
  auto* btn_close = new QPushButton(QStringLiteral("閉じる"));
  connect(btn_close, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(btn_close);
  column->addLayout(buttons);
  refresh();
}

// Everything is cleared first, so having no class or failing to read leaves an empty table rather
// than the counts of an earlier class or term.
void NotesOverview::refresh() {
  tree_->clear();
  counts_.clear();
  areas_.clear();
  if (!session_.chosen_class()) return;
  const ClassRow& c = *session_.chosen_class();
  try {
    counts_ = class_note_counts(session_.data(), c.id, session_.school_year(), session_.term());
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("所見のタネを読み込めませんでした。"), e));
    return;
  }
  // A column for each subject area with a note this term, in the subject list's order, then
  // those kept under a name the list no longer has (older 生活 notes).
  QStringList names = note_subjects(c.school_type);
  for (const NoteCount& n : counts_) {
    // Names outside the list are appended in hash order, so their order among themselves is not
    // fixed.
    for (auto it = n.by_subject.cbegin(); it != n.by_subject.cend(); ++it) {
      if (!names.contains(it.key())) names << it.key();
    }
  }
  for (const QString& subject : names) {
    for (const NoteCount& n : counts_) {
      // A subject missing from the hash counts as 0. The break keeps a subject from being added
      // once per student.
      if (n.by_subject.value(subject) > 0) {
        areas_ << subject;
        break;
      }
    }
  }
  // The subject ordered by may have no notes left, or belong to another class. Without this,
  // indexOf in fill_tree would give -1 and the arrow would land on column 2 - 1 = 1, the total.
  // Clearing it orders by the total instead.
  if (!order_subject_.isEmpty() && !areas_.contains(order_subject_)) order_subject_.clear();
  fill_tree();
}

// Column 0 is the roster's order, column 1 the total, and subjects start at 2: a click on column 3
// orders by areas_[1]. An empty order_subject_ stands for the total.
void NotesOverview::order_by_column(int column) {
  by_roster_ = column == 0;
  order_subject_ = column >= 2 ? areas_.value(column - 2) : QString();
  fill_tree();
}

// Sorts counts_ in place, so the rows follow its order. areas_ must already match counts_, because
// headings, cells and the arrow's column are all worked out from it.
void NotesOverview::fill_tree() {
  tree_->clear();
  if (by_roster_) {
    std::sort(counts_.begin(), counts_.end(),
              [](const NoteCount& a, const NoteCount& b) { return a.position < b.position; });
  } else {
    order_fewest_first(counts_, order_subject_);
  }
  QStringList headings{QStringLiteral("児童・生徒"), QStringLiteral("合計")};
  headings << areas_;
  tree_->setHeaderLabels(headings);
  const int column = by_roster_ ? 0
                     : order_subject_.isEmpty()
                         ? 1
                         : 2 + static_cast<int>(areas_.indexOf(order_subject_));
  // A click makes the header flip its arrow by itself; setting it here puts it back to ascending,
  // the one direction offered. The tree's own sorting is off, so the arrow is only a mark.
  tree_->header()->setSortIndicator(column, Qt::AscendingOrder);
  for (const NoteCount& n : counts_) {
    // Giving the tree as parent appends the row and hands over ownership; clear() deletes it.
    auto* item = new QTreeWidgetItem(tree_);
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(n.student.id));
    item->setText(0, student_label(n.student));
    item->setText(1, QString::number(n.total));
    item->setTextAlignment(1, Qt::AlignCenter);
    if (n.total == 0) item->setForeground(1, QColor(COLOR_WARN));
    for (int i = 0; i < areas_.size(); ++i) {
      const int count = n.by_subject.value(areas_[i]);
      // A dot instead of 0 lets the subjects that do have notes stand out.
      item->setText(2 + i, count > 0 ? QString::number(count) : QStringLiteral("・"));
      item->setTextAlignment(2 + i, Qt::AlignCenter);
    }
  }
  tree_->resizeColumnToContents(0);
  for (int i = 1; i < headings.size(); ++i) tree_->setColumnWidth(i, 72);
}

void NotesOverview::export_notes() {
  const QString path = desktop_.save_file(
      this, QStringLiteral("所見のタネの保存先"),
      QStringLiteral("所見のタネ_") + year_label(session_.school_year()) + QStringLiteral(".xlsx"),
      QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  // The writing callback holds path by reference, so it has to run before this function returns.
  write_and_open(
      desktop_, this, path,
      {QStringLiteral("所見のタネを読み込めなかったため、Excelファイルを作成できませんでした。")},
      [&] { return write_notes_workbook(session_.data(), path); },
      [](const ExportResult&) {
        return QStringLiteral(
            "所見のタネをExcelに出力しました（クラスごとに1シート）。\n"
            "ファイルを自動で開きます。");
      });
}

void NotesOverview::import_notes_file() {
  // One read at a time, checked before the file dialog opens.
  if (reading_->running()) return;
  const QString path =
      desktop_.open_file(this, QStringLiteral("読み込む所見のタネのファイルを選択"), QString(),
                         QStringLiteral("Excel / CSV (*.xlsx *.csv)"));
  if (path.isEmpty()) return;
  // The ending alone decides the kind, in either case: "a.XLSX" is read as a workbook and any
  // other name as CSV.
  const bool xlsx =
      QFileInfo(path).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0;
  // Shared pointers because the callbacks outlive this function: the work writes into reading and
  // the finishing callback reads it afterwards.
  auto reading = std::make_shared<Reading>();
  auto roster = std::make_shared<NotesRoster>();
  try {
    *roster = notes_roster(session_.data());
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("所見のタネを読み込めませんでした。データは元の"
                                                   "ままです。"),
                                    e));
    return;
  }
  const int year = session_.school_year();
  // Disabled only once the roster has been read, so the early returns above leave the button
  // usable. The finishing callback enables it again before any of its own returns.
  btn_import_->setEnabled(false);
  // The work touches no data file and nothing of this window: only what it was given.
  reading_->start(
      QStringLiteral("所見のタネのファイルを読んでいます…"),
      [path, xlsx, year, reading, roster](const BackgroundWork::Stop& stop) {
        const SmallFile file =
            read_small_file(path, MAX_NOTES_FILE_BYTES, QStringLiteral("所見のタネのファイル"));
        if (!file.problem.isEmpty()) {
          reading->read.problem = file.problem;
          reading->unreadable = true;
          return;
        }
        reading->read = read_notes(*roster, file.bytes, xlsx, year, stop);
      },
      [this, reading](bool stopped) {
        const NotesRead& read = reading->read;
        btn_import_->setEnabled(true);
        // Checked before the result is looked at, since a stopped read may hold only part of the
        // rows. Nothing has been kept by then, so dropping it changes nothing.
        if (stopped) {
          desktop_.information(this, QStringLiteral("所見のタネ"),
                               QStringLiteral("読み込みを止めました。何も変えていません。"));
          return;
        }
        // Returning here keeps a failed read away from keep_read_notes; unreadable only picks the
        // wording.
        if (!read.problem.isEmpty()) {
          desktop_.error(
              this, QStringLiteral("エラー"),
              (reading->unreadable ? QStringLiteral("ファイルを読み込めませんでした。\n\n理由: ")
                                   : QStringLiteral("このファイルからは読み込めません。データは"
                                                    "元のままです。\n\n理由: ")) +
                  read.problem);
          return;
        }
        NoteImport result;
        try {
          // The first write of the import. It is one transaction, so a StoreError leaves none of
          // the file's notes behind.
          result = keep_read_notes(session_.data(), read);
        } catch (const StoreError& e) {
          desktop_.error(this, QStringLiteral("エラー"),
                         store_error_text(QStringLiteral("所見のタネを読み込めませんでした。デー"
                                                         "タは元のままです。"),
                                          e));
          return;
        }
        show_import(result);
      });
}

// A backup is asked for only when notes were added; a file whose notes were all there already
// changes nothing. Rows that could not be placed turn the message into a warning even when others
// were added.
void NotesOverview::show_import(const NoteImport& result) {
  if (result.added > 0) BackupQueue::instance().request(session_.data(), QStringLiteral("save"));
  QString text = QStringLiteral("所見のタネを %1 件読み込みました。").arg(result.added);
  if (result.existing > 0) {
    text += QStringLiteral("\n（すでにある %1 件は読み込みませんでした）").arg(result.existing);
  }
  if (!result.not_placed.isEmpty()) {
    text += QStringLiteral("\n\n次の行は、読み込めませんでした。\n・") +
            result.not_placed.join(QStringLiteral("\n・"));
  }
  if (result.not_placed.isEmpty()) {
    desktop_.information(this, QStringLiteral("完了"), text);
  } else {
    desktop_.warning(this, QStringLiteral("一部を読み込めませんでした"), text);
  }
  // The table is brought up to date before the signal, so whoever receives it finds this window
  // already showing the new counts.
  refresh();
  emit notesAdded();
}

}  // namespace fumidori

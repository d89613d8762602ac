/*
 * Shows a dialog with one line per student of the chosen class and the number of notes in the
 * term, and offers to export all notes or read a file of them. refresh rebuilds the table from the
 * session's class and term; it runs at the end of construction and again after an import. The work
 * on data and files is done by the functions of notes/notes, while this class asks for paths,
 * turns failures into messages and tells its surroundings through studentChosen and notesAdded.
 */
#include "notes/ui/notes_overview.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "export/workbook.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/files.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/theme.h"

namespace fumidori {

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
  // Otherwise the last column would be stretched over the free space and lose the width refresh
  // gives it.
  tree_->header()->setStretchLastSection(false);
  title->setBuddy(tree_);
  // The student's id travels in the user data of column 0, where refresh puts it; the visible
  // label is not used to find the student.
  connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    emit studentChosen(item->data(0, Qt::UserRole).toLongLong());
  });
  column->addWidget(tree_, 1);

  auto* buttons = new QHBoxLayout;
  auto* btn_export = new QPushButton(QStringLiteral("📒 タネをExcelに出力"));
  btn_export->setObjectName(QStringLiteral("btn_export_notes"));
  connect(btn_export, &QPushButton::clicked, this, [this] { export_notes(); });
  buttons->addWidget(btn_export);
  auto* btn_import = new QPushButton(QStringLiteral("📒 タネを読み込む"));
  btn_import->setObjectName(QStringLiteral("btn_import_notes"));
  connect(btn_import, &QPushButton::clicked, this, [this] { import_notes_file(); });
  buttons->addWidget(btn_import);
  buttons->addStretch(1);
  auto* btn_close = new QPushButton(QStringLiteral("閉じる"));
  connect(btn_close, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(btn_close);
  column->addLayout(buttons);
  // Has to come last, since refresh fills the tree made above.
  refresh();
}

// Clears the tree before anything can fail, so without a class or after a read error the list is
// empty and not out of date.
void NotesOverview::refresh() {
  tree_->clear();
  if (!session_.chosen_class()) return;
  const ClassRow& c = *session_.chosen_class();
  QList<NoteCount> counts;
  try {
    counts = class_note_counts(session_.data(), c.id, session_.term());
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("所見のタネを読み込めませんでした。"), e));
    return;
  }
  // A column for each subject area with a note this term, in the subject list's order.
  QStringList areas;
  // Goes through the subject list rather than the counts, because by_subject is a hash without a
  // fixed order. One student with a note is enough for a column. With notes in 国語 and 生活 only,
  // there are four columns: name, total and these two.
  for (const QString& subject : note_subjects(c.school_type)) {
    for (const NoteCount& n : counts) {
      if (n.by_subject.value(subject) > 0) {
        areas << subject;
        break;
      }
    }
  }
  QStringList headings{QStringLiteral("児童・生徒"), QStringLiteral("合計")};
  headings << areas;
  tree_->setHeaderLabels(headings);
  for (const NoteCount& n : counts) {
    auto* item = new QTreeWidgetItem(tree_);
    // Read again as a qlonglong when the line is activated.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(n.student.id));
    item->setText(0, student_label(n.student));
    item->setText(1, QString::number(n.total));
    item->setTextAlignment(1, Qt::AlignCenter);
    if (n.total == 0) item->setForeground(1, QColor(COLOR_WARN));
    // The first two columns are name and total, so area i stands in column 2 + i. A subject
    // missing from the hash reads as 0 and is shown as a dot.
    for (int i = 0; i < areas.size(); ++i) {
      const int count = n.by_subject.value(areas[i]);
      item->setText(2 + i, count > 0 ? QString::number(count) : QStringLiteral("・"));
      item->setTextAlignment(2 + i, Qt::AlignCenter);
    }
  }
  tree_->resizeColumnToContents(0);
  for (int column = 1; column < headings.size(); ++column) tree_->setColumnWidth(column, 72);
}

// Exports the notes of all classes, not just the one on display. Trouble reading the data arrives
// as a StoreError, trouble with the file in result.error, and each has its own message.
void NotesOverview::export_notes() {
  const QString path = desktop_.save_file(
      this, QStringLiteral("所見のタネの保存先"),
      QStringLiteral("所見のタネ_") + year_label(session_.school_year()) + QStringLiteral(".xlsx"),
      QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral("xlsx"));
  // An empty path means that no file was chosen, so nothing is reported.
  if (path.isEmpty()) return;
  ExportResult result;
  try {
    result = write_notes_workbook(session_.data(), path);
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("所見のタネを読み込めなかったため、Excelファイ"
                                                   "ルを作成できませんでした。"),
                                    e));
    return;
  }
  if (!result.ok) {
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("Excelファイルを保存できませんでした。\n\n") + result.error);
    return;
  }
  desktop_.information(this, QStringLiteral("完了"),
                       QStringLiteral("所見のタネをExcelに出力しました（クラスごとに1シート）。\n"
                                      "ファイルを自動で開きます。"));
  desktop_.open_path(path);
}

// Checks in turn the choice of a file, its reading within the size limit, the database and the
// content; each failure ends with its own message before the table is refreshed.
void NotesOverview::import_notes_file() {
  const QString path =
      desktop_.open_file(this, QStringLiteral("読み込む所見のタネのファイルを選択"), QString(),
                         QStringLiteral("Excel / CSV (*.xlsx *.csv)"));
  if (path.isEmpty()) return;
  const SmallFile file =
      read_small_file(path, MAX_NOTES_FILE_BYTES, QStringLiteral("所見のタネのファイル"));
  if (!file.problem.isEmpty()) {
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("ファイルを読み込めませんでした。\n\n理由: ") + file.problem);
    return;
  }
  // The name's ending alone decides, in capitals or not: "A.XLSX" is read as a workbook, and every
  // other ending as CSV.
  const bool xlsx =
      QFileInfo(path).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0;
  NoteImport result;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    result = import_notes(session_.data(), file.bytes, xlsx);
  } catch (const StoreError& e) {
    // Qt stacks override cursors, so each one set needs its own restore. It comes before the
    // message, which would otherwise appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("所見のタネを読み込めませんでした。データは元の"
                                                   "ままです。"),
                                    e));
    return;
  }
  QApplication::restoreOverrideCursor();
  if (!result.problem.isEmpty()) {
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("このファイルからは読み込めません。データは元のままです。\n\n理"
                                  "由: ") +
                       result.problem);
    return;
  }
  // No backup is asked for when every row was already there or could not be placed, since no note
  // was added.
  if (result.added > 0) BackupQueue::instance().request(session_.data(), QStringLiteral("save"));
  QString text = QStringLiteral("所見のタネを %1 件読み込みました。").arg(result.added);
  if (result.existing > 0) {
    text += QStringLiteral("\n（すでにある %1 件は読み込みませんでした）").arg(result.existing);
  }
  // Rows that could not be placed do not undo the others, so the message gives the number added
  // and then the rows left out with their reasons.
  if (!result.not_placed.isEmpty()) {
    text += QStringLiteral("\n\n次の行は、読み込めませんでした。\n・") +
            result.not_placed.join(QStringLiteral("\n・"));
  }
  if (result.not_placed.isEmpty()) {
    desktop_.information(this, QStringLiteral("完了"), text);
  } else {
    desktop_.warning(this, QStringLiteral("一部を読み込めませんでした"), text);
  }
  // Runs after a partial import too, and the signal is sent even when nothing was added.
  refresh();
  emit notesAdded();
}

}  // namespace fumidori

/*
 * Exchanges remarks with other teachers: it writes a workbook for them to fill, reads it back, and
 * takes remarks from another teacher's data file. Both imports have two steps: a read off the
 * window's thread into a result held by shared pointer, then merge_shared on the window's thread
 * against the session's data file. finish_merge reports the outcome of either one. A stop, a
 * problem with the file or a StoreError ends an import with a message before anything is reported
 * as taken.
 */
#include "sharing/ui/share_panel.h"

#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <memory>

#include "domain/domain.h"
#include "roster/roster.h"
#include "sharing/shared_entry.h"
#include "sharing/ui/share_dialog.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/files.h"
#include "store/outside_file.h"
#include "store/ui/file_output.h"
#include "store/ui/outside_read.h"
#include "textfiles/xlsx.h"
#include "ui/background_work.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/theme.h"
#include "ui/unsaved_guard.h"

namespace fumidori {

// Builds the menu button and the progress row for reading a workbook back. Importing from a data
// file is not in this menu; other_file_button makes a separate button for it.
SharePanel::SharePanel(Session& session, Desktop& desktop, UnsavedGuard& guard, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop), guard_(guard) {
  setObjectName(QStringLiteral("share_panel"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* button = new QToolButton;
  button->setObjectName(QStringLiteral("btn_share"));
  button->setText(QStringLiteral("👥 分担入力"));
  button->setToolTip(
      QStringLiteral("教科担任・専科の先生に所見を書いてもらうExcelの書き出しと取り込み"));
  button->setPopupMode(QToolButton::InstantPopup);
  button->setFont(ui_font(10, true));
  auto* menu = new QMenu(button);
  auto* out = menu->addAction(QStringLiteral("📤 分担入力用Excel"));
  out->setObjectName(QStringLiteral("act_share_export"));
  connect(out, &QAction::triggered, this, [this] { open_share_export(); });
  auto* in = menu->addAction(QStringLiteral("📥 分担入力を取り込む"));
  session_.writes(in);
  in->setObjectName(QStringLiteral("act_share_import"));
  connect(in, &QAction::triggered, this, [this] { import_share_workbook(); });
  button->setMenu(menu);
  row->addWidget(button);
  lbl_progress_ = new QLabel;
  lbl_progress_->setObjectName(QStringLiteral("lbl_share_progress"));
  row->addWidget(lbl_progress_);
  auto* stop = new QPushButton(QStringLiteral("⏹ 止める"));
  stop->setObjectName(QStringLiteral("btn_share_stop"));
  stop->setAccessibleName(QStringLiteral("分担入力の読み込みを止める"));
  row->addWidget(stop);
  // Takes the label and the stop button, so both must exist by now. The stop button gets no
  // connection of its own here.
  work_ = new BackgroundWork(lbl_progress_, stop, this);
}

// True only while a returned workbook is being read. An import from another data file runs on
// other_file_line and does not show here.
bool SharePanel::importing() const { return work_->running(); }

void SharePanel::open_share_export() {
  const auto& chosen = session_.chosen_class();
  if (!chosen) return;
  // The classes of the chosen class's school type, all of them to begin with.
  QList<ClassRow> classes;
  try {
    for (const ClassRow& c : load_classes(session_.data())) {
      // The dialog offers one subject list, that of the chosen class's school type, so classes of
      // other types are left out.
      if (c.school_type == chosen->school_type) classes << c;
    }
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("クラスを読み込めませんでした。"), e));
    return;
  }
  auto* dialog = new ShareDialog(QStringLiteral("📤 分担入力用Excel"), session_.term(),
                                 subjects_for(chosen->school_type), classes, this);
  // open() returns at once and the dialog deletes itself after closing. Its fields must therefore
  // be read inside the accepted handler, while it still exists.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    export_share_workbook(dialog->term(), dialog->subjects(), dialog->classes(), dialog->writer());
  });
  dialog->open();
}

void SharePanel::export_share_workbook(const QString& term, const QStringList& subjects,
                                       const QList<ClassRow>& classes, const QString& writer) {
  // With the subjects 音楽 and 図工, the term 1学期 and no writer, file_name_of is given 分担入力_音楽・図工_1学期.
  // The extension is added afterwards, so it is not part of what that function works on.
  const QString proposed =
      file_name_of(QStringLiteral("分担入力_") + subjects.join(QStringLiteral("・")) +
                   QLatin1Char('_') + term +
                   (writer.isEmpty() ? QString() : QLatin1Char('_') + writer)) +
      QStringLiteral(".xlsx");
  const QString path =
      desktop_.save_file(this, QStringLiteral("分担入力用Excelの保存先"), proposed,
                         QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  // Filled by position, so the order must follow the fields of ShareRequest. The last three are
  // all int: swapping them would still compile.
  ShareRequest request{term,
                       subjects,
                       classes,
                       writer,
                       session_.school_year(),
                       session_.min_length(),
                       session_.max_length()};
  // The lambdas hold path, request and the arguments by reference, so they may be used only until
  // this function returns.
  write_and_open(
      desktop_, this, path,
      {QStringLiteral("所見を読み込めなかったため、Excelファイルを作成できませんでした。"),
       QStringLiteral("Excelファイルを保存できませんでした。"), false},
      [&] { return write_share_workbook(session_.data(), path, request); },
      [&](const ExportResult&) {
        return QStringLiteral(
                   "分担入力用Excelを書き出しました（%1クラス・%2）。\n"
                   "記入した先生から戻ってきたら「📥 分担入力を取り込む」で取"
                   "り込みます。")
            .arg(classes.size())
            .arg(subjects.join(QStringLiteral("・")));
      });
}

// Refuses a second read while one is running, and asks the guard about unsaved text before the
// file is even chosen, because the merge may change remarks.
void SharePanel::import_share_workbook() {
  if (work_->running() || !guard_.may_leave()) return;
  const QString path = desktop_.open_file(this, QStringLiteral("取り込む分担入力用Excelを選択"),
                                          QString(), QStringLiteral("Excel Files (*.xlsx)"));
  if (path.isEmpty()) return;
  // Up to 128 MiB of workbook: read off the window's thread, merged on it once read.
  auto book = std::make_shared<SharedWorkbook>();
  // Shared by the reading step and the finishing step, both of which run after this function has
  // returned.
  auto file_problem = std::make_shared<QString>();
  // The first lambda does the reading and touches neither the panel nor the session, only its
  // captured path and results. The second may use both.
  work_->start(
      QStringLiteral("📥 分担入力を読み込んでいます…"),
      [path, book, file_problem](const BackgroundWork::Stop& stop) {
        const SmallFile file =
            read_small_file(path, MAX_XLSX_TOTAL_BYTES, QStringLiteral("Excelファイル"));
        if (!file.problem.isEmpty()) {
          *file_problem = file.problem;
          return;
        }
        *book = read_share_workbook(file.bytes, [&stop] { return stop.load(); });
      },
      [this, book, file_problem](bool stopped) {
        // Tested before anything else, since a stopped read can leave a partly filled book that
        // must not be merged.
        if (stopped || book->stopped) {
          desktop_.information(this, QStringLiteral("分担入力"),
                               QStringLiteral("読み込みを止めました。何も変えていません。"));
        } else if (!file_problem->isEmpty()) {
          desktop_.error(
              this, QStringLiteral("エラー"),
              QStringLiteral("ファイルを読み込めませんでした。\n\n理由: ") + *file_problem);
        } else {
          merge_share_workbook(*book);
        }
        // Sent on every branch, stopped and failed reads included, and after any merge is done.
        emit importFinished();
      });
}

// A problem with the workbook as a whole refuses it; single unreadable rows do not, and are named
// in the result instead.
void SharePanel::merge_share_workbook(const SharedWorkbook& book) {
  if (!book.problem.isEmpty()) {
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("このファイルからは取り込めません。データは元のままです。\n\n理"
                                  "由: ") +
                       book.problem);
    return;
  }
  ShareMerge merge;
  try {
    merge =
        merge_shared(session_.data(), book.remarks, session_.school_year(), QDate::currentDate());
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("分担入力を取り込めませんでした。何も変えていま"
                                                   "せん。"),
                                    e));
    return;
  }
  // Must come before finish_merge, which picks its message by this list. Two unreadable rows and
  // one the merge could not place give three names.
  merge.not_placed = book.unreadable + merge.not_placed;
  finish_merge(merge);
}

void SharePanel::import_other_data_file() {
  if (!guard_.may_leave()) return;
  const QString path = desktop_.open_file(this, QStringLiteral("ほかの先生のデータファイルを選択"),
                                          QString(), QStringLiteral("Database Files (*.db)"));
  if (path.isEmpty()) return;
  // Canonical paths resolve links and relative parts, so the file in use is recognised even when
  // chosen by another route.
  if (QFileInfo(path).canonicalFilePath() ==
      QFileInfo(session_.data().path()).canonicalFilePath()) {
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("このプログラムが今使っているデータファイルです。ほかの先生から"
                                  "受け取ったファイルを選んでください。"));
    return;
  }
  // Read from a private copy off the window's thread: a hostile or large file neither freezes the
  // window nor gets anything written beside it in the other teacher's folder.
  struct Checked {
    // Shared so that the one copy checked here lives on through the dialog and is the one read
    // from later.
    std::shared_ptr<OutsideCopy> copy;
    QString problem;
  };
  auto checked = std::make_shared<Checked>();
  const int year = session_.school_year();
  const auto read = other_file_line()->run(
      QStringLiteral("📥 ほかの先生のデータファイルを確かめています…"),
      [checked, path, year](const std::atomic<bool>& stop) {
        try {
          checked->copy = std::make_shared<OutsideCopy>(path, &stop);
          if (const auto problem = other_file_problem(checked->copy->data(), year))
            checked->problem = *problem;
        } catch (const StoreError& e) {
          // Turned into text inside the worker, so that no StoreError leaves it; the window then
          // has one field to test for both kinds of failure.
          checked->problem = e.reason() + QStringLiteral("\n詳細: ") + e.message();
        }
      });
  // Leaves silently, before any use of the panel's members.
  if (read == OutsideReadLine::Result::Busy || read == OutsideReadLine::Result::Gone) return;
  if (read == OutsideReadLine::Result::Stopped) {
    desktop_.information(this, QStringLiteral("分担入力"),
                         QStringLiteral("読み込みを止めました。何も取り込んでいません。"));
    return;
  }
  if (!checked->problem.isEmpty()) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        QStringLiteral("このファイルからは取り込めません。\n\n理由: ") + checked->problem);
    return;
  }
  const auto& chosen = session_.chosen_class();
  // With no class chosen, the elementary subjects are offered.
  const QString type = chosen ? chosen->school_type : SCHOOL_ELEMENTARY;
  auto* dialog = new ShareDialog(QStringLiteral("📥 ほかの先生のデータファイルから取り込む"),
                                 session_.term(), subjects_for(type), {}, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Capturing the copy keeps it alive while the dialog is open, after this function has returned.
  connect(dialog, &QDialog::accepted, this, [this, dialog, copy = checked->copy] {
    merge_other_data_file(copy, dialog->term(), dialog->subjects());
  });
  dialog->open();
}

// Second half of the data file import: reads the chosen term and subjects from the copy, then
// merges them.
void SharePanel::merge_other_data_file(std::shared_ptr<OutsideCopy> copy, const QString& term,
                                       const QStringList& subjects) {
  if (!copy) return;
  struct Read {
    OtherFileRemarks remarks;
    // Carries the exception from the worker to the window's thread, where the message is shown.
    std::optional<StoreError> failure;
  };
  auto read = std::make_shared<Read>();
  // The worker gets its own DataFile object rather than a reference into the session. The merge
  // below asks the session again, and merge_shared refuses remarks that belong to a different data
  // file.
  const DataFile data = session_.data();
  const int year = session_.school_year();
  // This read does not look at the stop flag. A stop is seen only in the result, and the remarks
  // read are then dropped.
  const auto result = other_file_line()->run(
      QStringLiteral("📥 ほかの先生の所見を読み込んでいます…"),
      [read, copy, data, term, subjects, year](const std::atomic<bool>&) {
        try {
          read->remarks = remarks_of_other_file(data, copy->data(), term, subjects, year);
        } catch (const StoreError& e) {
          read->failure = e;
        }
      });
  if (result == OutsideReadLine::Result::Busy || result == OutsideReadLine::Result::Gone) return;
  if (result == OutsideReadLine::Result::Stopped) {
    desktop_.information(this, QStringLiteral("分担入力"),
                         QStringLiteral("読み込みを止めました。何も取り込んでいません。"));
    return;
  }
  if (read->failure) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("ほかの先生のデータを取り込めませんでした。"),
                                    *read->failure));
    return;
  }
  if (!read->remarks.problem.isEmpty()) {
    desktop_.error(this, QStringLiteral("エラー"), read->remarks.problem);
    return;
  }
  ShareMerge merge;
  try {
    merge = merge_shared(session_.data(), read->remarks.remarks, year, QDate::currentDate());
  } catch (const StoreError& e) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        store_error_text(QStringLiteral("ほかの先生のデータを取り込めませんでした。"), e));
    return;
  }
  merge.not_placed = read->remarks.not_placed + merge.not_placed;
  finish_merge(merge);
}

// Made on first use and kept, so the check and the later read share one line. It starts hidden
// inside the panel until other_file_button places it.
OutsideReadLine* SharePanel::other_file_line() {
  // Beside the button when there is one; a panel used on its own reads all the same.
  if (other_file_line_ == nullptr) {
    other_file_line_ = new OutsideReadLine(this);
    other_file_line_->hide();
  }
  return other_file_line_;
}

void SharePanel::finish_merge(const ShareMerge& merge) {
  if (!merge.problem.isEmpty()) {
    desktop_.error(this, QStringLiteral("エラー"), merge.problem);
    return;
  }
  // Announced only when the data changed: five remarks that were all the same refresh nothing,
  // while a single suggestion does.
  if (merge.filled > 0 || merge.suggested > 0) session_.announce_data_replaced();
  const QString text = merge_summary(merge);
  // Any row left out turns the message into a warning, even if all the others were taken.
  if (merge.not_placed.isEmpty()) {
    desktop_.information(this, QStringLiteral("分担入力"), text);
  } else {
    desktop_.warning(this, QStringLiteral("分担入力"), text);
  }
}

// The returned box has no parent yet, so the caller must place it. The panel is the context of the
// connection, which ends with it.
QWidget* other_file_button(SharePanel* panel) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  auto* button = new QPushButton(QStringLiteral("📥 ほかの先生のデータファイルから取り込む"));
  button->setObjectName(QStringLiteral("btn_import_other_file"));
  QObject::connect(button, &QPushButton::clicked, panel,
                   [panel] { panel->import_other_data_file(); });
  row->addWidget(button);
  OutsideReadLine* line = panel->other_file_line();
  line->setParent(box);
  // Needed because the line was hidden when made, and setParent hides a widget as well.
  line->show();
  row->addWidget(line, 1);
  return box;
}

}  // namespace fumidori

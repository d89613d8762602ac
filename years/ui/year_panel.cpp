/*
 * Shows which school year the open data belongs to, and moves that data on to the next year or
 * opens the copies of earlier ones. Starting a year runs in a fixed order: unsaved edits are
 * settled, the summary and classes are read for a dialog, and accepting it writes the closing copy
 * before the data is changed. Only when both steps succeed is the session given the new year and
 * its listeners told to reread. The year itself is kept in the session, not here.
 */
#include "years/ui/year_panel.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "roster/roster.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/unsaved_guard.h"
#include "years/ui/new_year_dialog.h"
#include "years/ui/past_years_view.h"

namespace fumidori {

YearPanel::YearPanel(Session& session, Desktop& desktop, UnsavedGuard& guard, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop), guard_(guard) {
  setObjectName(QStringLiteral("year_panel"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(5);
  lbl_year_ = new QLabel;
  lbl_year_->setObjectName(QStringLiteral("lbl_year_of_data"));
  row->addWidget(lbl_year_);
  row->addSpacing(10);
  btn_new_year_ = new QPushButton(QStringLiteral("🗂 新しい年度を始める"));
  session_.writes(btn_new_year_);
  btn_new_year_->setObjectName(QStringLiteral("btn_new_year"));
  connect(btn_new_year_, &QPushButton::clicked, this, [this] { open_new_year_dialog(); });
  row->addWidget(btn_new_year_);
  auto* btn_past = new QPushButton(QStringLiteral("📚 これまでの年度"));
  btn_past->setObjectName(QStringLiteral("btn_past_years"));
  connect(btn_past, &QPushButton::clicked, this, [this] { open_past_years(); });
  row->addWidget(btn_past);
  row->addStretch(1);
  // Fills the label once by hand, since the signal connected next only covers later changes.
  show_year();
  connect(&session_, &Session::schoolYearChanged, this, [this] { show_year(); });
}

void YearPanel::show_year() {
  lbl_year_->setText(QStringLiteral("今のデータ: ") + year_label(session_.school_year()));
}

void YearPanel::focus_new_year() { btn_new_year_->setFocus(Qt::OtherFocusReason); }

void YearPanel::open_new_year_dialog() {
  // Asked before anything is read, so the summary and class list are loaded after the user has
  // dealt with pending edits.
  if (!guard_.may_leave()) return;
  const int year = session_.school_year();
  YearSummary summary;
  QList<ClassRow> classes;
  try {
    summary = year_summary(session_.data(), year);
    classes = load_classes(session_.data());
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("データを読み込めませんでした。"), e));
    return;
  }
  auto* dialog = new NewYearDialog(summary, classes, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once, so the work hangs on accepted. Delete-on-close defers the deletion to
  // the event loop, which keeps choices() readable in this slot.
  connect(dialog, &QDialog::accepted, this, [this, dialog] { start_new_year(dialog->choices()); });
  dialog->open();
}

bool YearPanel::start_new_year(const QList<ClassChoice>& choices) {
  const int year = session_.school_year();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Listed before the new copy is written; taken afterwards, the list would include that copy and
  // the note about an earlier one would never appear.
  const QStringList earlier = year_copy_paths(session_.data(), year);
  QString copy;
  const auto copy_failure = write_closing_copy(session_.data(), year, &copy);
  QApplication::restoreOverrideCursor();
  // A value here is the reason for failure. Returning now keeps begin_next_year from running
  // without a closing copy.
  if (copy_failure) {
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("年度末の控えを作れなかったため、新しい年度を始めませんでした。"
                                  "データは元のままです。\n\n理由: ") +
                       *copy_failure);
    return false;
  }
  try {
    begin_next_year(session_.data(), year, choices);
  } catch (const StoreError& e) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        store_error_text(QStringLiteral("新しい年度を始められませんでした。データは") +
                             year_label(year) +
                             QStringLiteral("のままです（年度末の控えはできています）。"),
                         e));
    return false;
  }
  BackupQueue::instance().request(session_.data(), QStringLiteral("save"));
  // Set before the announcement, so a panel that rereads in response finds the new year in the
  // session.
  session_.set_school_year(year + 1);
  // The old year's classes, students and remarks are gone: every panel reads the file again.
  session_.announce_data_replaced();
  QString text = year_label(year + 1) + QStringLiteral("を始めました。\n") + year_label(year) +
                 QStringLiteral("のデータは「") + YEAR_FOLDER_NAME +
                 QStringLiteral(
                     "」フォルダに読み取り専用で保存しました。「📚 "
                     "これまでの年度」からいつでも見られます。");
  // With A already there and B just written, the note names both; if the copy's path is A itself,
  // there is no note. Of several earlier copies only the last listed is named.
  if (!earlier.isEmpty() && !earlier.contains(copy)) {
    text += QStringLiteral("\n\n") + year_label(year) + QStringLiteral("の控えはすでに「") +
            QFileInfo(earlier.last()).fileName() +
            QStringLiteral("」がありました。それはそのまま残し、今回の控えは「") +
            QFileInfo(copy).fileName() + QStringLiteral("」として保存しました。");
  }
  desktop_.information(this, QStringLiteral("新しい年度"), text);
  return true;
}

void YearPanel::open_past_years() {
  auto* view = new PastYearsView(session_, desktop_, this);
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->show();
}

}  // namespace fumidori

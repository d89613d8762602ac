/*
 * Sends a class's remarks out to reviewers as a workbook and takes the filled-in copy back as
 * suggestions. Export goes straight through: load the sheets, ask for a path, write the file and
 * open it. Import has two stages: background work reads the chosen file into a shared
 * ReturnedWorkbook, then its finishing callback passes that to finish_import, which alone stores
 * anything. Stopping the work or failing to read the file therefore leaves the data file as it
 * was.
 */
#include "review/ui/review_round_panel.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "domain/domain.h"
#include "domain/workbook_key.h"

#include "review/review_round.h"
#include "store/connection.h"
#include "store/files.h"
#include "store/ui/file_output.h"
#include "textfiles/xlsx.h"
#include "ui/background_work.h"
#include "ui/desktop.h"
#include "ui/session.h"

namespace fumidori {

ReviewRoundPanel::ReviewRoundPanel(Session& session, Desktop& desktop, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop) {
  setObjectName(QStringLiteral("review_round_panel"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* btn_export = new QPushButton(QStringLiteral("📝 チェック用Excel出力"));
  btn_export->setObjectName(QStringLiteral("btn_review_export"));
  btn_export->setToolTip(QStringLiteral(
      "選んだクラスの今の学期の所見を、校閲する先生が指摘・修正案を書き込めるExcelにします"));
  connect(btn_export, &QPushButton::clicked, this, [this] { export_review(); });
  row->addWidget(btn_export);
  btn_import_ = new QPushButton(QStringLiteral("📥 チェック結果を読み込む"));
  session_.writes(btn_import_);
  btn_import_->setObjectName(QStringLiteral("btn_review_import"));
  btn_import_->setToolTip(
      QStringLiteral("指摘・修正案が書き込まれたチェック用Excelを読み込み、所見の上に表示します"));
  connect(btn_import_, &QPushButton::clicked, this, [this] { import_review(); });
  row->addWidget(btn_import_);
  lbl_progress_ = new QLabel;
  lbl_progress_->setObjectName(QStringLiteral("lbl_review_progress"));
  row->addWidget(lbl_progress_);
  auto* btn_stop = new QPushButton(QStringLiteral("⏹ 止める"));
  btn_stop->setObjectName(QStringLiteral("btn_review_stop"));
  btn_stop->setAccessibleName(QStringLiteral("チェック結果の読み込みを止める"));
  row->addWidget(btn_stop);
  // Takes the label and the stop button as arguments, so both have to exist before it is created.
  work_ = new BackgroundWork(lbl_progress_, btn_stop, this);
}

bool ReviewRoundPanel::importing() const { return work_->running(); }

void ReviewRoundPanel::export_review() {
  const auto& chosen = session_.chosen_class();
  if (!chosen) {
    desktop_.warning(this, QStringLiteral("注意"), QStringLiteral("クラスを選択してください。"));
    return;
  }
  const QString term = session_.term();
  QList<ReviewSheet> sheets;
  try {
    sheets = load_review_sheets(session_.data(), *chosen, term);
  } catch (const StoreError& e) {
    desktop_.error(this, QStringLiteral("エラー"),
                   store_error_text(QStringLiteral("所見を読み込めなかったため、チェック用Excelを"
                                                   "作成できませんでした。"),
                                    e));
    return;
  }
  // Checked before the save dialog, so that nobody picks a path for a workbook without a single
  // remark.
  if (sheets.isEmpty()) {
    desktop_.warning(this, QStringLiteral("注意"),
                     chosen->class_name + QStringLiteral("の") + term +
                         QStringLiteral("の所見は、まだ1件も保存されていません。"));
    return;
  }
  // Class 3年1組 and term 1学期 give チェック用_3年1組_1学期 as the text for file_name_of; the extension is
  // added afterwards.
  const QString file_name =
      file_name_of(QStringLiteral("チェック用_") + chosen->class_name + QLatin1Char('_') + term);
  const QString path = desktop_.save_file(
      this, QStringLiteral("チェック用Excelの保存先"), file_name + QStringLiteral(".xlsx"),
      QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  // Both lambdas hold path, term and sheets by reference, so they may only run before this method
  // returns.
  write_and_open(
      desktop_, this, path, {}, [&] { return write_review_workbook(path, *chosen, term, sheets); },
      [&](const ExportResult&) {
        return chosen->class_name + QStringLiteral("（") + term +
               QStringLiteral(
                   "）のチェック用Excelを出力しました。\n校閲する先生は「指摘」「修正案」"
                   "「確認者」の列に書き込めます。「所見」の欄を直接直してもかまいません"
                   "（修正案として読み込みます）。行の並べ替えや絞り込みもできます。"
                   "\n戻ってきたら、このデータファイルで「📥 チェック結果を読み込む」"
                   "を押してください。\nファイルを自動で開きます。");
      });
}

void ReviewRoundPanel::import_review() {
  // One import at a time, also when the call does not come from the button, which is disabled
  // meanwhile.
  if (work_->running()) return;
  const QString path = desktop_.open_file(this, QStringLiteral("チェック結果のExcelを選択"),
                                          QString(), QStringLiteral("Excel Files (*.xlsx)"));
  if (path.isEmpty()) return;
  // A large workbook takes seconds: it is read off the window's thread; the suggestions are kept
  // on the window's thread once it is read.
  auto returned = std::make_shared<ReturnedWorkbook>();
  // A local copy of the pointer lets the reading lambda do without `this`. The result is held by
  // shared_ptr because this method returns while the reading still goes on, and both lambdas need
  // it.
  BackgroundWork* work = work_;
  const QString reading = QStringLiteral("📥 チェック結果を読み込んでいます…");
  const bool started = work_->start(
      reading,
      [returned, path, work, reading](const BackgroundWork::Stop& stop) {
        const SmallFile file =
            read_small_file(path, MAX_XLSX_ENTRY_BYTES, QStringLiteral("チェック用Excel"));
        // A file that cannot be read reports through the same field as a workbook that is not
        // ours, so finish_import handles both alike.
        if (!file.problem.isEmpty()) {
          returned->problem = file.problem;
          return;
        }
        *returned = read_review_workbook(
            file.bytes,
            [work, reading](int done, int total) {
              work->set_what(reading + QStringLiteral("（%1 / %2 シート）").arg(done).arg(total));
            },
            [&stop] { return stop.load(); });
      },
      [this, returned](bool stopped) {
        btn_import_->setEnabled(true);
        // Either flag means the rows may be incomplete, so none of them are stored, not even those
        // already read.
        if (stopped || returned->stopped) {
          desktop_.information(this, QStringLiteral("チェック結果"),
                               QStringLiteral("読み込みを止めました。何も変えていません。"));
        } else {
          finish_import(*returned);
        }
        // Sent after a stop, a failure and a success alike; suggestionsImported is the one that
        // tells of new suggestions.
        emit importFinished();
      });
  // Only the finishing callback enables the button again, so after a refused start it would stay
  // disabled.
  if (started) btn_import_->setEnabled(false);
}

void ReviewRoundPanel::finish_import(const ReturnedWorkbook& returned) {
  // The message promises that nothing was changed, so this is only for exits where no suggestion
  // was stored.
  const auto fail = [this](const QString& why) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        QStringLiteral("チェック結果を読み込めませんでした。何も変えていません。\n\n") + why);
  };
  if (!returned.problem.isEmpty()) {
    fail(returned.problem);
    return;
  }
  // Has to come before the comparisons with rows.size() below: with no rows, 0 foreign rows would
  // equal 0 and be reported as another data file.
  if (returned.rows.isEmpty()) {
    desktop_.information(this, QStringLiteral("チェック結果"),
                         QStringLiteral("「指摘」「修正案」が書き込まれた行はありませんでした。"));
    return;
  }
  ImportResult result;
  try {
    result = import_suggestions(session_.data(), returned.rows, QDate::currentDate());
  } catch (const StoreError& e) {
    fail(store_error_text(QStringLiteral("指摘を保存できませんでした。"), e));
    return;
  }
  // An error only when every row is foreign. With 30 rows, 30 foreign ones end here, while 29 go
  // on to the summary, which lists the refused rows.
  if (result.foreign == returned.rows.size()) {
    fail(
        QStringLiteral("このチェック用Excelは、別のデータファイル（ほかのクラスや先生の"
                       "ファイルなど）から書き出したものです。書き出したデータファイルで"
                       "読み込んでください。"));
    return;
  }
  if (result.other_year == returned.rows.size()) {
    fail(QStringLiteral("このチェック用Excelは%1に書き出したものです（今のデータは%2）。")
             .arg(year_label(result.year_of_rows), year_label(result.this_year)));
    return;
  }
  // The round number is shown only when something was added. Reading the same workbook of 12
  // suggestions twice gives added 0 and already 12: the text says there is nothing new, then that
  // 12 were not added again.
  QString text = result.added > 0 ? QStringLiteral(
                                        "%1 件の指摘を読み込みました（第%2回）。\n📝 の付いた児童・"
                                        "生徒を選ぶと、所見の上に表示されます。")
                                        .arg(result.added)
                                        .arg(result.round)
                                  : QStringLiteral("新しい指摘はありませんでした。");
  if (result.already > 0) {
    text += QStringLiteral("\n\nすでに読み込んだ指摘 %1 件は、もう一度は加えていません。")
                .arg(result.already);
  }
  if (!result.not_found.isEmpty()) {
    text += QStringLiteral(
                "\n\n次の行は、児童・生徒または教科・学期が見つからないため読み込んで"
                "いません。\n") +
            first_rows_of(result.not_found);
  }
  if (!result.refused.isEmpty()) {
    text += QStringLiteral(
                "\n\n次の行は、ほかの児童・生徒に付くおそれがあるか、読み取れない"
                "ため読み込んでいません。\n") +
            first_rows_of(result.refused);
  }
  desktop_.information(this, QStringLiteral("チェック結果"), text);
  // With only repeated, missing or refused rows the stored suggestions are unchanged, so listeners
  // have nothing to refresh.
  if (result.added > 0) emit suggestionsImported();
}

}  // namespace fumidori

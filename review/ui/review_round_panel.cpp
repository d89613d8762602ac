#include "review/ui/review_round_panel.h"

#include <QDate>
#include <QHBoxLayout>
#include <QPushButton>

#include "review/review_round.h"
#include "store/connection.h"
#include "store/files.h"
#include "textfiles/xlsx.h"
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
  auto* btn_import = new QPushButton(QStringLiteral("📥 チェック結果を読み込む"));
  btn_import->setObjectName(QStringLiteral("btn_review_import"));
  btn_import->setToolTip(
      QStringLiteral("指摘・修正案が書き込まれたチェック用Excelを読み込み、所見の上に表示します"));
  connect(btn_import, &QPushButton::clicked, this, [this] { import_review(); });
  row->addWidget(btn_import);
}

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
  if (sheets.isEmpty()) {
    desktop_.warning(this, QStringLiteral("注意"),
                     chosen->class_name + QStringLiteral("の") + term +
                         QStringLiteral("の所見は、まだ1件も保存されていません。"));
    return;
  }
  const QString file_name =
      file_name_of(QStringLiteral("チェック用_") + chosen->class_name + QLatin1Char('_') + term);
  const QString path = desktop_.save_file(
      this, QStringLiteral("チェック用Excelの保存先"), file_name + QStringLiteral(".xlsx"),
      QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  const ExportResult result = write_review_workbook(path, *chosen, term, sheets);
  if (!result.ok) {
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("Excelファイルを保存できませんでした。\n\n") + result.error);
    return;
  }
  desktop_.information(
      this, QStringLiteral("完了"),
      chosen->class_name + QStringLiteral("（") + term +
          QStringLiteral("）のチェック用Excelを出力しました。\n校閲する先生は「指摘」「修正案」"
                         "「確認者」の列に書き込めます。戻ってきたら「📥 チェック結果を読み込む」"
                         "で読み込んでください。\nファイルを自動で開きます。"));
  desktop_.open_path(path);
}

void ReviewRoundPanel::import_review() {
  const QString path = desktop_.open_file(this, QStringLiteral("チェック結果のExcelを選択"),
                                          QString(), QStringLiteral("Excel Files (*.xlsx)"));
  if (path.isEmpty()) return;
  const auto fail = [this](const QString& why) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        QStringLiteral("チェック結果を読み込めませんでした。何も変えていません。\n\n") + why);
  };
  const SmallFile file =
      read_small_file(path, MAX_XLSX_ENTRY_BYTES, QStringLiteral("チェック用Excel"));
  if (!file.problem.isEmpty()) {
    fail(file.problem);
    return;
  }
  const ReturnedWorkbook returned = read_review_workbook(file.bytes);
  if (!returned.problem.isEmpty()) {
    fail(returned.problem);
    return;
  }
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
                "いません。\n・") +
            result.not_found.join(QStringLiteral("\n・"));
  }
  desktop_.information(this, QStringLiteral("チェック結果"), text);
  if (result.added > 0) emit suggestionsImported();
}

}  // namespace fumidori

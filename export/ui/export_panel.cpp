// "📊 Excel出力": the term's remarks of every class into one workbook.
#include "export/ui/export_panel.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "domain/domain.h"
#include "export/workbook.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/theme.h"

namespace fumidori {

ExportPanel::ExportPanel(Session& session, Desktop& desktop, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop) {
  setObjectName(QStringLiteral("export_panel"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* btn_export = new QPushButton(QStringLiteral("📊 Excel出力"));
  btn_export->setObjectName(QStringLiteral("btn_export"));
  btn_export->setFont(ui_font(10, true));
  btn_export->setStyleSheet(flat_button_style(COLOR_SECONDARY, 10, 2, 12));
  connect(btn_export, &QPushButton::clicked, this, [this] { export_to_excel(); });
  row->addWidget(btn_export);
}

void ExportPanel::export_to_excel() {
  const QString term = session_.term();
  const QString path = desktop_.save_file(
      this, QStringLiteral("通常学級_所見一覧出力(") + term + QStringLiteral(")"),
      QStringLiteral("通知表所見一覧表_") + term + QStringLiteral(".xlsx"),
      QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;

  ExportResult result;
  try {
    result = write_term_workbook(path, term, term_export_source(session_.data(), term));
  } catch (const StoreError& e) {
    desktop_.error(
        this, QStringLiteral("エラー"),
        store_error_text(
            QStringLiteral(
                "所見の一覧を読み込めなかったため、Excelファイルを作成できませんでした。"),
            e));
    return;
  }
  if (!result.ok) {
    desktop_.error(this, QStringLiteral("エラー"),
                   QStringLiteral("Excelファイルを保存できませんでした。\n\n") + result.error);
    return;
  }
  QString tall;
  if (!result.not_whole_on_paper.isEmpty()) {
    QStringList shown = result.not_whole_on_paper.mid(0, 10);
    if (result.not_whole_on_paper.size() > shown.size())
      shown << QStringLiteral("ほか %1 件").arg(result.not_whole_on_paper.size() - shown.size());
    tall = QStringLiteral(
               "\n\n次の所見は長いため、印刷すると行に収まりきらず、途中で切れます"
               "（セルには全文が入っています）。短くするか、印刷する前に確かめてください。\n・") +
           shown.join(QStringLiteral("\n・"));
  }
  desktop_.information(
      this, QStringLiteral("完了"),
      term + QStringLiteral("の所見一覧Excelを出力しました。\nファイルを自動で開きます。") + tall);
  desktop_.open_path(path);
}

}  // namespace fumidori

// "📊 Excel出力": the term's remarks of every class into one workbook.
#include "export/ui/export_panel.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "domain/domain.h"
#include "domain/first_of.h"
#include "export/ui/print_sheets.h"
#include "export/workbook.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/ui/file_output.h"
#include "ui/desktop.h"
#include "ui/session.h"
#include "ui/theme.h"

namespace fumidori {

// The frames are copied into frames_ here, so a frame changed later reaches the printed sheets
// through set_frames() and not by itself.
ExportPanel::ExportPanel(Session& session, Desktop& desktop, const Frames& frames, QWidget* parent)
    : QWidget(parent), session_(session), desktop_(desktop), frames_(frames) {
  setObjectName(QStringLiteral("export_panel"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* btn_print = new QPushButton(QStringLiteral("🖨 印刷用PDF"));
  btn_print->setObjectName(QStringLiteral("btn_print_pdf"));
  btn_print->setToolTip(
      QStringLiteral("選んだクラスの個票（1人1ページ）と、今の教科・領域のチェック用一覧"));
  btn_print->setFont(ui_font(10, true));
  connect(btn_print, &QPushButton::clicked, this, [this] { export_to_pdf(); });
  row->addWidget(btn_print);
  auto* btn_export = new QPushButton(QStringLiteral("📊 Excel出力"));
  btn_export->setObjectName(QStringLiteral("btn_export"));
  btn_export->setFont(ui_font(10, true));
  connect(btn_export, &QPushButton::clicked, this, [this] { export_to_excel(); });
  row->addWidget(btn_export);
}

// Needs no chosen class, since the workbook takes in the classes of the whole data file for the
// session's term. The path is asked for first, so a cancelled dialog ends the export before
// anything is read or written.
void ExportPanel::export_to_excel() {
  const QString term = session_.term();
  const QString path = desktop_.save_file(
      this, QStringLiteral("通常学級_所見一覧出力(") + term + QStringLiteral(")"),
      QStringLiteral("通知表所見一覧表_") + term + QStringLiteral(".xlsx"),
      QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;

  // The first function writes the file and the second turns its result into the closing message.
  // term_export_source() hands over one class at a time, so the remarks of the whole school are
  // not held in memory together.
  write_and_open(
      desktop_, this, path,
      {QStringLiteral("所見の一覧を読み込めなかったため、Excelファイルを作成できませんでした。")},
      [&] { return write_term_workbook(path, term, term_export_source(session_.data(), term)); },
      [&](const ExportResult& result) {
        // Stays empty unless a remark needs a row taller than 409 points. At 15 points a line and
        // 4 of padding, 27 lines come to exactly 409 and still fit, while 28 come to 424 and are
        // listed here.
        QString tall;
        if (!result.not_whole_on_paper.isEmpty()) {
          FirstOf shown(10);
          shown.add(result.not_whole_on_paper);
          tall = QStringLiteral(
                     "\n\n次の所見は長いため、印刷すると行に収まりきらず、途中で切れます"
                     "（セルには全文が入っています）。短くするか、印刷する前に確かめてください。"
                     "\n・") +
                 shown.items().join(QStringLiteral("\n・"));
        }
        return term +
               QStringLiteral("の所見一覧Excelを出力しました。\nファイルを自動で開きます。") + tall;
      });
}

void ExportPanel::export_to_pdf() {
  // The sheets are those of one class, so without a choice the teacher is told so before any file
  // dialog opens.
  const auto& chosen = session_.chosen_class();
  if (!chosen) {
    desktop_.warning(this, QStringLiteral("注意"), QStringLiteral("クラスを選択してください。"));
    return;
  }
  const QString term = session_.term();
  // The class name is part of this file name, so it passes through file_name_of() first; the
  // workbook's name above holds only the term.
  const QString file_name =
      file_name_of(QStringLiteral("所見_") + chosen->class_name + QLatin1Char('_') + term);
  const QString path = desktop_.save_file(
      this, QStringLiteral("印刷用PDFの保存先"), file_name + QStringLiteral(".pdf"),
      QStringLiteral("PDF Files (*.pdf)"), QStringLiteral("pdf"));
  if (path.isEmpty()) return;
  write_and_open(
      desktop_, this, path,
      {QStringLiteral("所見を読み込めなかったため、PDFを作成できませんでした。"),
       QStringLiteral("PDFを保存できませんでした。")},
      [&] {
        // A class without students comes back from load_class_export() as an empty one, not as a
        // failure: the PDF then has just the heading of the check list. The session's subject
        // decides which subject that list shows.
        return write_print_pdf(path, term, load_class_export(session_.data(), *chosen, term),
                               session_.subject(), frames_);
      },
      [&](const PrintResult& result) {
        QString text = chosen->class_name + QStringLiteral("（") + term +
                       QStringLiteral("）の印刷用PDFを出力しました。");
        if (!result.missing.isEmpty()) {
          text += QStringLiteral(
                      "\n\n次の文字は、このパソコンのどのフォントにもないため、空白で"
                      "印刷されています。紙に手で書き入れてください。\n・") +
                  result.missing.join(QStringLiteral("\n・"));
        }
        return text + QStringLiteral("\nファイルを自動で開きます。");
      });
}

}  // namespace fumidori

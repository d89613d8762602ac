#include "printing/ui/form_pdf.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "export/pdf_text_map.h"
#include "export/ui/lettering.h"
#include "platform/files.h"
#include "store/files.h"

namespace fumidori {

QPageLayout form_page_layout(const PrintForm& form) {
  QPageSize::PageSizeId id = QPageSize::A4;
  switch (form.paper) {
    case PaperSize::A4:
      id = QPageSize::A4;
      break;
    case PaperSize::B5:
      id = QPageSize::JisB5;
      break;
    case PaperSize::B4:
      id = QPageSize::JisB4;
      break;
    case PaperSize::A3:
      id = QPageSize::A3;
      break;
  }
  return QPageLayout(
      QPageSize(id),
      form.orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

PrintResult write_form_pdf(const QString& path, const PrintForm& form,
                           const QList<QStringList>& pages, const DrawOptions& options) {
  const QFileInfo target(path);
  if (!target.absoluteDir().exists()) {
    return {false, QStringLiteral("保存先のフォルダがありません。"), {}};
  }
  const ReservedFile reserved = reserve_beside(path, QStringLiteral(".pdf"));
  if (reserved.path.isEmpty()) {
    return {false, QStringLiteral("保存先のフォルダに書き込めません。") + reserved.failure, {}};
  }
  const QString partial = reserved.path;
  const auto abandon = [&](const QString& why) {
    QFile::remove(partial);
    return PrintResult{false, why, {}};
  };
  QFile file(partial);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    return abandon(QStringLiteral("保存先のフォルダに書き込めません。") +
                   file_failure_reason(file));
  }
  // Written in memory first: the characters' map is told to the finished file before it goes to
  // the disk.
  QBuffer pdf;
  pdf.open(QIODevice::WriteOnly);
  QStringList missing;
  {
    QPdfWriter writer(&pdf);
    writer.setResolution(720);
    writer.setTitle(form.name);
    writer.setCreator(QStringLiteral("Fumidori"));
    writer.setPageLayout(form_page_layout(form));
    QPainter painter;
    if (!painter.begin(&writer)) return abandon(QStringLiteral("PDFを作成できませんでした。"));
    Lettering lettering(painter);
    for (qsizetype i = 0; i < pages.size(); ++i) {
      if (i > 0) writer.newPage();
      lettering.set_owner(QString::number(i + 1) + QStringLiteral("枚目"));
      draw_form_page(painter, lettering, form, pages[i], options);
    }
    painter.end();
    pdf.close();
    pdf.setData(with_character_maps(pdf.data(), lettering.drawn()));
    missing = lettering.missing();
  }
  if (file.write(pdf.data()) != pdf.data().size() || !file.flush() ||
      file.error() != QFileDevice::NoError) {
    const QString reason = file_failure_reason(file);
    file.close();
    return abandon(
        QStringLiteral("PDFを書き込めませんでした。ディスクの空き容量を確かめてください。") +
        reason);
  }
  file.close();
  // The pupils' remarks: readable by the teacher alone, and on the disk before it replaces the old
  // file.
  make_private(partial);
  if (const auto failure = durable_rename(partial, path)) {
    return abandon(QStringLiteral("「") + target.fileName() +
                   QStringLiteral("」を置き換えられませんでした。ほかのプログラムでそのファイルを"
                                  "開いていないか確かめてください。\n") +
                   *failure);
  }
  return {true, {}, missing};
}

}  // namespace fumidori

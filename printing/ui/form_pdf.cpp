/*
 * Turns a form and the chosen students' texts into one PDF: the form's paper and orientation
 * become the page layout, and write_searchable_pdf runs a callback that draws the pages in list
 * order.
 */
#include "printing/ui/form_pdf.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "export/ui/lettering.h"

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
  // Zero margins, so that the page area is the whole sheet.
  return QPageLayout(
      QPageSize(id),
      form.orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

PrintResult write_form_pdf(const QString& path, const PrintForm& form,
                           const QList<QStringList>& pages, const DrawOptions& options) {
  return write_searchable_pdf(
      path, form.name, form_page_layout(form), 720,
      [&](QPdfWriter& writer, QPainter& painter, Lettering& lettering) {
        for (qsizetype i = 0; i < pages.size(); ++i) {
          // The writer starts on its first page, so three students need two calls.
          if (i > 0) writer.newPage();
          // Set before drawing, so that this page's text falls under its number: index 2 gives
          // 3枚目.
          lettering.set_owner(QString::number(i + 1) + QStringLiteral("枚目"));
          draw_form_page(painter, lettering, form, pages[i], options);
        }
      });
}

}  // namespace fumidori

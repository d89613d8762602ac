// The class's sheets on the school's form as one PDF: a page per student, the fonts embedded and
// the text searchable.
#pragma once

#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include "export/ui/print_sheets.h"
#include "printing/form.h"
#include "printing/ui/form_drawing.h"

namespace fumidori {

// `pages` holds each student's texts (one per field, as `draw_form_page` takes them) in roster
// order. Written under a temporary name beside `path`, flushed and renamed into place only when
// whole, so a failure leaves an earlier file as it was. `missing` names the characters no installed
// font has ("3枚目「𠮷」"): they print blank.
PrintResult write_form_pdf(const QString& path, const PrintForm& form,
                           const QList<QStringList>& pages, const DrawOptions& options);

// The page size and orientation of a form, for a printer or a PDF writer.
QPageLayout form_page_layout(const PrintForm& form);

}  // namespace fumidori

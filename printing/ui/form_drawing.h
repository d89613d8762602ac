// Draws the school's form with one student's texts. One drawing function serves the preview, the
// printer and the PDF, so the preview is the paper: it works in millimetres from the paper's
// top-left corner whatever the painter's device (a QImage, a QPrinter, a QPdfWriter).
#pragma once

#include <QList>
#include <QPainter>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include "printing/form.h"
#include "printing/form_edit.h"  // FORM_DEFAULT_FONT

namespace fumidori {

class Lettering;

struct DrawOptions {
  bool background = false;
  QString only_term;  // empty: every field
  QPointF offset_mm;  // the printer's offset, added to every field
  // The preview marks a text that does not fit in red; on paper it is printed in black, whole.
  bool preview = false;
  // The painter already draws in millimetres from the paper's corner (the designer's canvas).
  bool in_millimetres = false;
};

struct FieldProblem {
  int field = 0;  // index in the form's fields
  QString what;   // "入りきりません" …
  bool operator==(const FieldProblem&) const = default;
};

// How a field's text is set: the size it shrank to, the width it narrowed to (1 = none).
struct FieldFit {
  double size_pt = 0;
  double stretch = 1;
  bool fits = true;
};
// A text that does not fit its box at its size shrinks by 0.5 pt down to the field's smallest size,
// then narrows (長体) down to 80 % width; what still does not fit is set at the smallest size and
// narrowest width and `fits` is false.
FieldFit fit_field(const FormField& field, const QString& text);

// What `draw_form_page` would report, without drawing: for the list before printing.
QList<FieldProblem> form_problems(const PrintForm& form, const QStringList& texts,
                                  const DrawOptions& options);

// One page: the background when asked, then every field (or only `only_term`'s) with its text
// from `texts` (one per field, in the form's order). Problems are appended to `problems`.
void draw_form_page(QPainter& painter, const PrintForm& form, const QStringList& texts,
                    const DrawOptions& options, QList<FieldProblem>* problems = nullptr);
// The same with the caller's lettering, which keeps what the pages drew (for a PDF's search map).
void draw_form_page(QPainter& painter, Lettering& lettering, const PrintForm& form,
                    const QStringList& texts, const DrawOptions& options,
                    QList<FieldProblem>* problems = nullptr);

// "🎯 位置合わせ": crosses at known places with their coordinates beside them; the teacher
// measures how far the printer moved them and enters that as the offset, which moves the marks
// too (a second test page shows whether it is right).
QList<QPointF> alignment_marks_mm(const QSizeF& paper_mm);
void draw_alignment_page(QPainter& painter, PaperSize paper, Orientation orientation,
                         const QPointF& offset_mm = {});

// Sets the painter to millimetres from the paper's top-left corner on any device: a paged one
// (printer, PDF) by its resolution and margins, any other (a preview image) scaled to fit.
void use_millimetres(QPainter& painter, const QSizeF& paper_mm);

}  // namespace fumidori

/*
 * Holds the paper measurements and the test for one term's remarks.
 */
#include "printing/form.h"

#include <utility>

namespace fumidori {

QSizeF paper_size_mm(PaperSize paper, Orientation orientation) {
  QSizeF size;
  switch (paper) {
    case PaperSize::A4:
      size = {210, 297};
      break;
    case PaperSize::B5:
      size = {182, 257};
      break;
    case PaperSize::B4:
      size = {257, 364};
      break;
    case PaperSize::A3:
      size = {297, 420};
      break;
  }
  // The table is upright, so A3 in landscape becomes 420 × 297.
  if (orientation == Orientation::Landscape) size.transpose();
  return size;
}

// A term set on another kind of field does not count.
bool field_of_term(const FormField& field, const QString& term) {
  return field.content == FieldContent::Remark && field.term == term;
}

}  // namespace fumidori

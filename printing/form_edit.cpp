/*
 * Turns pointer positions into field boxes and fields into names, without keeping any state.
 * Points are first limited to the paper and snapped to the grid; the new, moved or resized box
 * then goes through one shared step that enforces the minimum size and pushes it back onto the
 * paper. Boxes are returned as new values, so the caller has to store the result. The naming
 * functions draw on the same subject and term lists as the rest of the program.
 */
#include "printing/form_edit.h"

#include <QStringView>
#include <algorithm>
#include <cmath>

#include "domain/domain.h"

namespace fumidori {

namespace {

// Fixed texts are named by their start; a list row is not the place for a whole paragraph.
constexpr qsizetype LABEL_TEXT_LENGTH = 16;

// std::clamp is undefined when the upper bound is below the lower one. Raising the upper bound
// avoids that, and the lower bound wins.
double clamp_to(double value, double low, double high) {
  return std::clamp(value, low, std::max(low, high));
}

// Snapping comes after limiting, which cannot push a point off the paper as long as the paper's
// sides are multiples of the grid step, as whole millimetres are.
QPointF on_paper(QPointF point, QSizeF paper) {
  return {snap_mm(clamp_to(point.x(), 0, paper.width())),
          snap_mm(clamp_to(point.y(), 0, paper.height()))};
}

// `start` and `length` along one side of the paper: length at least the minimum, start moved so
// the span stays on the paper.
void fit_span(double& start, double& length, double paper) {
  // The length is settled first because the limit for the start depends on it. On a 210 mm side, a
  // start of 209 with a length of 5 moves back to 205 and keeps its length.
  length = clamp_to(snap_mm(length), FORM_MIN_BOX_MM, paper);
  start = clamp_to(snap_mm(start), 0, paper - length);
}

}  // namespace

// Halves round away from zero: 10.2 becomes 10.0, and 10.25 becomes 10.5.
double snap_mm(double mm) { return std::round(mm / FORM_GRID_MM) * FORM_GRID_MM; }

QRectF box_between(QPointF from_mm, QPointF to_mm, QSizeF paper_mm) {
  const QPointF a = on_paper(from_mm, paper_mm);
  const QPointF b = on_paper(to_mm, paper_mm);
  double left = std::min(a.x(), b.x());
  double top = std::min(a.y(), b.y());
  double width = std::abs(b.x() - a.x());
  double height = std::abs(b.y() - a.y());
  // Too small: grow from the first point in the direction the drag went.
  if (width < FORM_MIN_BOX_MM) {
    // A drag from 50 to 49 is only 1 mm wide, so the box becomes 48 to 50. A plain click has no
    // direction and grows right and down.
    width = FORM_MIN_BOX_MM;
    left = b.x() < a.x() ? a.x() - width : a.x();
  }
  if (height < FORM_MIN_BOX_MM) {
    height = FORM_MIN_BOX_MM;
    top = b.y() < a.y() ? a.y() - height : a.y();
  }
  // Growing may have crossed the paper's edge: a click at 210 on a 210 mm side gives 210 to 212 so
  // far, and this moves it to 208 to 210.
  fit_span(left, width, paper_mm.width());
  fit_span(top, height, paper_mm.height());
  return {left, top, width, height};
}

QRectF box_on_paper(const QRectF& box_mm, QSizeF paper_mm) {
  double left = box_mm.x();
  double top = box_mm.y();
  double width = box_mm.width();
  double height = box_mm.height();
  fit_span(left, width, paper_mm.width());
  fit_span(top, height, paper_mm.height());
  return {left, top, width, height};
}

// The box slides back rather than being cut: at 200 with a width of 10, a step of 7 on a 210 mm
// side leaves it at 200.
QRectF box_moved(const QRectF& box_mm, QPointF step_mm, QSizeF paper_mm) {
  return box_on_paper(box_mm.translated(step_mm), paper_mm);
}

// The reach is measured separately on each axis, so the area around a handle is a square. The
// first match in the table wins, which makes its order part of the behaviour.
BoxHandle handle_at(const QRectF& box_mm, QPointF point_mm, double reach_mm) {
  const double xs[] = {box_mm.left(), box_mm.center().x(), box_mm.right()};
  const double ys[] = {box_mm.top(), box_mm.center().y(), box_mm.bottom()};
  // Corners first: on a small box they overlap the edge handles.
  static constexpr struct {
    int column;
    int row;
    BoxHandle handle;
  } order[] = {{0, 0, BoxHandle::TopLeft},     {2, 0, BoxHandle::TopRight},
               {2, 2, BoxHandle::BottomRight}, {0, 2, BoxHandle::BottomLeft},
               {1, 0, BoxHandle::Top},         {2, 1, BoxHandle::Right},
               {1, 2, BoxHandle::Bottom},      {0, 1, BoxHandle::Left}};
  for (const auto& spot : order) {
    if (std::abs(point_mm.x() - xs[spot.column]) <= reach_mm &&
        std::abs(point_mm.y() - ys[spot.row]) <= reach_mm)
      return spot.handle;
  }
  return BoxHandle::None;
}

QRectF box_resized(const QRectF& box_mm, BoxHandle handle, QPointF to_mm, QSizeF paper_mm) {
  const QPointF to = on_paper(to_mm, paper_mm);
  double left = box_mm.left();
  double top = box_mm.top();
  double right = box_mm.right();
  double bottom = box_mm.bottom();
  // A corner handle sets two of these flags and an edge handle one. None sets no flag, so the box
  // is only fitted to the paper.
  const bool moves_left =
      handle == BoxHandle::TopLeft || handle == BoxHandle::Left || handle == BoxHandle::BottomLeft;
  const bool moves_right = handle == BoxHandle::TopRight || handle == BoxHandle::Right ||
                           handle == BoxHandle::BottomRight;
  const bool moves_top =
      handle == BoxHandle::TopLeft || handle == BoxHandle::Top || handle == BoxHandle::TopRight;
  const bool moves_bottom = handle == BoxHandle::BottomLeft || handle == BoxHandle::Bottom ||
                            handle == BoxHandle::BottomRight;
  // The edge stops at the minimum distance from its opposite: with the right edge at 50, dragging
  // the left one to 60 leaves it at 48.
  if (moves_left) left = std::min(to.x(), right - FORM_MIN_BOX_MM);
  if (moves_right) right = std::max(to.x(), left + FORM_MIN_BOX_MM);
  if (moves_top) top = std::min(to.y(), bottom - FORM_MIN_BOX_MM);
  if (moves_bottom) bottom = std::max(to.y(), top + FORM_MIN_BOX_MM);
  return box_on_paper(QRectF(QPointF(left, top), QPointF(right, bottom)), paper_mm);
}

int field_at(const QList<FormField>& fields, QPointF point_mm) {
  // Goes backwards so that the later of two overlapping fields wins. The index is signed, so an
  // empty list starts at -1 and skips the loop.
  for (qsizetype i = fields.size() - 1; i >= 0; --i) {
    const QRectF& box = fields[i].box_mm;
    // Closed on every side, so a point on a box's edge picks it.
    if (point_mm.x() >= box.left() && point_mm.x() <= box.right() && point_mm.y() >= box.top() &&
        point_mm.y() <= box.bottom())
      return int(i);
  }
  return -1;
}

QString content_name(FieldContent content) {
  switch (content) {
    case FieldContent::StudentName:
      return QStringLiteral("氏名");
    case FieldContent::GradeClass:
      return QStringLiteral("学年・組");
    case FieldContent::AttendanceNumber:
      return QStringLiteral("出席番号");
    case FieldContent::TeacherName:
      return QStringLiteral("担任名");
    case FieldContent::SchoolYear:
      return QStringLiteral("年度");
    case FieldContent::Remark:
      return QStringLiteral("所見");
    case FieldContent::RecordText:
      return QStringLiteral("要録");
    case FieldContent::FixedText:
      return QStringLiteral("固定の文字");
  }
  // Reached only by a value outside the enumerators; a new kind of content needs its own case
  // above.
  return {};
}

QList<FieldContent> all_contents() {
  return {FieldContent::Remark,           FieldContent::StudentName, FieldContent::GradeClass,
          FieldContent::AttendanceNumber, FieldContent::TeacherName, FieldContent::SchoolYear,
          FieldContent::RecordText,       FieldContent::FixedText};
}

QString field_label(const FormField& field) {
  switch (field.content) {
    case FieldContent::Remark:
      return field.subject + QStringLiteral("・") + field.term;
    case FieldContent::RecordText:
      return QStringLiteral("要録: ") + field.record_field;
    case FieldContent::FixedText: {
      QString text = field.text.simplified();
      // Counts whole code points, since cutting by QChar could split a surrogate pair. Sixteen
      // points stay as they are; seventeen become the first sixteen and an ellipsis.
      const QList<uint> points = QStringView(text).toUcs4();
      if (points.size() > LABEL_TEXT_LENGTH) {
        text = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()),
                                 LABEL_TEXT_LENGTH) +
               QStringLiteral("…");
      }
      return QStringLiteral("固定: ") + text;
    }
    default:
      return content_name(field.content);
  }
}

QStringList form_subjects() {
  QStringList subjects = ELEMENTARY_SUBJECTS;
  for (const QString& subject : JUNIOR_HIGH_SUBJECTS) {
    // Checks the growing list, so a subject both schools share appears once, at its elementary
    // position.
    if (!subjects.contains(subject)) subjects << subject;
  }
  return subjects;
}

QStringList form_terms() {
  return TERMS + QStringList{QStringLiteral("前期"), QStringLiteral("後期")};
}

// The default is looked up here rather than stored in the field, so a field without a font follows
// any change of the constant.
QString field_font(const FormField& field) {
  return field.font_family.isEmpty() ? FORM_DEFAULT_FONT : field.font_family;
}

}  // namespace fumidori

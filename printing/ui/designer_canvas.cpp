/*
 * Turns mouse and key input on the paper into signals and paints the current form. Geometry is
 * kept in millimetres; pixels appear only at the edges, through to_mm() for input and to_pixels()
 * for painting. A press picks the kind of drag, moves past the start distance update live_box_,
 * and the release emits one signal with the final box. form_ is not altered by a drag, so the
 * field springs back to its stored box unless the receiver answers with set_form(). The selection,
 * though, changes here first and is then announced.
 */
#include "printing/ui/designer_canvas.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <cmath>

namespace fumidori {

namespace {

// Side of the drawn square. It reaches 3.5 px from its centre, less than the 5 px a press may be
// off, so a near miss still takes the handle.
constexpr double HANDLE_PX = 7;
// How far from a handle a press still takes it, in pixels, whatever the zoom.
constexpr double HANDLE_REACH_PX = 5;
constexpr double SMALL_STEP_MM = FORM_GRID_MM;
constexpr double BIG_STEP_MM = 5;

// Works in whatever unit the box has. None falls through to the centre, which the handle loop in
// paintEvent() does not ask for.
QPointF handle_point(const QRectF& box, BoxHandle handle) {
  switch (handle) {
    case BoxHandle::TopLeft:
      return box.topLeft();
    case BoxHandle::Top:
      return {box.center().x(), box.top()};
    case BoxHandle::TopRight:
      return box.topRight();
    case BoxHandle::Right:
      return {box.right(), box.center().y()};
    case BoxHandle::BottomRight:
      return box.bottomRight();
    case BoxHandle::Bottom:
      return {box.center().x(), box.bottom()};
    case BoxHandle::BottomLeft:
      return box.bottomLeft();
    case BoxHandle::Left:
      return {box.left(), box.center().y()};
    case BoxHandle::None:
      break;
  }
  return box.center();
}

// Opposite corners share a diagonal, so eight handles need four shapes. None gives the cross that
// stands for drawing a new box.
Qt::CursorShape cursor_of(BoxHandle handle) {
  switch (handle) {
    case BoxHandle::TopLeft:
    case BoxHandle::BottomRight:
      return Qt::SizeFDiagCursor;
    case BoxHandle::TopRight:
    case BoxHandle::BottomLeft:
      return Qt::SizeBDiagCursor;
    case BoxHandle::Top:
    case BoxHandle::Bottom:
      return Qt::SizeVerCursor;
    case BoxHandle::Left:
    case BoxHandle::Right:
      return Qt::SizeHorCursor;
    case BoxHandle::None:
      break;
  }
  return Qt::CrossCursor;
}

}  // namespace

// Mouse tracking delivers moves with no button down, which update_cursor() needs. The opaque
// attribute stops Qt from clearing the widget first, so paintEvent() must cover the whole rect, as
// its first fill does.
DesignerCanvas::DesignerCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("canvas_form"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(sizeHint());
}

// The comparison has to come before form_ is overwritten. No signal is sent, so a receiver may
// call this from inside selectionChanged without starting a loop.
void DesignerCanvas::set_form(const PrintForm& form, int selected) {
  const bool resized = form.paper != form_.paper || form.orientation != form_.orientation;
  form_ = form;
  selected_ = selected;
  if (resized) resize(sizeHint());
  update();
}

void DesignerCanvas::set_zoom(double zoom) {
  zoom_ = zoom;
  resize(sizeHint());
  update();
}

void DesignerCanvas::set_background(const QImage& image) {
  background_ = image;
  update();
}

void DesignerCanvas::set_preview_painter(PreviewPainter painter) {
  preview_ = std::move(painter);
  update();
}

QSizeF DesignerCanvas::paper_mm() const { return paper_size_mm(form_.paper, form_.orientation); }

// At zoom 1 and 96 dpi this is 96 / 25.4 = 3.78 pixels per mm, so a 210 mm wide sheet takes about
// 794 pixels.
double DesignerCanvas::pixels_per_mm() const { return zoom_ * logicalDpiX() / 25.4; }

QPointF DesignerCanvas::to_pixels(QPointF mm) const {
  return mm * pixels_per_mm() + QPointF(MARGIN_PX, MARGIN_PX);
}

// Exact inverse of to_pixels(): the margin comes off before the division, so a point left of or
// above the paper gives negative millimetres.
QPointF DesignerCanvas::to_mm(QPointF pixels) const {
  return (pixels - QPointF(MARGIN_PX, MARGIN_PX)) / pixels_per_mm();
}

QRectF DesignerCanvas::box_pixels(const QRectF& box_mm) const {
  return QRectF(to_pixels(box_mm.topLeft()), to_pixels(box_mm.bottomRight()));
}

// Rounded up so that a fraction of a pixel at the paper's far edge is not cut off. The margin
// counts twice, once for each side.
QSize DesignerCanvas::sizeHint() const {
  const QSizeF paper = paper_mm() * pixels_per_mm();
  return {int(std::ceil(paper.width())) + 2 * MARGIN_PX,
          int(std::ceil(paper.height())) + 2 * MARGIN_PX};
}

// A press selects the field it will drag, so comparing with selected_ is enough to find the box
// that follows the mouse.
QRectF DesignerCanvas::shown_box(int index) const {
  if (dragging_ && index == selected_ && (drag_ == Drag::Move || drag_ == Drag::Resize))
    return live_box_;
  return form_.fields[index].box_mm;
}

// Shrinks in millimetres as the zoom grows: at 96 dpi about 1.3 mm at zoom 1 and 0.66 mm at zoom
// 2, the same 5 pixels on screen.
double DesignerCanvas::handle_reach_mm() const { return HANDLE_REACH_PX / pixels_per_mm(); }

void DesignerCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Mid));
  const QRectF paper = box_pixels(QRectF(QPointF(0, 0), paper_mm()));
  painter.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 60));
  painter.fillRect(paper, Qt::white);

  // Background and live texts are drawn in millimetres, as on paper.
  painter.save();
  // Translate first, then scale: the other way round the margin would be multiplied by the zoom as
  // well.
  painter.translate(MARGIN_PX, MARGIN_PX);
  painter.scale(pixels_per_mm(), pixels_per_mm());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!background_.isNull()) painter.drawImage(QRectF(QPointF(0, 0), paper_mm()), background_);
  if (preview_) {
    // The painter gets its own save and restore, so a pen, font or transform it leaves behind does
    // not reach the drawing after it.
    painter.save();
    preview_(painter, form_);
    painter.restore();
  }
  painter.restore();

  // Boxes, labels and handles stay crisp in pixels at any zoom.
  const QColor box_colour(30, 90, 200);
  QFont label_font = font();
  // Labels grow with the zoom up to 1.5 and stay at 9 pixels or more: 50 % gives 6, raised to 9,
  // and 200 % gives 17 rather than 22.
  label_font.setPixelSize(std::max(9, int(std::round(11 * std::min(zoom_, 1.5)))));
  painter.setFont(label_font);
  for (int i = 0; i < form_.fields.size(); ++i) {
    const QRectF box = box_pixels(shown_box(i));
    if (!preview_) {
      painter.fillRect(box, QColor(30, 90, 200, 28));
      painter.setPen(QColor(20, 50, 120));
      const QRectF inside = box.adjusted(2, 1, -2, -1);
      painter.drawText(inside, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere,
                       painter.fontMetrics().elidedText(field_label(form_.fields[i]),
                                                        Qt::ElideRight, int(inside.width())));
    }
    QPen pen(box_colour, 1, i == selected_ ? Qt::SolidLine : Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
  }
  // Drawn after the loop so that the selected box and its handles lie above overlapping
  // neighbours.
  if (selected_ >= 0 && selected_ < form_.fields.size()) {
    const QRectF box = box_pixels(shown_box(selected_));
    painter.setPen(QPen(QColor(220, 90, 0), 2));
    painter.drawRect(box);
    painter.setPen(QPen(QColor(220, 90, 0), 1));
    painter.setBrush(Qt::white);
    for (BoxHandle handle :
         {BoxHandle::TopLeft, BoxHandle::Top, BoxHandle::TopRight, BoxHandle::Right,
          BoxHandle::BottomRight, BoxHandle::Bottom, BoxHandle::BottomLeft, BoxHandle::Left}) {
      const QPointF at = handle_point(box, handle);
      painter.drawRect(
          QRectF(at.x() - HANDLE_PX / 2, at.y() - HANDLE_PX / 2, HANDLE_PX, HANDLE_PX));
    }
  }
  if (dragging_ && drag_ == Drag::Draw) {
    painter.setPen(QPen(QColor(220, 90, 0), 1, Qt::DashLine));
    painter.setBrush(QColor(220, 90, 0, 40));
    painter.drawRect(box_pixels(live_box_));
  }
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
}

// Decides what the drag will be: a handle of the selected field wins over any field under the
// mouse, and a field wins over empty paper. Handles come first because they stick out over
// neighbouring fields.
void DesignerCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  press_pixels_ = event->position().toPoint();
  press_mm_ = to_mm(event->position());
  dragging_ = false;
  handle_ = BoxHandle::None;
  if (selected_ >= 0 && selected_ < form_.fields.size())
    handle_ = handle_at(form_.fields[selected_].box_mm, press_mm_, handle_reach_mm());
  if (handle_ != BoxHandle::None) {
    drag_ = Drag::Resize;
  } else {
    const int hit = field_at(form_.fields, press_mm_);
    if (hit != selected_) {
      selected_ = hit;
      // Emitted before start_box_ is read below, so a receiver that answers at once with
      // set_form() has its form in place by then.
      emit selectionChanged(hit);
    }
    drag_ = hit >= 0 ? Drag::Move : Drag::Draw;
  }
  // Drawing starts with nothing selected, so there is no field to read a box from. In the other
  // two cases selected_ is a valid index.
  if (drag_ != Drag::Draw) start_box_ = live_box_ = form_.fields[selected_].box_mm;
  update();
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ == Drag::None) {
    update_cursor(event->position());
    return;
  }
  // Tested only until the drag has begun: after that, coming back close to the press point still
  // moves the box.
  if (!dragging_ && (event->position().toPoint() - press_pixels_).manhattanLength() <
                        QApplication::startDragDistance())
    return;
  dragging_ = true;
  const QPointF at = to_mm(event->position());
  switch (drag_) {
    case Drag::Draw:
      live_box_ = box_between(press_mm_, at, paper_mm());
      break;
    case Drag::Move:
      // Worked out from the box at the press and the whole distance since, not from the last move,
      // so rounding cannot add up along the way.
      live_box_ = box_moved(start_box_, at - press_mm_, paper_mm());
      break;
    case Drag::Resize:
      live_box_ = box_resized(start_box_, handle_, at, paper_mm());
      break;
    case Drag::None:
      break;
  }
  update();
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || drag_ == Drag::None) return;
  const Drag drag = drag_;
  const bool dragged = dragging_;
  // The drag is ended before anything is emitted, so a receiver that repaints or hands back a form
  // sees the stored boxes, not the live one.
  drag_ = Drag::None;
  dragging_ = false;
  update();
  if (!dragged) return;
  if (drag == Drag::Draw) {
    emit boxDrawn(live_box_);
  } else if (live_box_ != start_box_) {
    // Reached only when the box really differs, so dragging a field away and back reports nothing.
    emit boxChanged(selected_, live_box_);
  }
}

void DesignerCanvas::keyPressEvent(QKeyEvent* event) {
  const bool has_field = selected_ >= 0 && selected_ < form_.fields.size();
  const double step = event->modifiers() & Qt::ShiftModifier ? BIG_STEP_MM : SMALL_STEP_MM;
  QPointF move;
  switch (event->key()) {
    case Qt::Key_Left:
      move = {-step, 0};
      break;
    case Qt::Key_Right:
      move = {step, 0};
      break;
    case Qt::Key_Up:
      move = {0, -step};
      break;
    case Qt::Key_Down:
      move = {0, step};
      break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      // Leaves move at zero, so the key ends up ignored below and a parent may use it.
      if (!has_field) break;
      emit deleteRequested();
      return;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  if (!has_field || move.isNull()) {
    // Nothing to move: the scroll area scrolls instead.
    event->ignore();
    return;
  }
  emit stepRequested(move);
}

void DesignerCanvas::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void DesignerCanvas::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

// Looks in the same order as mousePressEvent(), handle before field before empty paper, so the
// cursor foretells what a press would do. The two must be changed together.
void DesignerCanvas::update_cursor(QPointF pixels) {
  const QPointF at = to_mm(pixels);
  if (selected_ >= 0 && selected_ < form_.fields.size()) {
    const BoxHandle handle = handle_at(form_.fields[selected_].box_mm, at, handle_reach_mm());
    if (handle != BoxHandle::None) {
      setCursor(cursor_of(handle));
      return;
    }
  }
  setCursor(field_at(form_.fields, at) >= 0 ? Qt::SizeAllCursor : Qt::CrossCursor);
}

}  // namespace fumidori

// The designer's paper: the background at a zoom, the fields' boxes, and the mouse and keys that
// draw, select, move and resize them. It only reports what the teacher did; the designer turns each
// report into one undoable change and hands the form back.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <functional>

#include "printing/form.h"
#include "printing/form_edit.h"

class QPainter;

namespace fumidori {

class DesignerCanvas : public QWidget {
  Q_OBJECT

 public:
  // Room around the paper, in pixels, so the handles on its edges can be reached.
  static constexpr int MARGIN_PX = 16;
  using PreviewPainter = std::function<void(QPainter& painter, const PrintForm& form)>;

  explicit DesignerCanvas(QWidget* parent = nullptr);

  void set_form(const PrintForm& form, int selected);
  int selected() const { return selected_; }
  // 1.0 is the paper's real size at the screen's logical DPI.
  void set_zoom(double zoom);
  double zoom() const { return zoom_; }
  void set_background(const QImage& image);
  // Draws the fields' texts in millimetres; without one, each box shows its label.
  void set_preview_painter(PreviewPainter painter);

  double pixels_per_mm() const;
  QPointF to_pixels(QPointF mm) const;
  QPointF to_mm(QPointF pixels) const;
  QSize sizeHint() const override;

 signals:
  // A click on a field or on empty paper (-1).
  void selectionChanged(int index);
  // A box drawn on empty paper, in millimetres.
  void boxDrawn(const QRectF& box_mm);
  // A field dragged or resized to a new box.
  void boxChanged(int index, const QRectF& box_mm);
  // An arrow key on the selected field.
  void stepRequested(QPointF step_mm);
  void deleteRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  enum class Drag { None, Draw, Move, Resize };

  QSizeF paper_mm() const;
  QRectF box_pixels(const QRectF& box_mm) const;
  // The box of field `index` as it is drawn now: the dragged box while a drag is under way.
  QRectF shown_box(int index) const;
  double handle_reach_mm() const;
  void update_cursor(QPointF pixels);

  PrintForm form_;
  int selected_ = -1;
  double zoom_ = 1.0;
  QImage background_;
  PreviewPainter preview_;

  Drag drag_ = Drag::None;
  bool dragging_ = false;  // past the start distance, so a click never moves a box
  QPoint press_pixels_;
  QPointF press_mm_;
  QRectF start_box_;
  QRectF live_box_;
  BoxHandle handle_ = BoxHandle::None;
};

}  // namespace fumidori

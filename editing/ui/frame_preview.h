// The remark as it will print in its frame: the grid of N × M cells with the text set in it, the
// lines that do not fit in red below the frame.
#pragma once

#include <QDialog>
#include <QWidget>

#include "editing/frames.h"

class QLabel;
class QPainter;
class QRectF;

namespace fumidori {

// Draws one set line cell by cell from `first_cell`, as a form sets it: a full-width character
// centred in a cell, a half-width one in half a cell.
void draw_in_cells(QPainter& painter, const QRectF& first_cell, const QString& line);

class FramePreview : public QWidget {
  Q_OBJECT

 public:
  explicit FramePreview(QWidget* parent = nullptr);

  void show_text(const QString& text, const Frame& frame);
  const QList<FrameLine>& lines() const { return lines_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int cell() const;

  Frame frame_;
  QList<FrameLine> lines_;
};

// "🔲 枠で確認": the preview in a window of its own, following the editor while it is open.
class FramePreviewDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FramePreviewDialog(QWidget* parent);

  void show_text(const QString& text, const Frame& frame);

 private:
  QLabel* lbl_fit_ = nullptr;
  FramePreview* preview_ = nullptr;
  bool sized_ = false;
};

}  // namespace fumidori

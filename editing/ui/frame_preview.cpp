/*
 * Draws a remark in the grid of its report-card frame and shows in a dialog whether it fits. The
 * dialog hands text and frame to the preview, which stores the lines from set_in_frame; painting
 * and the size hint both work from that stored layout. Cell size and margin are shared by both, so
 * a change to either moves the drawing and the widget's size together. The dialog must pass the
 * text on before it asks the preview for its size.
 */
#include "editing/ui/frame_preview.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "domain/domain.h"
#include "ui/theme.h"

namespace fumidori {

namespace {

constexpr int MARGIN = 8;

}  // namespace

FramePreview::FramePreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frame_preview"));
  setAccessibleName(QStringLiteral("枠に入れた所見"));
  setFont(text_font(12));
  // Qt then leaves the background unpainted, so paintEvent has to fill the whole widget before
  // drawing.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// The side of a square cell in pixels, taken from the font, so a larger font enlarges the grid
// too.
int FramePreview::cell() const { return fontMetrics().height() + 4; }

void FramePreview::show_text(const QString& text, const Frame& frame) {
  frame_ = frame;
  lines_ = set_in_frame(text, frame.chars);
  // The size hint depends on the new lines and frame, so layouts are told of it as well as a
  // repaint being requested.
  updateGeometry();
  update();
}

QSize FramePreview::sizeHint() const {
  // Overflowing lines need room too: 7 lines in a 5-line frame give 7 rows. With 35 characters, 5
  // lines and a 20-pixel cell the hint is 16 + 36 * 20 = 736 by 16 + 100 = 116.
  const int rows = std::max<int>(frame_.lines, static_cast<int>(lines_.size()));
  // One more column for punctuation hanging beyond the frame.
  return {2 * MARGIN + (frame_.chars + 1) * cell(), 2 * MARGIN + std::max(rows, 1) * cell()};
}

void FramePreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const int size = cell();
  const QColor grid(0xBD, 0xC3, 0xC7);
  const QColor over(COLOR_WARN);
  // The frame's cells.
  painter.setPen(grid);
  for (int row = 0; row < frame_.lines; ++row) {
    for (int column = 0; column < frame_.chars; ++column) {
      painter.drawRect(MARGIN + column * size, MARGIN + row * size, size, size);
    }
  }
  painter.setPen(QPen(QColor(COLOR_PRIMARY), 2));
  painter.drawRect(MARGIN, MARGIN, frame_.chars * size, frame_.lines * size);
  // The text, a full-width character to a cell; lines beyond the frame in red.
  for (qsizetype row = 0; row < lines_.size(); ++row) {
    // Rows count from 0, so in a 5-line frame row 5 is the first one outside.
    const bool outside = row >= frame_.lines;
    const int y = MARGIN + static_cast<int>(row) * size;
    if (outside) {
      // Filled before the text is drawn, which it would otherwise cover.
      painter.fillRect(MARGIN, y, frame_.chars * size, size, QColor(0xFD, 0xED, 0xEC));
    }
    painter.setPen(outside ? over : QColor(COLOR_PRIMARY));
    draw_in_cells(painter, QRectF(MARGIN, y, size, size), lines_[row].text);
  }
}

// Advances by half or whole cells under the same width rule as set_in_frame, so drawn positions
// match the computed layout. With a 20-pixel cell, a full-width character followed by two
// half-width ones starts at offsets 0, 20 and 30.
void draw_in_cells(QPainter& painter, const QRectF& first_cell, const QString& line) {
  double x = first_cell.x();
  for (const char32_t c : QStringView(line).toUcs4()) {
    const double width = is_half_width(c) ? first_cell.width() / 2 : first_cell.width();
    painter.drawText(QRectF(x, first_cell.y(), width, first_cell.height()), Qt::AlignCenter,
                     QString::fromUcs4(&c, 1));
    x += width;
  }
}

FramePreviewDialog::FramePreviewDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frame_preview_dialog"));
  setWindowTitle(QStringLiteral("枠で確認"));
  auto* column = new QVBoxLayout(this);
  lbl_fit_ = new QLabel;
  lbl_fit_->setObjectName(QStringLiteral("lbl_frame_fit"));
  lbl_fit_->setFont(ui_font(10, true));
  column->addWidget(lbl_fit_);
  preview_ = new FramePreview;
  auto* area = new QScrollArea;
  area->setWidget(preview_);
  // The area leaves the preview at its own size and scrolls, which is why show_text must call
  // adjustSize.
  area->setWidgetResizable(false);
  column->addWidget(area, 1);
}

void FramePreviewDialog::show_text(const QString& text, const Frame& frame) {
  // The label and the preview each lay out the text with the same arguments, so the line count
  // matches the picture.
  const FrameFit fit = fit_in_frame(text, frame);
  lbl_fit_->setText(frame_line_text(fit, frame));
  lbl_fit_->setStyleSheet(QStringLiteral("QLabel { color: %1; }")
                              .arg(fit.fits ? QStringLiteral("#27AE60") : COLOR_WARN));
  preview_->show_text(text, frame);
  // Has to follow the preview's show_text, since its size hint is computed from the lines stored
  // there.
  preview_->adjustSize();
  if (!sized_) {
    // Sized once to its frame; the teacher may resize it afterwards.
    resize(std::min(preview_->sizeHint().width() + 40, 1100),
           std::min(preview_->sizeHint().height() + 80, 700));
    sized_ = true;
  }
}

}  // namespace fumidori

#include "export/ui/print_sheets.h"

#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <functional>

#include "domain/domain.h"
#include "export/pdf_text_map.h"
#include "export/ui/lettering.h"
#include "platform/files.h"
#include "store/files.h"
#include "ui/theme.h"

namespace fumidori {

namespace {

// In points (the writer is set to 72 dots an inch).
constexpr double TEXT_POINTS = 10.5;
constexpr double LINE_PITCH = TEXT_POINTS * 1.6;
constexpr double HEADING_POINTS = 14;
constexpr double SUBJECT_POINTS = 11;
constexpr double GAP = 10;
// Between a frame's line and its text.
constexpr double PADDING = 3;
// The review list leaves this part of the width to the red pen.
constexpr double PEN_MARGIN_SHARE = 0.4;

// The editor's Japanese font alone: the colour emoji font the window adds for its labels has digit
// glyphs of its own, which would print as colour bitmaps that PDF viewers leave blank.
QFont font_of(double points, bool bold = false) {
  QFont font;
  font.setFamilies({TEXT_FONT_FAMILY});
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

QString remark_text(const std::optional<QByteArray>& remark) {
  return remark ? QString::fromUtf8(*remark) : QString();
}

class Sheets {
 public:
  Sheets(QPdfWriter& writer, QPainter& painter, Lettering& lettering)
      : writer_(writer), painter_(painter), lettering_(lettering) {
    const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
    width_ = page.width();
    height_ = page.height();
  }

  double width() const { return width_; }

  void new_page() {
    if (!first_) writer_.newPage();
    first_ = false;
    y_ = 0;
  }
  // Starts a new page when `needed` points do not fit below; true when it did.
  bool make_room(double needed) {
    if (y_ + needed <= height_ || y_ == 0) return false;
    new_page();
    return true;
  }

  void heading(const QString& text, double points) {
    painter_.setPen(QColor(COLOR_PRIMARY));
    const double line = points * 1.5;
    lettering_.line(QRectF(0, y_, width_, line), text, font_of(points, true));
    y_ += line;
  }
  void rule() {
    painter_.setPen(QPen(QColor(COLOR_PRIMARY), 0.8));
    painter_.drawLine(QPointF(0, y_ + 2), QPointF(width_, y_ + 2));
    y_ += 8;
  }
  void note(const QString& text, const QColor& colour = QColor(0x7F, 0x8C, 0x8D)) {
    painter_.setPen(colour);
    lettering_.line(QRectF(0, y_, width_, LINE_PITCH), text, font_of(TEXT_POINTS));
    y_ += LINE_PITCH;
  }

  // The text in a box `chars` full-width characters wide: `lines` high where a frame is set
  // (lines beyond it in red below the box's frame), as high as the text where none is (`lines`
  // 0). A box that reaches the page's end goes on over the next, after `continued` has named the
  // student again: every character is printed.
  void framed(const QList<FrameLine>& set, int chars, int lines, double cell,
              const std::function<void()>& continued) {
    const double box_width = chars * cell + 2 * PADDING;
    const double pitch = cell * 1.6;
    const auto box_rows = static_cast<qsizetype>(lines > 0 ? lines : std::max<qsizetype>(1, set.size()));
    const qsizetype rows = std::max(box_rows, set.size());
    QFont font = font_of(cell);
    qsizetype row = 0;
    while (row < rows) {
      const auto room = static_cast<qsizetype>(std::floor((height_ - y_) / pitch + 1e-9));
      if (room <= 0 && y_ > 0) {
        new_page();
        continued();
        continue;
      }
      const qsizetype here = std::min(std::max<qsizetype>(room, 1), rows - row);
      const qsizetype boxed = std::min(row + here, box_rows) - row;
      painter_.setPen(QPen(QColor(COLOR_PRIMARY), 0.8));
      painter_.setBrush(Qt::NoBrush);
      if (boxed > 0) painter_.drawRect(QRectF(0, y_, box_width, boxed * pitch));
      for (qsizetype i = row; i < row + here && i < set.size(); ++i) {
        const bool outside = lines > 0 && i >= lines;
        painter_.setPen(outside ? QColor(COLOR_WARN) : QColor(Qt::black));
        lettering_.cells(QRectF(PADDING, y_ + (i - row) * pitch, cell, pitch), set[i].text, font);
      }
      y_ += here * pitch;
      row += here;
      if (row < rows) {
        new_page();
        continued();
      }
    }
    y_ += GAP;
  }
  static double framed_height(const QList<FrameLine>& set, int lines, double cell) {
    const auto rows = std::max<qsizetype>(std::max(lines, 1), set.size());
    return static_cast<double>(rows) * cell * 1.6 + GAP;
  }

 private:
  QPdfWriter& writer_;
  QPainter& painter_;
  Lettering& lettering_;
  double width_ = 0;
  double height_ = 0;
  double y_ = 0;
  bool first_ = true;
};

// A frame's cell: 10.5 points, or less only when the frame is wider than the page.
double cell_for(int chars, double width) {
  return std::min(TEXT_POINTS, (width - 2 * PADDING) / std::max(1, chars));
}

void student_sheet(Sheets& sheets, Lettering& lettering, const ExportClass& c,
                   const ExportStudent& s, const QString& term, const Frames& frames) {
  const QString who = c.school_type + QStringLiteral("　") + c.class_name + QStringLiteral("　") +
                      s.attendance_number + QStringLiteral("番　") + s.name;
  lettering.set_owner(s.attendance_number + QStringLiteral("番 ") + s.name);
  sheets.new_page();
  sheets.heading(who + QStringLiteral("　（") + term + QStringLiteral("）"), HEADING_POINTS);
  sheets.rule();
  const QStringList& subjects = subjects_for(c.school_type);
  const int free_chars = static_cast<int>(std::floor((sheets.width() - 2 * PADDING) / TEXT_POINTS));
  bool any = false;
  for (qsizetype si = 0; si < subjects.size() && si < s.remarks.size(); ++si) {
    const QString text = strip(remark_text(s.remarks[si]));
    if (text.isEmpty()) continue;
    any = true;
    const Frame frame = frame_for(frames, c.school_type, subjects[si]);
    const int chars = frame.chars > 0 ? frame.chars : free_chars;
    const int lines = frame.chars > 0 ? frame.lines : 0;
    const double cell = cell_for(chars, sheets.width());
    const QList<FrameLine> set = set_in_frame(text, chars);
    const double needed = SUBJECT_POINTS * 1.5 + Sheets::framed_height(set, lines, cell);
    // A student whose remarks fill more than a page goes on over the next, named again.
    const auto continued = [&] {
      sheets.heading(who + QStringLiteral("（続き）"), HEADING_POINTS);
      sheets.rule();
    };
    if (sheets.make_room(needed)) continued();
    QString title = subjects[si];
    if (frame.chars > 0) {
      const FrameFit fit = fit_in_frame(text, frame);
      title += QStringLiteral("　") + frame_line_text(fit, frame);
    }
    sheets.heading(title, SUBJECT_POINTS);
    sheets.framed(set, chars, lines, cell, continued);
  }
  if (!any) sheets.note(QStringLiteral("この学期の所見は、まだありません。"));
}

void review_list(Sheets& sheets, Lettering& lettering, const ExportClass& c, const QString& term,
                 const QString& subject, const Frames& frames) {
  const QStringList& subjects = subjects_for(c.school_type);
  const qsizetype at = subjects.indexOf(subject);
  const Frame frame = frame_for(frames, c.school_type, subject);
  const double text_width = sheets.width() * (1 - PEN_MARGIN_SHARE);
  const int free_chars = static_cast<int>(std::floor(text_width / TEXT_POINTS));
  const int chars = frame.chars > 0 ? frame.chars : free_chars;
  const double cell = cell_for(chars, sheets.width());
  sheets.new_page();
  sheets.heading(QStringLiteral("チェック用一覧　") + c.class_name + QStringLiteral("　") +
                     subject + QStringLiteral("　（") + term + QStringLiteral("）"),
                 HEADING_POINTS);
  sheets.rule();
  for (const ExportStudent& s : c.students) {
    lettering.set_owner(s.attendance_number + QStringLiteral("番 ") + s.name);
    const QString text =
        at < 0 || at >= s.remarks.size() ? QString() : strip(remark_text(s.remarks[at]));
    QString title = s.attendance_number + QStringLiteral("番　") + s.name + QStringLiteral("　") +
                    QString::number(count_code_points(text)) + QStringLiteral("文字");
    if (frame.chars > 0) {
      const FrameFit fit = fit_in_frame(text, frame);
      title += QStringLiteral("　枠: %1 / %2 行").arg(fit.lines).arg(frame.lines);
      if (!fit.fits) title += QStringLiteral("（はみ出し）");
    }
    const int lines = frame.chars > 0 ? frame.lines : 0;
    const QList<FrameLine> set = set_in_frame(text, chars);
    const auto continued = [&] {
      sheets.heading(s.attendance_number + QStringLiteral("番　") + s.name +
                         QStringLiteral("（続き）"),
                     SUBJECT_POINTS);
    };
    sheets.make_room(SUBJECT_POINTS * 1.5 + Sheets::framed_height(set, lines, cell));
    sheets.heading(title, SUBJECT_POINTS);
    if (text.isEmpty()) {
      sheets.note(QStringLiteral("（未入力）"));
      continue;
    }
    sheets.framed(set, chars, lines, cell, continued);
  }
}

}  // namespace

PrintResult write_searchable_pdf(
    const QString& path, const QString& title, const QPageLayout& layout, int resolution,
    const std::function<void(QPdfWriter& writer, QPainter& painter, Lettering& lettering)>& draw) {
  const QFileInfo target(path);
  const QDir folder = target.absoluteDir();
  if (!folder.exists()) return {false, QStringLiteral("保存先のフォルダがありません。"), {}};
  // Reserve a name in the target folder; the finished file is renamed over the target.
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
    writer.setResolution(resolution);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Fumidori"));
    writer.setPageLayout(layout);
    QPainter painter;
    if (!painter.begin(&writer)) return abandon(QStringLiteral("PDFを作成できませんでした。"));
    Lettering lettering(painter);
    draw(writer, painter, lettering);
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

PrintResult write_print_pdf(const QString& path, const QString& term,
                            const ExportClass& school_class, const QString& checked_subject,
                            const Frames& frames) {
  return write_searchable_pdf(
      path, QStringLiteral("所見 ") + school_class.class_name + QStringLiteral(" ") + term,
      QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                  QPageLayout::Millimeter),
      72, [&](QPdfWriter& writer, QPainter& painter, Lettering& lettering) {
        Sheets sheets(writer, painter, lettering);
        for (const ExportStudent& s : school_class.students) {
          student_sheet(sheets, lettering, school_class, s, term, frames);
        }
        review_list(sheets, lettering, school_class, term, checked_subject, frames);
      });
}

}  // namespace fumidori

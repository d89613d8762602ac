/*
 * Builds two complete report cards as lists of boxes, measured in millimetres from the paper's
 * top-left corner. Small helpers make one box each, and both layouts append them to their form.
 * The subject list is split in two: ordinary subjects share evenly divided rows with one remark
 * box per term, while 総合所見 gets a larger area of its own. Row heights follow from the number of
 * subjects, but the headers sit at fixed coordinates, so a change of one edge has to be matched in
 * the boxes beside it.
 */
#include "printing/example_forms.h"

#include <algorithm>
#include <cmath>

#include "domain/domain.h"

namespace fumidori {

namespace {

// Examples fill a whole card, so subjects fit the paper whatever the lists hold: this many of
// the elementary list at most.
constexpr int ELEMENTARY_SUBJECT_COUNT = 14;

// The minimum never exceeds the starting size: a text at 18 pt may shrink to 6, while one asked
// for at 5 pt keeps 5 as its minimum.
FormField fixed(const QString& text, const QRectF& box, double size, Align align = Align::Center) {
  FormField f;
  f.content = FieldContent::FixedText;
  f.text = text;
  f.box_mm = box;
  f.size_pt = size;
  f.min_size_pt = std::min(size, 6.0);
  f.align = align;
  return f;
}

// Leaves `text` empty, because `content` decides what is printed. A remark needs its subject and
// term as well, which remark() adds.
FormField holding(FieldContent content, const QRectF& box, double size, double min_size,
                  Align align = Align::Left) {
  FormField f;
  f.content = content;
  f.box_mm = box;
  f.size_pt = size;
  f.min_size_pt = min_size;
  f.align = align;
  return f;
}

FormField remark(const QString& subject, const QString& term, const QRectF& box, double size,
                 double min_size, Writing writing = Writing::Horizontal) {
  FormField f = holding(FieldContent::Remark, box, size, min_size);
  f.subject = subject;
  f.term = term;
  f.writing = writing;
  return f;
}

// Matches by prefix, so a name with something added after 総合所見 also goes to the larger area.
bool is_general_remark(const QString& subject) {
  return subject.startsWith(QStringLiteral("総合所見"));
}

// A row height that divides `room` among `rows`, to half a millimetre.
double pitch(double room, qsizetype rows) {
  // Rounding down keeps the rows inside the room: 251 mm for 4 rows is 62.75 each, which becomes
  // 62.5 and leaves 1 mm over. Rounding to the nearest step could push the last row past the end.
  // No rows returns early, before the division.
  return rows == 0 ? room : std::floor(room / static_cast<double>(rows) * 2) / 2;
}

}  // namespace

PrintForm elementary_a4_example() {
  PrintForm form;
  form.name = QStringLiteral("小学校A4 通知表");
  form.paper = PaperSize::A4;
  form.orientation = Orientation::Portrait;
  // An alias, so each append below goes straight into the form that is returned.
  QList<FormField>& f = form.fields;

  f << fixed(QStringLiteral("通知表"), {10, 10, 190, 10}, 18);
  f << holding(FieldContent::SchoolYear, {10, 23, 28, 7}, 10.5, 7);
  f << fixed(QStringLiteral("学年・組"), {40, 23, 16, 7}, 8);
  f << holding(FieldContent::GradeClass, {56, 23, 24, 7}, 10.5, 7);
  f << fixed(QStringLiteral("番号"), {82, 23, 10, 7}, 8);
  f << holding(FieldContent::AttendanceNumber, {92, 23, 10, 7}, 10.5, 7, Align::Right);
  f << fixed(QStringLiteral("氏名"), {104, 23, 10, 7}, 8);
  f << holding(FieldContent::StudentName, {114, 23, 44, 7}, 12, 8);
  f << fixed(QStringLiteral("担任"), {160, 23, 10, 7}, 8);
  f << holding(FieldContent::TeacherName, {170, 23, 30, 7}, 10.5, 7);

  // Three term columns right of the subjects' names.
  constexpr double LABEL_X = 10, LABEL_WIDTH = 28, COLUMN_WIDTH = 54;
  // With three terms the columns start at 38, 92 and 146 mm and the last ends at 200, in line with
  // the right edge of the header. Widening the labels means narrowing the columns to keep that
  // edge.
  const auto column_x = [&](qsizetype term) { return LABEL_X + LABEL_WIDTH + term * COLUMN_WIDTH; };
  f << fixed(QStringLiteral("教科"), {LABEL_X, 33, LABEL_WIDTH, 6}, 10);
  for (qsizetype t = 0; t < TERMS.size(); ++t)
    f << fixed(TERMS[t], {column_x(t), 33, COLUMN_WIDTH, 6}, 10);

  // A list shorter than the limit is taken whole.
  const QStringList subjects = ELEMENTARY_SUBJECTS.mid(0, ELEMENTARY_SUBJECT_COUNT);
  QStringList grid, general;
  for (const QString& s : subjects) (is_general_remark(s) ? general : grid) << s;
  // Subjects in rows from just under the terms' heads; 総合所見 in taller rows at the foot.
  constexpr double TOP = 41, GENERAL_HEIGHT = 48, BOTTOM = 286;
  // The foot is reserved first and the ordinary rows share what remains. With one 総合所見 it starts
  // at 286 − 48 = 238; after the 2 mm gap and the top at 41, 195 mm are left, so 13 subjects get
  // 15 mm each.
  const double general_top = BOTTOM - GENERAL_HEIGHT * static_cast<double>(general.size());
  const double row = pitch(general_top - 2 - TOP, grid.size());
  // `height` is the full step to the next row. The boxes are 1 mm shorter, so they end before the
  // next row begins.
  const auto subject_row = [&](const QString& subject, double y, double height, double size) {
    f << fixed(subject, {LABEL_X, y, LABEL_WIDTH, height - 1}, 9);
    for (qsizetype t = 0; t < TERMS.size(); ++t) {
      f << remark(subject, TERMS[t], {column_x(t) + 1, y + 0.5, COLUMN_WIDTH - 2, height - 1}, size,
                  6);
    }
  };
  for (qsizetype i = 0; i < grid.size(); ++i) subject_row(grid[i], TOP + row * i, row, 8);
  for (qsizetype i = 0; i < general.size(); ++i)
    subject_row(general[i], general_top + GENERAL_HEIGHT * i, GENERAL_HEIGHT, 9);
  return form;
}

PrintForm junior_high_a3_example() {
  PrintForm form;
  form.name = QStringLiteral("中学校A3二つ折り 通知表");
  form.paper = PaperSize::A3;
  form.orientation = Orientation::Landscape;
  QList<FormField>& f = form.fields;

  QStringList inner, general;
  for (const QString& s : JUNIOR_HIGH_SUBJECTS) (is_general_remark(s) ? general : inner) << s;

  // The inner half (left): the subjects' remarks, a row per subject and a column per term.
  constexpr double LABEL_X = 12, LABEL_WIDTH = 31, COLUMN_X = 45, COLUMN_WIDTH = 51;
  f << fixed(QStringLiteral("学習・活動の記録"), {12, 12, 186, 10}, 14);
  f << fixed(QStringLiteral("教科・領域"), {LABEL_X, 26, LABEL_WIDTH, 6}, 9);
  for (qsizetype t = 0; t < TERMS.size(); ++t)
    f << fixed(TERMS[t], {COLUMN_X + COLUMN_WIDTH * t, 26, COLUMN_WIDTH, 6}, 10);
  constexpr double TOP = 34, BOTTOM = 285;
  const double row = pitch(BOTTOM - TOP, inner.size());
  for (qsizetype i = 0; i < inner.size(); ++i) {
    const double y = TOP + row * i;
    f << fixed(inner[i], {LABEL_X, y, LABEL_WIDTH, row - 1}, 10);
    for (qsizetype t = 0; t < TERMS.size(); ++t) {
      // A 50 mm box in a 51 mm column leaves 0.5 mm free on each side.
      f << remark(inner[i], TERMS[t], {COLUMN_X + COLUMN_WIDTH * t + 0.5, y + 0.5, 50, row - 1}, 9,
                  6);
    }
  }
  f << fixed(QStringLiteral("※ 評定は別紙のとおりです。"), {12, 287, 186, 6}, 8, Align::Left);

  // The cover (right): the header, then 総合所見 per term in vertical writing, the first term
  // on the right as a vertical page reads.
  f << fixed(QStringLiteral("通知表"), {270, 14, 90, 14}, 26, Align::Distributed);
  f << fixed(QStringLiteral("みどり市立みどり中学校"), {222, 32, 186, 8}, 12);
  f << holding(FieldContent::SchoolYear, {222, 44, 186, 7}, 11, 7, Align::Center);
  f << fixed(QStringLiteral("学年・組"), {240, 56, 30, 8}, 10, Align::Left);
  f << holding(FieldContent::GradeClass, {272, 56, 60, 8}, 11, 7);
  f << fixed(QStringLiteral("出席番号"), {240, 66, 30, 8}, 10, Align::Left);
  f << holding(FieldContent::AttendanceNumber, {272, 66, 20, 8}, 11, 7, Align::Right);
  f << fixed(QStringLiteral("番"), {293, 66, 8, 8}, 10, Align::Left);
  f << fixed(QStringLiteral("氏名"), {240, 77, 30, 10}, 10, Align::Left);
  f << holding(FieldContent::StudentName, {272, 77, 90, 10}, 16, 10, Align::Distributed);
  f << fixed(QStringLiteral("担任"), {240, 90, 30, 8}, 10, Align::Left);
  f << holding(FieldContent::TeacherName, {272, 90, 60, 8}, 11, 7);
  f << fixed(QStringLiteral("校長"), {336, 90, 14, 8}, 10, Align::Left);
  f << fixed(QStringLiteral("〇〇 〇〇"), {350, 90, 50, 8}, 11, Align::Left);
  f << fixed(QStringLiteral("上記の者は本学年の課程を修了したことを証する。"), {222, 102, 186, 8},
             10);
  constexpr double VERTICAL_WIDTH = 56, VERTICAL_GAP = 6, RIGHT_EDGE = 406;
  for (const QString& subject : general) {
    f << fixed(subject, {222, 113, 186, 7}, 11);
    for (qsizetype t = 0; t < TERMS.size(); ++t) {
      // Counts leftwards from the right edge: the three terms start at 350, 288 and 226 mm, which
      // keeps the last one right of the cover's left edge at 222.
      const double x = RIGHT_EDGE - VERTICAL_WIDTH - (VERTICAL_WIDTH + VERTICAL_GAP) * t;
      f << fixed(TERMS[t], {x, 122, VERTICAL_WIDTH, 6}, 10);
      f << remark(subject, TERMS[t], {x, 130, VERTICAL_WIDTH, 140}, 10.5, 7, Writing::Vertical);
      f << fixed(QStringLiteral("担任印"), {x, 273, 27, 6}, 8);
      // Two 27 mm boxes with 2 mm between them fill the 56 mm column. These numbers do not follow
      // VERTICAL_WIDTH and must be changed along with it.
      f << fixed(QStringLiteral("保護者印"), {x + 29, 273, 27, 6}, 8);
    }
  }
  return form;
}

}  // namespace fumidori

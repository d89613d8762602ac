// The school's own report card as a file: the paper, an optional scan of the blank card, and the
// boxes the program prints into. A school lays it out once; every teacher prints from it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace fumidori {

// "様式ファイル": `*.fumidori-form.json`, UTF-8 JSON with this format version. A file of a later
// version is refused, never half-read.
inline constexpr int FORM_FORMAT_VERSION = 1;
inline const QString FORM_FILE_SUFFIX = QStringLiteral(".fumidori-form.json");

// JIS B sizes (B5 182 × 257 mm, B4 257 × 364 mm). A folded A3 card is one A3 page.
enum class PaperSize { A4, B5, B4, A3 };
enum class Orientation { Portrait, Landscape };

// What a box holds.
enum class FieldContent {
  StudentName,       // 氏名
  GradeClass,        // 学年・組 (the class's name)
  AttendanceNumber,  // 出席番号
  TeacherName,       // 担任名
  SchoolYear,        // 年度 ("2026年度")
  Remark,            // the remark of `subject` in `term` (総合所見 is a subject of the list)
  RecordText,        // a 要録 text: `record_field` of the year
  FixedText,         // `text` as it stands
};

enum class Align { Left, Center, Right, Distributed /* 均等割付 */ };
enum class Writing { Horizontal, Vertical /* 縦書き: columns right to left */ };

struct FormField {
  FieldContent content = FieldContent::FixedText;
  QString subject;       // Remark
  QString term;          // Remark: "1学期", "2学期", "3学期", "前期", "後期"
  QString record_field;  // RecordText
  QString text;          // FixedText
  // In millimetres from the paper's top-left corner.
  QRectF box_mm;
  // Any installed font; empty is the default (BIZ UDMincho).
  QString font_family;
  double size_pt = 10.5;
  // The text shrinks down to this size before it narrows (長体, to 80 % width at most).
  double min_size_pt = 7;
  Align align = Align::Left;
  Writing writing = Writing::Horizontal;
  // A remark's frame, N characters × M lines, when set (0 when not).
  int frame_chars = 0;
  int frame_lines = 0;

  bool operator==(const FormField&) const = default;
};

struct PrintForm {
  QString name;
  PaperSize paper = PaperSize::A4;
  Orientation orientation = Orientation::Portrait;
  // A scan of the blank card (PNG or JPEG bytes), drawn under the fields in the preview; empty when
  // there is none.
  QByteArray background;
  QList<FormField> fields;

  bool operator==(const PrintForm&) const = default;
};

// The paper's width and height in millimetres, turned for landscape.
QSizeF paper_size_mm(PaperSize paper, Orientation orientation);

// Whether a field belongs to `term` ("この学期だけ印刷" prints only these): a remark of that term.
bool field_of_term(const FormField& field, const QString& term);

}  // namespace fumidori

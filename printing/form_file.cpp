/*
 * Turns a print form into JSON and back, refusing input outside fixed limits with a Japanese
 * sentence meant for the user. Reading runs from read_form_file, which checks the file and loads
 * its bytes, through form_from_json, which checks the shape of the JSON, into form_problem, which
 * checks the values. Writing runs form_problem first, then form_to_json, and puts the bytes in a
 * temporary file that is renamed into place. Helpers report a refusal either as false with `error`
 * filled in or as an optional text where nothing means success. No changing state is kept between
 * calls.
 */
#include "printing/form_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <utility>

#include "store/files.h"

namespace fumidori {

namespace {

// Pairs an enum value with its spelling in the file. Writing and reading search the same table, so
// one row serves both directions, and a spelling that changes here makes forms already written
// unreadable.
template <class E>
struct Named {
  E value;
  const char* name;
};

const Named<PaperSize> PAPERS[] = {
    {PaperSize::A4, "A4"}, {PaperSize::B5, "B5"}, {PaperSize::B4, "B4"}, {PaperSize::A3, "A3"}};
const Named<Orientation> ORIENTATIONS[] = {{Orientation::Portrait, "portrait"},
                                           {Orientation::Landscape, "landscape"}};
const Named<FieldContent> CONTENTS[] = {
    {FieldContent::StudentName, "student_name"},
    {FieldContent::GradeClass, "grade_class"},
    {FieldContent::AttendanceNumber, "attendance_number"},
    {FieldContent::TeacherName, "teacher_name"},
    {FieldContent::SchoolYear, "school_year"},
    {FieldContent::Remark, "remark"},
    {FieldContent::RecordText, "record_text"},
    {FieldContent::FixedText, "fixed_text"},
};
const Named<Align> ALIGNS[] = {{Align::Left, "left"},
                               {Align::Center, "center"},
                               {Align::Right, "right"},
                               {Align::Distributed, "distributed"}};
const Named<Writing> WRITINGS[] = {{Writing::Horizontal, "horizontal"},
                                   {Writing::Vertical, "vertical"}};

// Gives a null string when the table has no row for the value. That would be written as an empty
// name, which value_of then refuses on reading, so a new enum value needs its row before forms can
// use it.
template <class E, std::size_t N>
QString name_of(const Named<E> (&names)[N], E value) {
  for (const auto& n : names) {
    if (n.value == value) return QString::fromLatin1(n.name);
  }
  return {};
}

// The match is exact, case included: "A4" is found, "a4" is not. Nothing is returned for an
// unknown name so that the caller can quote it in its own message.
template <class E, std::size_t N>
std::optional<E> value_of(const Named<E> (&names)[N], const QString& name) {
  for (const auto& n : names) {
    if (name == QLatin1String(n.name)) return n.value;
  }
  return std::nullopt;
}

// Six significant digits without trailing zeros: 210.0 becomes "210" and 10.5 stays "10.5". From a
// million up it turns to exponent form, as in "1e+06".
QString number_text(double value) { return QString::number(value, 'g', 6); }

QString paper_words(const PrintForm& form) {
  const QSizeF size = paper_size_mm(form.paper, form.orientation);
  // The four texts go into one arg call, which fills all the places in a single pass, so nothing
  // inside an inserted text is taken for a place marker.
  return QStringLiteral("%1%2 %3×%4 mm")
      .arg(paper_name(form.paper),
           form.orientation == Orientation::Portrait ? QStringLiteral("縦") : QStringLiteral("横"),
           number_text(size.width()), number_text(size.height()));
}

// Fields are counted from 0 in the list but from 1 for the reader: index 0 gives "1番目の欄: ".
QString field_words(qsizetype index) { return QStringLiteral("%1番目の欄: ").arg(index + 1); }

// Returns the first fault found, without saying which field it is in; form_problem puts the
// field's number in front. The order of the checks matters, since later ones rely on earlier ones
// having passed.
std::optional<QString> field_problem(const FormField& field, const QSizeF& paper,
                                     const QString& paper_text) {
  const QRectF& box = field.box_mm;
  const double numbers[] = {box.x(), box.y(), box.width(), box.height()};
  // Must come before the comparisons below: NaN compares false with everything, so it would slip
  // through each of them.
  for (const double n : numbers) {
    if (!std::isfinite(n)) return QStringLiteral("枠の位置か大きさが数になっていません。");
  }
  for (const double n : numbers) {
    if (n < 0) return QStringLiteral("枠の位置や大きさにマイナスの値があります。");
  }
  // Zero passed the loop above, which is right for x and y (a box may start at the paper's corner)
  // but not for a width or height.
  if (box.width() <= 0 || box.height() <= 0)
    return QStringLiteral("枠の幅と高さは0より大きくしてください。");
  // A hair of tolerance: a box drawn to the paper's very edge stays on it after rounding.
  constexpr double EDGE = 1e-6;
  // On paper 210 mm wide, x 10 with width 200 just fits, while width 200.1 reaches 210.1 and is
  // refused.
  if (box.x() + box.width() > paper.width() + EDGE ||
      box.y() + box.height() > paper.height() + EDGE) {
    return QStringLiteral("枠が用紙（%1）からはみ出しています。").arg(paper_text);
  }
  // Both limits are themselves allowed. The finite test is needed because NaN is neither below one
  // nor above the other.
  if (!std::isfinite(field.size_pt) || field.size_pt < MIN_FIELD_SIZE_PT ||
      field.size_pt > MAX_FIELD_SIZE_PT) {
    return QStringLiteral("文字の大きさ（%1ポイント）は4〜72ポイントにしてください。")
        .arg(number_text(field.size_pt));
  }
  // The upper bound is the field's own size, which has already passed its check, so the smallest
  // size can't exceed the general maximum either.
  if (!std::isfinite(field.min_size_pt) || field.min_size_pt < MIN_FIELD_SIZE_PT ||
      field.min_size_pt > field.size_pt) {
    return QStringLiteral(
               "縮めてよい最小の大きさ（%1ポイント）は4ポイント以上、文字の大きさ以下にしてくだ"
               "さい。")
        .arg(number_text(field.min_size_pt));
  }
  // Zero is accepted for either count. form_to_json leaves the frame out when both are zero, and
  // reading takes a missing count as zero.
  if (field.frame_chars < 0 || field.frame_lines < 0)
    return QStringLiteral("字数・行数の枠にマイナスの値があります。");
  if (field.frame_chars > MAX_FRAME_CHARS || field.frame_lines > MAX_FRAME_LINES)
    return QStringLiteral("字数・行数の枠が大きすぎます（%1字×%2行）。")
        .arg(field.frame_chars)
        .arg(field.frame_lines);
  // Subject and term are demanded only of remark fields, because class_sheets looks a remark up by
  // both. Trimming makes a name of nothing but spaces count as missing.
  if (field.content == FieldContent::Remark) {
    if (field.subject.trimmed().isEmpty())
      return QStringLiteral("所見の欄に教科（subject）がありません。");
    if (field.term.trimmed().isEmpty())
      return QStringLiteral("所見の欄に学期（term）がありません。");
  }
  if (field.content == FieldContent::RecordText && field.record_field.trimmed().isEmpty())
    return QStringLiteral("要録の欄に項目（record_field）がありません。");
  return std::nullopt;
}

enum class PictureKind { Unknown, Png, Jpeg };

// The sizes are 64 bits wide so that picture_problem can multiply them without overflow, even when
// both are the largest 32-bit number a PNG header can state.
struct PictureHeader {
  PictureKind kind = PictureKind::Unknown;
  quint64 width = 0;
  quint64 height = 0;
};

// Reads at most 4 bytes, most significant first: 04 B0 gives 0x04B0, or 1200. The caller must have
// checked that `at + bytes` lies within the array. The cast to quint8 keeps bytes from 0x80 up
// from being sign-extended over the higher bits.
quint32 big_endian(const QByteArray& b, qsizetype at, int bytes) {
  quint32 value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | static_cast<quint8>(b[at + i]);
  return value;
}

// The picture's size from its header, without decoding it: a PNG's IHDR, a JPEG's first frame
// header (SOFn). Zero width or height when the header does not give one.
PictureHeader picture_header(const QByteArray& b) {
  // The length is given as 8, so the literal's closing null is not part of the signature.
  static const QByteArray PNG_SIGNATURE = QByteArray::fromRawData("\x89PNG\r\n\x1a\n", 8);
  PictureHeader header;
  if (b.startsWith(PNG_SIGNATURE)) {
    // The kind is set before the size is known, so a cut-off PNG is reported as damaged rather
    // than as some other format.
    header.kind = PictureKind::Png;
    // IHDR must be the first chunk: its length, 13, is at byte 8, its type at 12, the width at 16
    // and the height at 20. All of that needs 24 bytes.
    if (b.size() >= 24 && big_endian(b, 8, 4) == 13 && b.mid(12, 4) == "IHDR") {
      header.width = big_endian(b, 16, 4);
      header.height = big_endian(b, 20, 4);
    }
    return header;
  }
  // A JPEG begins with the marker FF D8 and goes straight on to another marker, hence the third
  // FF. The size test comes first so that short or empty input is never indexed.
  if (b.size() < 3 || static_cast<quint8>(b[0]) != 0xFF || static_cast<quint8>(b[1]) != 0xD8 ||
      static_cast<quint8>(b[2]) != 0xFF)
    return header;
  header.kind = PictureKind::Jpeg;
  // Starts on the FF of the first marker after FF D8. At the top of each round `at` must stand on
  // a marker's FF; any other byte means the segments are out of step, and the walk gives up
  // without a size.
  qsizetype at = 2;
  while (at < b.size()) {
    if (static_cast<quint8>(b[at]) != 0xFF) return header;
    while (at < b.size() && static_cast<quint8>(b[at]) == 0xFF) ++at;  // fill bytes
    if (at >= b.size()) return header;
    // Steps past the marker, so `at` now points at the segment's two length bytes, if it has any.
    const quint8 marker = static_cast<quint8>(b[at++]);
    // Markers without a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    // The image data or its end before any frame header: no size to be had.
    if (marker == 0xD9 || marker == 0xDA || at + 2 > b.size()) return header;
    // The length counts its own two bytes but not the marker. A value below 2 is therefore
    // impossible in a sound file, and refusing it also guarantees that the walk moves forward each
    // round.
    const quint32 length = big_endian(b, at, 2);
    if (length < 2) return header;
    // C4, C8 and CC lie within the range of frame headers but are not frames in the JPEG standard,
    // so their bytes must not be read as a size.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // The segment holds the length (2 bytes), the sample precision (1), the height (2) and the
      // width (2), so 7 bytes must be present. Height comes before width, the reverse of PNG.
      if (length < 7 || at + 7 > b.size()) return header;
      header.height = big_endian(b, at + 3, 2);
      header.width = big_endian(b, at + 5, 2);
      return header;
    }
    // Lands on the next marker. A length that points past the end just ends the loop, leaving the
    // size at zero.
    at += length;
  }
  return header;
}

// Shared by the checks before decoding, before and after reading a file, and in picture_problem,
// so that they all say the same.
QString picture_too_large_text() {
  return QStringLiteral(
      "背景の画像が大きすぎます（20 MBまで）。解像度を下げて保存し直してください。");
}

// A member that is a string when it is there; empty when it is not.
bool read_string(const QJsonObject& o, const char* key, QString& out, QString& error,
                 const QString& where) {
  const QJsonValue v = o.value(QLatin1String(key));
  // A missing or null member leaves `out` as the caller set it.
  if (v.isUndefined() || v.isNull()) return true;
  if (!v.isString()) {
    error = where + QStringLiteral("「%1」が文字列ではありません。").arg(QLatin1String(key));
    return false;
  }
  out = v.toString();
  return true;
}

// `required` only decides about a missing member: when optional, `out` keeps its value. A null is
// refused in either case, unlike in read_string.
bool read_number(const QJsonObject& o, const char* key, double& out, QString& error,
                 const QString& where, bool required) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() && !required) return true;
  if (!v.isDouble()) {
    error = where + QStringLiteral("「%1」が数ではありません。").arg(QLatin1String(key));
    return false;
  }
  out = v.toDouble();
  return true;
}

bool read_count(const QJsonObject& o, const char* key, int& out, QString& error,
                const QString& where) {
  // A missing count stays 0 here and is handed out as 0, which means no limit was given in the
  // file.
  double value = 0;
  if (!read_number(o, key, value, error, where, false)) return false;
  // 12.5 has the floor 12 and is refused; 12.0 is taken as 12.
  if (value != std::floor(value)) {
    error = where + QStringLiteral("「%1」が整数ではありません。").arg(QLatin1String(key));
    return false;
  }
  // Refused here already: a number past an int's range has no int to hand to form_problem.
  if (value < 0) {
    error = where + QStringLiteral("字数・行数の枠にマイナスの値があります。");
    return false;
  }
  // This has to precede the cast, since converting a double beyond int's range is undefined in
  // C++. form_problem still checks each count against its own limit.
  if (value > std::max(MAX_FRAME_CHARS, MAX_FRAME_LINES)) {
    error = where + QStringLiteral("字数・行数の枠が大きすぎます（%1）。").arg(number_text(value));
    return false;
  }
  out = static_cast<int>(value);
  return true;
}

template <class E, std::size_t N>
bool read_choice(const QJsonObject& o, const char* key, const Named<E> (&names)[N], E& out,
                 QString& error, const QString& where, const QString& what) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined()) return true;
  // A value that is not a string takes the same path as an unknown name; the message then shows
  // "?" in place of the name.
  const auto found = v.isString() ? value_of(names, v.toString()) : std::nullopt;
  if (!found) {
    error = where + QStringLiteral("%1「%2」が分かりません。")
                        .arg(what, v.isString() ? v.toString() : QStringLiteral("?"));
    return false;
  }
  out = *found;
  return true;
}

// Fills in what the file gives and leaves the rest of `field` at its defaults, so the caller must
// pass a fresh one. Only shape and type are judged here, apart from the frame counts; ranges are
// left to form_problem.
bool read_field(const QJsonValue& value, qsizetype index, FormField& field, QString& error) {
  const QString where = field_words(index);
  if (!value.isObject()) {
    error = where + QStringLiteral("欄の形になっていません。");
    return false;
  }
  const QJsonObject o = value.toObject();
  // Checked separately because read_choice accepts a missing member, and a field without a content
  // kind would quietly take the default.
  if (!o.value(QLatin1String("content")).isString()) {
    error = where + QStringLiteral("中身の種類（content）がありません。");
    return false;
  }
  // The chain stops at the first reader that fails, so `error` describes that one and isn't
  // overwritten by a later one.
  if (!read_choice(o, "content", CONTENTS, field.content, error, where,
                   QStringLiteral("中身の種類")) ||
      !read_string(o, "subject", field.subject, error, where) ||
      !read_string(o, "term", field.term, error, where) ||
      !read_string(o, "record_field", field.record_field, error, where) ||
      !read_string(o, "text", field.text, error, where) ||
      !read_string(o, "font", field.font_family, error, where) ||
      !read_number(o, "size", field.size_pt, error, where, false) ||
      !read_number(o, "min_size", field.min_size_pt, error, where, false) ||
      !read_choice(o, "align", ALIGNS, field.align, error, where, QStringLiteral("揃え方")) ||
      !read_choice(o, "writing", WRITINGS, field.writing, error, where, QStringLiteral("書き方"))) {
    return false;
  }
  const QJsonValue box = o.value(QLatin1String("box_mm"));
  if (!box.isObject()) {
    error = where + QStringLiteral("枠の位置と大きさ（box_mm）がありません。");
    return false;
  }
  const QJsonObject b = box.toObject();
  double x = 0, y = 0, width = 0, height = 0;
  // A box has no sensible default, so all four numbers are required.
  if (!read_number(b, "x", x, error, where, true) || !read_number(b, "y", y, error, where, true) ||
      !read_number(b, "width", width, error, where, true) ||
      !read_number(b, "height", height, error, where, true)) {
    return false;
  }
  field.box_mm = QRectF(x, y, width, height);
  const QJsonValue frame = o.value(QLatin1String("frame"));
  if (!frame.isUndefined() && !frame.isNull()) {
    if (!frame.isObject()) {
      error = where + QStringLiteral("字数・行数の枠（frame）が読み取れません。");
      return false;
    }
    if (!read_count(frame.toObject(), "chars", field.frame_chars, error, where) ||
        !read_count(frame.toObject(), "lines", field.frame_lines, error, where))
      return false;
  }
  return true;
}

// Accepts a bare name only. Separators of either style are refused on every platform, and the
// colon rules out drive prefixes such as "C:a.png".
bool plain_file_name(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (const QChar c : name) {
    if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20) return false;
  }
  return true;
}

// Returns nothing both when there is no background, leaving `out` untouched, and when one was
// loaded into it. Whether the bytes are really a picture is checked later, by form_problem.
std::optional<QString> read_background(const QJsonValue& value, const QString& folder,
                                       QByteArray& out) {
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  if (!value.isObject()) return QStringLiteral("背景の画像（background）が読み取れません。");
  const QJsonObject o = value.toObject();
  const QJsonValue data = o.value(QLatin1String("data"));
  const QJsonValue file = o.value(QLatin1String("file"));
  // Equal answers mean both members are strings or neither is, and both cases are refused.
  if (data.isString() == file.isString())
    return QStringLiteral(
        "背景の画像（background）には data か file のどちらか一つを書いてください。");
  if (data.isString()) {
    // For 20971520 bytes the limit is 6990507 groups of three, or 27962028 characters. Rounding up
    // to whole groups lets one byte too many through, which picture_problem catches by the exact
    // size.
    const QString text = data.toString();
    // Base64 takes four characters for three bytes: refused before it is decoded.
    if (text.size() > (MAX_PICTURE_BYTES + 2) / 3 * 4) return picture_too_large_text();
    // Without the abort flag, characters outside the alphabet would be skipped and a damaged text
    // would decode to a different picture.
    auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
      return QStringLiteral("背景の画像のデータ（data）が読み取れません。");
    out = std::move(decoded.decoded);
    return std::nullopt;
  }
  const QString name = file.toString();
  // Only a file beside the form: a path in someone else's file never reaches elsewhere.
  if (!plain_file_name(name)) {
    return QStringLiteral(
               "背景の画像のファイル名「%1」は使えません。様式ファイルと同じフォルダにある画像の"
               "ファイル名だけを書いてください。")
        .arg(name);
  }
  const QString missing =
      QStringLiteral("背景の画像「%1」が、様式ファイルと同じフォルダに見つかりません。").arg(name);
  // Needed because an empty folder would make QDir look in the current directory. Forms read back
  // from the data file come with no folder.
  if (folder.isEmpty()) return missing;
  const QString path = QDir(folder).filePath(name);
  const QFileInfo info(path);
  if (!info.exists()) return missing;
  if (!info.isFile())
    return QStringLiteral("背景の画像「%1」は通常のファイルではありません。").arg(name);
  // Refuses an oversized picture before any of it is loaded.
  if (info.size() > MAX_PICTURE_BYTES) return picture_too_large_text();
  QFile picture(path);
  if (!picture.open(QIODevice::ReadOnly)) {
    return QStringLiteral("背景の画像「%1」を開けません。").arg(name) +
           file_failure_reason(picture);
  }
  // Asks for one byte more than allowed: if it arrives, the file has grown since its size was
  // checked.
  out = picture.read(MAX_PICTURE_BYTES + 1);
  if (out.size() > MAX_PICTURE_BYTES) return picture_too_large_text();
  return std::nullopt;
}

QString not_a_form_text() {
  return QStringLiteral(
      "様式ファイルではありません。「.fumidori-form.json」で終わる様式ファイルを選んでください。");
}

}  // namespace

QString paper_name(PaperSize paper) { return name_of(PAPERS, paper); }

std::optional<PaperSize> paper_from_name(const QString& name) { return value_of(PAPERS, name); }

// The byte count is tested before the header is looked at. An unknown format and a missing size
// get different messages, because the remedy differs.
std::optional<QString> picture_problem(const QByteArray& bytes) {
  if (bytes.size() > MAX_PICTURE_BYTES) return picture_too_large_text();
  const PictureHeader header = picture_header(bytes);
  if (header.kind == PictureKind::Unknown)
    return QStringLiteral("背景の画像がPNGでもJPEGでもありません。PNGかJPEGの画像にしてください。");
  if (header.width == 0 || header.height == 0)
    return QStringLiteral("背景の画像が壊れています（画像の大きさが読み取れません）。");
  // 10000×10000 is exactly the limit and passes; 10001×10000 does not. The product is formed in 64
  // bits, so huge sizes can't wrap round to a small number.
  if (header.width * header.height > static_cast<quint64>(MAX_PICTURE_PIXELS)) {
    return QStringLiteral(
               "背景の画像の画素が多すぎます（%1×%2）。1億画素までに縮めて保存し直してください。")
        .arg(header.width)
        .arg(header.height);
  }
  return std::nullopt;
}

// Used both after reading and before writing, so that a form write_form_file accepts is held to
// the same rules when it is loaded. It reports only the first problem found.
std::optional<QString> form_problem(const PrintForm& form) {
  if (form.fields.size() > MAX_FORM_FIELDS) {
    return QStringLiteral("欄が多すぎます（%1個）。一つの様式に置ける欄は%2個までです。")
        .arg(form.fields.size())
        .arg(MAX_FORM_FIELDS);
  }
  const QSizeF paper = paper_size_mm(form.paper, form.orientation);
  const QString paper_text = paper_words(form);
  for (qsizetype i = 0; i < form.fields.size(); ++i) {
    if (auto problem = field_problem(form.fields[i], paper, paper_text))
      return field_words(i) + *problem;
  }
  if (!form.background.isEmpty()) {
    if (auto problem = picture_problem(form.background)) return problem;
  }
  return std::nullopt;
}

// Checks nothing itself: write_form_file calls form_problem first, while save_form leaves that to
// its caller.
QByteArray form_to_json(const PrintForm& form) {
  QJsonArray fields;
  for (const FormField& f : form.fields) {
    QJsonObject o;
    o.insert(QLatin1String("content"), name_of(CONTENTS, f.content));
    const std::pair<const char*, const QString*> texts[] = {{"subject", &f.subject},
                                                            {"term", &f.term},
                                                            {"record_field", &f.record_field},
                                                            {"text", &f.text},
                                                            {"font", &f.font_family}};
    // Empty texts are left out, and read_string accepts their absence.
    for (const auto& [key, text] : texts) {
      if (!text->isEmpty()) o.insert(QLatin1String(key), *text);
    }
    o.insert(QLatin1String("box_mm"), QJsonObject{{QLatin1String("x"), f.box_mm.x()},
                                                  {QLatin1String("y"), f.box_mm.y()},
                                                  {QLatin1String("width"), f.box_mm.width()},
                                                  {QLatin1String("height"), f.box_mm.height()}});
    o.insert(QLatin1String("size"), f.size_pt);
    o.insert(QLatin1String("min_size"), f.min_size_pt);
    o.insert(QLatin1String("align"), name_of(ALIGNS, f.align));
    o.insert(QLatin1String("writing"), name_of(WRITINGS, f.writing));
    // Written when either count is set, with the other as 0. Reading accepts a form without this
    // member.
    if (f.frame_chars != 0 || f.frame_lines != 0) {
      o.insert(QLatin1String("frame"), QJsonObject{{QLatin1String("chars"), f.frame_chars},
                                                   {QLatin1String("lines"), f.frame_lines}});
    }
    fields.append(o);
  }
  QJsonObject root;
  root.insert(QLatin1String("format"), FORM_FORMAT_NAME);
  root.insert(QLatin1String("version"), FORM_FORMAT_VERSION);
  root.insert(QLatin1String("name"), form.name);
  root.insert(QLatin1String("paper"), paper_name(form.paper));
  root.insert(QLatin1String("orientation"), name_of(ORIENTATIONS, form.orientation));
  // The picture goes in as data whatever its source, so the written form no longer depends on a
  // file beside it.
  if (!form.background.isEmpty()) {
    root.insert(
        QLatin1String("background"),
        QJsonObject{{QLatin1String("data"), QString::fromLatin1(form.background.toBase64())}});
  }
  root.insert(QLatin1String("fields"), fields);
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Works from the outside in: size, JSON, format name, version, paper, fields, background. The form
// is built in a local and handed out only after form_problem has passed it, so a refusal never
// returns a half-read form.
FormRead form_from_json(const QByteArray& bytes, const QString& folder_for_pictures) {
  const auto refused = [](const QString& why) { return FormRead{std::nullopt, why}; };
  if (bytes.size() > MAX_FORM_FILE_BYTES) {
    return refused(
        QStringLiteral("ファイルが大きすぎます（30 MBまで）。様式ファイルか確かめてください。"));
  }
  QJsonParseError parse{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
  if (parse.error != QJsonParseError::NoError) {
    // The parser's offset counts from 0, the message from 1.
    return refused(QStringLiteral("様式ファイルとして読めません。JSONの形が崩れています（%1バイト目"
                                  "あたり）。様式ファイルか確かめてください。")
                       .arg(parse.offset + 1));
  }
  if (!doc.isObject()) return refused(not_a_form_text());
  const QJsonObject root = doc.object();
  // toString gives an empty string for a missing or non-string member, so those are refused here
  // as well.
  if (root.value(QLatin1String("format")).toString() != FORM_FORMAT_NAME)
    return refused(not_a_form_text());
  const QJsonValue version = root.value(QLatin1String("version"));
  // A whole number from 1 up is required, so 1.5, 0 and "1" are all refused. This stands before
  // the newer-version test, which would otherwise compare a meaningless value.
  if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble()) ||
      version.toDouble() < 1) {
    return refused(QStringLiteral("様式ファイルの版（version）が読み取れません。"));
  }
  // Stops before anything else is interpreted, since a newer version may give the same members
  // another meaning.
  if (version.toDouble() > FORM_FORMAT_VERSION) {
    return refused(QStringLiteral("新しい版のプログラムで作られた様式です（版%1）。プログラムを新し"
                                  "い版にしてから読み込んでください。")
                       .arg(number_text(version.toDouble())));
  }

  PrintForm form;
  QString error;
  if (!read_string(root, "name", form.name, error, {})) return refused(error);
  const QJsonValue paper = root.value(QLatin1String("paper"));
  const auto paper_size = paper.isString() ? paper_from_name(paper.toString()) : std::nullopt;
  if (!paper_size) {
    return refused(
        QStringLiteral("用紙の大きさ「%1」が分かりません。A4、B5、B4、A3のどれかにしてください。")
            .arg(paper.isString() ? paper.toString() : QStringLiteral("?")));
  }
  form.paper = *paper_size;
  const QJsonValue orientation = root.value(QLatin1String("orientation"));
  const auto turned =
      orientation.isString() ? value_of(ORIENTATIONS, orientation.toString()) : std::nullopt;
  if (!turned) {
    return refused(
        QStringLiteral("用紙の向き「%1」が分かりません。portrait（縦）か landscape（横）に"
                       "してください。")
            .arg(orientation.isString() ? orientation.toString() : QStringLiteral("?")));
  }
  form.orientation = *turned;

  const QJsonValue fields = root.value(QLatin1String("fields"));
  if (!fields.isArray()) return refused(QStringLiteral("欄の一覧（fields）がありません。"));
  const QJsonArray list = fields.toArray();
  // Counted before any field is read.
  if (list.size() > MAX_FORM_FIELDS) {
    return refused(QStringLiteral("欄が多すぎます（%1個）。一つの様式に置ける欄は%2個までです。")
                       .arg(list.size())
                       .arg(MAX_FORM_FIELDS));
  }
  form.fields.reserve(list.size());
  for (qsizetype i = 0; i < list.size(); ++i) {
    // A new field each round, so that a member missing here can't inherit the value of the field
    // before it.
    FormField field;
    if (!read_field(list.at(i), i, field, error)) return refused(error);
    form.fields.append(std::move(field));
  }
  if (auto problem = read_background(root.value(QLatin1String("background")), folder_for_pictures,
                                     form.background)) {
    return refused(*problem);
  }
  // The range checks for values from the file happen here, on the finished form, with the
  // background already loaded.
  if (auto problem = form_problem(form)) return refused(*problem);
  return {std::move(form), {}};
}

// The path is checked for existence, kind and size before the file is opened, so each of these
// gets its own message.
FormRead read_form_file(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return {std::nullopt, QStringLiteral("ファイルが見つかりません。")};
  if (!info.isFile()) return {std::nullopt, QStringLiteral("通常のファイルではありません。")};
  const QString too_large =
      QStringLiteral("ファイルが大きすぎます（30 MBまで）。様式ファイルか確かめてください。");
  if (info.size() > MAX_FORM_FILE_BYTES) return {std::nullopt, too_large};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, file_failure_reason(file)};
  // The extra byte reveals a file that grew after the size check, while the read itself stays
  // bounded.
  const QByteArray bytes = file.read(MAX_FORM_FILE_BYTES + 1);
  if (bytes.size() > MAX_FORM_FILE_BYTES) return {std::nullopt, too_large};
  // A read broken off by an error can still yield some bytes; they must not be parsed as if they
  // were the whole file.
  if (file.error() != QFileDevice::NoError) return {std::nullopt, file_failure_reason(file)};
  // The form's own folder goes along so that a background given by file name can be found there.
  return form_from_json(bytes, info.absolutePath());
}

std::optional<QString> write_form_file(const PrintForm& form, const QString& path) {
  if (auto problem = form_problem(form)) return problem;
  const QByteArray bytes = form_to_json(form);
  // An empty path means that no temporary file could be reserved. Returning at once leaves nothing
  // to clean up.
  const ReservedFile partial = reserve_beside(path, QStringLiteral(".partial"));
  if (partial.path.isEmpty()) return partial.failure;
  std::optional<QString> failure;
  {
    // The inner scope closes the file before its permissions are set and it is renamed. A short
    // write counts as a failure, just like a failed open or flush.
    QFile out(partial.path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
        !out.flush()) {
      failure = file_failure_reason(out);
    }
  }
  // A form is handed round the school: readable by others, unlike the pupils' files.
  if (!failure) {
    QFile::setPermissions(partial.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
  }
  // Comes after the permissions, so the form appears under its final name with them already set.
  if (!failure) failure = durable_rename(partial.path, path);
  // Reached by failed writes and failed renames alike, so the temporary file is not left behind.
  if (failure) QFile::remove(partial.path);
  return failure;
}

}  // namespace fumidori

/*
 * Checks print forms from end to end: a form goes to JSON and back, to a file and back, into rows
 * of the data file, and is finally filled with a class's texts as one sheet per student. The
 * helpers in the unnamed namespace build picture headers and a small valid JSON form, so that a
 * refusal row can spoil one thing and give the start of the message it expects. Qt Test pairs a
 * slot ending in _data with the slot of the same name and runs that one once per row. Tests that
 * use the data file first make a WorkDir, then call init_db and wait_for_copies, and only then
 * read or write.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

#include "domain/domain.h"
#include "printing/example_forms.h"
#include "printing/form.h"
#include "printing/form_file.h"
#include "printing/form_store.h"
#include "printing/form_texts.h"
#include "records/record_texts.h"
#include "store/connection.h"
#include "store/database.h"
#include "support/window_fixture.h"
#include "support/workdir.h"

#include <sqlite3.h>

using namespace fumidori;

namespace {

// High byte first, the order in which PNG and JPEG store their numbers: be(2480, 2) gives 09 B0.
// Bits above the asked width are dropped, so a JPEG side must stay at or below 65535.
QByteArray be(quint32 value, int bytes) {
  QByteArray out;
  for (int i = bytes - 1; i >= 0; --i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// A PNG's signature and IHDR chunk (with a dummy CRC): all the header check reads.
QByteArray png(quint32 width, quint32 height) {
  // IHDR announces 13 bytes: 4 of width, 4 of height and the 5 after them. Those 5 end in zeros,
  // so their length is passed; built from the bare literal, the array would stop at the first
  // zero.
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + be(13, 4) + "IHDR" + be(width, 4) + be(height, 4) +
         QByteArray("\x08\x02\x00\x00\x00", 5) + be(0, 4) + be(0, 4) + "IEND" + be(0xAE426082, 4);
}

// SOI, an APP0 segment to step over, the frame header, EOI.
QByteArray jpeg(quint32 width, quint32 height) {
  // A segment's length counts its own two bytes: 16 is 2 plus the 14 JFIF bytes, and 17 is 2 + 1 +
  // 2 + 2 + 1 + 9. Height comes before width here, the reverse of PNG.
  return QByteArray("\xFF\xD8\xFF\xE0", 4) + be(16, 2) +
         QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14) + QByteArray("\xFF\xC0", 2) +
         be(17, 2) + "\x08" + be(height, 2) + be(width, 2) + "\x03" + QByteArray(9, '\x01') +
         QByteArray("\xFF\xD9", 2);
}

// One of each kind, every member away from its default.
PrintForm full_form() {
  PrintForm form;
  // Quotes test the JSON escaping, and the emoji lies outside the 16-bit range, so it takes a
  // surrogate pair in a QString.
  form.name = QStringLiteral("全項目の様式 \"引用\" 'と' 😀");
  form.paper = PaperSize::B4;
  form.orientation = Orientation::Landscape;
  form.background = png(364, 257);
  // the_file_names_every_choice_in_words expects the words in this same order; a kind added or
  // moved here must be added or moved there too.
  const FieldContent contents[] = {FieldContent::StudentName,      FieldContent::GradeClass,
                                   FieldContent::AttendanceNumber, FieldContent::TeacherName,
                                   FieldContent::SchoolYear,       FieldContent::Remark,
                                   FieldContent::RecordText,       FieldContent::FixedText};
  const Align aligns[] = {Align::Left, Align::Center, Align::Right, Align::Distributed};
  int i = 0;
  for (const FieldContent content : contents) {
    FormField f;
    f.content = content;
    // Subject and term are filled for a remark, record_field for a record text and text for a
    // fixed text. The other kinds leave them empty, so the round trip covers both the filled and
    // the empty case.
    f.subject = content == FieldContent::Remark ? QStringLiteral("外国語（活動）") : QString();
    f.term = content == FieldContent::Remark ? QStringLiteral("後期") : QString();
    f.record_field =
        content == FieldContent::RecordText ? QStringLiteral("特別の教科 道徳") : QString();
    f.text = content == FieldContent::FixedText ? QStringLiteral("保護者印\n（　）") : QString();
    // Thirds have no exact decimal form, so the boxes come back equal only if the file keeps the
    // full precision of a double. The last box (i = 7) starts at 211.85 and ends at 241.725 mm,
    // still on B4 landscape paper.
    f.box_mm = QRectF(0.1 + i * 30.25, 1.0 / 3, 29.875, 364.0 / 3);
    f.font_family = i % 2 ? QStringLiteral("BIZ UDGothic") : QString();
    f.size_pt = 10.5 + i;
    // Stays under size_pt for each field, as a form needs: 4 against 10.5 for the first, 7.5
    // against 17.5 for the last.
    f.min_size_pt = 4 + i * 0.5;
    // Eight fields go twice round the four alignments, and fields 0, 3 and 6 are vertical, so each
    // alignment and both ways of writing appear in the file.
    f.align = aligns[i % 4];
    f.writing = i % 3 ? Writing::Horizontal : Writing::Vertical;
    f.frame_chars = content == FieldContent::Remark ? 20 : 0;
    // The remark, at index 5, gets a full frame of 20 by 7. The others have no chars but i lines,
    // so a frame with one number at zero must survive as well.
    f.frame_lines = content == FieldContent::Remark ? 7 : i;
    form.fields << f;
    ++i;
  }
  return form;
}

// A small form that reads, as JSON to spoil one member of at a time.
QJsonObject good_field() {
  // The refusal rows count on these numbers: the box ends at x = 110 and y = 50 on a 210×297 mm
  // sheet, and min_size 7 lies below size 10.5. Changing them can make a row fail for another
  // reason than the one it names.
  return QJsonObject{{"content", "remark"},
                     {"subject", "国語"},
                     {"term", "1学期"},
                     {"box_mm", QJsonObject{{"x", 10}, {"y", 20}, {"width", 100}, {"height", 30}}},
                     {"size", 10.5},
                     {"min_size", 7},
                     {"align", "left"},
                     {"writing", "horizontal"}};
}

// Has no background, which a form may go without; with_background adds one.
QJsonObject good_root(const QJsonArray& fields = QJsonArray{good_field()}) {
  return QJsonObject{
      {"format", "fumidori-form"}, {"version", 1},    {"name", "様式"}, {"paper", "A4"},
      {"orientation", "portrait"}, {"fields", fields}};
}

// toJson() indents by default and so puts a space after each colon. The row with 1e400 searches
// this text for "x": 0 and would replace nothing in compact output.
QByteArray bytes_of(const QJsonObject& root) { return QJsonDocument(root).toJson(); }

// An undefined value stands for a missing member, so one helper serves both the wrong-value and
// the not-there rows.
QByteArray root_with(const QString& key, const QJsonValue& value) {
  QJsonObject root = good_root();
  if (value.isUndefined()) {
    root.remove(key);
  } else {
    root.insert(key, value);
  }
  return bytes_of(root);
}

// Puts the spoiled field alone in the form, so its messages speak of the first field (1番目の欄).
QByteArray field_with(const QString& key, const QJsonValue& value) {
  QJsonObject field = good_field();
  if (value.isUndefined()) {
    field.remove(key);
  } else {
    field.insert(key, value);
  }
  return bytes_of(good_root(QJsonArray{field}));
}

// value() and toObject() hand out copies, so the changed box has to be put back into the field,
// and the field into a new root, to have an effect.
QByteArray box_with(const QString& key, const QJsonValue& value) {
  QJsonObject box = good_field().value("box_mm").toObject();
  box.insert(key, value);
  QJsonObject field = good_field();
  field.insert("box_mm", box);
  return bytes_of(good_root(QJsonArray{field}));
}

// The fields are all alike and lie on top of each other; overlap is no reason to refuse a form, so
// the count is the one thing at fault.
QByteArray with_fields(int count) {
  QJsonArray fields;
  for (int i = 0; i < count; ++i) fields.append(good_field());
  return bytes_of(good_root(fields));
}

QByteArray with_background(const QJsonValue& background) {
  QJsonObject root = good_root();
  root.insert("background", background);
  return bytes_of(root);
}

// The form in which a background travels inside the file: the picture as base64 text under "data".
QJsonObject inside(const QByteArray& picture) {
  return QJsonObject{{"data", QString::fromLatin1(picture.toBase64())}};
}

// False on a short write too. The QFile closes as it goes out of scope, so the bytes are in the
// file before the caller reads it back.
bool write_bytes(const QString& path, const QByteArray& bytes) {
  QFile out(path);
  return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray read_bytes(const QString& path) {
  QFile in(path);
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Counts the data files SQLite opens while it lives: a stand-in for SQLite's own default file
// layer that only counts.
class OpenCounter {
 public:
  // Starts from a copy of the default layer, so every function not replaced here stays SQLite's
  // own. Registering it as the default makes connections opened from now on pass through it
  // without the tested code naming it.
  OpenCounter() {
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.zName = "open_counter";
    vfs_.pAppData = this;
    // SQLite wants a plain function pointer, so the lambda captures nothing and finds its object
    // through pAppData. The call goes on with base_, not vfs, because the default layer expects
    // its own structure and its own pAppData.
    vfs_.xOpen = [](sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out) {
      auto* self = static_cast<OpenCounter*>(vfs->pAppData);
      // SQLite sets this flag for a main database file. Journals and temporary files come through
      // here as well but are not counted.
      if (flags & SQLITE_OPEN_MAIN_DB) ++self->opens;
      return self->base_->xOpen(self->base_, name, file, flags, out);
    };
    sqlite3_vfs_register(&vfs_, 1);
  }
  // Makes the former default the default again. A connection opened while the counter lived holds
  // a pointer to vfs_, so it must be closed before this runs.
  ~OpenCounter() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(base_, 1);
  }
  // SQLite keeps the address of vfs_, and pAppData keeps this; a copy would leave both pointing at
  // the first object.
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  int opens = 0;

 private:
  // Owned by SQLite, so it is not freed here.
  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
};

// The folder comes from the build as a string literal, which the compiler joins with the rest. The
// examples are thus found whatever folder the test is started in.
QString examples_folder() { return QStringLiteral(FUMIDORI_TESTS_DIR "/../examples"); }

// The left page of an A3 landscape sheet (420×297 mm), up to the fold at 210 mm.
QRectF left_half() { return {0, 0, 210, 297}; }

}  // namespace

// Lets a PrintForm be a column of test data, which QFETCH reads back. The macro has to stand
// outside any namespace, hence the full name.
Q_DECLARE_METATYPE(fumidori::PrintForm)

class TestPrinting : public QObject {
  Q_OBJECT

 private slots:
  // ---- the form file

  void a_form_survives_its_file_data() {
    QTest::addColumn<PrintForm>("form");
    QTest::newRow("every member, PNG inside") << full_form();
    PrintForm jpeg_form = full_form();
    // On the narrower sheet the boxes of full_form() would run off the side, as the last ends at
    // 241.725 mm. Halving x and cutting the width to 10 mm below brings that end to 115.925 mm.
    jpeg_form.paper = PaperSize::B5;
    jpeg_form.orientation = Orientation::Portrait;
    jpeg_form.background = jpeg(1820, 2570);
    for (FormField& f : jpeg_form.fields) f.box_mm = QRectF(f.box_mm.x() / 2, 0, 10, 200);
    QTest::newRow("B5 portrait, JPEG inside") << jpeg_form;
    // The least a form can be: without name, background or fields it still counts as having no
    // problem.
    PrintForm bare;
    bare.paper = PaperSize::A3;
    QTest::newRow("A3, no background, no fields") << bare;
    QTest::newRow("elementary example") << elementary_a4_example();
  }
  void a_form_survives_its_file() {
    QFETCH(PrintForm, form);
    // Comparing the text, rather than testing for none, prints the reason when the check fails.
    // The same is done with the results of write_form_file.
    QCOMPARE(form_problem(form).value_or(QString()), QString());
    const FormRead read = form_from_json(form_to_json(form));
    QCOMPARE(read.error, QString());
    QVERIFY(read.form);
    QCOMPARE(*read.form, form);
    QCOMPARE(read.form->background, form.background);

    // A space and Japanese letters in the folder's name, and Japanese letters in the file's, show
    // that the path is not squeezed through a narrower encoding.
    test::WorkDir dir(QStringLiteral("様式 フォルダ"));
    const QString path = dir.file(QStringLiteral("学校の様式") + FORM_FILE_SUFFIX);
    QCOMPARE(write_form_file(form, path).value_or(QString()), QString());
    const FormRead from_file = read_form_file(path);
    QCOMPARE(from_file.error, QString());
    QVERIFY(from_file.form);
    QCOMPARE(*from_file.form, form);
    // Nothing but the file is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});
  }

  void the_file_names_every_choice_in_words() {
    // Looks at the raw JSON instead of using form_from_json: a wrong word shared by writer and
    // reader would survive the round trip unnoticed, yet make files that others cannot read.
    const QJsonObject root = QJsonDocument::fromJson(form_to_json(full_form())).object();
    QCOMPARE(root.value("format").toString(), QStringLiteral("fumidori-form"));
    QCOMPARE(root.value("version").toInt(), 1);
    QCOMPARE(root.value("paper").toString(), QStringLiteral("B4"));
    QCOMPARE(root.value("orientation").toString(), QStringLiteral("landscape"));
    QStringList contents, aligns, writings;
    for (const QJsonValue& v : root.value("fields").toArray()) {
      contents << v.toObject().value("content").toString();
      aligns << v.toObject().value("align").toString();
      writings << v.toObject().value("writing").toString();
    }
    QCOMPARE(contents,
             (QStringList{"student_name", "grade_class", "attendance_number", "teacher_name",
                          "school_year", "remark", "record_text", "fixed_text"}));
    // Compared as sets, since what matters is that each word occurs and that no other does;
    // full_form() repeats them.
    QCOMPARE(QSet<QString>(aligns.cbegin(), aligns.cend()),
             (QSet<QString>{"left", "center", "right", "distributed"}));
    QCOMPARE(QSet<QString>(writings.cbegin(), writings.cend()),
             (QSet<QString>{"horizontal", "vertical"}));
    QCOMPARE(QByteArray::fromBase64(
                 root.value("background").toObject().value("data").toString().toLatin1()),
             full_form().background);
  }

  void a_picture_beside_the_file_is_taken_inside() {
    test::WorkDir dir(QStringLiteral("学校"));
    const QByteArray picture = jpeg(2480, 3508);
    QVERIFY(write_bytes(dir.file(QStringLiteral("白紙の通知表.jpg")), picture));
    const QString path = dir.file(QStringLiteral("通知表") + FORM_FILE_SUFFIX);
    // The file holds just the picture's name, which read_form_file looks up in the form file's own
    // folder.
    QVERIFY(write_bytes(path, with_background(QJsonObject{{"file", "白紙の通知表.jpg"}})));

    const FormRead read = read_form_file(path);
    QCOMPARE(read.error, QString());
    QVERIFY(read.form);
    QCOMPARE(read.form->background, picture);
    // Kept inside from now on: the form moves without its picture.
    QVERIFY(QFile::remove(dir.file(QStringLiteral("白紙の通知表.jpg"))));
    const QString moved = dir.file(QStringLiteral("写し") + FORM_FILE_SUFFIX);
    // With the picture deleted, the bytes can now come from nowhere but the form itself, so
    // reading the copy back proves that they were written into it.
    QCOMPARE(write_form_file(*read.form, moved).value_or(QString()), QString());
    const FormRead again = read_form_file(moved);
    QVERIFY(again.form);
    QCOMPARE(*again.form, *read.form);

    // The bytes alone know no folder to look in.
    QVERIFY(
        form_from_json(read_bytes(path))
            .error.startsWith(QStringLiteral(
                "背景の画像「白紙の通知表.jpg」が、様式ファイルと同じフォルダに見つかりません")));
  }

  void a_hostile_file_is_refused_whole_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The messages are beginnings, compared with startsWith. A row can stop before a part that is
    // not its concern, such as the rest of the sentence or where the JSON broke.
    const QString not_json = QStringLiteral("様式ファイルとして読めません。JSONの形が崩れています");
    const QString not_form = QStringLiteral("様式ファイルではありません。");
    QTest::newRow("empty") << QByteArray() << not_json;
    QTest::newRow("not JSON") << QByteArray("様式です") << not_json;
    // 60 bytes end in the middle of the fields, far from the closing brackets.
    QTest::newRow("cut short") << bytes_of(good_root()).left(60) << not_json;
    // 0x82 can only continue a UTF-8 character, and here it follows a quotation mark, so the text
    // is not valid UTF-8.
    QTest::newRow("not UTF-8") << QByteArray(
                                      "{\"format\": \"fumidori-form\", \"name\": \"\x82\xa0\"}")
                               << not_json;
    // A QJsonValue holds a double, which cannot carry 1e400, so the number is put in by replacing
    // text after the JSON is made.
    QTest::newRow("a number too large for a double")
        << box_with("x", 0).replace("\"x\": 0", "\"x\": 1e400") << not_json;
    QTest::newRow("a list") << QByteArray("[1, 2]") << not_form;
    QTest::newRow("another format") << root_with("format", "phrases") << not_form;
    QTest::newRow("no format") << root_with("format", QJsonValue::Undefined) << not_form;
    // A whole number above the known version gets a message of its own. Text, 0 and 1.5 in the
    // rows below are no versions at all and share another.
    QTest::newRow("a newer version")
        << root_with("version", 2) << QStringLiteral("新しい版のプログラムで作られた様式です");
    QTest::newRow("version as text")
        << root_with("version", "1")
        << QStringLiteral("様式ファイルの版（version）が読み取れません");
    QTest::newRow("version 0") << root_with("version", 0)
                               << QStringLiteral("様式ファイルの版（version）が読み取れません");
    QTest::newRow("version 1.5") << root_with("version", 1.5)
                                 << QStringLiteral("様式ファイルの版（version）が読み取れません");
    QTest::newRow("a paper it does not know")
        << root_with("paper", "Letter") << QStringLiteral("用紙の大きさ「Letter」が分かりません");
    QTest::newRow("paper in lower case")
        << root_with("paper", "a4") << QStringLiteral("用紙の大きさ「a4」が分かりません");
    // A missing orientation is reported like an unknown one, with "?" in place of the word.
    QTest::newRow("no orientation") << root_with("orientation", QJsonValue::Undefined)
                                    << QStringLiteral("用紙の向き「?」が分かりません");
    QTest::newRow("name not text")
        << root_with("name", 3) << QStringLiteral("「name」が文字列ではありません");
    QTest::newRow("no fields") << root_with("fields", QJsonValue::Undefined)
                               << QStringLiteral("欄の一覧（fields）がありません");
    // One more than a form may hold.
    QTest::newRow("501 fields")
        << with_fields(501)
        << QStringLiteral("欄が多すぎます（501個）。一つの様式に置ける欄は500個までです");
    QTest::newRow("10,000 fields")
        << with_fields(10000) << QStringLiteral("欄が多すぎます（10000個）");
    // The second entry is a bare string. Messages count fields from one, so index 1 is reported as
    // 2番目.
    QTest::newRow("a field not an object") << bytes_of(good_root(QJsonArray{good_field(), "氏名"}))
                                           << QStringLiteral("2番目の欄: 欄の形になっていません");
    QTest::newRow("unknown field kind")
        << field_with("content", "photo")
        << QStringLiteral("1番目の欄: 中身の種類「photo」が分かりません");
    QTest::newRow("no field kind")
        << field_with("content", QJsonValue::Undefined)
        << QStringLiteral("1番目の欄: 中身の種類（content）がありません");
    QTest::newRow("unknown alignment")
        << field_with("align", "justify")
        << QStringLiteral("1番目の欄: 揃え方「justify」が分かりません");
    QTest::newRow("unknown writing")
        << field_with("writing", "diagonal")
        << QStringLiteral("1番目の欄: 書き方「diagonal」が分かりません");
    QTest::newRow("subject not text")
        << field_with("subject", 5)
        << QStringLiteral("1番目の欄: 「subject」が文字列ではありません");
    QTest::newRow("no box") << field_with("box_mm", QJsonValue::Undefined)
                            << QStringLiteral("1番目の欄: 枠の位置と大きさ（box_mm）がありません");
    QTest::newRow("a coordinate as text")
        << box_with("y", "20") << QStringLiteral("1番目の欄: 「y」が数ではありません");
    QTest::newRow("a negative coordinate")
        << box_with("x", -0.5)
        << QStringLiteral("1番目の欄: 枠の位置や大きさにマイナスの値があります");
    QTest::newRow("a negative height")
        << box_with("height", -30)
        << QStringLiteral("1番目の欄: 枠の位置や大きさにマイナスの値があります");
    QTest::newRow("no width") << box_with("width", 0)
                              << QStringLiteral("1番目の欄: 枠の幅と高さは0より大きくしてください");
    // 110.5 + 100 = 210.5 mm, half a millimetre past the 210 mm edge.
    QTest::newRow("off the paper's right edge")
        << box_with("x", 110.5)
        << QStringLiteral("1番目の欄: 枠が用紙（A4縦 210×297 mm）からはみ出しています");
    // 280 + 30 = 310 mm, on a sheet 297 mm high.
    QTest::newRow("off the paper's foot")
        << box_with("y", 280)
        << QStringLiteral("1番目の欄: 枠が用紙（A4縦 210×297 mm）からはみ出しています");
    QTest::newRow("a huge number")
        << box_with("width", 1e300)
        << QStringLiteral("1番目の欄: 枠が用紙（A4縦 210×297 mm）からはみ出しています");
    {
      // The box ends at y = 211: well within 297 mm on portrait paper, one millimetre too low on
      // landscape. It shows that the paper is turned before the boxes are measured against it.
      QJsonObject root = good_root();
      root.insert("orientation", "landscape");
      QJsonObject field = good_field();
      field.insert("box_mm", QJsonObject{{"x", 10}, {"y", 201}, {"width", 10}, {"height", 10}});
      root.insert("fields", QJsonArray{field});
      QTest::newRow("on portrait paper, off landscape")
          << bytes_of(root)
          << QStringLiteral("1番目の欄: 枠が用紙（A4横 297×210 mm）からはみ出しています");
    }
    QTest::newRow("size below 4 pt")
        << field_with("size", 3.9)
        << QStringLiteral("1番目の欄: 文字の大きさ（3.9ポイント）は4〜72ポイントにしてください");
    QTest::newRow("size above 72 pt")
        << field_with("size", 73)
        << QStringLiteral("1番目の欄: 文字の大きさ（73ポイント）は4〜72ポイント");
    // Still a number a double can hold, so the JSON is read and it is the size check that refuses
    // it.
    QTest::newRow("a huge size") << field_with("size", 1e308)
                                 << QStringLiteral("1番目の欄: 文字の大きさ（1e+308ポイント）");
    // Within 4 to 72 points by itself, but above the field's own size of 10.5.
    QTest::newRow("smallest size above the size")
        << field_with("min_size", 11)
        << QStringLiteral("1番目の欄: 縮めてよい最小の大きさ（11ポイント）");
    QTest::newRow("smallest size below 4 pt")
        << field_with("min_size", 2)
        << QStringLiteral("1番目の欄: 縮めてよい最小の大きさ（2ポイント）");
    QTest::newRow("a negative frame")
        << field_with("frame", QJsonObject{{"chars", -20}, {"lines", 5}})
        << QStringLiteral("1番目の欄: 字数・行数の枠にマイナスの値があります");
    // 1e12 is whole but does not fit in 32 bits, so it has to be judged before it is narrowed to
    // an int. The 20.5 in the next row is refused for not being whole.
    QTest::newRow("a huge frame") << field_with("frame",
                                                QJsonObject{{"chars", 20}, {"lines", 1e12}})
                                  << QStringLiteral("1番目の欄: 字数・行数の枠が大きすぎます");
    QTest::newRow("a frame of fractions")
        << field_with("frame", QJsonObject{{"chars", 20.5}, {"lines", 5}})
        << QStringLiteral("1番目の欄: 「chars」が整数ではありません");
    QTest::newRow("a remark without subject")
        << field_with("subject", QJsonValue::Undefined)
        << QStringLiteral("1番目の欄: 所見の欄に教科（subject）がありません");
    // The term is there but holds only a full-width space, which counts as blank.
    QTest::newRow("a remark with a blank term")
        << field_with("term", "　")
        << QStringLiteral("1番目の欄: 所見の欄に学期（term）がありません");
    // The field keeps its subject and term, which a record text does not need; the refusal is for
    // the missing record_field.
    QTest::newRow("a record field without its name")
        << field_with("content", "record_text")
        << QStringLiteral("1番目の欄: 要録の欄に項目（record_field）がありません");
    {
      // Two good fields come first, so the message must name the field that is at fault. The third
      // ends at 200 + 20 = 220 mm on paper 210 mm wide.
      QJsonArray fields{good_field(), good_field()};
      QJsonObject late = good_field();
      late.insert("box_mm", QJsonObject{{"x", 200}, {"y", 20}, {"width", 20}, {"height", 30}});
      fields.append(late);
      QTest::newRow("the third field off the paper")
          << bytes_of(good_root(fields)) << QStringLiteral("3番目の欄: 枠が用紙");
    }
    // The literal becomes a QByteArray that ends at its first zero byte, so the picture is
    // "GIF89a" and one byte more, enough to tell that it is neither kind.
    QTest::newRow("a picture that is not one")
        << with_background(inside("GIF89a\x01\x00\x01\x00"))
        << QStringLiteral("背景の画像がPNGでもJPEGでもありません");
    QTest::newRow("text as a picture")
        << with_background(inside("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"))
        << QStringLiteral("背景の画像がPNGでもJPEGでもありません");
    // Only a few dozen bytes, so the refusal can come from the size given in the header alone,
    // without a picture to decode.
    QTest::newRow("a PNG of 400 million pixels")
        << with_background(inside(png(20000, 20000)))
        << QStringLiteral("背景の画像の画素が多すぎます（20000×20000）");
    // 65535 × 65535 = 4,294,836,225, which would be negative in a signed 32-bit integer and so
    // slip under the limit.
    QTest::newRow("a JPEG of 4 billion pixels")
        << with_background(inside(jpeg(65535, 65535)))
        << QStringLiteral("背景の画像の画素が多すぎます（65535×65535）");
    // 12 bytes are the 8 of the signature and the 4 of the first chunk's length. The kind is
    // recognised, so the picture is called damaged and not of an unknown kind.
    QTest::newRow("a PNG cut after its signature") << with_background(inside(png(10, 10).left(12)))
                                                   << QStringLiteral("背景の画像が壊れています");
    QTest::newRow("not base64") << with_background(QJsonObject{{"data", "これは画像"}})
                                << QStringLiteral("背景の画像のデータ（data）が読み取れません");
    // "AAAA" is proper base64, so what is refused is having both members.
    QTest::newRow("picture both inside and beside")
        << with_background(QJsonObject{{"data", "AAAA"}, {"file", "a.png"}})
        << QStringLiteral("背景の画像（background）には data か file のどちらか一つ");
    QTest::newRow("picture as text")
        << with_background("a.png") << QStringLiteral("背景の画像（background）が読み取れません");
    QTest::newRow("picture from the parent folder")
        << with_background(QJsonObject{{"file", "../白紙.png"}})
        << QStringLiteral("背景の画像のファイル名「../白紙.png」は使えません");
    QTest::newRow("picture from an absolute path")
        << with_background(QJsonObject{{"file", "/etc/passwd"}})
        << QStringLiteral("背景の画像のファイル名「/etc/passwd」は使えません");
    // On systems where a backslash is an ordinary letter this could be a plain file name; it is
    // refused there as well, so a form is judged alike everywhere.
    QTest::newRow("picture from a Windows path")
        << with_background(QJsonObject{{"file", "C:\\Windows\\win.ini"}})
        << QStringLiteral("背景の画像のファイル名「C:\\Windows\\win.ini」は使えません");
    // The name is allowed, and the work folder holds nothing but the form, so the search itself
    // fails.
    QTest::newRow("picture missing")
        << with_background(QJsonObject{{"file", "ない.png"}})
        << QStringLiteral("背景の画像「ない.png」が、様式ファイルと同じフォルダに見つかりません");
    // Has no separator in it, yet names the folder and not a file in it.
    QTest::newRow("picture is the folder")
        << with_background(QJsonObject{{"file", "."}})
        << QStringLiteral("背景の画像のファイル名「.」は使えません");
  }
  void a_hostile_file_is_refused_whole() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    test::WorkDir dir;
    const QString path = dir.file(QStringLiteral("届いた様式") + FORM_FILE_SUFFIX);
    QVERIFY(write_bytes(path, bytes));
    const FormRead read = read_form_file(path);
    QVERIFY2(read.error.startsWith(message), qPrintable(read.error));
    // An error comes without a form, so a caller cannot go on with a half-read one.
    QVERIFY(!read.form);
    // The same bytes handed over directly.
    QCOMPARE(form_from_json(bytes, dir.path()).error, read.error);
  }

  void a_large_file_is_refused_before_it_is_read() {
    test::WorkDir dir;
    const QString big = dir.file(QStringLiteral("大きい") + FORM_FILE_SUFFIX);
    // One byte over the limit and nothing but spaces. That is not JSON either, so the message
    // about size shows that the size is checked first.
    QVERIFY(write_bytes(big, QByteArray(MAX_FORM_FILE_BYTES + 1, ' ')));
    QVERIFY(read_form_file(big).error.startsWith(
        QStringLiteral("ファイルが大きすぎます（30 MBまで）")));
    QVERIFY(form_from_json(QByteArray(MAX_FORM_FILE_BYTES + 1, ' '))
                .error.startsWith(QStringLiteral("ファイルが大きすぎます（30 MBまで）")));

    // A picture of 20 MB and a byte, inside (in a file under 30 MB) and beside.
    QByteArray picture = png(4000, 3000);
    // Zeros after the end of the PNG bring it to one byte over the limit. The header still says
    // 4000×3000, 12 million pixels, so only the length is at fault.
    picture.append(QByteArray(MAX_PICTURE_BYTES + 1 - picture.size(), '\0'));
    const QString inside_path = dir.file(QStringLiteral("内") + FORM_FILE_SUFFIX);
    QVERIFY(write_bytes(inside_path, with_background(inside(picture))));
    // Base64 makes 4 letters of 3 bytes, so 20 MB grow to about 27. Were the file over 30 MB, its
    // own limit would refuse it and the picture's would go untested.
    QVERIFY(QFileInfo(inside_path).size() < MAX_FORM_FILE_BYTES);
    QVERIFY(read_form_file(inside_path)
                .error.startsWith(QStringLiteral("背景の画像が大きすぎます（20 MBまで）")));
    QVERIFY(write_bytes(dir.file(QStringLiteral("大きい.png")), picture));
    const QString beside_path = dir.file(QStringLiteral("外") + FORM_FILE_SUFFIX);
    QVERIFY(write_bytes(beside_path, with_background(QJsonObject{{"file", "大きい.png"}})));
    QVERIFY(read_form_file(beside_path)
                .error.startsWith(QStringLiteral("背景の画像が大きすぎます（20 MBまで）")));
    // One byte less is a picture the form takes.
    picture.chop(1);
    QVERIFY(write_bytes(dir.file(QStringLiteral("大きい.png")), picture));
    const FormRead read = read_form_file(beside_path);
    QCOMPARE(read.error, QString());
    // A picture of exactly the limit is allowed.
    QCOMPARE(read.form->background.size(), MAX_PICTURE_BYTES);

    // A folder and a missing file each get a message of their own, instead of one about broken
    // JSON.
    QCOMPARE(read_form_file(dir.path()).error, QStringLiteral("通常のファイルではありません。"));
    QCOMPARE(read_form_file(dir.file(QStringLiteral("ない.json"))).error,
             QStringLiteral("ファイルが見つかりません。"));
  }

  void a_picture_is_judged_by_its_header_data() {
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("problem");
    // Exactly the limit, and still allowed. The next row adds one row of 10,000 pixels and is
    // refused.
    QTest::newRow("PNG of 100 million pixels") << png(10000, 10000) << QString();
    QTest::newRow("PNG one row more")
        << png(10000, 10001) << QStringLiteral("背景の画像の画素が多すぎます");
    // The product is about 1.8 × 10^19, more than a signed 64-bit integer holds; a wrapped or
    // negative result must not pass for a small picture.
    QTest::newRow("PNG of the largest width")
        << png(0xFFFFFFFF, 0xFFFFFFFF) << QStringLiteral("背景の画像の画素が多すぎます");
    QTest::newRow("PNG of no width") << png(0, 10) << QStringLiteral("背景の画像が壊れています");
    QTest::newRow("JPEG") << jpeg(2480, 3508) << QString();
    QTest::newRow("JPEG of no height (given later)")
        << jpeg(100, 0) << QStringLiteral("背景の画像が壊れています");
    // FF DA begins the picture data, so the size should have come before it.
    QTest::newRow("JPEG without a frame header")
        << QByteArray("\xFF\xD8\xFF\xDA\x00\x08", 6) << QStringLiteral("背景の画像が壊れています");
    // Announces 65535 bytes where none follow; the check must stay within the data it has.
    QTest::newRow("JPEG whose segment runs past the end")
        << QByteArray("\xFF\xD8\xFF\xE0\xFF\xFF", 6) << QStringLiteral("背景の画像が壊れています");
    // The length counts its own two bytes, so 2 is the smallest that makes sense. Stepping on by
    // zero would leave a search in the same place forever.
    QTest::newRow("JPEG of a zero-length segment")
        << QByteArray("\xFF\xD8\xFF\xE0\x00\x00", 6) << QStringLiteral("背景の画像が壊れています");
    // The two opening bytes alone are not enough to be taken for a JPEG, hence "neither" and not
    // "damaged".
    QTest::newRow("two bytes of a JPEG")
        << QByteArray("\xFF\xD8", 2) << QStringLiteral("背景の画像がPNGでもJPEGでもありません");
    QTest::newRow("a BMP") << QByteArray("BM\x36\x00\x00\x00", 6)
                           << QStringLiteral("背景の画像がPNGでもJPEGでもありません");
  }
  void a_picture_is_judged_by_its_header() {
    QFETCH(QByteArray, picture);
    QFETCH(QString, problem);
    const auto found = picture_problem(picture);
    // An empty problem in the row means that the picture must be accepted.
    if (problem.isEmpty()) {
      QCOMPARE(found.value_or(QString()), QString());
    } else {
      QVERIFY(found);
      QVERIFY2(found->startsWith(problem), qPrintable(*found));
    }
  }

  void a_form_with_a_problem_is_not_written() {
    test::WorkDir dir;
    const QString path = dir.file(QStringLiteral("様式") + FORM_FILE_SUFFIX);
    const PrintForm good = elementary_a4_example();
    // Puts a good file in place first, so that the refusals below have something they could spoil.
    QCOMPARE(write_form_file(good, path).value_or(QString()), QString());
    const QByteArray before = read_bytes(path);

    // What a designer could hold that no file may: a box of NaN, too many fields, no picture.
    PrintForm bad = good;
    // Moving the left edge of a QRectF keeps the right one by changing the width, so both become
    // NaN. JSON cannot write NaN, so it has to be caught before the file is made. Index 3 is
    // reported as 4番目.
    bad.fields[3].box_mm.setX(std::numeric_limits<double>::quiet_NaN());
    const auto nan = write_form_file(bad, path);
    QVERIFY(nan &&
            nan->startsWith(QStringLiteral("4番目の欄: 枠の位置か大きさが数になっていません")));
    bad = good;
    while (bad.fields.size() <= MAX_FORM_FIELDS) bad.fields << good.fields.first();
    QVERIFY(write_form_file(bad, path)->startsWith(QStringLiteral("欄が多すぎます")));
    bad = good;
    // The message shows 1001, the limit of 1000 plus one; the first field has no lines, hence ×0.
    bad.fields[0].frame_chars = MAX_FRAME_CHARS + 1;
    QVERIFY(write_form_file(bad, path)->startsWith(
        QStringLiteral("1番目の欄: 字数・行数の枠が大きすぎます（1001字×0行）")));
    bad = good;
    bad.background = "not a picture";
    QVERIFY(write_form_file(bad, path)->startsWith(
        QStringLiteral("背景の画像がPNGでもJPEGでもありません")));
    // After four refusals the old file is unchanged byte for byte, and the folder below holds no
    // half-written file beside it.
    QCOMPARE(read_bytes(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});

    // A folder that is not there: the reason, and no file.
    const auto missing = write_form_file(good, dir.file(QStringLiteral("ない/様式.json")));
    QVERIFY(missing && !missing->isEmpty());
    // Writing does not make the missing folder.
    QVERIFY(!QFileInfo::exists(dir.file(QStringLiteral("ない"))));
  }

  // ---- the forms kept in the data file

  void kept_forms_are_listed_changed_and_deleted() {
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    // init_db has made no table for forms, as the read-only test below checks, so this also covers
    // listing without one.
    QVERIFY(stored_forms(test::data()).isEmpty());

    PrintForm first = full_form();
    // The quote and the bracket would end an SQL string. The name comes back whole only if it is
    // passed as a value and not pasted into the statement.
    first.name = QStringLiteral("B票'); DROP TABLE print_forms; --");
    const std::int64_t a = save_form(test::data(), first);
    const std::int64_t b = save_form(test::data(), elementary_a4_example());
    QVERIFY(a != b);
    QList<StoredForm> kept = stored_forms(test::data());
    QCOMPARE(kept.size(), 2);
    // By name: "B票…" before "小学校…".
    QCOMPARE(kept[0].id, a);
    QCOMPARE(kept[0].name, first.name);
    QCOMPARE(*kept[0].form, first);
    QCOMPARE(kept[1].id, b);
    QCOMPARE(*kept[1].form, elementary_a4_example());
    QVERIFY(kept[1].error.isEmpty());
    QVERIFY(kept[1].updated_at.isValid());
    // Checks that the stamp is recent, not its exact time. secsTo has a sign, hence qAbs, and a
    // day is more than any time zone's offset.
    QVERIFY(qAbs(kept[1].updated_at.secsTo(QDateTime::currentDateTimeUtc())) < 24 * 3600);

    PrintForm changed = elementary_a4_example();
    // "A" sorts before the "B" of the first form, so the changed row moves to the front while
    // keeping its id.
    changed.name = QStringLiteral("A 直した様式");
    changed.fields.removeLast();
    QCOMPARE(save_form(test::data(), changed, b), b);
    kept = stored_forms(test::data());
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept[0].id, b);
    QCOMPARE(*kept[0].form, changed);

    delete_form(test::data(), a);
    kept = stored_forms(test::data());
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].id, b);
    // Saved under a row deleted meanwhile: kept again, under a new row.
    const std::int64_t again = save_form(test::data(), first, a);
    // The old id does not come back, so a caller has to go on with the id that save_form returns.
    QVERIFY(again != a && again != b);
    QCOMPARE(stored_forms(test::data()).size(), 2);
  }

  void a_damaged_row_is_listed_with_its_error() {
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    // Comes before the raw inserts because saving a form is what makes the table they need.
    save_form(test::data(), elementary_a4_example());
    test::sql(QStringLiteral(
        "INSERT INTO print_forms (name, form_json) VALUES ('壊れた', '{\"format\": ')"));
    test::sql(
        QStringLiteral("INSERT INTO print_forms (name, form_json) VALUES ('未来', "
                       "'{\"format\": \"fumidori-form\", \"version\": 9}')"));
    const QList<StoredForm> kept = stored_forms(test::data());
    QCOMPARE(kept.size(), 3);
    // The name comes from the row's own column, since this JSON breaks off and the third has no
    // name in it. The order 壊, 小, 未 is that of their code points.
    QCOMPARE(kept[0].name, QStringLiteral("壊れた"));
    QVERIFY(!kept[0].form);
    QVERIFY(kept[0].error.startsWith(QStringLiteral("様式ファイルとして読めません")));
    QCOMPARE(kept[1].name, QStringLiteral("小学校A4 通知表"));
    QVERIFY(kept[1].form);
    QCOMPARE(kept[2].name, QStringLiteral("未来"));
    QVERIFY(kept[2].error.startsWith(QStringLiteral("新しい版のプログラムで作られた様式です")));
  }

  void a_read_only_data_file_lists_but_never_writes() {
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    // A copy: making it read-only leaves test::data() writable, which the save further down
    // depends on.
    DataFile held = test::data();
    held.set_writable(false);
    // An older file: no table, and reading makes none.
    QVERIFY(stored_forms(held).isEmpty());
    QVERIFY(test::sql_column(
                QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'print_forms'"))
                .isEmpty());
    // Saving has to make the table first; the check after it shows that the refusal comes before
    // even that.
    QVERIFY_THROWS_EXCEPTION(StoreError, save_form(held, elementary_a4_example()));
    QVERIFY(test::sql_column(
                QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'print_forms'"))
                .isEmpty());

    const std::int64_t id = save_form(test::data(), elementary_a4_example());
    // The read-only copy sees what the writable one has just saved, so the list is read from the
    // file anew.
    const QList<StoredForm> kept = stored_forms(held);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(*kept[0].form, elementary_a4_example());
    QVERIFY_THROWS_EXCEPTION(StoreError, delete_form(held, id));
    // The refused deletion left the row in place.
    QCOMPARE(stored_forms(test::data()).size(), 1);
  }

  // ---- what each field prints

  void each_field_prints_its_students_text() {
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    const std::int64_t c = test::add_class_row("3年2組", "小学校", "佐藤 一郎");
    const std::int64_t other = test::add_class_row("3年1組", "小学校", "鈴木");
    // Registered out of order: the sheets come in the roster's.
    const std::int64_t s10 = test::add_student_row(c, 10, "山田 花子");
    // As text "10" would come before "2", so the expected order shows that numbers are compared as
    // numbers. The two students with number 2 come in the order they were added.
    const std::int64_t s2 = test::add_student_row(c, 2, "田中 太郎");
    const std::int64_t s2b = test::add_student_row(c, 2, "佐々木 次郎");
    const std::int64_t elsewhere = test::add_student_row(other, 1, "別 組子");
    // The spaces and the line break around the text are missing from the expected sheet, as a
    // remark is trimmed for printing.
    test::add_remark_row(s2, "1学期", "国語", "  音読が上手になりました。\n");
    // A second remark for the same student, term and subject: the one added first is printed.
    test::add_remark_row(s2, "1学期", "国語", "二つ目の記録は使われません。");
    test::add_remark_row(s2, "2学期", "国語", "二学期の所見。");
    test::add_remark_row(s10, "1学期", "算数", "計算が速くなりました。");
    // Matches a field's subject and term but belongs to a student of another class, so it must not
    // turn up in any sheet.
    test::add_remark_row(elsewhere, "1学期", "国語", "別の組の所見。");
    save_record_text(test::data(), s2, 2026, "特別の教科 道徳", "友達の考えを聞いた。");
    // The same item for another year, so that a sheet taking the wrong year would show.
    save_record_text(test::data(), s2, 2025, "特別の教科 道徳", "去年の要録。");
    save_record_text(test::data(), s10, 2026, "総合的な学習の時間の記録", "地域を調べた。");
    test::wait_for_copies();

    PrintForm form;
    // What a means depends on the kind: the subject of a remark, the item of a record text or the
    // words of a fixed text; b is the term of a remark. Boxes 9 mm high are set 10 mm apart.
    const auto add = [&](FieldContent content, const QString& a = {}, const QString& b = {}) {
      FormField f;
      f.content = content;
      f.box_mm = QRectF(10, 10 + form.fields.size() * 10, 100, 9);
      if (content == FieldContent::Remark) {
        f.subject = a;
        f.term = b;
      }
      if (content == FieldContent::RecordText) f.record_field = a;
      if (content == FieldContent::FixedText) f.text = a;
      form.fields << f;
    };
    add(FieldContent::StudentName);
    add(FieldContent::GradeClass);
    add(FieldContent::AttendanceNumber);
    add(FieldContent::TeacherName);
    add(FieldContent::SchoolYear);
    add(FieldContent::Remark, "国語", "1学期");
    add(FieldContent::Remark, "国語", "2学期");
    add(FieldContent::Remark, "算数", "1学期");
    add(FieldContent::RecordText, "特別の教科 道徳");
    add(FieldContent::RecordText, "総合的な学習の時間の記録");
    add(FieldContent::FixedText, "保護者印");

    const QList<StudentSheet> sheets = class_sheets(test::data(), form, c, 2026);
    QCOMPARE(sheets.size(), 3);
    QCOMPARE(sheets[0].student_id, s2);
    QCOMPARE(sheets[1].student_id, s2b);
    QCOMPARE(sheets[2].student_id, s10);
    QCOMPARE(sheets[0].name, QStringLiteral("田中 太郎"));
    QCOMPARE(sheets[2].attendance_number, QStringLiteral("10"));
    // One text for each field, in the order of the add calls. A field with nothing recorded gives
    // an empty text rather than being left out, or the later texts would land in the wrong boxes.
    QCOMPARE(sheets[0].texts, (QStringList{"田中 太郎", "3年2組", "2", "佐藤 一郎", "2026年度",
                                           "音読が上手になりました。", "二学期の所見。", "",
                                           "友達の考えを聞いた。", "", "保護者印"}));
    QCOMPARE(sheets[1].texts, (QStringList{"佐々木 次郎", "3年2組", "2", "佐藤 一郎", "2026年度",
                                           "", "", "", "", "", "保護者印"}));
    QCOMPARE(sheets[2].texts,
             (QStringList{"山田 花子", "3年2組", "10", "佐藤 一郎", "2026年度", "", "",
                          "計算が速くなりました。", "", "地域を調べた。", "保護者印"}));
    // Items 4 to 8: the year, three remarks and the 道徳 record. Asking for 2025 changes the year
    // and the record, while the remarks, entered without a year, stay as they were.
    QCOMPARE(class_sheets(test::data(), form, c, 2025)[0].texts.mid(4, 5),
             (QStringList{"2025年度", "音読が上手になりました。", "二学期の所見。", "",
                          "去年の要録。"}));

    // A class that is gone gives no sheets; a file without the 要録 table gives empty texts.
    QVERIFY(class_sheets(test::data(), form, 999, 2026).isEmpty());
    test::sql(QStringLiteral("DROP TABLE record_texts"));
    // Read-only, so that the missing table cannot simply be made again on the way.
    DataFile held = test::data();
    held.set_writable(false);
    QCOMPARE(class_sheets(held, form, c, 2026)[0].texts.value(8), QString());
  }

  void a_class_is_read_through_one_connection() {
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    const std::int64_t c = test::add_class_row("1年3組", "中学校", "高橋");
    for (int n = 1; n <= 40; ++n) {
      const std::int64_t s = test::add_student_row(c, n, QStringLiteral("生徒 %1").arg(n));
      test::add_remark_row(s, "2学期", "道徳", QStringLiteral("%1番の所見。").arg(n));
    }
    const PrintForm form = junior_high_a3_example();
    // With 40 students this makes 2000 texts; a connection opened for each of them would show at
    // once in the count below.
    QCOMPARE(form.fields.size(), 50);
    // Finds the field instead of fixing its number, so the example's layout can change. The lambda
    // returns -1 when there is no such field.
    const qsizetype moral = [&] {
      for (qsizetype i = 0; i < form.fields.size(); ++i) {
        if (form.fields[i].subject == QStringLiteral("道徳") &&
            form.fields[i].term == QStringLiteral("2学期"))
          return i;
      }
      return qsizetype(-1);
    }();
    QVERIFY(moral >= 0);

    QList<StudentSheet> sheets;
    {
      // Has to exist before the call, because a connection picks its file layer when it opens. The
      // block ends its life before the other checks.
      OpenCounter counter;
      sheets = class_sheets(test::data(), form, c, 2026);
      QCOMPARE(counter.opens, 1);
    }
    QCOMPARE(sheets.size(), 40);
    for (int n = 1; n <= 40; ++n) {
      QCOMPARE(sheets[n - 1].texts.size(), 50);
      // A text that differs for each student shows that one read of the whole class still gives
      // each sheet its own remark.
      QCOMPARE(sheets[n - 1].texts[moral], QStringLiteral("%1番の所見。").arg(n));
    }
  }

  // ---- the examples

  void the_examples_are_what_the_program_makes_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<PrintForm>("form");
    QTest::newRow("elementary") << ELEMENTARY_EXAMPLE_FILE << elementary_a4_example();
    QTest::newRow("junior high") << JUNIOR_HIGH_EXAMPLE_FILE << junior_high_a3_example();
  }
  void the_examples_are_what_the_program_makes() {
    QFETCH(QString, file);
    QFETCH(PrintForm, form);
    const QString path = examples_folder() + QLatin1Char('/') + file;
    // After a change to the examples' layout: FUMIDORI_WRITE_EXAMPLES=1 ./test_printing writes
    // them anew, to be looked at and committed.
    if (qEnvironmentVariableIsSet("FUMIDORI_WRITE_EXAMPLES"))
      QCOMPARE(write_form_file(form, path).value_or(QString()), QString());
    // Byte for byte, so a change to the layout or to the way JSON is written fails here until the
    // kept files are made anew.
    QCOMPARE(read_bytes(path), form_to_json(form));
    const FormRead read = read_form_file(path);
    QCOMPARE(read.error, QString());
    QCOMPARE(*read.form, form);
  }

  void the_elementary_example_holds_every_subject_and_term() {
    const PrintForm form = elementary_a4_example();
    QCOMPARE(form.paper, PaperSize::A4);
    QCOMPARE(form.orientation, Orientation::Portrait);
    QCOMPARE(form_problem(form).value_or(QString()), QString());
    QCOMPARE(ELEMENTARY_SUBJECTS.size(), 14);
    QStringList remarks, expected;
    // Subject by subject and, within each, term by term. The lists are compared unsorted, so the
    // example's fields must keep this order too.
    for (const QString& subject : ELEMENTARY_SUBJECTS) {
      for (const QString& term : TERMS) expected << subject + QLatin1Char('/') + term;
    }
    QSet<int> header;
    for (const FormField& f : form.fields) {
      if (f.content == FieldContent::Remark) remarks << f.subject + QLatin1Char('/') + f.term;
      // Collects the kinds of all the fields, remarks included. The expected set has no
      // RecordText, so the example must not have one either.
      header << static_cast<int>(f.content);
    }
    QCOMPARE(remarks, expected);
    QSet<int> expected_contents;
    for (const FieldContent c :
         {FieldContent::StudentName, FieldContent::GradeClass, FieldContent::AttendanceNumber,
          FieldContent::TeacherName, FieldContent::SchoolYear, FieldContent::Remark,
          FieldContent::FixedText})
      expected_contents << static_cast<int>(c);
    QCOMPARE(header, expected_contents);
    // The 総合所見 boxes are the tallest.
    double tallest_subject = 0, general = 1e9;
    for (const FormField& f : form.fields) {
      if (f.content != FieldContent::Remark) continue;
      if (f.subject == QStringLiteral("総合所見")) {
        // The shortest 総合所見 box is set against the tallest of the others, so the check holds for
        // every pair.
        general = std::min(general, f.box_mm.height());
      } else {
        tallest_subject = std::max(tallest_subject, f.box_mm.height());
      }
    }
    // The starting values 0 and 1e9 would pass the next check by themselves, so this makes sure
    // that boxes of both sorts were found.
    QVERIFY(tallest_subject > 0 && general < 1e9);
    QVERIFY(general > 2 * tallest_subject);
  }

  void the_junior_high_example_folds_in_two() {
    const PrintForm form = junior_high_a3_example();
    QCOMPARE(form.paper, PaperSize::A3);
    QCOMPARE(form.orientation, Orientation::Landscape);
    QCOMPARE(form_problem(form).value_or(QString()), QString());
    QStringList remarks, expected;
    for (const QString& subject : JUNIOR_HIGH_SUBJECTS) {
      for (const QString& term : TERMS) expected << subject + QLatin1Char('/') + term;
    }
    int names = 0;
    for (const FormField& f : form.fields) {
      // Nothing lies across the fold.
      QVERIFY(f.box_mm.right() <= 210 || f.box_mm.left() >= 210);
      if (f.content == FieldContent::StudentName) {
        ++names;
        QCOMPARE(f.align, Align::Distributed);
      }
      if (f.content != FieldContent::Remark) continue;
      remarks << f.subject + QLatin1Char('/') + f.term;
      // One test decides two things: 総合所見 remarks are vertical and on the right page, all other
      // remarks horizontal and on the left.
      const bool general = f.subject.startsWith(QStringLiteral("総合所見"));
      QCOMPARE(f.writing, general ? Writing::Vertical : Writing::Horizontal);
      QCOMPARE(left_half().contains(f.box_mm), !general);
    }
    QCOMPARE(names, 1);
    // The fields need not follow the order of the subjects here, so both lists are sorted. A
    // missing or doubled remark still shows.
    remarks.sort();
    expected.sort();
    QCOMPARE(remarks, expected);
    // Vertical pages read from the right: the first term's box is the rightmost.
    QList<double> general_x;
    for (const FormField& f : form.fields) {
      if (f.writing == Writing::Vertical) general_x << f.box_mm.x();
    }
    // Also shows that no other field is vertical, and comes before the list is read by index.
    QCOMPARE(general_x.size(), TERMS.size());
    QVERIFY(general_x[0] > general_x[1] && general_x[1] > general_x[2]);
  }

  void no_two_boxes_of_an_example_overlap_data() {
    QTest::addColumn<PrintForm>("form");
    QTest::newRow("elementary") << elementary_a4_example();
    QTest::newRow("junior high") << junior_high_a3_example();
  }
  void no_two_boxes_of_an_example_overlap() {
    QFETCH(PrintForm, form);
    for (qsizetype i = 0; i < form.fields.size(); ++i) {
      // Starting at i + 1 takes each pair once and does not compare a box with itself.
      for (qsizetype j = i + 1; j < form.fields.size(); ++j) {
        // Boxes that merely share an edge give an empty rectangle, so neighbours in a table may
        // touch.
        const QRectF both = form.fields[i].box_mm.intersected(form.fields[j].box_mm);
        QVERIFY2(both.isEmpty(), qPrintable(QStringLiteral("fields %1 and %2").arg(i).arg(j)));
      }
    }
  }
};

// Runs on a QCoreApplication, so the tests need no display. The .moc include below belongs at the
// end, because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPrinting)
#include "test_printing.moc"

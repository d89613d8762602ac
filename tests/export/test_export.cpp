/*
 * Drives the export features from the window down to the files on disk: the workbook of a term's
 * remarks and the PDF of printed sheets. A test fills the store with classes, students and
 * remarks, then opens the window, queues the path the file chooser will answer with, triggers the
 * export and takes the message box. The result is read back as JSON, through the poppler tools or
 * through LibreOffice, and compared with the rows put in. Several tests call the workbook writer
 * or its helpers directly, to time it, to kill it in a child process or to make its source fail.
 * Rows go in before the window opens, and failure tests also check that no partial file is left in
 * the folder.
 */
#include <sqlite3.h>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QRawFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "domain/domain.h"
#include "editing/frames.h"
#include "editing/ui/remark_editor.h"
#include "export/ui/export_panel.h"
#include "export/workbook.h"
#include "platform/fonts.h"
#include "roster/roster_file.h"
#include "store/connection.h"
#include "support/child_process.h"
#include "support/window_fixture.h"
#include "support/workbook_reader.h"
#include "ui/theme.h"

using namespace fumidori;
using namespace fumidori::test;

namespace {

#ifndef _WIN32
// The child of killed_while_writing: reads the term's remarks, says so, then writes the workbook
// until the parent kills it.
const ChildPart write_workbook("write_workbook", [](const QStringList& arguments) {
  // Loading comes before tell_ready, so the delays the parent counts from that signal fall on the
  // write and not on reading the store.
  const QList<ExportClass> classes = load_term_export(data(), "2学期");
  tell_ready();
  return write_term_workbook(arguments.at(0), "2学期", classes).ok ? 0 : 1;
});
#endif

// A cell the sheet does not have gives an empty object, whose value is null just like that of an
// empty cell. Tests that need the cell to exist also check its border or look the address up in
// "cells".
QJsonObject cell(const QJsonObject& sheet, const QString& at) {
  return sheet[QStringLiteral("cells")].toObject()[at].toObject();
}

// Works for one letter only, so the index must stay within 0 to 25; 15 gives P, the last column of
// an elementary sheet.
QString column(int index) {  // 0 → A
  return QString(QChar('A' + index));
}

// Gives bare names without the folder. The Hidden flag matters because partial files start with
// ".~", and a leading dot hides a file on Linux; without it the checks for leftovers would pass
// unseen.
QStringList files_in(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// One pair of style and colour for each of the four sides. A side without a border reads back as
// null instead, as the heading cells show.
const QJsonArray THIN_BORDER{QJsonArray{"thin", "D9D9D9"}, QJsonArray{"thin", "D9D9D9"},
                             QJsonArray{"thin", "D9D9D9"}, QJsonArray{"thin", "D9D9D9"}};

}  // namespace

// Qt Test runs all test functions on one object, so f lives through the whole run; init and
// cleanup around each test keep one test's rows, window and boxes from reaching the next.
class TestExport : public QObject {
  Q_OBJECT

  WindowFixture f;
  // The fixture owns the window, so the pointer is only borrowed, and f.open() has to come before
  // the first use in a test.
  MainWindow* w() { return f.window.get(); }

  // Opens the window itself, so the caller must have added its rows already. It does not take the
  // completion box: the caller does that with take_box, even when the box is of no interest to the
  // test.
  QJsonObject export_through_the_window(const QString& term) {
    f.open();
    choose(child<QComboBox>(w(), "combo_term"), term);
    const QString path =
        f.dir->file(QStringLiteral("通知表所見一覧表_") + term + QStringLiteral(".xlsx"));
    // The chooser's answer has to be queued before the click, because the export runs inside the
    // click and the workbook is read on the very next line.
    f.desktop->paths = {path};
    QTest::mouseClick(w()->findChild<QPushButton*>(QStringLiteral("btn_export")), Qt::LeftButton);
    return read_workbook(path);
  }

 private slots:
  void initTestCase() { setup_application_look(); }
  void init() { f.prepare(); }
  // Qt calls this after a failed test too. Text returned by the fixture fails the test and is
  // printed as the reason.
  void cleanup() {
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // "🖨 印刷用PDF": a page per student holding every remark whole, each page one student, then
  // the review list with the frames' line counts as the editor counts them; the Japanese font is
  // embedded. A file that cannot be put in place leaves what was there and no partial file, and
  // a partial file an interrupted print left goes.
  void printed_sheets_read_back() {
    const auto c = add_class_row("6年1組", "小学校", "山田");
    const QStringList names{"青木 一郎", "井上 花子", "上田 健太"};
    QStringList kokugo;
    for (int i = 0; i < names.size(); ++i) {
      const auto s = add_student_row(c, i + 1, names[i]);
      // One, two and three copies of a sentence of 46 characters (the space in the name counts)
      // give remarks of 46, 92 and 138. Against a frame of 20 by 3, which has 60 places, the first
      // can fit and the other two must overflow.
      kokugo << QStringLiteral(
                    "%1は、音読で登場人物の気持ちを考えながら「ゆっくり、はっきり」"
                    "読むことができました。")
                    .arg(names[i])
                    .repeated(i + 1);
      add_remark_row(s, "2学期", "国語", kokugo.last());
      add_remark_row(s, "2学期", "算数", QStringLiteral("計算の仕方を図で説明しました。%1").arg(i));
      // A remark of another term, which must not turn up on the student's page.
      add_remark_row(s, "1学期", "理科", QStringLiteral("前の学期の所見"));
    }
    // Frames are kept as JSON by school type and then subject. The numbers must match the
    // Frame{20, 3} used for the expected values further down.
    sql(
        QStringLiteral("INSERT INTO config (key, value) VALUES ('frames', "
                       "'{\"小学校\":{\"国語\":[20,3]}}')"));
    f.open();
    choose(child<QComboBox>(w(), "combo_term"), "2学期");
    const QString path = f.dir->file(QStringLiteral("所見_6年1組_2学期.pdf"));
    // What an interrupted print left beside the same target goes with the next one.
    QFile stale(f.dir->file(QStringLiteral(".~所見_6年1組_2学期-a1B2c3.pdf")));
    // Opening for writing is enough to create the file; it can stay empty because only its name
    // matters here.
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    f.desktop->paths = {path};
    QTest::mouseClick(child<QPushButton>(w(), "btn_print_pdf"), Qt::LeftButton);
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("完了"));
    QCOMPARE(f.desktop->opened_paths, QStringList{path});
    QCOMPARE(f.desktop->choosers.last().folder_or_path, QStringLiteral("所見_6年1組_2学期.pdf"));

    {
      // The block closes the file before other programs read the same path.
      QFile pdf(path);
      QVERIFY(pdf.open(QIODevice::ReadOnly));
      QVERIFY(pdf.read(5) == "%PDF-");
    }
    // Covers both the stale file made above and whatever partial file this print used itself.
    QVERIFY(files_in(f.dir->path()).filter(".~").isEmpty());
#ifdef _WIN32
    // The checks above run on both platforms. This skip ends the test, so the blocked target at
    // the end is tried only where the PDF is read back as well.
    QSKIP("The PDF is read back by the Linux build: the Windows build writes the same file.");
#endif
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdffonts = QStandardPaths::findExecutable(QStringLiteral("pdffonts"));
    if (pdftotext.isEmpty() || pdffonts.isEmpty())
      QSKIP("poppler-utils is not installed (./scripts/install-deps.sh installs it)");
    QProcess text;
    text.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    // pdftotext ends each page with a form feed, so pages[i] is the page at index i and the piece
    // after the last feed is empty.
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(QChar(u'\f'));
    // The page breaks a remark into lines wherever the box ends, so all white space goes before
    // texts are compared. The argument is a copy, which remove may change; expected texts must
    // pass through here too when they hold a space, as the names do.
    const auto squeezed = [](QString page) {
      return page.remove(QRegularExpression(QStringLiteral("\\s")));
    };
    // The review list is the last page or pages; the sheets come first, one student each.
    for (int i = 0; i < names.size(); ++i) {
      const QString page = squeezed(pages[i]);
      for (int other = 0; other < names.size(); ++other) {
        // Checks both directions at once: the student's own name must be there, and the names of
        // the other two must not.
        QCOMPARE(page.contains(squeezed(names[other])), other == i);
      }
      QVERIFY2(page.contains(squeezed(kokugo[i])), qPrintable(pages[i]));
      QVERIFY(page.contains(QStringLiteral("計算の仕方を図で説明しました。%1").arg(i)));
      QVERIFY(!page.contains(QStringLiteral("前の学期の所見")));
      // The expected line count comes from the same functions the program counts with, so a change
      // to the wrapping rules moves both sides together and the test still asks that paper and
      // count agree.
      const FrameFit fit = fit_in_frame(kokugo[i], Frame{20, 3});
      QVERIFY2(page.contains(squeezed(frame_line_text(fit, Frame{20, 3}))), qPrintable(pages[i]));
    }
    // The list may run over several pages, so everything after the three student pages is joined
    // first.
    const QString review = squeezed(pages.mid(names.size()).join(QString()));
    QVERIFY(review.contains(QStringLiteral("チェック用一覧6年1組国語（2学期）")));
    for (int i = 0; i < names.size(); ++i) {
      const FrameFit fit = fit_in_frame(kokugo[i], Frame{20, 3});
      // The count is taken from the remark as stored, before white space is removed: the first
      // entry reads 青木一郎46文字枠: followed by its lines out of 3, although the name is printed here
      // without its space.
      QVERIFY(review.contains(
          squeezed(names[i]) +
          QStringLiteral("%1文字枠:%2/3行").arg(count_code_points(kokugo[i])).arg(fit.lines)));
      QVERIFY(review.contains(squeezed(kokugo[i])));
    }
    QProcess fonts;
    fonts.start(pdffonts, {path});
    QVERIFY(fonts.waitForFinished(30000));
    const QStringList rows =
        QString::fromUtf8(fonts.readAllStandardOutput()).split(QLatin1Char('\n'));
    int embedded = 0;
    // pdffonts prints two heading lines before the first font.
    for (const QString& row : rows.mid(2)) {
      if (row.trimmed().isEmpty()) continue;
      QVERIFY2(row.contains(QStringLiteral(" yes ")), qPrintable(row));  // emb
      ++embedded;
    }
    // Without this, an empty listing would pass the loop above without checking a single font.
    QVERIFY(embedded > 0);

    // Put in place over something that cannot be replaced: a box, and nothing left behind.
    const QString blocked = f.dir->file(QStringLiteral("所見.pdf"));
    // A folder with something in it takes the target's name, and a file cannot be moved over that.
    // The inner folder also shows afterwards that nothing was cleared away to make room.
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/中身")));
    f.desktop->paths = {blocked};
    QTest::mouseClick(child<QPushButton>(w(), "btn_print_pdf"), Qt::LeftButton);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.startsWith(QStringLiteral("PDFを保存できませんでした。")),
             qPrintable(box.text));
    QVERIFY(QFileInfo(blocked + QStringLiteral("/中身")).isDir());
    QVERIFY(files_in(f.dir->path()).filter(".~").isEmpty());
  }

  // Every character of a remark is printed and can be found in the file: a remark longer than a
  // page goes on over the next (without a frame, in a box that fits it and in black; in a frame,
  // the lines beyond it in red), 𠮷 prints from a font that has it and is searchable, and a
  // character no font has is named in the box.
  void printed_sheets_hold_every_character() {
    const auto c = add_class_row("6年1組", "小学校", "山田");
    const auto yoshida = add_student_row(c, 1, QStringLiteral("𠮷田 一郎"));
    const auto long_one = add_student_row(c, 2, QStringLiteral("田中 花子"));
    QStringList sentences;
    // The first 9 sentences have 15 characters and the other 52 have 16, which makes 967 in all.
    // The caps of 2400 and 3000 below therefore cut nothing, and both long remarks hold every
    // sentence.
    for (int i = 1; i <= 61; ++i) sentences << QStringLiteral("第%1文は音読の練習をしました。").arg(i);
    const QString long_remark = sentences.join(QString()).left(2400);
    // 𠮷 and 𡈽 lie outside the Basic Multilingual Plane and take two UTF-16 units each, so code
    // that handles one QChar at a time would break them.
    add_remark_row(yoshida, "2学期", "国語", QStringLiteral("𠮷田さんは畑で𡈽を耕しました。"));
    // U+10FFFD is a private-use code point, which stands here for a character no font can draw.
    add_remark_row(yoshida, "2学期", "算数", QStringLiteral("計算が速い\U0010FFFDです。"));
    add_remark_row(long_one, "2学期", "国語", long_remark);
    // The sentences twice over make 1934 characters, far beyond a frame of 35 by 5, so this is the
    // remark with overflow lines, while the 国語 one above has no frame at all.
    add_remark_row(long_one, "2学期", "総合所見", sentences.join(QString()).repeated(2).left(3000));
    sql(QStringLiteral("INSERT INTO config (key, value) VALUES ('frames', "
                       "'{\"小学校\":{\"総合所見\":[35,5]}}')"));
    f.open();
    choose(child<QComboBox>(w(), "combo_term"), "2学期");
    const QString path = f.dir->file(QStringLiteral("所見.pdf"));
    f.desktop->paths = {path};
    QTest::mouseClick(child<QPushButton>(w(), "btn_print_pdf"), Qt::LeftButton);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("完了"));
    // The box gives the attendance number, the name and the character itself, so the teacher can
    // find the remark.
    QVERIFY2(box.text.contains(QStringLiteral("1番 𠮷田 一郎「\U0010FFFD」")), qPrintable(box.text));
    // 𠮷 is named only where no fallback font has it (Linux: Noto Sans CJK JP has it).
    bool some_font_has_it = false;
    for (const QString& family : fallback_font_families()) {
      QFont font(family);
      // With merging on, Qt would borrow the glyph from another font and each family would seem to
      // have it. The hasFamily test is needed for a like reason: a QFont for a family that is not
      // installed resolves to some other font.
      font.setStyleStrategy(QFont::NoFontMerging);
      some_font_has_it = some_font_has_it || (QFontDatabase::hasFamily(family) &&
                                              QRawFont::fromFont(font).supportsCharacter(0x20BB7));
    }
    // Compares in both directions: 𠮷 must be named when no fallback family has it, and must not be
    // named when one does.
    QCOMPARE(box.text.contains(QStringLiteral("「𠮷」")), !some_font_has_it);
#ifdef _WIN32
    QSKIP("The PDF is read back by the Linux build: the Windows build writes the same file.");
#endif
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftotext.isEmpty() || pdftoppm.isEmpty())
      QSKIP("poppler-utils is not installed (./scripts/install-deps.sh installs it)");
    QProcess text;
    text.start(pdftotext, {path, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    QVERIFY2(text.exitCode() == 0, text.readAllStandardError().constData());
    const QString all =
        QString::fromUtf8(text.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(all.contains(QStringLiteral("𠮷田さんは畑で𡈽を耕しました。")), qPrintable(all.left(400)));
    QVERIFY(all.contains(QStringLiteral("1番𠮷田一郎")));
    // Every sentence of both long remarks, on the student's pages and in the review list.
    for (const QString& sentence : sentences) {
      // Twice means once on the student's pages and once in the review list. The 第 before the
      // number keeps sentences apart: 第1文 is not found inside 第11文, so each count is for that
      // sentence alone.
      QVERIFY2(all.count(sentence) >= (long_remark.contains(sentence) ? 2 : 1), qPrintable(sentence));
    }
    // The heading on a page that carries a student's remarks on from the page before.
    QVERIFY(all.contains(QStringLiteral("2番田中花子（続き）")));
    // The first page, with remarks short and without a frame, has nothing in the overflow red.
    QTemporaryDir pictures;
    // With -singlefile the output is page.png without a page number, which is the name loaded
    // below. The low resolution keeps the pixel loop short.
    QProcess::execute(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                 QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                 QStringLiteral("1"), QStringLiteral("-singlefile"), path,
                                 pictures.filePath(QStringLiteral("page"))});
    const QImage page(pictures.filePath(QStringLiteral("page.png")));
    // The result of pdftoppm is not looked at, so a failed run shows up here as an image that does
    // not load.
    QVERIFY(!page.isNull());
    int red = 0;
    for (int y = 0; y < page.height(); ++y) {
      for (int x = 0; x < page.width(); ++x) {
        const QColor pixel = page.pixelColor(x, y);
        // The comparison adds 1 or 0. White fails on green and blue and black fails on red, so
        // ordinary text and paper are not counted.
        red += pixel.red() > 180 && pixel.green() < 120 && pixel.blue() < 120;
      }
    }
    QCOMPARE(red, 0);
  }

  // Checks one full sheet cell by cell: the title in row 1, row 2 empty, headings in row 3 and
  // students from row 4. With six students the last row is 9.
  void elementary_class_layout() {
    const auto c = add_class_row("3年2組", "小学校", "山田");
    add_class_row("1年1組", "中学校", "佐藤");  // no students: no sheet
    // Number 3 goes in before 1 and 2, so the order on the sheet can only come from the attendance
    // number and not from the order of insertion.
    const auto s3 = add_student_row(c, 3, "上田");
    const auto s1 = add_student_row(c, 1, "青木");
    add_student_row(c, 2, "井上");
    for (int n = 4; n <= 6; ++n) add_student_row(c, n, QStringLiteral("生徒%1").arg(n));
    add_remark_row(s1, "2学期", "国語", "音読を頑張りました。");
    // A second remark for the same student, term and subject: the first one added wins, as the
    // check of C4 shows.
    add_remark_row(s1, "2学期", "国語", "後の重複は使われない");
    add_remark_row(s3, "2学期", "総合所見", "明るく元気です。");
    add_remark_row(s3, "1学期", "国語", "別の学期");
    const QJsonObject book = export_through_the_window("2学期");

    const Chooser chooser = f.desktop->choosers.first();
    QCOMPARE(chooser.kind, QStringLiteral("save"));
    QCOMPARE(chooser.title, QStringLiteral("通常学級_所見一覧出力(2学期)"));
    QCOMPARE(chooser.folder_or_path, QStringLiteral("通知表所見一覧表_2学期.xlsx"));
    QCOMPARE(chooser.filter, QStringLiteral("Excel Files (*.xlsx)"));
    QCOMPARE(chooser.default_suffix, QStringLiteral("xlsx"));
    const auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("完了"));
    QCOMPARE(box.text,
             QStringLiteral("2学期の所見一覧Excelを出力しました。\nファイルを自動で開きます。"));
    QCOMPARE(f.desktop->opened_paths, QStringList{f.dir->file("通知表所見一覧表_2学期.xlsx")});
#ifndef _WIN32
    // The pupils' remarks are the teacher's alone.
    QCOMPARE(QFile::permissions(f.dir->file("通知表所見一覧表_2学期.xlsx")) &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                  QFileDevice::WriteOther),
             QFileDevice::Permissions());
#endif

    const QJsonArray sheets = book["sheets"].toArray();
    QCOMPARE(sheets.size(), 1);
    const QJsonObject s = sheets[0].toObject();
    QCOMPARE(s["name"].toString(), QStringLiteral("3年2組"));
    // Two columns for number and name plus 14 subjects make 16, so the title is merged from A to
    // P.
    QCOMPARE(s["merged"].toArray(), QJsonArray{"A1:P1"});
    QCOMPARE(s["max_row"].toInt(), 9);

    const QJsonObject a1 = cell(s, "A1");
    QCOMPARE(a1["value"].toString(),
             QStringLiteral("通知表所見一覧表 (2学期) [3年2組 (担任: 山田 先生)]"));
    QCOMPARE(a1["font"].toArray(), (QJsonArray{"BIZ UDPゴシック", 14, true, "1F497D"}));
    QCOMPARE(a1["align"].toArray()[1].toString(), QStringLiteral("center"));
    QVERIFY(!s["cells"].toObject().contains("A2"));

    QStringList headers;
    for (int col = 0; col < 16; ++col) {
      const QJsonObject h = cell(s, column(col) + "3");
      headers << h["value"].toString();
      QCOMPARE(h["font"].toArray(), (QJsonArray{"BIZ UDPゴシック", 11, true, "FFFFFF"}));
      QCOMPARE(h["fill"].toArray(), (QJsonArray{"solid", "1F497D"}));
      QCOMPARE(h["align"].toArray(), (QJsonArray{"center", "center", false}));
      QCOMPARE(h["border"].toArray(),
               (QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()}));
    }
    QCOMPARE(headers, (QStringList{"番", "氏名"} + ELEMENTARY_SUBJECTS));

    // Students by attendance number; the 2nd, 4th and 6th (rows 5, 7, 9) filled.
    QCOMPARE(cell(s, "A4")["value"].toInt(), 1);
    QCOMPARE(cell(s, "B4")["value"].toString(), QStringLiteral("青木"));
    QCOMPARE(cell(s, "B5")["value"].toString(), QStringLiteral("井上"));
    QCOMPARE(cell(s, "A6")["value"].toInt(), 3);
    QCOMPARE(cell(s, "C4")["value"].toString(), QStringLiteral("音読を頑張りました。"));
    QCOMPARE(cell(s, "P6")["value"].toString(), QStringLiteral("明るく元気です。"));
    // 上田 has a 国語 remark only in the 1学期, so the cell for the 2学期 must stay empty.
    QVERIFY(cell(s, "C6")["value"].isNull());
    for (int row = 4; row <= 9; ++row) {
      for (int col = 0; col < 16; ++col) {
        const QJsonObject c = cell(s, column(col) + QString::number(row));
        const QString at = column(col) + QString::number(row);
        // Black text may be stored without a colour or as an explicit 000000; both look the same
        // and both are accepted.
        QVERIFY2(c["font"].toArray() == (QJsonArray{"BIZ UDPゴシック", 10, false, QJsonValue()}) ||
                     c["font"].toArray() == (QJsonArray{"BIZ UDPゴシック", 10, false, "000000"}),
                 qPrintable(at));
        QVERIFY2(c["border"].toArray() == THIN_BORDER, qPrintable(at));
        // Students start at row 4, so the odd rows 5, 7 and 9 are the second, fourth and sixth.
        const QJsonArray fill = row % 2 == 1 ? QJsonArray{"solid", "F2F5F8"} : QJsonArray();
        QVERIFY2(c["fill"].toArray() == fill, qPrintable(at));
        const QJsonArray align =
            col < 2 ? QJsonArray{"center", "center", false} : QJsonArray{QJsonValue(), "top", true};
        QVERIFY2(c["align"].toArray() == align, qPrintable(at));
      }
    }

    const QJsonObject heights = s["heights"].toObject();
    QCOMPARE(heights["1"].toDouble(), 35.0);
    QCOMPARE(heights["3"].toDouble(), 25.0);
    // 70 is the least height of a student row; the_workbook_prints covers rows that need more.
    for (const char* row : {"4", "5", "6", "7", "8", "9"}) QCOMPARE(heights[row].toDouble(), 70.0);
    // Widths are stored with Excel's padding of 5 pixels on 7-pixel characters, in 1/256ths:
    // 6 is kept as 6.7109375, 16 as 16.7109375 and 30 as 30.7109375.
    const QJsonObject widths = s["widths"].toObject();
    // The fraction is 5/7 of a character cut down to whole 1/256ths: 5 / 7 * 256 is 182.86, and
    // 182 / 256 is 0.7109375.
    QCOMPARE(widths["A"].toDouble(), 6.7109375);
    QCOMPARE(widths["B"].toDouble(), 16.7109375);
    for (int col = 2; col < 16; ++col) QCOMPARE(widths[column(col)].toDouble(), 30.7109375);
    QVERIFY(files_in(f.dir->path()).filter(".~").isEmpty());
  }

  // The same layout with the shorter list of subjects: two columns plus five subjects end at G.
  // With no remarks stored, the subject cells must still be there with their borders, ready to be
  // written on.
  void junior_high_class_without_remarks() {
    const auto c = add_class_row("2年3組", "中学校", "鈴木");
    add_student_row(c, 1, "江口");
    const QJsonObject book = export_through_the_window("1学期");
    f.desktop->take_box();
    const QJsonObject s = book["sheets"].toArray()[0].toObject();
    QCOMPARE(s["merged"].toArray(), QJsonArray{"A1:G1"});
    QStringList headers;
    for (int col = 0; col < 7; ++col) headers << cell(s, column(col) + "3")["value"].toString();
    QCOMPARE(headers, (QStringList{"番", "氏名"} + JUNIOR_HIGH_SUBJECTS));
    QVERIFY(!s["cells"].toObject().contains("H3"));
    for (int col = 2; col < 7; ++col) {
      const QJsonObject c = cell(s, column(col) + "4");
      QVERIFY(c["value"].isNull());
      QCOMPARE(c["border"].toArray(), THIN_BORDER);
      const double width = s["widths"].toObject()[column(col)].toDouble();
      // The range admits both a plain 30 and the padded 30.7109375.
      QVERIFY(width >= 30 && width < 30.72);
    }
  }

  // A class without students gets no sheet, yet Excel does not open a workbook that has none, so a
  // single empty sheet takes its place and the export still reports success.
  void no_class_with_students_gives_one_empty_sheet() {
    add_class_row("1年1組", "小学校", "山田");
    const QJsonObject book = export_through_the_window("3学期");
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("完了"));
    const QJsonArray sheets = book["sheets"].toArray();
    QCOMPARE(sheets.size(), 1);
    QVERIFY(sheets[0].toObject()["cells"].toObject().isEmpty());
  }

  // Qt Test ties this table to sheet_names_excel_accepts by the _data ending, so the two names
  // must change together. In each row the list on the right must have one sheet name for each
  // class, in the same order.
  void sheet_names_excel_accepts_data() {
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QStringList>("sheets");
    QTest::newRow("unchanged") << QStringList{"1年1組", "1年2組"}
                               << QStringList{"1年1組", "1年2組"};
    QTest::newRow("same name twice") << QStringList{"1年1組", "1年1組", "1年1組"}
                                     << QStringList{"1年1組", "1年1組 (2)", "1年1組 (3)"};
    QTest::newRow("case is ignored")
        << QStringList{"Class A", "class a"} << QStringList{"Class A", "class a (2)"};
    QTest::newRow("forbidden characters")
        << QStringList{"3/2 [特別]: A*?\\"} << QStringList{"3_2 _特別__ A___"};
    QTest::newRow("apostrophes at the ends") << QStringList{"'A'"} << QStringList{"_A_"};
    const QString long_name =
        QStringLiteral("特別支援学級ひまわり学級たんぽぽ学級すみれ学級さくら学級");
    // long_name has 28 characters, so the first use keeps it whole. With " (2)" the second would
    // reach 32, so the name gives up one character before the suffix goes on: 27 + 4 = 31.
    QTest::newRow("over 31 characters")
        << QStringList{long_name, long_name}
        << QStringList{long_name.left(31), long_name.left(27) + " (2)"};
    // 32 characters are cut to 31, which brings the apostrophe to the end. It is replaced only
    // because the ends are checked after the cut.
    QTest::newRow("an apostrophe left at the end by the cut")
        << QStringList{QString(30, 'x') + "'y"} << QStringList{QString(30, 'x') + "_"};
    // The flower takes two UTF-16 units, so the name has 32. A cut at 31 would leave half a
    // character, so the whole flower goes and 30 remain.
    QTest::newRow("emoji are not split")
        << QStringList{QString(30, 'x') + "🌸"} << QStringList{QString(30, 'x')};
  }
  void sheet_names_excel_accepts() {
    QFETCH(QStringList, classes);
    QFETCH(QStringList, sheets);
    QCOMPARE(sheet_names(classes), sheets);
  }

  void awkward_class_names_still_export() {
    const QString long_name =
        QStringLiteral("とても長い名前の特別支援学級ひまわり学級たんぽぽ学級すみれ");
    // The same name twice gives two classes whose sheet names collide only after the slash is
    // replaced, so making names unique has to work on the cleaned names.
    for (const QString& name : {QStringLiteral("1/2組"), QStringLiteral("1/2組"), long_name}) {
      add_student_row(add_class_row(name, "小学校", "山田"), 1, "青木");
    }
    const QJsonObject book = export_through_the_window("1学期");
    f.desktop->take_box();
    const QJsonArray sheets = book["sheets"].toArray();
    QCOMPARE(sheets.size(), 3);
    QCOMPARE(sheets[0].toObject()["name"].toString(), QStringLiteral("1_2組"));
    QCOMPARE(sheets[1].toObject()["name"].toString(), QStringLiteral("1_2組 (2)"));
    QCOMPARE(sheets[2].toObject()["name"].toString(), long_name.left(31));
    // Only the sheet name is bound by Excel's rules; the title in A1 carries the class name in
    // full.
    QVERIFY(cell(sheets[2].toObject(), "A1")["value"].toString().contains(long_name));
  }

  void a_failed_write_leaves_the_old_file() {
    add_student_row(add_class_row("1年1組", "小学校", "山田"), 1, "青木");
    f.open();
    // Something that cannot be replaced stands where the workbook would go.
    const QString path = f.dir->file("所見.xlsx");
    QVERIFY(QDir().mkpath(path + "/中身"));
    f.desktop->paths = {path};
    // Called on the panel directly instead of through the button; it returns once the export is
    // over, so the box can be taken on the next line.
    w()->findChild<ExportPanel*>()->export_to_excel();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QCOMPARE(box.title, QStringLiteral("エラー"));
    QVERIFY2(box.text.contains(QStringLiteral("所見.xlsx")), qPrintable(box.text));
    QVERIFY(QDir(path + "/中身").exists());
    QVERIFY(files_in(f.dir->path()).filter(".~").isEmpty());
    QVERIFY(f.desktop->opened_paths.isEmpty());

    // A folder that is not there.
    f.desktop->paths = {f.dir->file("ない/所見.xlsx")};
    w()->findChild<ExportPanel*>()->export_to_excel();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("エラー"));

    // A cancelled chooser does nothing.
    f.desktop->paths = {QString()};
    // No take_box follows, because a cancelled export is expected to show no box.
    w()->findChild<ExportPanel*>()->export_to_excel();
  }

  void an_earlier_workbook_is_replaced_whole() {
    add_student_row(add_class_row("1年1組", "小学校", "山田"), 1, "青木");
    const QString path = f.dir->file("所見.xlsx");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older workbook");
    old.close();
    f.open();
    f.desktop->paths = {path};
    w()->findChild<ExportPanel*>()->export_to_excel();
    f.desktop->take_box();
    // The old bytes are not a workbook at all, so a sheet can be read only if the new file has
    // taken their place completely.
    QCOMPARE(read_workbook(path)["sheets"].toArray().size(), 1);
  }

  // A line holds 30 half-width characters, and a full-width one counts as two of them, hence 15 あ
  // on one line and a 16th on the next. Half-width katakana count as one each, although they are
  // Japanese characters.
  void lines_of_a_remark_data() {
    QTest::addColumn<QString>("remark");
    QTest::addColumn<int>("lines");
    QTest::newRow("15 full-width characters") << QString(15, QChar(u'あ')) << 1;
    QTest::newRow("16 full-width characters") << QString(16, QChar(u'あ')) << 2;
    QTest::newRow("30 half-width characters") << QString(30, QLatin1Char('a')) << 1;
    QTest::newRow("31 half-width characters") << QString(31, QLatin1Char('a')) << 2;
    QTest::newRow("30 half-width katakana") << QString(30, QChar(0xFF71)) << 1;
    // The pair \r\n is one break, not two, and the empty line counts: 一, nothing, 三 and 四 make 4.
    QTest::newRow("line breaks, an empty line among them") << QStringLiteral("一\n\n三\r\n四") << 4;
    // 250 / 15 is 16.67, rounded up to 17. The same text sets a row height in the_workbook_prints.
    QTest::newRow("250 characters") << QString(250, QChar(u'所')) << 17;
  }
  void lines_of_a_remark() {
    QFETCH(QString, remark);
    QFETCH(int, lines);
    QCOMPARE(remark_lines(remark), lines);
  }

  // Rows grow with their longest remark, so nothing is cut off on paper, and every sheet prints
  // on A4 landscape, one page wide, with the headings on every page.
  void the_workbook_prints() {
    const auto c = add_class_row("1年1組", "小学校", "山田");
    const auto s1 = add_student_row(c, 1, "短い");
    const auto s2 = add_student_row(c, 2, "長い");
    const auto s3 = add_student_row(c, 3, "改行");
    add_remark_row(s1, "1学期", "国語", "音読を頑張りました。");
    add_remark_row(s2, "1学期", "国語", "短い所見です。");
    add_remark_row(s2, "1学期", "算数", QString(250, QChar(u'所')));
    add_remark_row(s3, "1学期", "理科", "一\n二\n三\n四\n五\n六");
    const QJsonObject book = export_through_the_window("1学期");
    f.desktop->take_box();
    const QJsonObject s = book["sheets"].toArray()[0].toObject();
    const QJsonObject heights = s["heights"].toObject();
    // 短い has a remark of 10 characters, one line, which would need only 19 points, so the minimum
    // of 70 holds.
    QCOMPARE(heights["4"].toDouble(), 70.0);
    // A line takes 15 points and the row 4 more: 17 lines give 259. The short 国語 remark in the
    // same row has no effect, since the tallest cell decides.
    QCOMPARE(heights["5"].toDouble(), 17 * 15.0 + 4);
    // Six short lines split by line breaks give 94, so breaks count as well as length.
    QCOMPARE(heights["6"].toDouble(), 6 * 15.0 + 4);
    const QJsonObject page = s["page"].toObject();
    QCOMPARE(page["orientation"].toString(), QStringLiteral("landscape"));
    // Paper sizes are stored as codes in the workbook format, and 9 is A4.
    QCOMPARE(page["paper"].toString(), QStringLiteral("9"));
    QVERIFY(page["fit_to_page"].toBool());
    QCOMPARE(page["fit_width"].toInt(), 1);
    // Zero leaves the number of pages downwards open; a 1 here would shrink the whole class onto
    // one page.
    QCOMPARE(page["fit_height"].toInt(), 0);
    QCOMPARE(page["title_rows"].toString(), QStringLiteral("$1:$3"));
    // Excel fills these in when printing: &A is the sheet name, &P the page number and &N the
    // number of pages.
    QCOMPARE(page["footer"].toString(), QStringLiteral("&A　ページ &P / &N"));
    QVERIFY(page["centered"].toBool());
    QCOMPARE(page["margins"].toArray(), (QJsonArray{0.25, 0.25, 0.75, 0.75}));
  }

  // What a reviewer holds: LibreOffice prints the workbook to PDF; every remark is there whole and
  // each page starts with the title and the headings.
  void the_printed_pages_as_libreoffice_makes_them() {
#ifdef _WIN32
    QSKIP(
        "The printed pages are checked by the Linux build: the Windows build gets the same file.");
#endif
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (soffice.isEmpty() || pdftotext.isEmpty()) {
      QSKIP(
          "LibreOffice (soffice) and pdftotext are not installed: the printed-page check needs "
          "both (apt-get install libreoffice-calc-nogui poppler-utils)");
    }
    const auto c = add_class_row("6年1組", "小学校", "山田");
    const QString stock = QStringLiteral(
        "運動会では応援団として最後まで粘り強く取り組み、学級のみんなを励ましました。"
        "係の仕事にも責任をもって取り組み、友だちから頼りにされています。");
    QStringList remarks;
    for (int i = 1; i <= 12; ++i) {
      const auto s = add_student_row(c, i, QStringLiteral("児童%1").arg(i));
      // About 250 characters, each remark different, every one in the same column.
      QString remark = QStringLiteral("【%1】").arg(i);
      while (remark.size() < 250) remark += stock;
      remarks << remark.left(250);
      add_remark_row(s, "2学期", "国語", remarks.last());
    }
    export_through_the_window("2学期");
    f.desktop->take_box();
    const QString xlsx = f.dir->file(QStringLiteral("通知表所見一覧表_2学期.xlsx"));
    QProcess convert;
    convert.setWorkingDirectory(f.dir->path());
    // A profile of its own inside the test folder keeps the run apart from the user's settings and
    // from a LibreOffice that is already open.
    convert.start(soffice,
                  {QStringLiteral("-env:UserInstallation=file://") + f.dir->file("lo"),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                   QStringLiteral("pdf"), QStringLiteral("--outdir"), f.dir->path(), xlsx});
    QVERIFY(convert.waitForFinished(180000));
    const QString pdf = f.dir->file(QStringLiteral("通知表所見一覧表_2学期.pdf"));
    // LibreOffice names the PDF after the workbook, so the file being there is the sign of
    // success; what it wrote to its error output is shown if it is not.
    QVERIFY2(QFileInfo::exists(pdf), convert.readAllStandardError().constData());
    QProcess text;
    text.start(pdftotext, {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput())
                                  .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // With a single page, the loop below would prove nothing about headings being repeated on
    // later pages.
    QVERIFY2(pages.size() >= 2, qPrintable(QString::number(pages.size())));
    QString all;
    for (const QString& page : pages) {
      QVERIFY2(page.contains(QStringLiteral("通知表所見一覧表")) &&
                   page.contains(QStringLiteral("氏名")),
               qPrintable(page.left(200)));
      all += page;
    }
    all.remove(QRegularExpression(QStringLiteral("\\s")));
    for (const QString& remark : remarks)
      QVERIFY2(all.contains(remark), qPrintable(remark.left(10)));
    // A picture of a printed page for the README.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    // Set by hand when the picture is wanted; otherwise the test ends here. The value is a path
    // without its ending, since pdftoppm adds .png itself.
    const QString picture = qEnvironmentVariable("FUMIDORI_PRINTED_PAGE");
    if (!pdftoppm.isEmpty() && !picture.isEmpty()) {
      QProcess::execute(pdftoppm,
                        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                         QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, picture});
    }
  }

  // A remark longer than a cell holds stops the export by name; nothing goes missing quietly and
  // the old file stays.
  void a_remark_too_long_for_a_cell_stops_the_export() {
    // The second student, number 7, has the long remark, so the message must name the right row
    // and subject and not just the class.
    const auto c = add_class_row("1年2組", "小学校", "山田");
    add_student_row(c, 1, "青木");
    const auto s = add_student_row(c, 7, "井上");
    // An Excel cell holds at most 32,767 characters, so 40,000 cannot be stored whole.
    add_remark_row(s, "1学期", "算数", QString(40000, QChar(u'長')));
    const QString path = f.dir->file("所見.xlsx");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older workbook");
    old.close();
    // What an interrupted export left beside the same target.
    QFile stale(f.dir->file(".~所見-a1B2c3.xlsx"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    f.open();
    f.desktop->paths = {path};
    w()->findChild<ExportPanel*>()->export_to_excel();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(
        box.text.contains(QStringLiteral("「1年2組」の 7番 井上 さんの所見（算数）が長すぎて")),
        qPrintable(box.text));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("an older workbook"));
    // The stale partial file goes even though this export was refused, and the refused export
    // leaves none of its own.
    QVERIFY(files_in(f.dir->path()).filter(".~").isEmpty());
    QVERIFY(f.desktop->opened_paths.isEmpty());
  }
  // A NUL that an older version let into a remark would cut the cell short: the export stops and
  // says where.
  void a_remark_with_a_nul_stops_the_export() {
    const auto s = add_student_row(add_class_row("1年2組", "小学校", "山田"), 7, "井上");
    // QChar(0) is joined on separately so that the text keeps its full length, with the NUL in the
    // middle and a second half that could get lost.
    add_remark_row(s, "1学期", "国語", QStringLiteral("前半") + QChar(0) + QStringLiteral("後半"));
    f.open();
    f.desktop->paths = {f.dir->file("所見.xlsx")};
    w()->findChild<ExportPanel*>()->export_to_excel();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.contains(QStringLiteral(
                 "「1年2組」の 7番 井上 さんの所見（国語）に、Excelに書けない文字（NUL）")),
             qPrintable(box.text));
    QVERIFY(!QFile::exists(f.dir->file("所見.xlsx")));
    // Open in the editor (国語 is shown first) and saved again, it loses the NUL.
    child<RemarkEditor>(w())->save_shoken();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("完了"));  // the class is complete
    // The store holds this one remark, so the column has a single entry, and both halves must be
    // there with only the NUL gone.
    QCOMPARE(sql_column(QStringLiteral("SELECT final_text FROM shoken_records")),
             QStringList{QStringLiteral("前半後半")});
  }

  // A remark taller than a row can be is written whole, and the completion box names it.
  void remarks_too_tall_to_print_are_named() {
    const auto c = add_class_row("1年2組", "小学校", "山田");
    const auto s = add_student_row(c, 7, "井上");
    add_student_row(c, 8, "上田");
    // 2000 characters take 134 lines, which would need 134 * 15 + 4 = 2014 points, while Excel
    // allows a row 409 at most. The text is still well within what a cell can hold, so the export
    // goes ahead.
    const QString tall = QString(2000, QChar(u'長'));
    add_remark_row(s, "1学期", "算数", tall);
    add_remark_row(s, "1学期", "国語", QStringLiteral("短い所見です。"));
    const QJsonObject book = export_through_the_window("1学期");
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("information"));
    // The text must end with this one entry: the short 国語 remark of the same student is not listed
    // after it, nor is 上田, who has no remark.
    QVERIFY2(box.text.endsWith(
                 QStringLiteral("印刷する前に確かめてください。\n・1年2組 7番 井上（算数）")),
             qPrintable(box.text));
    // 井上 has the lowest number in the class and so stands in row 4, whatever the number is; column
    // E is 算数.
    QCOMPARE(cell(book["sheets"].toArray()[0].toObject(), "E4")["value"].toString(), tall);
  }

  // The classes are read one at a time while the workbook is written: a read that fails half-way
  // (the file locked, damaged) stops the export, leaves the earlier workbook as it was and no
  // half-written one beside it.
  void a_read_failing_half_way_leaves_the_old_workbook() {
    const auto c = add_class_row("1年1組", "小学校", "山田");
    add_remark_row(add_student_row(c, 1, "青木"), "2学期", "国語", "前の所見");
    const QString path = f.dir->file("所見.xlsx");
    // The earlier workbook comes from the same writer and the same data, which shows that the
    // second write fails only because of its source.
    QVERIFY(write_term_workbook(path, "2学期", load_term_export(test::data(), "2学期")).ok);
    const QByteArray before = [&] {
      QFile file(path);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const ClassSource classes = term_export_source(test::data(), "2学期");
    int asked = 0;
    bool thrown = false;
    try {
      // The writer asks for one class at a time. The first call hands over the real class and the
      // second throws, so the failure comes after the writer has already received something to
      // write.
      write_term_workbook(path, "2学期", [&]() -> std::optional<ExportClass> {
        if (++asked == 1) return classes();
        throw StoreError(QStringLiteral("database disk image is malformed"), SQLITE_CORRUPT);
      });
    } catch (const StoreError& e) {
      thrown = e.code() == SQLITE_CORRUPT;
    }
    // The writer must let the exception through to its caller, with the code unchanged, after
    // clearing up its own partial file.
    QVERIFY(thrown);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QVERIFY(files_in(f.dir->path()).filter(".~").isEmpty());
  }

#ifndef _WIN32
  // A child process writes the workbook over an older one and is killed at moments spread over the
  // write: the target is always the older workbook or the whole new one, and the next export clears
  // what the kill left.
  void killed_while_writing() {
    const auto c = add_class_row("1年1組", "小学校", "山田");
    // Forty remarks of 2000 characters make the write long enough for kills to land inside it.
    for (int i = 1; i <= 40; ++i) {
      const auto s = add_student_row(c, i, QStringLiteral("児童%1").arg(i));
      add_remark_row(s, "2学期", "国語", QString(2000, QChar(u'古')));
    }
    const QList<ExportClass> older = load_term_export(test::data(), "2学期");
    // Both lists are held in memory, older read before this change and fresh after it. The store
    // is left with 新, which is what each child reads and writes, so the first character tells
    // whose workbook is in place.
    sql("UPDATE shoken_records SET final_text = replace(final_text, '古', '新')");
    const QList<ExportClass> fresh = load_term_export(test::data(), "2学期");
    const QString path = f.dir->file("所見.xlsx");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(write_term_workbook(path, "2学期", fresh).ok);
    // In microseconds, the unit usleep takes below.
    const qint64 takes_us = timer.nsecsElapsed() / 1000;
    QVERIFY(write_term_workbook(path, "2学期", older).ok);
    const auto first_remark = [&](const QString& file) {
      QFile book(file);
      if (!book.open(QIODevice::ReadOnly)) return QString();
      try {
        const QList<RosterRow> rows = read_xlsx(book.readAll());
        // Index 3 is row 4, the first student, and index 2 is column C, the 国語 remark. One
        // character is enough to tell old from new.
        return rows.size() > 3 ? rows[3].at(2).text.left(1) : QString();
      } catch (const RosterFileError& e) {
        // An unreadable workbook gives its error message, which equals neither 古 nor 新 and so
        // fails the check after the kill.
        return e.message();  // not a whole workbook
      }
    };
    // Tries the probe on a workbook known to be the older one before the loop relies on it.
    QCOMPARE(first_remark(path), QStringLiteral("古"));
    int replaced = 0;
    for (int i = 0; i <= 20; ++i) {
      test::Child child(QStringLiteral("write_workbook"), {path});
      QVERIFY(child.wait_ready());
      // From at once to four times what one write takes.
      QThread::usleep(static_cast<unsigned long>(takes_us * i / 5));
      child.kill();
      const QString remark = first_remark(path);
      QVERIFY2(remark == QStringLiteral("古") || remark == QStringLiteral("新"),
               qPrintable(QString::number(i)));
      if (remark == QStringLiteral("新")) {
        ++replaced;
        // Without putting the older workbook back, the next rounds would find 新 whatever their own
        // child had done.
        QVERIFY(write_term_workbook(path, "2学期", older).ok);  // the older one again
      }
    }
    // The kills may have left partial files beside the target; this complete write has to clear
    // them before the folder is checked.
    QVERIFY(write_term_workbook(path, "2学期", fresh).ok);
    QVERIFY(files_in(f.dir->path()).filter(".~").isEmpty());
    // Reported and not checked, because how many kills come too late depends on the speed of the
    // machine.
    qInfo("%d of 21 kills came after the new workbook was in place", replaced);
  }
#endif
#ifdef _WIN32
  // Excel keeps the workbook it shows locked against writing and deleting. Exporting over it names
  // the likely cause, adds the system's own words (whole, not garbled through the ANSI code page),
  // and leaves the file as it was.
  void a_workbook_open_in_excel_is_kept() {
    const auto c = add_class_row("1年2組", "小学校", "山田");
    add_student_row(c, 1, "青木");
    const QString path = f.dir->file("所見.xlsx");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the workbook Excel shows");
    old.close();
    const QString native = QDir::toNativeSeparators(path);
    // Sharing only for reading lets others read the file but not write, rename or delete it while
    // the handle is open, which is enough to act as Excel. The cast fits because wchar_t has 16
    // bits on Windows, and native must outlive the call.
    HANDLE excel =
        CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()), GENERIC_READ, FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(excel != INVALID_HANDLE_VALUE);
    f.open();
    f.desktop->paths = {path};
    w()->findChild<ExportPanel*>()->export_to_excel();
    // Closed before the first check, since a failing check returns from the function at once and
    // would leave the file locked for the clean-up.
    CloseHandle(excel);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    // Windows calls this "access denied"; the box names the likely cause.
    QVERIFY2(
        box.text.contains(QStringLiteral("「所見.xlsx」を置き換えられませんでした。ほかのプログラム"
                                         "（Excel など）でそのファイルを開いていないか")),
        qPrintable(box.text));
    const QString detail = box.text.section(QStringLiteral("詳細: "), 1);
    // Windows ends its message texts with a line break, which must have been trimmed. A
    // replacement character would show that the text was decoded with the wrong encoding.
    QVERIFY2(!detail.isEmpty() && !detail.contains(QChar::ReplacementCharacter) &&
                 !detail.endsWith(QLatin1Char('\n')),
             qPrintable(detail));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the workbook Excel shows"));
    QVERIFY(files_in(f.dir->path()).filter(".~").isEmpty());
  }
#endif
};

// The class with Q_OBJECT is declared in a source file, so the code moc generates for it has to be
// included at the end here, after the full declaration; without it the test would not link.
FUMIDORI_TEST_MAIN(TestExport)
#include "test_export.moc"

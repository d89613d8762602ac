// The school's form drawn to a PDF and read back with pdftotext -bbox: where each text landed,
// how it was set, and what was reported.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "editing/frames.h"
#include "printing/form.h"
#include "printing/ui/form_drawing.h"
#include "printing/ui/form_pdf.h"
#include "support/child_process.h"

// The file is read back by the Linux build: the Windows build writes the same file.
#define NEED_PDFTOTEXT()                                                               \
  do {                                                                                 \
    if (pdftotext_.isEmpty())                                                          \
      QSKIP("poppler-utils is not installed (./scripts/install-deps.sh installs it)"); \
  } while (false)

using namespace fumidori;

namespace {

// pdftotext gives its boxes in points, 72 to the inch, so 10.5 pt comes out as about 3.70 mm. The
// size checks below use the same factor.
constexpr double MM_PER_PT = 25.4 / 72;

// One word of pdftotext's -bbox output, in millimetres from the page's top-left corner.
struct Word {
  QString text;
  QRectF box;
};

// Every test field starts from here: 10.5 pt text that may shrink to 7 pt. Tests that rely on
// exact counts, such as ten characters to 40 mm, depend on these two sizes.
FormField field_at(const QRectF& box, Align align = Align::Left,
                   Writing writing = Writing::Horizontal) {
  FormField f;
  f.content = FieldContent::FixedText;
  f.box_mm = box;
  f.size_pt = 10.5;
  f.min_size_pt = 7;
  f.align = align;
  f.writing = writing;
  return f;
}

// Takes size, alignment and direction from field_at, so a remark is set left and horizontal. Only
// the content kind, subject and term differ, and the term is what DrawOptions::only_term is
// compared with in the tests.
FormField remark_at(const QRectF& box, const QString& subject, const QString& term) {
  FormField f = field_at(box);
  f.content = FieldContent::Remark;
  f.subject = subject;
  f.term = term;
  return f;
}

// Only the name and fields are set, so paper, orientation and background keep the defaults of
// PrintForm. The page images of 210 × 297 units in the tests count on that being A4 portrait.
PrintForm form_of(const QList<FormField>& fields) {
  PrintForm form;
  form.name = QStringLiteral("試しの様式");
  form.fields = fields;
  return form;
}

// The smallest rectangle around all the words. An empty list gives a null rectangle.
QRectF united(const QList<Word>& words) {
  QRectF all;
  for (const Word& w : words) all = all.isNull() ? w.box : all.united(w.box);
  return all;
}

// Puts the words together in pdftotext's order with nothing between them. Text that was spread out
// and so came back as several words can still be compared with the string that was drawn.
QString joined(const QList<Word>& words) {
  QString all;
  for (const Word& w : words) all += w.text;
  return all;
}

// The words whose every character is in `chars`.
QList<Word> words_of(const QList<Word>& words, const QString& chars) {
  // Compares whole code points, not UTF-16 units, so a character outside the basic plane is
  // matched as one character and not by half of its surrogate pair.
  QList<Word> found;
  for (const Word& w : words) {
    bool all = true;
    for (const char32_t c : QStringView(w.text).toUcs4()) {
      if (!QStringView(chars).toUcs4().contains(c)) all = false;
    }
    if (all) found << w;
  }
  return found;
}

// The inked part of `region` (mm) of a page drawn at `dots` per millimetre, in millimetres.
QRectF ink_in(const QImage& page, const QRectF& region, double dots) {
  // One byte per pixel, whatever format the image came in, so that the scan below can index a line
  // by x.
  const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
  // Millimetres become dots, rounded outwards so that a partly covered dot counts, and are then
  // clipped to the image so that a region reaching over the page's edge reads no pixel outside it.
  const QRect area =
      QRectF(region.topLeft() * dots, region.size() * dots).toAlignedRect() & gray.rect();
  // The limits start inverted, so the first inked pixel sets all four. If none is found, right
  // stays at -1, which is the test for an empty region further down.
  int left = area.right() + 1, right = -1, top = area.bottom() + 1, bottom = -1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const uchar* line = gray.constScanLine(y);
    for (int x = area.left(); x <= area.right(); ++x) {
      // Darker than mid-grey counts as ink. The pale rim that antialiasing leaves around a glyph
      // does not.
      if (line[x] >= 128) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  // right and bottom are the last inked pixels themselves, so one is added to reach their far
  // edge: at 8 dots per millimetre, ink ending in pixel 7 ends at 1 mm.
  return QRectF(QPointF(left, top) / dots, QPointF(right + 1, bottom + 1) / dots);
}

// The slack is in millimetres and applies to each side separately. The default of 0.05 allows for
// the rounding of coordinates in the PDF and in pdftotext's output.
bool inside(const QRectF& inner, const QRectF& outer, double slack = 0.05) {
  return inner.left() >= outer.left() - slack && inner.right() <= outer.right() + slack &&
         inner.top() >= outer.top() - slack && inner.bottom() <= outer.bottom() + slack;
}

}  // namespace

// Qt Test runs each private slot as a test, and the slots share the temporary folder, the path of
// pdftotext and the file counter. The class has Q_OBJECT inside a .cpp file, which is why the
// generated .moc is included at the very end.
class TestFormDrawing : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Stays empty when the tool is not found. NEED_PDFTOTEXT looks at this, so a test must pass that
  // macro before it calls read_back or words_in.
  QString pdftotext_;
  // Numbers the PDFs, so a test that writes two of them and compares the results does not
  // overwrite the first.
  int files_ = 0;

  // The pages written as a PDF and read back, one list of words per page.
  QList<QList<Word>> read_back(const PrintForm& form, const QList<QStringList>& pages,
                               const DrawOptions& options = {}) {
    const QString path = dir_.filePath(QStringLiteral("様式%1.pdf").arg(++files_));
    const PrintResult result = write_form_pdf(path, form, pages, options);
    // A failed write is only logged here. The caller notices it through the number of pages that
    // come back.
    if (!result.ok) qWarning() << result.error;
    return words_in(path);
  }

  // Runs pdftotext on the file and parses its HTML from standard output, which is what the last
  // argument "-" selects. If the tool does not finish within 30 seconds the result is an empty
  // list, the same as for a file without pages.
  QList<QList<Word>> words_in(const QString& path) {
    QProcess text;
    text.start(pdftotext_, {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!text.waitForFinished(30000)) return {};
    const QString html = QString::fromUtf8(text.readAllStandardOutput());
    // One expression matches either the start of a page or a whole word, so a single pass over the
    // output meets both in document order and each word can go to the page opened last.
    static const QRegularExpression page(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<QList<Word>> pages;
    for (auto it = page.globalMatch(html); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      // A page start opens a new list even if no word follows, so blank pages still count in the
      // number of pages.
      if (m.captured(0).startsWith(QStringLiteral("<page"))) {
        pages.append(QList<Word>());
        continue;
      }
      if (pages.isEmpty()) continue;
      // The corners are in points from the top left with y growing downwards, as in the form's own
      // boxes, so scaling is all that is needed: 56.7 pt becomes 20 mm.
      const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) * MM_PER_PT,
                       QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()) * MM_PER_PT);
      pages.last().append({m.captured(5), box});
    }
    return pages;
  }

 private slots:
  // Qt Test calls this before any other slot. A missing pdftotext is no failure here: the tests
  // that need it skip themselves, and the others still run.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    pdftotext_ = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  }

  // Looks at the raw bytes and the folder, not at pdftotext's output, so it runs without poppler.
  void the_pdf_is_written_whole_with_its_font() {
    const PrintForm form = form_of({field_at(QRectF(20, 20, 60, 8))});
    QTemporaryDir here;
    const QString path = here.filePath(QStringLiteral("二年三組.pdf"));
    const PrintResult result = write_form_pdf(
        path, form, {{QStringLiteral("山田太郎")}, {QStringLiteral("佐藤花子")}}, {});
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.missing.isEmpty());
    QFile pdf(path);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    // /FontFile2 is the PDF key under which a TrueType font program is embedded. Without it the
    // file would depend on the fonts of the machine that opens or prints it.
    QVERIFY(bytes.contains("/FontFile2"));
    // When the form's font is not installed, Qt resolves the request to another family, and the
    // name in the file would be that one. The name is therefore checked only if the font really
    // resolved to itself.
    if (QRawFont::fromFont(QFont(FORM_DEFAULT_FONT)).familyName() == FORM_DEFAULT_FONT) {
      QVERIFY(bytes.contains("BIZUDMincho"));
    }
    // Nothing left under a temporary name.
    QCOMPARE(QDir(here.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("二年三組.pdf")}));
    // A folder that is not there: a reason, no file.
    const PrintResult nowhere =
        write_form_pdf(here.filePath(QStringLiteral("ない/様式.pdf")), form, {{}}, {});
    // The subfolder in this path was never created, so the writer cannot open its target. It has
    // to say so in the result and not report success.
    QVERIFY(!nowhere.ok);
    QVERIFY(!nowhere.error.isEmpty());
  }

  void alignment_places_the_text_data() {
    // The alignment travels as an int and is cast back in the test, so the enum need not be
    // registered with Qt's meta-type system.
    QTest::addColumn<int>("align");
    QTest::addColumn<QString>("text");
    QTest::newRow("left") << int(Align::Left) << QStringLiteral("山田太郎");
    QTest::newRow("centre") << int(Align::Center) << QStringLiteral("山田太郎");
    QTest::newRow("right") << int(Align::Right) << QStringLiteral("山田太郎");
    QTest::newRow("distributed") << int(Align::Distributed) << QStringLiteral("山田太郎");
    QTest::newRow("distributed, one character") << int(Align::Distributed) << QStringLiteral("山");
    QTest::newRow("centre, half-width digits") << int(Align::Center) << QStringLiteral("2026年度");
  }
  void alignment_places_the_text() {
    NEED_PDFTOTEXT();
    QFETCH(int, align);
    QFETCH(QString, text);
    const QRectF box(30, 50, 60, 9);
    const PrintForm form = form_of({field_at(box, Align(align))});
    const QList<QList<Word>> pages = read_back(form, {{text}});
    QCOMPARE(pages.size(), 1);
    const QList<Word> words = pages[0];
    QCOMPARE(joined(words), text);
    const QRectF all = united(words);
    QVERIFY2(inside(all, box), qPrintable(QStringLiteral("%1,%2 %3×%4")
                                              .arg(all.x())
                                              .arg(all.y())
                                              .arg(all.width())
                                              .arg(all.height())));
    // The side of a full-width character at the field's size, about 3.70 mm.
    const double size = 10.5 * MM_PER_PT;
    switch (Align(align)) {
      case Align::Left:
        QVERIFY(std::abs(all.left() - box.left()) <= 0.5);
        // Holds because the left-aligned row has four full-width characters: 4 × 3.70 is about
        // 14.8 mm. Another text in that row would need another factor.
        QVERIFY(std::abs(all.width() - 4 * size) <= 0.5);
        break;
      case Align::Center:
        QVERIFY(std::abs(all.center().x() - box.center().x()) <= 0.5);
        break;
      case Align::Right:
        QVERIFY(std::abs(all.right() - box.right()) <= 0.5);
        break;
      case Align::Distributed:
        // A single character has no gaps to spread, so it is expected in the centre and not at the
        // left edge.
        if (text.size() == 1) {
          QVERIFY(std::abs(all.center().x() - box.center().x()) <= 0.5);
        } else {
          // Spread across the whole box, the characters evenly apart.
          QVERIFY(std::abs(all.left() - box.left()) <= 0.5);
          QVERIFY(std::abs(all.right() - box.right()) <= 0.5);
          // The gaps are so wide that pdftotext reports each character as a word of its own, which
          // lets the boxes below be compared one by one.
          QCOMPARE(words.size(), text.size());
          // In the 60 mm box the first and last of four characters have their centres about 1.85
          // mm from the edges, which leaves 56.3 mm for three steps of roughly 18.8 mm. That is
          // far above the 7.4 mm asked for below.
          const double step = words[1].box.center().x() - words[0].box.center().x();
          QVERIFY(step > size * 2);
          for (qsizetype i = 2; i < words.size(); ++i) {
            QVERIFY(std::abs(words[i].box.center().x() - words[i - 1].box.center().x() - step) <=
                    0.3);
          }
        }
        break;
    }
    // A lone line stands in the middle of the box's height.
    QVERIFY(std::abs(all.center().y() - box.center().y()) <= 0.5);
  }

  void a_frame_sets_its_grid() {
    NEED_PDFTOTEXT();
    // 10字×3行: a 。 that falls on the 11th cell hangs in the box, the lines spread over it.
    const QRectF box(20, 100, 45, 21);
    // Ten cells by three lines. The text of 29 characters fills them as 11, 10 and 8, the first
    // line being one over because of its hanging 。.
    FormField field = remark_at(box, QStringLiteral("国語"), QStringLiteral("1学期"));
    field.frame_chars = 10;
    field.frame_lines = 3;
    const QString text =
        QStringLiteral("音読がとても上手です。毎日練習を続け、声も大きくなりました");
    // The expected lines come from the editor's own frame setting, so the test ties paper and
    // screen to the same breaks. The literal first line below keeps the two from agreeing on a
    // wrong break.
    const QList<FrameLine> expected = set_in_frame(text, 10);
    QCOMPARE(expected.size(), 3);
    QCOMPARE(expected[0].text, QStringLiteral("音読がとても上手です。"));
    const QList<QList<Word>> pages = read_back(form_of({field}), {{text}});
    QCOMPARE(pages.size(), 1);
    const QList<Word>& words = pages[0];
    // The characters within a line stand close enough that pdftotext reads each line as one word,
    // so words and frame lines can be compared by index.
    QCOMPARE(words.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
      QCOMPARE(words[i].text, expected[i].text);
      QVERIFY(inside(words[i].box, box));
      QVERIFY(std::abs(words[i].box.left() - box.left()) <= 0.5);
      // Row i of three, its text in the middle of the row.
      QVERIFY(std::abs(words[i].box.center().y() - (box.top() + (i + 0.5) * box.height() / 3)) <=
              0.5);
    }
  }

  void vertical_reads_top_to_bottom_right_to_left() {
    NEED_PDFTOTEXT();
    const QRectF box(100, 40, 20, 40);
    FormField field = field_at(box, Align::Left, Writing::Vertical);
    // Thirty kana, none of them twice, because each is looked up below by its character. At 3.70
    // mm a 40 mm column holds ten, so the text cannot stay in one column.
    const QString text =
        QStringLiteral("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ");
    const QList<QList<Word>> pages = read_back(form_of({field}), {{text}});
    QCOMPARE(pages.size(), 1);
    const QList<Word>& words = pages[0];
    QString read;
    for (const Word& w : words) read += w.text;
    // Only the count is compared, since pdftotext may collect the words of neighbouring columns in
    // another order than the text. The order is checked from the positions below.
    QCOMPARE(read.size(), text.size());
    // Each character alone in its place: in text order, down a column, then the next column left.
    QList<Word> glyphs;
    for (const char32_t c : QStringView(text).toUcs4()) {
      const QList<Word> found = words_of(words, QString::fromUcs4(&c, 1));
      // Exactly one match means the character was drawn once and was not joined with its
      // neighbours into a longer word.
      QCOMPARE(found.size(), 1);
      glyphs << found[0];
    }
    int columns = 1;
    for (qsizetype i = 1; i < glyphs.size(); ++i) {
      const QRectF& before = glyphs[i - 1].box;
      const QRectF& now = glyphs[i].box;
      // Centres within 0.3 mm are the same column, where the next character has to be lower.
      // Otherwise a new column must have begun: more than 1 mm to the left and higher up than the
      // character before.
      if (std::abs(now.center().x() - before.center().x()) < 0.3) {
        QVERIFY(now.center().y() > before.center().y());
      } else {
        QVERIFY(now.center().x() < before.center().x() - 1);
        QVERIFY(now.center().y() < before.center().y());
        ++columns;
      }
    }
    QVERIFY(columns >= 2);
    const QRectF all = united(words);
    QVERIFY(inside(all, box));
    // Vertical text starts in the top right corner of the box, so the first character has to touch
    // both of those edges.
    QVERIFY(std::abs(glyphs[0].box.right() - box.right()) <= 0.5);
    QVERIFY(std::abs(glyphs[0].box.top() - box.top()) <= 0.5);
  }

  void vertical_turns_brackets_and_places_small_kana() {
    NEED_PDFTOTEXT();
    const QRectF box(100, 40, 10, 80);
    FormField field = field_at(box, Align::Left, Writing::Vertical);
    // Eleven characters of 14 pt, about 4.94 mm each, need some 54 mm of the 80 mm height, so
    // everything stands in one column and neighbours can be compared by height.
    field.size_pt = 14;
    const QString text = QStringLiteral("「がっこう」へ、ゆく。");
    const QList<QList<Word>> pages = read_back(form_of({field}), {{text}});
    QCOMPARE(pages.size(), 1);
    const QString read = joined(pages[0]);
    QRawFont mincho = QRawFont::fromFont(QFont(FORM_DEFAULT_FONT));
    // Whether the vertical forms exist and where the small kana sit depends on the font, so with a
    // substitute the checks below would say nothing about the form.
    if (mincho.familyName() != FORM_DEFAULT_FONT)
      QSKIP("BIZ UDMincho is not installed (./scripts/install-deps.sh installs it)");
    // The column's own forms where the font has them (searchable as those), 、 and 。 too.
    for (const auto& [horizontal, vertical] : {std::pair{u'「', u'\uFE41'},
                                               {u'」', u'\uFE42'},
                                               {u'、', u'\uFE11'},
                                               {u'。', u'\uFE12'}}) {
      // Each form is asked for separately. A font may have the brackets and lack the punctuation,
      // and then only the forms it has are required.
      if (mincho.supportsCharacter(QChar(vertical))) {
        QVERIFY(read.contains(QChar(vertical)));
        QVERIFY(!read.contains(QChar(horizontal)));
      }
    }
    // The small っ sits up and to the right of where a full-size kana in its place would.
    const Word ga = words_of(pages[0], QStringLiteral("が")).value(0);
    const Word small = words_of(pages[0], QStringLiteral("っ")).value(0);
    const Word ko = words_of(pages[0], QStringLiteral("こ")).value(0);
    QVERIFY(!ga.text.isEmpty() && !small.text.isEmpty() && !ko.text.isEmpty());
    const double em = 14 * MM_PER_PT;
    QVERIFY(small.box.center().x() > ga.box.center().x() + 0.05 * em);
    // が stands directly above っ and こ directly below, so the midpoint of their centres is where a
    // full-size kana would be centred. The small one has to lie at least 0.05 em, about 0.25 mm,
    // above it.
    QVERIFY(small.box.center().y() < (ga.box.center().y() + ko.box.center().y()) / 2 - 0.05 * em);
  }

  void only_the_term_is_printed() {
    NEED_PDFTOTEXT();
    const PrintForm form = form_of(
        {field_at(QRectF(20, 20, 60, 8)),
         remark_at(QRectF(20, 40, 100, 8), QStringLiteral("国語"), QStringLiteral("1学期")),
         remark_at(QRectF(20, 60, 100, 8), QStringLiteral("国語"), QStringLiteral("2学期")),
         remark_at(QRectF(20, 80, 100, 8), QStringLiteral("算数"), QStringLiteral("2学期"))});
    const QStringList texts = {QStringLiteral("山田太郎"), QStringLiteral("一学期の所見"),
                               QStringLiteral("二学期国語"), QStringLiteral("二学期算数")};
    DrawOptions options;
    // Leaves out the remark of the other term and also the fixed text, which has no term. This
    // suits a sheet that was already printed once and goes through the printer again.
    options.only_term = QStringLiteral("2学期");
    const QList<QList<Word>> pages = read_back(form, {texts}, options);
    QCOMPARE(pages.size(), 1);
    QStringList read;
    for (const Word& w : pages[0]) read << w.text;
    QCOMPARE(read, QStringList({QStringLiteral("二学期国語"), QStringLiteral("二学期算数")}));
    const QList<QList<Word>> whole = read_back(form, {texts});
    QCOMPARE(whole[0].size(), 4);
  }

  void a_text_too_long_is_reported_and_never_cut() {
    const QRectF box(20, 30, 50, 12);
    const PrintForm form =
        form_of({field_at(QRectF(20, 20, 40, 8)),
                 remark_at(box, QStringLiteral("総合所見"), QStringLiteral("1学期"))});
    QString remark;
    // The sentence has 32 characters and the length is tested before each addition, so the loop
    // stops at 256. Even at 7 pt and 80 % width, the 50 × 12 mm box holds only about a hundred.
    for (int i = 0; remark.size() < 240; ++i) {
      remark += QStringLiteral("友達と協力して課題に取り組み、最後までやり遂げる力がつきました。");
    }
    const QStringList texts = {QStringLiteral("山田太郎"), remark};
    // The number is the position of the field in the form: 0 is the name, which fits, and 1 is the
    // remark.
    const QList<FieldProblem> expected = {{1, QStringLiteral("入りきりません")}};
    // The check without drawing and the drawing itself have to report the same problems, or a
    // warning before printing would not match what comes out.
    QCOMPARE(form_problems(form, texts, {}), expected);
    QImage page(210, 297, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QList<FieldProblem> problems;
    draw_form_page(painter, form, texts, {}, &problems);
    painter.end();
    QCOMPARE(problems, expected);
    // Placed after the checks that need no PDF, so those still run where pdftotext is missing.
    NEED_PDFTOTEXT();
    // Every character is on the page.
    const QList<QList<Word>> pages = read_back(form, {texts});
    QCOMPARE(pages.size(), 1);
    QString read;
    for (const Word& w : pages[0]) {
      // The name is on the same page. Dropping its word leaves just the remark, which must then
      // match to the last character.
      if (w.text != texts[0]) read += w.text;
    }
    QCOMPARE(read, remark);
  }

  void the_preview_marks_what_does_not_fit_in_red() {
    const PrintForm form = form_of({field_at(QRectF(20, 20, 30, 6))});
    const QStringList texts = {
        QStringLiteral("とても長い名前の人がいて枠に入りません本当に入りません")};
    // Draws the same page as preview or as paper and counts the clearly red and the clearly dark
    // pixels. The blended edges of the glyphs fall under neither threshold.
    const auto reds = [&](bool preview) {
      QImage page(1680, 2376, QImage::Format_RGB32);
      page.fill(Qt::white);
      QPainter painter(&page);
      DrawOptions options;
      options.preview = preview;
      draw_form_page(painter, form, texts, options);
      painter.end();
      int red = 0;
      int dark = 0;
      // 8 dots a millimetre: the box and what runs out of it.
      for (int y = 100; y < 400; ++y) {
        for (int x = 100; x < 1000; ++x) {
          const QColor c = page.pixelColor(x, y);
          if (c.red() > 180 && c.green() < 120 && c.blue() < 120) ++red;
          if (c.red() < 100 && c.green() < 100 && c.blue() < 100) ++dark;
        }
      }
      return std::pair{red, dark};
    };
    const auto [preview_red, preview_dark] = reds(true);
    const auto [paper_red, paper_dark] = reds(false);
    QVERIFY(preview_red > 50);
    // No dark pixel may remain in the preview: the whole text turns red, not only the part that
    // runs out of the box. On paper it is the reverse, so the warning colour never gets printed.
    QCOMPARE(preview_dark, 0);
    QCOMPARE(paper_red, 0);
    QVERIFY(paper_dark > 50);
  }

  void the_background_is_drawn_when_asked() {
    // Much smaller than the page image on purpose. The pixel checked below, at (150, 250), is blue
    // only if the scan was stretched over the whole page, and it lies well away from the field's
    // text.
    QImage scan(21, 29, QImage::Format_RGB32);
    scan.fill(QColor(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(scan.save(&buffer, "PNG"));
    PrintForm form = form_of({field_at(QRectF(20, 20, 30, 6))});
    form.background = png;
    for (const bool background : {true, false}) {
      QImage page(210, 297, QImage::Format_RGB32);
      page.fill(Qt::white);
      QPainter painter(&page);
      DrawOptions options;
      options.background = background;
      draw_form_page(painter, form, {QStringLiteral("山田")}, options);
      painter.end();
      // Compares two booleans, so one line covers both passes: blue when the background was asked
      // for, anything else when it was not.
      QCOMPARE(page.pixelColor(150, 250) == QColor(0, 0, 255), background);
    }
  }

  void shrinks_then_narrows_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shrinks");
    QTest::addColumn<bool>("narrows");
    QTest::addColumn<bool>("fits");
    // 40 mm hold 10 characters at 10.5 pt, 11 at 10 pt, 16 at 7 pt, 20 at 7 pt in 80 % width.
    QTest::newRow("fits") << QStringLiteral("一二三四五六七八九十") << false << false << true;
    QTest::newRow("slightly long")
        << QStringLiteral("一二三四五六七八九十壱") << true << false << true;
    // Eighteen characters need about 44.5 mm at 7 pt, so shrinking alone is not enough. Narrowed
    // to roughly 90 % they go into the 40 mm.
    QTest::newRow("longer") << QStringLiteral("一二三四五六七八九十壱弐参肆伍陸漆捌") << true
                            << true << true;
    // Twenty-two characters need about 43.5 mm even at 7 pt and 80 % width, so both limits are
    // reached and the text still does not fit.
    QTest::newRow("too long") << QStringLiteral("一二三四五六七八九十壱弐参肆伍陸漆捌玖拾廿卅")
                              << true << true << false;
  }
  void shrinks_then_narrows() {
    QFETCH(QString, text);
    QFETCH(bool, shrinks);
    QFETCH(bool, narrows);
    QFETCH(bool, fits);
    FormField field = field_at(QRectF(20, 20, 40, 5));
    const FieldFit fit = fit_field(field, text);
    QCOMPARE(fit.fits, fits);
    QCOMPARE(fit.size_pt < field.size_pt, shrinks);
    QCOMPARE(fit.stretch < 1, narrows);
    // Narrowing is the second resort: it may begin only once the size has gone down to the field's
    // minimum.
    if (narrows) QCOMPARE(fit.size_pt, field.min_size_pt);
    // The glyphs are not squeezed below 80 %, even if the text then runs out of its box.
    QVERIFY(fit.stretch >= 0.8);
    NEED_PDFTOTEXT();
    // On paper: the glyphs' height is the size, their width the size narrowed.
    const QList<QList<Word>> pages = read_back(form_of({field}), {{text}});
    QCOMPARE(pages.size(), 1);
    const QRectF all = united(pages[0]);
    QCOMPARE(joined(pages[0]), text);
    // A single character drawn at the full 10.5 pt serves as the measure. pdftotext's box height
    // follows the font's metrics and not the bare size, so only the ratio of two heights can be
    // compared with the ratio of the sizes.
    const QList<QList<Word>> plain = read_back(form_of({field}), {{QStringLiteral("一")}});
    const double full_height = plain[0][0].box.height();
    const Word& first = pages[0][0];
    QVERIFY(std::abs(first.box.height() / full_height - fit.size_pt / field.size_pt) < 0.02);
    // The average over the word's full-width characters. For 18 characters at 7 pt narrowed to 90
    // % it is about 2.22 mm.
    const double char_width = first.box.width() / first.text.size();
    QVERIFY(std::abs(char_width - fit.size_pt * MM_PER_PT * fit.stretch) < 0.05);
    // A text that does not fit is drawn whole and may leave the box, so only the fitting rows are
    // held to it.
    if (fits) QVERIFY(inside(all, field.box_mm));
  }

  void the_offset_moves_every_field_and_nothing_else() {
    NEED_PDFTOTEXT();
    FormField vertical = field_at(QRectF(150, 30, 20, 50), Align::Left, Writing::Vertical);
    FormField framed =
        remark_at(QRectF(20, 100, 45, 21), QStringLiteral("国語"), QStringLiteral("1学期"));
    framed.frame_chars = 10;
    framed.frame_lines = 3;
    // One field for each way of setting text, distributed, vertical, framed and right-aligned,
    // since the offset has to reach all of them alike.
    const PrintForm form = form_of({field_at(QRectF(20, 20, 60, 8), Align::Distributed), vertical,
                                    framed, field_at(QRectF(100, 200, 60, 8), Align::Right)});
    const QStringList texts = {QStringLiteral("山田太郎"), QStringLiteral("縦に書く文字の列"),
                               QStringLiteral("音読が上手になりました。毎日練習を続けました"),
                               QStringLiteral("2026年度")};
    DrawOptions moved;
    // To the right and up, as y grows downwards. The unequal amounts and signs would show up
    // swapped axes or a wrong sign.
    moved.offset_mm = QPointF(3.5, -2.25);
    const QList<QList<Word>> before = read_back(form, {texts});
    const QList<QList<Word>> after = read_back(form, {texts}, moved);
    QCOMPARE(before.size(), 1);
    QCOMPARE(after.size(), 1);
    QCOMPARE(after[0].size(), before[0].size());
    // Makes sure the loop below has enough words to compare. Two empty pages would otherwise pass
    // as equal.
    QVERIFY(before[0].size() > 8);
    for (qsizetype i = 0; i < before[0].size(); ++i) {
      QCOMPARE(after[0][i].text, before[0][i].text);
      const QPointF moved_by = after[0][i].box.topLeft() - before[0][i].box.topLeft();
      QVERIFY(std::abs(moved_by.x() - 3.5) < 0.05);
      QVERIFY(std::abs(moved_by.y() + 2.25) < 0.05);
      // The offset shifts and must not scale, so the width of each word stays as it was.
      QVERIFY(std::abs(after[0][i].box.width() - before[0][i].box.width()) < 0.05);
    }
  }

  void a_character_the_font_lacks_comes_from_a_fallback_and_stays_searchable() {
    NEED_PDFTOTEXT();
    QRawFont mincho = QRawFont::fromFont(QFont(FORM_DEFAULT_FONT));
    // If the form's font has the character, no fallback is used and there is nothing to test.
    if (mincho.supportsCharacter(U'𠮷')) QSKIP("The form's font has 𠮷 itself");
    const PrintForm form = form_of({field_at(QRectF(20, 20, 60, 8))});
    const QList<QList<Word>> pages = read_back(form, {{QStringLiteral("𠮷田一郎")}});
    QCOMPARE(pages.size(), 1);
    QCOMPARE(joined(pages[0]), QStringLiteral("𠮷田一郎"));
  }

  void a_character_no_font_has_is_listed() {
    const PrintForm form = form_of({field_at(QRectF(20, 20, 60, 8))});
    // A code point from a private use plane, to which Unicode assigns no character, so no ordinary
    // font is expected to have a glyph for it.
    const QString odd = QString::fromUcs4(U"\U000F0001", 1);
    const QStringList texts = {QStringLiteral("山田") + odd + QStringLiteral("郎")};
    const QList<FieldProblem> expected = {
        {0, QStringLiteral("印刷できない文字があります「") + odd + QStringLiteral("」")}};
    QCOMPARE(form_problems(form, texts, {}), expected);
    QImage page(210, 297, QImage::Format_RGB32);
    QPainter painter(&page);
    QList<FieldProblem> problems;
    draw_form_page(painter, form, texts, {}, &problems);
    painter.end();
    QCOMPARE(problems, expected);
    const PrintResult result = write_form_pdf(dir_.filePath(QStringLiteral("欠け.pdf")), form,
                                              {{QStringLiteral("一")}, texts}, {});
    QVERIFY(result.ok);
    // A missing character does not stop the file from being written. The result names the sheet,
    // counted from 1, so the text at index 1 of the class is reported as the second sheet.
    QCOMPARE(result.missing, QStringList({QStringLiteral("2枚目「") + odd + QStringLiteral("」")}));
  }

  // The preview image, the PDF, and a PDF writer with margins as a printer has them put the ink in
  // the same places.
  void the_preview_is_the_paper() {
    // This test needs the other poppler tool, which turns pages into images, so it looks for that
    // one itself and does not use the macro.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
      QSKIP("poppler-utils is not installed (./scripts/install-deps.sh installs it)");
    FormField framed =
        remark_at(QRectF(20, 100, 45, 21), QStringLiteral("国語"), QStringLiteral("1学期"));
    framed.frame_chars = 10;
    framed.frame_lines = 3;
    const PrintForm form =
        form_of({field_at(QRectF(20, 20, 60, 8), Align::Distributed),
                 field_at(QRectF(150, 30, 20, 50), Align::Left, Writing::Vertical), framed});
    const QStringList texts = {QStringLiteral("山田太郎"),
                               QStringLiteral("「縦書き」の列、ちょっとコーヒー。"),
                               QStringLiteral("音読がとても上手です。毎日練習を続けました")};
    constexpr double dots = 8;
    // 1680 × 2376 pixels, the size pdftoppm is told to produce below, so that one scale converts
    // both images to millimetres.
    QImage preview(210 * dots, 297 * dots, QImage::Format_RGB32);
    preview.fill(Qt::white);
    {
      QPainter painter(&preview);
      draw_form_page(painter, form, texts, {});
    }
    const QString whole = dir_.filePath(QStringLiteral("紙.pdf"));
    QVERIFY(write_form_pdf(whole, form, {texts}, {}).ok);
    const QString margins = dir_.filePath(QStringLiteral("余白.pdf"));
    {
      // With margins set, the writer's painter has its origin at the corner of the printable area
      // and not of the sheet. The drawing has to make up for the 12 and 15 mm, or every field
      // would be shifted.
      QPdfWriter writer(margins);
      writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(12, 15, 8, 10), QPageLayout::Millimeter));
      // The painter is declared after the writer and so destroyed first. Both are gone at the end
      // of the block, and the file is complete when pdftoppm opens it.
      QPainter painter(&writer);
      draw_form_page(painter, form, texts, {});
    }
    for (const QString& pdf : {whole, margins}) {
      const QString base = pdf + QStringLiteral(".page");
      QProcess render;
      // With -singlefile the output is the base name plus .pgm, without a page number, which is
      // the name read back below.
      render.start(pdftoppm,
                   {QStringLiteral("-gray"), QStringLiteral("-singlefile"),
                    QStringLiteral("-scale-to-x"), QString::number(210 * dots),
                    QStringLiteral("-scale-to-y"), QString::number(297 * dots), pdf, base});
      QVERIFY(render.waitForFinished(30000));
      const QImage paper(base + QStringLiteral(".pgm"));
      QVERIFY(!paper.isNull());
      for (const FormField& f : form.fields) {
        // Three millimetres more on every side, so that ink that has slipped out of the box is
        // measured and not cut off at its edge.
        const QRectF region = f.box_mm.adjusted(-3, -3, 3, 3);
        const QRectF on_screen = ink_in(preview, region, dots);
        const QRectF on_paper = ink_in(paper, region, dots);
        QVERIFY(!on_screen.isEmpty());
        QVERIFY(inside(on_paper, f.box_mm));
        for (const double gap :
             {on_screen.left() - on_paper.left(), on_screen.right() - on_paper.right(),
              on_screen.top() - on_paper.top(), on_screen.bottom() - on_paper.bottom()}) {
          // Half a millimetre is 4 dots at this scale. Each of the four edges is compared, so a
          // change in size is noticed as well as a shift.
          QVERIFY2(std::abs(gap) <= 0.5, qPrintable(QString::number(gap)));
        }
      }
    }
  }

  void the_class_is_one_page_each() {
    NEED_PDFTOTEXT();
    const PrintForm form = form_of({field_at(QRectF(20, 20, 60, 8))});
    // One list of texts per pupil gives one page each, in the order of the lists.
    const QList<QList<Word>> pages = read_back(
        form, {{QStringLiteral("一番")}, {QStringLiteral("二番")}, {QStringLiteral("三番")}});
    QCOMPARE(pages.size(), 3);
    QCOMPARE(joined(pages[1]), QStringLiteral("二番"));
    QCOMPARE(joined(pages[2]), QStringLiteral("三番"));
  }

  void the_alignment_page_marks_known_places() {
    NEED_PDFTOTEXT();
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
      QSKIP("poppler-utils is not installed (./scripts/install-deps.sh installs it)");
    const QList<QPointF> marks = alignment_marks_mm(QSizeF(210, 297));
    // The corner marks lie 20 mm in from the edges, 210 - 20 = 190 and 297 - 20 = 277, and the
    // fifth is the middle of the sheet.
    QCOMPARE(marks, QList<QPointF>({{20, 20}, {190, 20}, {105, 148.5}, {20, 277}, {190, 277}}));
    // Filled by the first pass, which has no offset, and then used as the reference for the
    // second. The pass with the zero offset therefore has to come first.
    QList<QRectF> unmoved;
    for (const QPointF offset : {QPointF(), QPointF(1.5, -1)}) {
      const QString path = dir_.filePath(QStringLiteral("位置合わせ%1.pdf").arg(++files_));
      {
        QPdfWriter writer(path);
        writer.setPageLayout(form_page_layout(PrintForm()));
        QPainter painter(&writer);
        draw_alignment_page(painter, PaperSize::A4, Orientation::Portrait, offset);
      }
      const QList<QList<Word>> pages = words_in(path);
      QCOMPARE(pages.size(), 1);
      // The crosses: ink along both arms through each mark, moved by the offset.
      constexpr double dots = 8;
      QProcess render;
      render.start(pdftoppm,
                   {QStringLiteral("-gray"), QStringLiteral("-singlefile"),
                    QStringLiteral("-scale-to-x"), QString::number(210 * dots),
                    QStringLiteral("-scale-to-y"), QString::number(297 * dots), path, path});
      QVERIFY(render.waitForFinished(30000));
      const QImage paper(path + QStringLiteral(".pgm"));
      QVERIFY(!paper.isNull());
      for (const QPointF& mark : marks) {
        const QPointF at = mark + offset;
        // The window reaches 4.5 mm each way from where the mark should be. Arms that fill it give
        // a rectangle of about 9 × 9 mm centred on the mark. A cross in the wrong place is cut off
        // on one side, which moves the centre or makes the rectangle too small.
        const QRectF cross = ink_in(paper, QRectF(at - QPointF(4.5, 4.5), QSizeF(9, 9)), dots);
        QVERIFY(std::abs(cross.center().x() - at.x()) <= 0.25);
        QVERIFY(std::abs(cross.center().y() - at.y()) <= 0.25);
        QVERIFY(cross.width() > 8.5 && cross.height() > 8.5);
      }
      // Each cross's coordinates written beside it (pdftotext splits them at the space).
      QList<QRectF> labels;
      for (const QPointF& mark : marks) {
        // Numbers are written without trailing zeros, so the middle mark reads "(105, 148.5)" and
        // the first "(20, 20)".
        const QString label = QStringLiteral("(%1, %2)").arg(mark.x()).arg(mark.y());
        QList<QRectF> found;
        for (qsizetype i = 0; i + 1 < pages[0].size(); ++i) {
          // The label came back as two words, so each neighbouring pair is joined again with a
          // space and compared. The box of the label is then the union of both.
          if (pages[0][i].text + QLatin1Char(' ') + pages[0][i + 1].text == label) {
            found << pages[0][i].box.united(pages[0][i + 1].box);
          }
        }
        QCOMPARE(found.size(), 1);
        // With the offset taken off again, the label can be compared with the unmoved mark in both
        // passes.
        const QRectF near = found[0].translated(-offset);
        QVERIFY(near.top() > mark.y() && near.top() < mark.y() + 6);
        // The label may stand on either side of the mark, 2 mm away from it: its left edge to the
        // right, or its right edge to the left.
        QVERIFY(std::abs(near.left() - (mark.x() + 2)) <= 0.5 ||
                std::abs(near.right() - (mark.x() - 2)) <= 0.5);
        labels << found[0];
      }
      if (unmoved.isEmpty()) {
        unmoved = labels;
        continue;
      }
      for (qsizetype i = 0; i < labels.size(); ++i) {
        const QPointF moved = labels[i].topLeft() - unmoved[i].topLeft();
        // The labels must move by exactly the offset, like the crosses, so that the printed
        // coordinates stay beside the marks they belong to.
        QVERIFY(std::abs(moved.x() - offset.x()) < 0.05 && std::abs(moved.y() - offset.y()) < 0.05);
      }
    }
  }
};

FUMIDORI_TEST_MAIN(TestFormDrawing)
#include "test_form_drawing.moc"

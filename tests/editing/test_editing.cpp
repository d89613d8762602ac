/*
 * Exercises remark writing for school classes at two levels: helper functions called directly with
 * tables of input and expected output, and the whole main window driven by key presses, input
 * method commits, clicks and combo box choices. A window test first writes its rows into the test
 * database, then opens the window, acts on widgets found by object name, and checks labels, the
 * unsaved-change guard, the message boxes caught by the fake desktop and the stored rows. The
 * order matters: rows must exist before the window opens, and the answer to a question box must be
 * queued before the action that raises it. Each test starts from a freshly prepared fixture.
 */
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "domain/domain.h"
#include "editing/checks.h"
#include "editing/frames.h"
#include "editing/remarks.h"
#include "editing/ui/frame_preview.h"
#include "editing/ui/remark_editor.h"
#include "review/look_alike.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "support/window_fixture.h"
#include "ui/theme.h"

using namespace fumidori;
using namespace fumidori::test;

namespace {

// Opens a tab of the library beside the editor, as a click on it does.
void open_library_tab(QWidget* window, int index) {
  // A tab bar has no child widget per tab, so the click has to be aimed at the middle of the
  // rectangle the bar reports for that index.
  QTabBar* bar = test::child<QTabWidget>(window, "notebook_library")->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// These strings are both the visible combo entries and the values stored in the term and subject
// columns, so the same constants serve for choosing an entry and for seeding a row.
const QString KOKUGO = QStringLiteral("国語");
const QString SANSU = QStringLiteral("算数");
const QString T1 = QStringLiteral("1学期");
const QString T2 = QStringLiteral("2学期");
const QString T3 = QStringLiteral("3学期");

// Reads the text colour back from a label's style sheet: "color: " is 7 characters long, and so is
// a value such as #E74C3C, hence the two sevens. The first match wins, so a "background-color: "
// placed earlier in the sheet would be returned instead. If nothing matches, the result is some
// other piece of the sheet and the comparison fails.
QString colour_of(QLabel* label) {
  const QString css = label->styleSheet();
  const int at = css.indexOf(QStringLiteral("color: "));
  return css.mid(at + 7, 7);
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once per row and reads the
// columns by name through QFETCH. Column names and types must therefore agree between the two.
class TestEditing : public QObject {
  Q_OBJECT

  WindowFixture f;
  // Usable between f.open() and f.window.reset(). Tests that never open the window must not go
  // through it.
  MainWindow* w() { return f.window.get(); }

  // A class of `count` students named 生徒1, 生徒2, … numbered 1, 2, …
  std::int64_t make_class(const QString& name, int count, QList<std::int64_t>* ids = nullptr,
                          const QString& school_type = QStringLiteral("小学校")) {
    // Ids are appended in number order, so ids[0] belongs to 生徒1 and ids[i] to the entry at index
    // i of the student combo. Tests rely on this to match a stored row with a combo position.
    const auto c = add_class_row(name, school_type, QStringLiteral("山田"));
    for (int i = 1; i <= count; ++i) {
      const auto id = add_student_row(c, i, QStringLiteral("生徒%1").arg(i));
      if (ids) ids->append(id);
    }
    return c;
  }

 private slots:
  // Runs once, before the first test, so the look is in place by the time a window is built.
  void initTestCase() { setup_application_look(); }
  // Runs before each test and before each row of a data-driven test, so rows never see each
  // other's database content.
  void init() { f.prepare(); }
  void cleanup() {
    // finish() returns a description of what the test left behind, and a non-empty one fails the
    // test that has just run, with that description as the message. A test that expects a message
    // box therefore has to take it.
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // -- checks without a window
  // ---------------------------------------------------------------------

  // The text set into a frame's lines: "|" between lines.
  void frame_line_breaking_data() {
    // The width is counted in full-width cells, and a half-width character takes half a cell. The
    // rows pin down which characters may hang past the edge, which may not start or end a line,
    // and how far back a break moves.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("chars");
    QTest::addColumn<QString>("lines");
    QTest::newRow("exact fit") << "あいうえお" << 5 << "あいうえお";
    QTest::newRow("one character over") << "あいうえおか" << 5 << "あいうえお|か";
    // The 。 is a sixth character in a five-cell line. It stays past the edge, so the text needs
    // one line and not two.
    QTest::newRow("。 hangs") << "あいうえお。" << 5 << "あいうえお。";
    QTest::newRow("、 hangs, the rest goes on") << "あいうえお、かき" << 5 << "あいうえお、|かき";
    QTest::newRow("a break after a hanging 。 adds no line")
        << "あいうえお。\nか" << 5 << "あいうえお。|か";
    // っ may not start a line, so the break moves back by one and お goes down with it: four cells
    // above, then おっと.
    QTest::newRow("small kana carries the one before")
        << "あいうえおっと" << 5 << "あいうえ|おっと";
    QTest::newRow("closing bracket carries") << "あいうえお」と" << 5 << "あいうえ|お」と";
    QTest::newRow("long vowel mark carries") << "あいうえおー" << 5 << "あいうえ|おー";
    // Both ー and っ are barred from a line start, so the break moves back past the two of them to
    // い, leaving one character on the first line.
    QTest::newRow("a run of them carries back") << "あいっー" << 3 << "あ|いっー";
    QTest::newRow("opening bracket never ends a line")
        << "あいう「えお」" << 4 << "あいう|「えお」";
    // With one cell per line, carrying あ down would leave an empty line above it, so the rule
    // gives way and ー starts a line.
    QTest::newRow("a line of one keeps its character") << "あー" << 1 << "あ|ー";
    // A closing bracket never starts a line, also after a 。 that would hang.
    QTest::newRow("closing bracket after a hanging 。")
        << "あいうえお。」と" << 5 << "あいうえ|お。」と";
    // The five cells end at ね. The 。 alone would hang, but the 」 after it may not start a line
    // either, so ね goes down together with both.
    QTest::newRow("a quotation at the line's end") << "「やったね。」" << 5 << "「やった|ね。」";
    // The only character that could be carried is the first of the line, so both marks hang and a
    // one-cell line ends up holding three characters.
    QTest::newRow("nothing to carry: 。 and 」 hang together") << "あ。」" << 1 << "あ。」";
    // A pasted run of characters that may not start a line fills the lines as they come.
    QTest::newRow("a run of ー") << "ーーーーーーー" << 3 << "ーーー|ーーー|ー";
    // Ten half-width letters at two to a cell fill exactly five cells. The eleventh, in the next
    // row, opens a new line.
    QTest::newRow("half-width run: two to a cell") << "abcdefghij" << 5 << "abcdefghij";
    QTest::newRow("half-width run, one over") << "abcdefghijk" << 5 << "abcdefghij|k";
    // あa takes one and a half cells, and い would bring it to two and a half, so the line breaks
    // with half a cell unused.
    QTest::newRow("mixed widths") << "あaいbう" << 2 << "あa|いb|う";
    QTest::newRow("line breaks, LF and CRLF") << "あい\nう\r\nえ" << 5 << "あい|う|え";
    // The line break at the end opens a fourth, empty line, which shows as the closing "|" of the
    // expected text.
    QTest::newRow("an empty line counts") << "あ\n\nい\n" << 5 << "あ||い|";
    // Both 𠮷 and the emoji are surrogate pairs in a QString. Counting UTF-16 units would make them
    // two cells wide or split them in the middle.
    QTest::newRow("𠮷 and emoji are one cell each") << "𠮷野家😀です" << 2 << "𠮷野|家😀|です";
    QTest::newRow("empty text takes no line") << "" << 5 << "";
  }
  void frame_line_breaking() {
    QFETCH(QString, text);
    QFETCH(int, chars);
    QFETCH(QString, lines);
    QStringList set;
    for (const FrameLine& line : set_in_frame(text, chars)) set << line.text;
    QCOMPARE(set.join(QLatin1Char('|')), lines);
    // Joining gives "" both for no lines and for a single empty line, so the comparison above
    // can't tell the two apart. This one can: only an empty text may yield an empty list.
    QCOMPARE(set.isEmpty(), text.isEmpty());
  }

  void frame_fit_line() {
    // Five cells per line, two lines.
    const Frame frame{5, 2};
    // The second line is かきabc: two full cells plus three half cells make 3.5, which the text
    // reports as 4, so a half-used cell counts as used.
    FrameFit fit = fit_in_frame(QStringLiteral("あいうえおかきabc"), frame);
    QCOMPARE(frame_line_text(fit, frame), QStringLiteral("枠: 2 / 2 行（最後の行 4 / 5 字）"));
    QVERIFY(fit.fits);
    // Eleven characters fill two lines of five and leave one over. The line count is still given
    // in full, 3 of 2, when the text does not fit.
    fit = fit_in_frame(QStringLiteral("あいうえおかきくけこさ"), frame);
    QCOMPARE(frame_line_text(fit, frame), QStringLiteral("枠: 3 / 2 行（最後の行 1 / 5 字）"));
    QVERIFY(!fit.fits);
    // Kept as one settings row; a size that is no size is no frame.
    const Frames frames = frames_from_json(
        frames_to_json({{QStringLiteral("小学校"), {{QStringLiteral("総合所見"), Frame{35, 5}}}}}));
    QCOMPARE(frame_for(frames, QStringLiteral("小学校"), QStringLiteral("総合所見")),
             (Frame{35, 5}));
    // A subject that has no entry gives a default Frame and not an error.
    QCOMPARE(frame_for(frames, QStringLiteral("小学校"), QStringLiteral("国語")), Frame{});
    // A zero size and an entry that is not a pair of numbers are both dropped one by one, which
    // leaves the school type with no frames at all.
    QVERIFY(frames_from_json(QStringLiteral("{\"小学校\":{\"国語\":[0,5],\"算数\":[\"x\"]}}"))
                .value(QStringLiteral("小学校"))
                .isEmpty());
    // Text that can't be parsed gives an empty set, so a damaged settings row means no frames.
    QVERIFY(frames_from_json(QStringLiteral("not json")).isEmpty());
  }

  void expression_check_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    // The phrases overlap: できない is contained in できない。 and both are listed, so a match does not use
    // up the text it covers.
    QTest::newRow("both rows for できない。")
        << "この子はできない。"
        << " ⚠️ 配慮表現の警告: 「できない」➔ 変換案: "
           "〜に伸びしろが見られます "
           "/ "
           "〜に向けて練習中です"
           " / 「できない。」➔ 変換案: 〜に取り組んでいる最中です";
    // The match is on plain substrings without word boundaries, so 複雑 (complicated) triggers the
    // entry for 雑.
    QTest::newRow("inside a longer word")
        << "複雑な問題"
        << " ⚠️ 配慮表現の警告: 「雑」➔ 変換案: 大らか / "
           "伸び伸びとした";
    // 頑固 comes first in the text but second in the warning. The order follows the phrase list, so
    // reordering that list changes the visible line.
    QTest::newRow("list order, not text order")
        << "頑固で短気"
        << " ⚠️ 配慮表現の警告: 「短気」➔ 変換案: 情熱的 / "
           "自分の考えをしっかり持っている"
           " / 「頑固」➔ 変換案: 意志が強く自分の考えを大切にする";
    QTest::newRow("clean") << "毎日こつこつ努力しました。"
                           << " Check: 配慮表現・表現上の懸念は見つかりませんでした。";
    QTest::newRow("empty") << ""
                           << " Check: 配慮表現・表現上の懸念は見つかりませんでした。";
  }
  void expression_check() {
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(ng_check_line(text).text, line);
    // The colour is derived from the expected text: a line that starts with the warning sign must
    // be red, and any other must be green.
    QCOMPARE(ng_check_line(text).foreground, line.startsWith(QStringLiteral(" ⚠️"))
                                                 ? QStringLiteral("#E74C3C")
                                                 : QStringLiteral("#27AE60"));
  }

  void count_line_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("colour");
    // The rows sit on either side of both limits, 120 and 250, and show that the limits themselves
    // count as within the range.
    QTest::newRow("119") << 119 << "#E74C3C";
    QTest::newRow("120") << 120 << "#27AE60";
    QTest::newRow("250") << 250 << "#27AE60";
    QTest::newRow("251") << 251 << "#E74C3C";
  }
  void count_line() {
    QFETCH(int, length);
    QFETCH(QString, colour);
    // The text is one hiragana letter repeated, with no blanks at its ends, so stripping can't
    // alter the expected count.
    const CheckLine line = char_count_line(QString(length, QChar(0x3042)), 120, 250);
    QCOMPARE(line.text,
             QStringLiteral("現在の文字数: %1 文字 (設定範囲: 120 〜 250 文字)").arg(length));
    QCOMPARE(line.foreground, colour);
  }

  void progress_data() {
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("text");
    // 1/3 is 33.3 percent and is shown as 33.
    QTest::newRow("1 of 3") << 1 << 3 << 33 << "進捗: 1/3人 (33%)";
    // 29/50 times 100 comes out just below 58 in double arithmetic, and cutting off the fraction
    // gives 57. Integer arithmetic (29 * 100 / 50) or rounding would show 58 and fail this row.
    QTest::newRow("29 of 50 truncates the float product")
        << 29 << 50 << 57 << "進捗: 29/50人 (57%)";
    QTest::newRow("all") << 7 << 7 << 100 << "進捗: 7/7人 (100%)";
    // With no students there is nothing to divide by, so the percentage is 0. The text also drops
    // the 人 that the other rows have.
    QTest::newRow("empty class") << 0 << 0 << 0 << "進捗: 0/0 (0%)";
  }
  void progress() {
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(int, percent);
    QFETCH(QString, text);
    QCOMPARE(progress_percent(done, total), percent);
    QCOMPARE(progress_text(done, total), text);
  }

  void previous_term_texts_data() {
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("stored_term");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    // The stored term is the one before the chosen term, and its text appears under a heading that
    // names that earlier term.
    QTest::newRow("3学期 shows 2学期") << T3 << T2 << "漢字を丁寧に書きました。"
                                       << "【2学期 の所見内容】\n\n漢字を丁寧に書きました。";
    // An empty stored_term means that no row is written. The next row writes one with an empty
    // text, and both must give the same notice.
    QTest::newRow("2学期 without a record") << T2 << ""
                                            << ""
                                            << "※ 1学期 の所見は未入力または登録されていません。";
    QTest::newRow("2学期 with an empty record")
        << T2 << T1 << ""
        << "※ 1学期 の所見は未入力または登録されていません。";
    // The first term has no earlier one within the year, so the notice is fixed. The text stored
    // for 1学期 itself must not appear here.
    QTest::newRow("1学期") << T1 << T1 << "何か"
                           << "※ 現在1学期のため、前学期の所見データはありません。";
  }
  void previous_term_texts() {
    QFETCH(QString, term);
    QFETCH(QString, stored_term);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QList<std::int64_t> ids;
    make_class(QStringLiteral("1年1組"), 2, &ids);
    if (!stored_term.isEmpty()) add_remark_row(ids[0], stored_term, KOKUGO, stored);
    // Other students' remarks and the student's other subjects must never show here.
    for (const QString& other_term : {T1, T2}) {
      add_remark_row(ids[1], other_term, KOKUGO, QStringLiteral("ほかの児童の所見"));
      add_remark_row(ids[0], other_term, SANSU, QStringLiteral("ほかの教科の所見"));
    }
    f.open();
    // The window opens on the first term. The choice is made before the library tab is opened, so
    // the area must already be right when it comes into view.
    choose(child<QComboBox>(w(), "combo_term"), term);
    open_library_tab(w(), 1);
    QCOMPARE(w()->findChild<QPlainTextEdit*>(QStringLiteral("text_prev_shoken"))->toPlainText(),
             shown);
    QVERIFY(w()->findChild<QPlainTextEdit*>(QStringLiteral("text_prev_shoken"))->isReadOnly());
  }

  void previous_term_area_stays_for_an_empty_class() {
    QList<std::int64_t> ids;
    make_class(QStringLiteral("1年1組"), 1, &ids);
    make_class(QStringLiteral("1年2組"), 0);
    add_remark_row(ids[0], T1, KOKUGO, QStringLiteral("音読が上手です。"));
    f.open();
    open_library_tab(w(), 1);
    choose(child<QComboBox>(w(), "combo_term"), T2);
    // Kept as it stands while a student was selected, to compare with after the switch to the
    // empty class.
    const QString shown =
        w()->findChild<QPlainTextEdit*>(QStringLiteral("text_prev_shoken"))->toPlainText();
    QVERIFY(shown.contains(QStringLiteral("音読が上手です。")));
    choose(child<QComboBox>(w(), "combo_class"), 1);
    // With no student to look up, the earlier-term area is left as it was, while the editor, the
    // student list and the progress are all emptied.
    QCOMPARE(w()->findChild<QPlainTextEdit*>(QStringLiteral("text_prev_shoken"))->toPlainText(),
             shown);
    QVERIFY(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText().isEmpty());
    QCOMPARE(child<QComboBox>(w(), "combo_student")->count(), 0);
    QCOMPARE(child<QLabel>(w(), "lbl_progress")->text(), QStringLiteral("進捗: 0/0 (0%)"));
    QCOMPARE(child<QProgressBar>(w(), "progressbar")->value(), 0);
  }

  // -- the window
  // ----------------------------------------------------------------------------------

  void status_list_marks_and_progress() {
    QList<std::int64_t> ids;
    make_class(QStringLiteral("3年2組"), 3, &ids);
    add_remark_row(ids[0], T1, KOKUGO, QStringLiteral("よく頑張りました。"));
    add_remark_row(ids[1], T1, KOKUGO, QStringLiteral("\u3000 \n"));        // blanks only: not done
    add_remark_row(ids[2], T1, SANSU, QStringLiteral("計算が正確です。"));  // another subject
    f.open();
    // Nothing has been chosen yet, so these checks also fix the starting selection: first class,
    // first term, first subject, first student.
    QCOMPARE(child<QComboBox>(w(), "combo_class")->currentText(),
             QStringLiteral("[小学校] 3年2組 (山田先生)"));
    QCOMPARE(child<QComboBox>(w(), "combo_subject")->currentText(), KOKUGO);
    QCOMPARE(child<QComboBox>(w(), "combo_student")->itemText(0),
             QStringLiteral("🟢 1番 : 生徒1"));
    QCOMPARE(child<QComboBox>(w(), "combo_student")->itemText(1), QStringLiteral("🔴 2番 : 生徒2"));
    // One of three is done. The student with blanks only and the one with a remark in another
    // subject both count as open.
    QCOMPARE(child<QLabel>(w(), "lbl_progress")->text(), QStringLiteral("進捗: 1/3人 (33%)"));
    QCOMPARE(child<QProgressBar>(w(), "progressbar")->value(), 33);
    QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(),
             QStringLiteral("よく頑張りました。"));

    choose(child<QComboBox>(w(), "combo_subject"), SANSU);
    // The marks belong to the chosen subject and term: student 3 turns green here because the 算数
    // remark now counts.
    QCOMPARE(child<QComboBox>(w(), "combo_student")->itemText(2),
             QStringLiteral("🟢 3番 : 生徒3"));
    QCOMPARE(child<QLabel>(w(), "lbl_progress")->text(), QStringLiteral("進捗: 1/3人 (33%)"));
    choose(child<QComboBox>(w(), "combo_term"), T2);
    QCOMPARE(child<QLabel>(w(), "lbl_progress")->text(), QStringLiteral("進捗: 0/3人 (0%)"));
    // Moving between subjects and terms reloads the editor, and that must not look like typing.
    QVERIFY(!w()->guard().changed());
  }

  void subjects_follow_the_school_type() {
    make_class(QStringLiteral("6年1組"), 1);
    make_class(QStringLiteral("2年3組"), 1, nullptr, QStringLiteral("中学校"));
    f.open();
    // The first class is an elementary school class, which has 14 subjects. The junior high class
    // chosen next swaps in a different list.
    QCOMPARE(child<QComboBox>(w(), "combo_subject")->count(), 14);
    choose(child<QComboBox>(w(), "combo_class"), 1);
    QStringList subjects;
    for (int i = 0; i < child<QComboBox>(w(), "combo_subject")->count(); ++i)
      subjects << child<QComboBox>(w(), "combo_subject")->itemText(i);
    QCOMPARE(subjects, JUNIOR_HIGH_SUBJECTS);
    QVERIFY(w()->session().chosen_class());
    QCOMPARE(w()->session().chosen_class()->school_type, QStringLiteral("中学校"));
  }

  void student_position_survives_a_class_change_when_it_exists() {
    make_class(QStringLiteral("A"), 30);
    make_class(QStringLiteral("B"), 20);
    make_class(QStringLiteral("C"), 10);
    f.open();
    // Position 25 exists among 30 students but not among the 20 of class B, so the selection falls
    // back to the first. Position 7 also exists among the 10 of class C and is therefore kept.
    choose(child<QComboBox>(w(), "combo_student"), 25);
    choose(child<QComboBox>(w(), "combo_class"), 1);
    QCOMPARE(child<QComboBox>(w(), "combo_student")->currentIndex(), 0);

    choose(child<QComboBox>(w(), "combo_student"), 7);
    choose(child<QComboBox>(w(), "combo_class"), 2);
    QCOMPARE(child<QComboBox>(w(), "combo_student")->currentIndex(), 7);
    QCOMPARE(child<QComboBox>(w(), "combo_student")->currentText(),
             QStringLiteral("🔴 8番 : 生徒8"));
  }

  // Each selector: "no" puts it back and keeps the text; "yes" opens the chosen remark.
  void guard_on_every_selector_data() {
    QTest::addColumn<QString>("selector");
    QTest::addColumn<bool>("answer");
    // Four selectors with two answers each give eight rows, named such as "student, no".
    for (const char* s : {"student", "subject", "term", "class"}) {
      QTest::newRow(qPrintable(QStringLiteral("%1, no").arg(s))) << QString(s) << false;
      QTest::newRow(qPrintable(QStringLiteral("%1, yes").arg(s))) << QString(s) << true;
    }
  }
  void guard_on_every_selector() {
    QFETCH(QString, selector);
    QFETCH(bool, answer);
    QList<std::int64_t> a;
    QList<std::int64_t> b;
    make_class(QStringLiteral("A"), 2, &a);
    make_class(QStringLiteral("B"), 2, &b);
    // Each row is the remark that exactly one selector leads to from the starting point, so the
    // text loaded afterwards shows which key was used for the lookup.
    add_remark_row(a[1], T1, KOKUGO, QStringLiteral("生徒2の国語"));
    add_remark_row(a[0], T1, SANSU, QStringLiteral("生徒1の算数"));
    add_remark_row(a[0], T2, KOKUGO, QStringLiteral("生徒1の2学期"));
    add_remark_row(b[0], T1, KOKUGO, QStringLiteral("B組の生徒1"));
    f.open();

    // The starting remark, student 1 of class A in 1学期 and 国語, has no row, so the editor is empty
    // before this and the typed text is the whole content.
    type_keys(child<QPlainTextEdit>(w(), "text_shoken"), QStringLiteral("途中まで書いた"));
    QVERIFY(w()->guard().changed());
    const QString typed = child<QPlainTextEdit>(w(), "text_shoken")->toPlainText();

    QComboBox* combo = nullptr;
    int target = 1;
    QString loaded;
    if (selector == QStringLiteral("student")) {
      combo = child<QComboBox>(w(), "combo_student");
      loaded = QStringLiteral("生徒2の国語");
    } else if (selector == QStringLiteral("subject")) {
      combo = child<QComboBox>(w(), "combo_subject");
      // The other selectors move to index 1. The subject is looked up by its text, so the test
      // does not depend on where 算数 stands in the list.
      target = child<QComboBox>(w(), "combo_subject")->findText(SANSU);
      loaded = QStringLiteral("生徒1の算数");
    } else if (selector == QStringLiteral("term")) {
      combo = child<QComboBox>(w(), "combo_term");
      loaded = QStringLiteral("生徒1の2学期");
    } else {
      combo = child<QComboBox>(w(), "combo_class");
      loaded = QStringLiteral("B組の生徒1");
    }
    const QString before = combo->currentText();
    // The question is answered while choose() is still running, so the answer has to be queued
    // first.
    f.desktop->answers = {answer};
    choose(combo, target);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("確認"));
    QCOMPARE(
        box.text,
        QStringLiteral("所見が変更されていますが保存されていません。\n保存せずに移動しますか？"));

    if (answer) {
      QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(), loaded);
      QVERIFY(!w()->guard().changed());
    } else {
      QCOMPARE(combo->currentText(), before);
      QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(), typed);
      QVERIFY(w()->guard().changed());
      // A save now still stores the text under the remark it was written for.
      child<RemarkEditor>(w())->save_shoken();
      QCOMPARE(
          sql_column(QStringLiteral("SELECT final_text FROM shoken_records WHERE student_id = %1 "
                                    "AND term = '1学期' AND subject_name = '国語'")
                         .arg(a[0])),
          QStringList{typed});
    }
  }

  // The guard asks only about a text that differs from what was loaded or saved (compared
  // stripped, as it is saved): keys that change nothing, and typing back to the stored text, ask
  // nothing.
  void the_guard_asks_only_about_a_changed_text() {
    QList<std::int64_t> ids;
    make_class(QStringLiteral("A"), 3, &ids);
    add_remark_row(ids[2], T1, KOKUGO, QStringLiteral("保存済み"));
    f.open();
    // Students without a remark and one with a remark are passed on the way. None of these moves
    // may ask, because nothing was typed.
    choose(child<QComboBox>(w(), "combo_student"), 1);
    choose(child<QComboBox>(w(), "combo_student"), 2);
    QVERIFY(f.desktop->boxes.empty());
    // Key presses that move the cursor or do nothing reach the editor like any other key, so a
    // guard that listened for keys and not for a changed text would trip here.
    for (const auto key :
         {Qt::Key_Left, Qt::Key_Right, Qt::Key_Shift, Qt::Key_Control, Qt::Key_End})
      QTest::keyClick(child<QPlainTextEdit>(w(), "text_shoken"), key);
    QTest::keyClick(child<QPlainTextEdit>(w(), "text_shoken"), Qt::Key_C, Qt::ControlModifier);
    QVERIFY(!w()->guard().changed());
    type_keys(child<QPlainTextEdit>(w(), "text_shoken"), QStringLiteral("あ"));
    QVERIFY(w()->guard().changed());
    // Removing the one added character brings back the loaded text, and the guard must drop its
    // flag again. It compares contents and does not just remember that an edit took place.
    QTest::keyClick(child<QPlainTextEdit>(w(), "text_shoken"), Qt::Key_Backspace);
    QVERIFY(!w()->guard().changed());
    // Blanks at the ends are not saved, so they change nothing either.
    type_keys(child<QPlainTextEdit>(w(), "text_shoken"), QStringLiteral(" "));
    QVERIFY(!w()->guard().changed());
    choose(child<QComboBox>(w(), "combo_student"), 0);
    QVERIFY(f.desktop->boxes.empty());
    // A real change asks.
    type_keys(child<QPlainTextEdit>(w(), "text_shoken"), QStringLiteral("い"));
    // One queued answer for one expected question: yes, move on without saving.
    f.desktop->answers = {true};
    choose(child<QComboBox>(w(), "combo_student"), 1);
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("確認"));
  }

  void every_user_change_runs_the_live_checks_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("keys") << "keys";
    QTest::newRow("input method commit") << "ime";
    QTest::newRow("paste") << "paste";
    QTest::newRow("undo") << "undo";
  }
  void every_user_change_runs_the_live_checks() {
    QFETCH(QString, how);
    make_class(QStringLiteral("A"), 1);
    f.open();
    QVERIFY(!w()->guard().changed());
    // An ideographic space at each end: blanks at the ends are not counted, so the 9 characters
    // typed give a count of 7.
    const QString text = QStringLiteral("\u3000短気な所がある\u3000");
    if (how == QStringLiteral("keys")) {
      type_keys(child<QPlainTextEdit>(w(), "text_shoken"), text);
    } else if (how == QStringLiteral("ime")) {
      commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"), text);
    } else if (how == QStringLiteral("paste")) {
      QGuiApplication::clipboard()->setText(text);
      child<QPlainTextEdit>(w(), "text_shoken")->paste();
    } else {
      commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"), text);
      commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"), QStringLiteral("追加"));
      // The two commits before this have already set the flag. Clearing it by hand means that only
      // the undo can set it again. The undo takes back the second commit and leaves a text that
      // still differs from the empty one loaded.
      w()->guard().set_changed(false);
      child<QPlainTextEdit>(w(), "text_shoken")->undo();
      QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(), text);
    }
    QVERIFY(w()->guard().changed());
    QVERIFY2(child<QLabel>(w(), "lbl_ng_warning")
                 ->text()
                 .startsWith(QStringLiteral(" ⚠️ 配慮表現の警告: 「短気」")),
             qPrintable(child<QLabel>(w(), "lbl_ng_warning")->text()));
    {
      QCOMPARE(child<QLabel>(w(), "lbl_char_count")->text(),
               QStringLiteral("現在の文字数: 7 文字 (設定範囲: 120 〜 250 文字)"));
      QCOMPARE(colour_of(child<QLabel>(w(), "lbl_char_count")), QStringLiteral("#E74C3C"));
    }
  }

  void loading_is_not_an_edit() {
    QList<std::int64_t> ids;
    make_class(QStringLiteral("A"), 2, &ids);
    add_remark_row(ids[1], T1, KOKUGO, QString(120, QChar(0x3042)));
    f.open();
    // The first student has no remark, and the check line already shows the clean text and not an
    // empty label.
    QCOMPARE(child<QLabel>(w(), "lbl_ng_warning")->text(), NG_CLEAN_TEXT);
    choose(child<QComboBox>(w(), "combo_student"), 1);
    QVERIFY(!w()->guard().changed());
    // The labels are refreshed on loading although the guard stays clear: 120 characters meet the
    // lower limit exactly, so the count is green.
    QCOMPARE(child<QLabel>(w(), "lbl_char_count")->text(),
             QStringLiteral("現在の文字数: 120 文字 (設定範囲: 120 〜 250 文字)"));
    QCOMPARE(colour_of(child<QLabel>(w(), "lbl_char_count")), QStringLiteral("#27AE60"));
  }

  void sliders_keep_min_below_max() {
    f.open();
    QCOMPARE(w()->findChild<QSlider*>(QStringLiteral("scale_min_len"))->value(), 120);
    QCOMPARE(w()->findChild<QSlider*>(QStringLiteral("scale_max_len"))->value(), 250);
    // Moving one slider past the other pushes the other along: minimum 300 lifts the maximum from
    // 250 to 300, then maximum 100 pulls the minimum down to 100.
    w()->findChild<QSlider*>(QStringLiteral("scale_min_len"))->setValue(300);
    QCOMPARE(w()->findChild<QSlider*>(QStringLiteral("scale_max_len"))->value(), 300);
    w()->findChild<QSlider*>(QStringLiteral("scale_max_len"))->setValue(100);
    QCOMPARE(w()->findChild<QSlider*>(QStringLiteral("scale_min_len"))->value(), 100);
    // 233 lands on 230, which fits both rounding down and rounding to the nearest step, so this
    // test does not settle which of the two is used.
    w()->findChild<QSlider*>(QStringLiteral("scale_max_len"))->setValue(233);
    QCOMPARE(w()->findChild<QSlider*>(QStringLiteral("scale_max_len"))->value(),
             230);  // steps of 10
  }

  // A frame set on the master tab: the line under the count follows the text (an input method's
  // commit too), in red once the text does not fit; the preview sets the same lines; the frame
  // is kept for the next start; a subject without one shows nothing.
  void frames_follow_the_text() {
    make_class(QStringLiteral("A"), 2);
    f.open();
    auto* table = child<QTableWidget>(w(), "table_frames");
    // One row per subject. Column 1 holds the subject, column 2 the characters per line and column
    // 3 the number of lines, as the sizes entered below show.
    QCOMPARE(table->rowCount(), 14 + 5);
    QCOMPARE(table->item(0, 1)->text(), KOKUGO);
    QVERIFY(child<QLabel>(w(), "lbl_frame")->isHidden());
    // Not a size: said, emptied, nothing kept.
    table->item(0, 2)->setText(QStringLiteral("三十五"));
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("注意"));
    QVERIFY(table->item(0, 2)->text().isEmpty());
    QCOMPARE(sql_column("SELECT count(*) FROM config WHERE key = 'frames'"), QStringList{"0"});
    // Full-width digits, as an input method gives them.
    table->item(0, 2)->setText(QStringLiteral("５"));
    QVERIFY(child<QLabel>(w(), "lbl_frame")->isHidden());  // one of the two is no frame yet
    table->item(0, 3)->setText(QStringLiteral("2"));
    QLabel* line = child<QLabel>(w(), "lbl_frame");
    QVERIFY(line->isVisible());
    // An empty text takes no line, so the frame line reads 0 of 2 lines and 0 of 5 characters.
    QCOMPARE(line->text(), QStringLiteral("枠: 0 / 2 行（最後の行 0 / 5 字）"));
    // A refused size: the cell shows the size still in use.
    table->item(0, 3)->setText(QStringLiteral("1e9"));
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("注意"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("2"));
    QCOMPARE(line->text(), QStringLiteral("枠: 0 / 2 行（最後の行 0 / 5 字）"));

    // Seven characters in a five-cell frame: one full line and two cells of the second.
    commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"),
                        QStringLiteral("あいうえおかき"));
    QCOMPARE(line->text(), QStringLiteral("枠: 2 / 2 行（最後の行 2 / 5 字）"));
    QCOMPARE(colour_of(line), QStringLiteral("#27AE60"));
    // Four more make eleven, which is 5 + 5 + 1. The third line exceeds the two allowed and the
    // colour turns red.
    type_keys(child<QPlainTextEdit>(w(), "text_shoken"), QStringLiteral("くけこさ"));
    QCOMPARE(line->text(), QStringLiteral("枠: 3 / 2 行（最後の行 1 / 5 字）"));
    QCOMPARE(colour_of(line), QStringLiteral("#E74C3C"));

    QTest::mouseClick(child<QPushButton>(w(), "btn_frame_preview"), Qt::LeftButton);
    auto* preview = child<FramePreview>(w(), "frame_preview");
    QStringList shown;
    for (const FrameLine& set : preview->lines()) shown << set.text;
    QCOMPARE(shown, (QStringList{"あいうえお", "かきくけこ", "さ"}));
    QCOMPARE(child<QLabel>(w(), "lbl_frame_fit")->text(), line->text());

    // A text longer than any remark: the count follows each key at once, the frame line and
    // the proofreading once the typing pauses.
    auto* editor = child<QPlainTextEdit>(w(), "text_shoken");
    editor->selectAll();
    // ー may not start a line, but in an unbroken run of them there is nothing to carry, so the
    // lines simply fill up: 100000 / 5 = 20000 full lines, the last with 5 of 5.
    commit_input_method(editor, QString(100000, u'ー'));
    QVERIFY(child<QLabel>(w(), "lbl_char_count")->text().contains(QStringLiteral("100000")));
    const QString set = QStringLiteral("枠: 20000 / 2 行（最後の行 5 / 5 字）");
    // Checked before the event loop runs again: the long text must not have been set into the
    // frame within the keystroke itself.
    QVERIFY(line->text() != set);
    // Waits with the event loop running until the delayed update arrives, and fails after the
    // macro's timeout.
    QTRY_COMPARE(line->text(), set);
    editor->selectAll();
    commit_input_method(editor, QStringLiteral("あいうえおかきくけこさ"));
    // Compared without waiting: back at a short text, the frame line is updated at once again.
    QCOMPARE(line->text(), QStringLiteral("枠: 3 / 2 行（最後の行 1 / 5 字）"));

    f.desktop->answers = {true};  // the typed text is dropped
    // No frame was entered for 算数, so the line and the preview button both go away.
    choose(child<QComboBox>(w(), "combo_subject"), SANSU);
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("確認"));
    QVERIFY(line->isHidden());
    QVERIFY(child<QPushButton>(w(), "btn_frame_preview")->isHidden());

    // Destroys the window first, so the reopened one must get the frame from the stored settings.
    // The pointers taken above, such as line, table and editor, dangle from here on, which is why
    // the widgets are looked up again.
    f.window.reset();
    f.open();
    QCOMPARE(child<QLabel>(w(), "lbl_frame")->text(),
             QStringLiteral("枠: 0 / 2 行（最後の行 0 / 5 字）"));
    QCOMPARE(child<QTableWidget>(w(), "table_frames")->item(0, 2)->text(), QStringLiteral("5"));
  }

  void save_and_advance() {
    QList<std::int64_t> ids;
    make_class(QStringLiteral("A"), 5, &ids);
    f.open();
    choose(child<QComboBox>(w(), "combo_student"), 2);
    commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"),
                        QStringLiteral("\u3000生徒3の所見です。\n"));
    QTest::mouseClick(child<QPushButton>(w(), "btn_save_row"), Qt::LeftButton);
    // The ideographic space in front and the line break at the end are stripped before the text is
    // stored.
    QCOMPARE(sql_column("SELECT final_text FROM shoken_records"), QStringList{"生徒3の所見です。"});
    // A save moves on to the next student, and the title carries the confirmation, so no message
    // box interrupts the writing.
    QCOMPARE(child<QComboBox>(w(), "combo_student")->currentIndex(), 3);
    QCOMPARE(w()->windowTitle(), QStringLiteral("【保存完了】次は 生徒4 さん - AI Assistant v9.0"));
    QCOMPARE(child<QComboBox>(w(), "combo_student")->itemText(2),
             QStringLiteral("🟢 3番 : 生徒3"));
    QCOMPARE(child<QLabel>(w(), "lbl_progress")->text(), QStringLiteral("進捗: 1/5人 (20%)"));
    QVERIFY(!w()->guard().changed());
    // The backup copies have to be finished before the folder is listed and one of them is opened.
    wait_for_copies();
    // The folder may hold copies made for other reasons, so the list is narrowed to those whose
    // name marks a save.
    const QStringList saves = f.dir->backups().filter(QStringLiteral("_save_"));
    QCOMPARE(saves.size(), 1);
    // The save copy holds the text just saved.
    {
      // Opened read-only, so that reading the copy can't alter it. The inner block closes the
      // statement and then the connection before the test goes on.
      Connection copy(BACKUP_FOLDER_NAME + QStringLiteral("/") + saves.first(),
                      Connection::Mode::ReadOnly);
      Statement st = copy.prepare(QStringLiteral("SELECT final_text FROM shoken_records"));
      QVERIFY(st.step());
      QCOMPARE(st.text(0), QStringLiteral("生徒3の所見です。"));
    }

    choose(child<QComboBox>(w(), "combo_student"), 4);
    commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"), QStringLiteral("最後の生徒"));
    // The second save button takes the same path. After the last student there is no next one, so
    // the position stays at 4, a box reports the end of the class and the title loses its "next"
    // notice.
    QTest::mouseClick(child<QPushButton>(w(), "btn_save_tall"), Qt::LeftButton);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("完了"));
    QCOMPARE(box.text, QStringLiteral("このクラス全員の（1学期・国語）の保存が完了しました！"));
    QCOMPARE(w()->windowTitle(), QStringLiteral("Fumidori - AI Assistant v9.0"));
    QCOMPARE(child<QComboBox>(w(), "combo_student")->currentIndex(), 4);
  }

  void saving_twice_updates_one_record() {
    QList<std::int64_t> ids;
    make_class(QStringLiteral("A"), 2, &ids);
    add_remark_row(ids[0], T1, KOKUGO, QStringLiteral("古い文"));
    // Backdated so that the save must produce a later time, even if the whole test runs within one
    // second.
    sql("UPDATE shoken_records SET updated_at = '2020-01-01 00:00:00'");
    f.open();
    child<QPlainTextEdit>(w(), "text_shoken")->setPlainText(QStringLiteral("新しい文"));
    child<RemarkEditor>(w())->save_shoken();
    QCOMPARE(sql_column("SELECT final_text FROM shoken_records"), QStringList{"新しい文"});
    // Comparing as text works because year, month, day and time stand from largest to smallest
    // with leading zeros.
    QVERIFY(sql_column("SELECT updated_at FROM shoken_records").first() >
            QStringLiteral("2020-01-01 00:00:00"));

    // An empty text is saved as an empty remark and stays red.
    choose(child<QComboBox>(w(), "combo_student"), 0);
    child<QPlainTextEdit>(w(), "text_shoken")->clear();
    child<RemarkEditor>(w())->save_shoken();
    // One query covers two facts: "1|" means a single row whose text is empty. A NULL text would
    // make the whole SQL concatenation NULL, so it would fail too.
    QCOMPARE(sql_column("SELECT count(*) || '|' || final_text FROM shoken_records"),
             QStringList{"1|"});
    QCOMPARE(child<QComboBox>(w(), "combo_student")->itemText(0), QStringLiteral("🔴 1番 : 生徒1"));
  }

  void save_without_a_student_warns() {
    // A class with no students leaves the student combo without a selection, which is the state to
    // be refused.
    make_class(QStringLiteral("A"), 0);
    f.open();
    child<RemarkEditor>(w())->save_shoken();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QCOMPARE(box.title, QStringLiteral("注意"));
    QCOMPARE(box.text, QStringLiteral("児童・生徒を選択してください。"));
    QCOMPARE(sql_column("SELECT count(*) FROM shoken_records"), QStringList{"0"});
  }

  void a_failed_save_keeps_everything() {
    make_class(QStringLiteral("A"), 3);
    f.open();
    // Makes SQLite refuse the insert with the wording of a full disk. It is set up after the
    // window has opened, so that only the save meets it.
    sql("CREATE TRIGGER full_disk BEFORE INSERT ON shoken_records BEGIN "
        "SELECT RAISE(ABORT, 'database or disk is full'); END");
    // Opening may already have made copies, so the number is taken as a baseline. A failed save
    // must not add one.
    const int backups = f.dir->backups().size();
    commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"),
                        QStringLiteral("消えては困る所見"));
    child<RemarkEditor>(w())->save_shoken();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.contains(QStringLiteral("database or disk is full")), qPrintable(box.text));
    QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(),
             QStringLiteral("消えては困る所見"));
    // The flag has to survive the failure. If it were cleared, moving to another student would
    // drop the text without asking.
    QVERIFY(w()->guard().changed());
    QCOMPARE(child<QComboBox>(w(), "combo_student")->currentIndex(), 0);
    QCOMPARE(w()->windowTitle(),
             QStringLiteral("Fumidori - AI Assistant v9.0 (フルスペック完成版)"));
    QCOMPARE(f.dir->backups().size(), backups);
  }

  // A remark that could not be read is not in the editor: the editor must not be saveable over it.
  void a_remark_that_cannot_be_read_cannot_be_overwritten() {
    QList<std::int64_t> ids;
    make_class(QStringLiteral("A"), 3, &ids);
    add_remark_row(ids[1], T1, KOKUGO, QStringLiteral("大切な所見"));
    f.open();
    // The file is damaged (or locked) while the student is chosen.
    sql("ALTER TABLE shoken_records RENAME TO hidden_records");
    choose(child<QComboBox>(w(), "combo_student"), 1);
    auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.contains(QStringLiteral("読み込めるまで")), qPrintable(box.text));
    // Read-only is how the editor shows that its content does not stand for the stored remark.
    QVERIFY(child<QPlainTextEdit>(w(), "text_shoken")->isReadOnly());
    type_keys(child<QPlainTextEdit>(w(), "text_shoken"), QStringLiteral("x"));
    commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"), QStringLiteral("上書き"));
    // The table works again before the save, so a save that got through to the database would
    // succeed. What stops it must be the editor's own memory of the failed load.
    sql("ALTER TABLE hidden_records RENAME TO shoken_records");
    child<RemarkEditor>(w())->save_shoken();
    box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QCOMPARE(sql_column(QStringLiteral("SELECT final_text FROM shoken_records")),
             QStringList{"大切な所見"});
    // Chosen again, it reads and can be edited.
    choose(child<QComboBox>(w(), "combo_student"), 1);
    QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(),
             QStringLiteral("大切な所見"));
    QVERIFY(!child<QPlainTextEdit>(w(), "text_shoken")->isReadOnly());
    commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"), QStringLiteral("追記"));
    child<RemarkEditor>(w())->save_shoken();
    // After a load the cursor stands at the start, so the new text goes in front of the old one.
    QCOMPARE(sql_column(QStringLiteral("SELECT final_text FROM shoken_records")),
             QStringList{"追記大切な所見"});
  }

  // -- the look-alike index ----------------------------------------------------------------

  // Remarks long enough for shared runs, each its own.
  static QList<OtherRemark> index_remarks() {
    return {
        {11, QStringLiteral("1番"),
         QStringLiteral("毎日の音読に意欲的に取り組み、登場人物の気持ちを考えながら読みました。")},
        {12, QStringLiteral("2番"),
         QStringLiteral("係の仕事に責任をもって取り組み、学級のために進んで行動しました。")},
        {13, QStringLiteral("3番"), QStringLiteral("短い")},
        {14, QStringLiteral("4番"),
         QStringLiteral("計算の仕方を工夫し、粘り強く問題に向き合うことができました。")},
    };
  }

  // An index whose entry was replaced finds what an index built afresh from the same remarks finds,
  // for every kind of text the entry can change to.
  void a_replaced_entry_is_found_as_after_a_fresh_build_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    const QString observe =
        QStringLiteral("観察したことを丁寧に記録し、気付いたことを友達と伝え合っていました。");
    // The query here is the new text, which must be found. Rows that query the old text instead
    // check that nothing of it remains in the index.
    QTest::newRow("long to another long") << 1 << observe << observe;
    // Entry 1 becomes identical to entry 3, so runs of text already known for one entry now have
    // to point to both.
    QTest::newRow("long to a copy of another")
        << 1 << index_remarks()[3].text << index_remarks()[3].text;
    QTest::newRow("the old text is no longer found") << 1 << observe << index_remarks()[1].text;
    QTest::newRow("long to short")
        << 0 << QStringLiteral("よく頑張りました。") << QStringLiteral("よく頑張りました。");
    // The short entry has to gain the runs it never had, the reverse of the row above.
    QTest::newRow("short to long") << 2 << observe << observe;
    QTest::newRow("to empty") << 3 << QString() << index_remarks()[3].text;
  }
  void a_replaced_entry_is_found_as_after_a_fresh_build() {
    QFETCH(int, entry);
    QFETCH(QString, text);
    QFETCH(QString, query);
    QList<OtherRemark> remarks = index_remarks();
    LookAlikeIndex updated;
    updated.reset(remarks);
    remarks[entry].text = text;
    updated.update(remarks);
    // reset() counts as the one build. A higher number would mean that update() had started over
    // and not replaced the single entry.
    QCOMPARE(updated.rebuilds(), 1);
    LookAlikeIndex fresh;
    fresh.reset(remarks);
    // Turns each match into "index:shared:identical", so a comparison covers which entries are
    // found, their measures and their order.
    const auto describe = [](const LookAlikeIndex& index, const QString& q) {
      QStringList found;
      for (const Likeness& l : index.look_alikes(q))
        found << QStringLiteral("%1:%2:%3").arg(l.index).arg(l.shared).arg(l.identical);
      return found;
    };
    QCOMPARE(describe(updated, query), describe(fresh, query));
    QCOMPARE(describe(updated, text), describe(fresh, text));
    // No remark has the id 0, so no entry is passed over in this search.
    const auto closest = updated.closest(query, 0);
    const auto expected = fresh.closest(query, 0);
    QCOMPARE(closest.has_value(), expected.has_value());
    if (closest) QCOMPARE(closest->index, expected->index);
    // The student being edited is passed over.
    if (expected) {
      // Searching on behalf of the student who owns the best match must give another entry or
      // none, or a student's own saved remark would be reported as its look-alike.
      const auto without = updated.closest(query, remarks[expected->index].student_id);
      QVERIFY(!without || without->index != expected->index);
    }
  }

  // Choosing another student, or saving, keeps the class's index (a save updates its one entry);
  // another term, subject or class builds it anew. The look-alike line then knows the saved text.
  void the_look_alike_index_is_built_once_per_class_term_and_subject_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("rebuilt");
    QTest::newRow("another student") << "student" << false;
    QTest::newRow("a save") << "save" << false;
    QTest::newRow("another subject") << "subject" << true;
    QTest::newRow("another term") << "term" << true;
    QTest::newRow("another class") << "class" << true;
  }
  void the_look_alike_index_is_built_once_per_class_term_and_subject() {
    QFETCH(QString, step);
    QFETCH(bool, rebuilt);
    QList<std::int64_t> ids;
    make_class(QStringLiteral("A"), 4, &ids);
    QList<std::int64_t> others;
    make_class(QStringLiteral("B"), 4, &others);
    const QList<OtherRemark> texts = index_remarks();
    for (int i = 0; i < 4; ++i) {
      for (const QString& term : {T1, T2}) {
        for (const QString& subject : {KOKUGO, SANSU}) {
          // Term and subject are put in front of each text, so an index left over from another
          // term or subject can't match the stored remarks in the final loop.
          add_remark_row(ids[i], term, subject, term + subject + texts[i].text);
          add_remark_row(others[i], term, subject,
                         QStringLiteral("B組") + term + subject + texts[i].text);
        }
      }
    }
    f.open();
    // Held by reference through all the steps, so the count is read from the live index after each
    // change and not from a copy.
    const LookAlikeIndex& index = child<RemarkEditor>(w())->look_alike_index();
    const int before = index.rebuilds();
    auto* editor = child<QPlainTextEdit>(w(), "text_shoken");
    if (step == QLatin1String("student")) {
      // Visits the other students and returns to the first, so the position is the same at the end
      // and the count shows whether the moves caused a build.
      for (int i : {1, 2, 3, 0}) choose(child<QComboBox>(w(), "combo_student"), i);
    } else if (step == QLatin1String("save")) {
      // The first student's remark becomes the fourth's; the second student then writes it too.
      commit_input_method(editor, texts[3].text + QStringLiteral("そのうえで"));
      QTest::mouseClick(child<QPushButton>(w(), "btn_save_row"), Qt::LeftButton);
      QCOMPARE(child<QComboBox>(w(), "combo_student")->currentIndex(), 1);
      commit_input_method(editor, texts[3].text + QStringLiteral("そのうえで"));
      auto* line = child<QLabel>(w(), "lbl_look_alike");
      QVERIFY(line->isVisible());
      // Student 1 can be named here only if the save brought its entry up to date, since the index
      // is not built anew in this step.
      QVERIFY2(line->text().startsWith(QStringLiteral("🔁 似ている所見: 1番 生徒1「")),
               qPrintable(line->text()));
    } else if (step == QLatin1String("subject")) {
      choose(child<QComboBox>(w(), "combo_subject"), SANSU);
    } else if (step == QLatin1String("term")) {
      choose(child<QComboBox>(w(), "combo_term"), T2);
    } else {
      choose(child<QComboBox>(w(), "combo_class"), 1);
    }
    // For the first two rows the count must not have moved, and for the other three it must have
    // gone up.
    QCOMPARE(index.rebuilds() > before, rebuilt);
    // Whatever the step, the index holds the class's remarks as saved now.
    const QString term = w()->session().term();
    const QString subject = w()->session().subject();
    for (const OtherRemark& r : index.remarks()) {
      const auto text = find_remark(data(), {r.student_id, term, subject});
      // A student without a stored remark must stand in the index with an empty text.
      QCOMPARE(r.text, text.value_or(QString()));
    }
    QCOMPARE(index.remarks().size(), 4);
  }

  // A class whose students cannot be read leaves no student of the old class selected under the
  // new class's subjects.
  void a_class_change_that_fails_selects_no_student() {
    QList<std::int64_t> ids;
    make_class(QStringLiteral("A"), 3, &ids);
    make_class(QStringLiteral("B"), 2, nullptr, QStringLiteral("中学校"));
    f.open();
    choose(child<QComboBox>(w(), "combo_student"), 2);
    // The class itself can still be read, while its students can't. The failure thus falls in the
    // middle of the class change.
    sql("ALTER TABLE students RENAME TO hidden_students");
    choose(child<QComboBox>(w(), "combo_class"), 1);
    auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    // With -1 there is no selection at all. Staying at index 2 would keep a student of class A
    // selected while the subjects already belong to class B.
    QCOMPARE(child<QComboBox>(w(), "combo_student")->currentIndex(), -1);
    QVERIFY(w()->session().students().isEmpty());
    QCOMPARE(child<QLabel>(w(), "lbl_progress")->text(), QStringLiteral("進捗: 0/0 (0%)"));
    commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"),
                        QStringLiteral("どこにも保存されない"));
    child<RemarkEditor>(w())->save_shoken();
    // The save is turned down for want of a student, the same message as for an empty class, so
    // the typed text can't end up under a student of the old class.
    QCOMPARE(f.desktop->take_box().text, QStringLiteral("児童・生徒を選択してください。"));
    sql("ALTER TABLE hidden_students RENAME TO students");
    // The students table is back, and the record table was never touched by the renaming, so a
    // count of 0 shows that the refused save wrote nothing.
    QCOMPARE(sql_column(QStringLiteral("SELECT count(*) FROM shoken_records")), QStringList{"0"});
  }
};

// Supplies main() with an application object and runs the class. The .moc include after it is
// needed because a class with Q_OBJECT is defined in a .cpp file, so its generated code has to be
// compiled here.
QTEST_MAIN(TestEditing)
#include "test_editing.moc"

/*
 * Tests the notes feature at two levels: directly through functions such as add_note, import_notes
 * and write_notes_workbook, and through the real window driven by mouse, keyboard and input
 * method. A window test goes in a fixed order: prepare the fixture, store rows and config, open
 * the window, act, then call finish() and expect an empty string back. Results are checked both in
 * the widgets and in the student_notes table, so a display that differs from what was stored is
 * caught. Questions, message boxes and file choices go through the fixture's scripted desktop,
 * which is given answers and paths before the click that needs them.
 */
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "assistant/fake_gemini.h"
#include "assistant/ui/assistant_panel.h"
#include "domain/domain.h"
#include "notes/notes.h"
#include "notes/ui/notes_overview.h"
#include "notes/ui/notes_panel.h"
#include "records/ui/record_view.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/secret.h"
#include "support/fault_vfs.h"
#include "support/window_fixture.h"
#include "support/workbook_reader.h"
#include "support/workdir.h"
#include "support/zip_writer.h"
#include "ui/background_work.h"
#include "ui/theme.h"

#include <sqlite3.h>

using namespace fumidori;
using test::child;
using test::choose;
using test::sql;
using test::sql_column;

namespace {

// Opens a tab of the library beside the editor, as a click on it does.
void open_library_tab(QWidget* window, int index) {
  // The click lands on the tab bar itself, at the centre of the tab's rectangle, so the page
  // changes by the same route as for a user. Indexes count from 0; the notes tab is 2.
  QTabBar* bar = test::child<QTabWidget>(window, "notebook_library")->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Stores a note without the window. The tag is passed on its own here, so a "#" inside the text
// would not be split off on the way.
std::int64_t note(std::int64_t student, const QDate& day, const QString& subject,
                  const QString& text, const QString& tag = {}) {
  return add_note(test::data(), {0, student, day, subject, text, tag});
}

// Reads the top-level rows in the order the tree holds them, so one comparison checks the content,
// the number of rows and the sorting.
QStringList tree_column(QTreeWidget* tree, int column) {
  QStringList texts;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) texts << tree->topLevelItem(i)->text(column);
  return texts;
}

// Return is sent straight to the field, which keeps the note just as the button does.
void press_enter(QWidget* field) { QTest::keyClick(field, Qt::Key_Return); }

// The file's year stays 2026年度 whatever today's date is.
void pin_year_2026() { write_config(test::data(), SCHOOL_YEAR_KEY, QStringLiteral("2026")); }

// Pages are reached by position: moving the notes tab within the library means changing the 2
// here.
NotesPanel* show_notes_tab(test::WindowFixture& f) {
  open_library_tab(f.window.get(), 2);
  return child<NotesPanel>(f.window.get());
}

// Returns an empty path when the file can't be opened or is written short. The QFile closes as it
// goes out of scope, so the bytes are on disk before the caller uses the path.
QString write_file(const test::WorkDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.file(name);
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return {};
  return path;
}

// "📒 タネを読み込む" with `path` chosen; true once the read has ended (it runs off the window's
// thread).
bool import_through(NotesOverview* overview, test::ScriptedDesktop* desktop, const QString& path) {
  // The path has to be in place before the click, because the file choice is answered from this
  // list.
  desktop->paths = {path};
  // The spy is connected before the click and the wait starts right after it, so the end of the
  // read is not missed. A refused file must end with finished() too, as the test with the
  // oversized file relies on it.
  QSignalSpy finished(overview->findChild<BackgroundWork*>(), &BackgroundWork::finished);
  QTest::mouseClick(child<QPushButton>(overview, "btn_import_notes"), Qt::LeftButton);
  // QVERIFY only leaves the function it stands in, so the result is handed up for the test itself
  // to verify. The limit is 30 seconds.
  return finished.wait(30000);
}

// The button belongs to the notes tab, so that tab is shown first. The list is found as a child of
// the main window; each test that opens it closes it before finish().
NotesOverview* open_overview(test::WindowFixture& f) {
  show_notes_tab(f);
  QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_notes_overview"), Qt::LeftButton);
  return child<NotesOverview>(f.window.get());
}

// The heading is row 1 of the file, so the first note stands in row 2. That is why messages about
// a single imported note begin with 2行目.
const QByteArray CSV_HEADING = "日付,番号,氏名,教科,メモ\r\n";

// 4年1組 (小学校): 青木 一郎, 井上 花子, 上田 太郎, 江藤 咲.
struct Class4 {
  // Filled by class_of_four(); 0 until then.
  std::int64_t id = 0;
  // In roster order: index i holds the student with number i + 1, so students[2] is 3番 上田 太郎. The
  // student combo box uses the same indexes.
  QList<std::int64_t> students;
};
// Inserts straight into the database, so a window test calls it after prepare() and before open().
Class4 class_of_four() {
  Class4 c;
  c.id = test::add_class_row("4年1組", "小学校", "山田");
  for (const char* name : {"青木 一郎", "井上 花子", "上田 太郎", "江藤 咲"}) {
    // The number comes from the list's size before the append, which gives 1 to 4 without a
    // separate counter.
    c.students << test::add_student_row(c.id, c.students.size() + 1, QString::fromUtf8(name));
  }
  return c;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test but
// fills the table for the slot of the same name without the ending, which then runs once per row;
// rename one and the other must follow. QVERIFY and QCOMPARE return from the slot on failure, so
// the steps after a failed check do not run.
class TestNotes : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the first test, so every window in the run is built with the application's
  // look already set.
  void initTestCase() { setup_application_look(); }

  // A tag is split off only when a blank stands before the mark and there is text in front of it.
  // So "#メモ" alone stays text and the mark in "C#の本を読んだ" is left where it is. The half-width and
  // full-width marks and blanks give the same result, and the blank before the tag goes too.
  void tags_and_terms_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tag");
    QTest::newRow("no tag") << "逆上がりができた"
                            << "逆上がりができた"
                            << "";
    QTest::newRow("tag") << "逆上がりができた #できた"
                         << "逆上がりができた"
                         << "できた";
    QTest::newRow("full-width mark") << "発表した　＃発表"
                                     << "発表した"
                                     << "発表";
    QTest::newRow("only a tag stays text") << "#メモ"
                                           << "#メモ"
                                           << "";
    QTest::newRow("a mark inside") << "C#の本を読んだ"
                                   << "C#の本を読んだ"
                                   << "";
  }
  void tags_and_terms() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, tag);
    QCOMPARE(split_tag(typed), std::make_pair(text, tag));
    // The term borders, tested on the days next to them. School year 2026 runs from 2026-04-01 to
    // 2027-03-31: 31 August is still 1学期 and 1 September is 2学期. One day outside the year on
    // either side gives an empty string, not the nearest term.
    QCOMPARE(term_of_day(QDate(2026, 4, 1), 2026), QStringLiteral("1学期"));
    QCOMPARE(term_of_day(QDate(2026, 8, 31), 2026), QStringLiteral("1学期"));
    QCOMPARE(term_of_day(QDate(2026, 9, 1), 2026), QStringLiteral("2学期"));
    QCOMPARE(term_of_day(QDate(2027, 3, 31), 2026), QStringLiteral("3学期"));
    QCOMPARE(term_of_day(QDate(2026, 3, 31), 2026), QString());
    QCOMPARE(term_of_day(QDate(2027, 4, 1), 2026), QString());
  }

  // Keeping, editing and removing through the window; the text arrives through the input method.
  // A note that names another child is marked; a note that cannot be kept stays in the field.
  void notes_through_the_window() {
    test::WindowFixture f;
    f.prepare();
    const Class4 c = class_of_four();
    f.open();
    show_notes_tab(f);
    auto* entry = child<QLineEdit>(f.window.get(), "entry_note");
    auto* subject = child<QComboBox>(f.window.get(), "combo_note_subject");
    auto* day = child<QDateEdit>(f.window.get(), "date_note");
    auto* tree = child<QTreeWidget>(f.window.get(), "tree_notes");
    QCOMPARE(child<QLabel>(f.window.get(), "lbl_note_student")->text(),
             QStringLiteral("📒 青木 一郎 さんのタネ（新しい順）"));
    // For a 小学校 class 生活 has to be among the subjects on offer, since the second note below is
    // stored under it.
    QVERIFY(subject->findText(QStringLiteral("生活")) >= 0);

    // Subject and day are set before the text, because Return stores the note at once with
    // whatever the two fields hold.
    subject->setCurrentText(QStringLiteral("体育"));
    day->setDate(QDate(2026, 7, 3));
    // The tag is typed as part of the text; the table below shows it in a column of its own, with
    // mark and blank gone.
    test::commit_input_method(entry, QStringLiteral("鉄棒で逆上がりができた #できた"));
    press_enter(entry);
    QCOMPARE(entry->text(), QString());
    subject->setCurrentText(QStringLiteral("生活"));
    day->setDate(QDate(2026, 7, 10));
    test::commit_input_method(entry, QStringLiteral("井上さんと協力して片付けた"));
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_keep_note"), Qt::LeftButton);
    // Ordered by id, so this is the order of entry. The tree below runs the other way, newest day
    // first.
    QCOMPARE(sql_column("SELECT noted_on || '|' || subject_name || '|' || note_text || '|' || tag "
                        "FROM student_notes ORDER BY id"),
             (QStringList{"2026-07-03|体育|鉄棒で逆上がりができた|できた",
                          "2026-07-10|生活|井上さんと協力して片付けた|"}));
    // The lists stand in brackets because QCOMPARE is a macro: the preprocessor would otherwise
    // split its arguments at the commas inside the braces.
    QCOMPARE(tree_column(tree, 0), (QStringList{"2026/07/10", "2026/07/03"}));
    // The warning sign is only drawn in the list: the note is about 青木 and names 井上, a classmate.
    // The stored text above has no sign.
    QCOMPARE(tree_column(tree, 2),
             (QStringList{"⚠ 井上さんと協力して片付けた", "鉄棒で逆上がりができた"}));
    QCOMPARE(tree_column(tree, 3), (QStringList{"", "できた"}));
    // The copies are made in the background, so the folder is looked at only after they are done;
    // otherwise the _save_ file might not be there yet.
    test::wait_for_copies();
    QVERIFY(!f.dir->backups().filter(QStringLiteral("_save_")).isEmpty());

    // Edited: the note comes back into the field with its tag, the change is kept in its place.
    tree->setCurrentItem(tree->topLevelItem(1));
    // Row 1 is the older note, since the list runs newest first.
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_edit_note"), Qt::LeftButton);
    QCOMPARE(entry->text(), QStringLiteral("鉄棒で逆上がりができた #できた"));
    // The cursor goes to the blank before "#", so the new words land at the end of the text and in
    // front of the tag. Added at the very end they would become part of the tag.
    entry->setCursorPosition(entry->text().indexOf(QLatin1Char(' ')));
    test::commit_input_method(entry, QStringLiteral("（3回目で）"));
    press_enter(entry);
    // Still two rows, with the changed text in the first place by id: the edit updates the row and
    // does not add a second one.
    QCOMPARE(sql_column("SELECT note_text FROM student_notes ORDER BY id"),
             (QStringList{"鉄棒で逆上がりができた（3回目で）", "井上さんと協力して片付けた"}));
    // The button has its label for new notes again, so the next Return adds a note and does not
    // change the edited one.
    QCOMPARE(child<QPushButton>(f.window.get(), "btn_keep_note")->text(),
             QStringLiteral("＋ 残す"));

    // Removed only after the question.
    f.desktop->answers = {false, true};
    tree->setCurrentItem(tree->topLevelItem(0));
    // The first click meets the answer "no": the question quotes the note and both rows stay. The
    // second click needs no new selection, because the row is still the current one, and the
    // answer "yes" then removes it.
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_delete_note"), Qt::LeftButton);
    QVERIFY(f.desktop->take_box().text.contains(QStringLiteral("井上さんと協力して片付けた")));
    QCOMPARE(tree->topLevelItemCount(), 2);
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_delete_note"), Qt::LeftButton);
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("question"));
    QCOMPARE(tree_column(tree, 2), QStringList{"鉄棒で逆上がりができた（3回目で）"});

    // A full disk: a box, and the words stay in the field.
    test::commit_input_method(entry, QStringLiteral("跳び箱を5段跳んだ"));
    {
      // Writes to the data file fail with SQLITE_FULL only while this object lives. The braces end
      // the fault before the checks, which read the same database.
      test::FaultVfs vfs;
      vfs.fail_writes(DATA_FILE_NAME, SQLITE_FULL);
      press_enter(entry);
    }
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("error"));
    QCOMPARE(entry->text(), QStringLiteral("跳び箱を5段跳んだ"));
    QCOMPARE(sql_column("SELECT count(*) FROM student_notes"), QStringList{"1"});

    // Another student: their notes (none), the words still in the field.
    test::choose(child<QComboBox>(f.window.get(), "combo_student"), 1);
    QCOMPARE(tree->topLevelItemCount(), 0);
    QCOMPARE(entry->text(), QStringLiteral("跳び箱を5段跳んだ"));
    Q_UNUSED(c);
    // finish() returns an empty string when all is well; otherwise its text becomes the failure
    // message.
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The class's list: fewest notes of the term first (then by number), a column per subject area
  // that has notes; choosing a student opens their notes.
  void fewest_first() {
    test::WindowFixture f;
    f.prepare();
    // Written before the window opens, so the terms are worked out for 2026 from the start.
    pin_year_2026();
    const Class4 c = class_of_four();
    // For 2学期 this gives 青木 3 notes, 上田 2 and the other two none. Expected order: 2番 and 4番 (0
    // each, lower number first), 3番 (2), 1番 (3).
    for (int i = 0; i < 3; ++i) note(c.students[0], QDate(2026, 10, 1 + i), "国語", "音読");
    note(c.students[2], QDate(2026, 10, 5), "算数", "筆算");
    note(c.students[2], QDate(2026, 11, 5), "生活", "係の仕事");
    // Other terms do not count.
    for (int i = 0; i < 5; ++i) note(c.students[1], QDate(2026, 6, 1 + i), "国語", "1学期");
    f.open();
    choose(child<QComboBox>(f.window.get(), "combo_term"), QStringLiteral("2学期"));
    auto* overview = open_overview(f);
    // The list stays open while the teacher looks at another tab.
    open_library_tab(f.window.get(), 0);
    auto* tree = child<QTreeWidget>(overview, "tree_notes_overview");
    QCOMPARE(tree_column(tree, 0),
             (QStringList{"2番 井上 花子", "4番 江藤 咲", "3番 上田 太郎", "1番 青木 一郎"}));
    QCOMPARE(tree_column(tree, 1), (QStringList{"0", "0", "2", "3"}));
    QCOMPARE(tree->headerItem()->text(2), QStringLiteral("国語"));
    QCOMPARE(tree->headerItem()->text(3), QStringLiteral("算数"));
    QCOMPARE(tree->headerItem()->text(4), QStringLiteral("生活"));
    // Name, total and one column for each of the three subject areas with notes. A subject without
    // notes in the class gets no column.
    QCOMPARE(tree->columnCount(), 5);
    // The signal is emitted directly because the platform's style decides whether one click or two
    // activate an item. Row 2 of the list is 3番 上田 太郎, who has index 2 in the student combo box.
    emit tree->itemActivated(tree->topLevelItem(2), 0);
    QCOMPARE(child<QComboBox>(f.window.get(), "combo_student")->currentIndex(), 2);
    // Tab 0 was opened above, so this shows that choosing a student also brings the notes tab back
    // to the front.
    QVERIFY(child<QTabWidget>(f.window.get(), "notebook_library")
                ->currentWidget()
                ->isAncestorOf(child<NotesPanel>(f.window.get())));
    QCOMPARE(tree_column(child<QTreeWidget>(f.window.get(), "tree_notes"), 2),
             (QStringList{"係の仕事", "筆算"}));
    // The list is a window of its own and stays open until it is closed, so it goes before the
    // fixture finishes.
    overview->close();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // "📒 タネから入れる": the term's notes of the subject (学校生活 too for 総合所見), dated, oldest
  // first, after what the teacher typed; the names in them leave the machine masked.
  void the_memo_from_notes() {
    test::WindowFixture f;
    f.prepare();
    pin_year_2026();
    const Class4 c = class_of_four();
    // The notes are stored out of date order on purpose: 9/12 before 9/3. The memo must sort them,
    // and must leave out 9/20 (another subject), 6/20 (another term) and 10/2 (学校生活, which 国語 does
    // not take).
    note(c.students[0], QDate(2026, 9, 12), "国語", "井上さんに音読のこつを教えた");
    note(c.students[0], QDate(2026, 9, 3), "国語", "詩の暗唱に進んで取り組んだ");
    note(c.students[0], QDate(2026, 9, 20), "算数", "図を使って説明した");
    note(c.students[0], QDate(2026, 6, 20), "国語", "1学期の国語");
    note(c.students[0], QDate(2026, 10, 2), "学校生活", "進んで掃除をした");
    // Stored in protected form, as the application expects to find it, and before the window
    // opens.
    write_config(test::data(), QStringLiteral("api_key"),
                 *protect_secret(QStringLiteral("AIzaSyTEST-key_0123456789")));
    f.open();
    FakeGemini server;
    auto* panel = child<AssistantPanel>(f.window.get());
    // Points the client at the local server, so the request stays on this machine and its body can
    // be read below.
    panel->gemini().base_url = server.url();
    // The answer is queued before the request is sent. It has the nesting of a Gemini reply:
    // candidates, content, parts, text.
    server.responses << FakeResponse{
        200,
        QJsonDocument(
            QJsonObject{
                {"candidates",
                 QJsonArray{QJsonObject{
                     {"content", QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", "案"}}}}}},
                     {"finishReason", "STOP"}}}}})
            .toJson()};
    choose(child<QComboBox>(f.window.get(), "combo_term"), QStringLiteral("2学期"));
    choose(child<QComboBox>(f.window.get(), "combo_subject"), QStringLiteral("国語"));
    auto* memo = child<QPlainTextEdit>(f.window.get(), "text_ai_input");
    // Text already in the field must survive. The notes are added below it on new lines.
    memo->setPlainText(QStringLiteral("・音読が上手"));
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_memo_from_notes"), Qt::LeftButton);
    QCOMPARE(memo->toPlainText(),
             QStringLiteral("・音読が上手\n9/3 詩の暗唱に進んで取り組んだ\n9/12 井上さんに音読の"
                            "こつを教えた"));
    panel->generate_ai_shoken();
    // The request runs asynchronously. QTRY_VERIFY keeps the event loop turning until the client
    // is idle, for at most 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!panel->gemini().busy(), 10000);
    QCOMPARE(server.requests.size(), 1);
    // The memo in the window keeps the real name; only the outgoing body is masked. The surname
    // must not occur anywhere in the body, while the さん after it and the rest of the sentence
    // stay.
    const QString sent = QString::fromUtf8(server.requests[0].body);
    QVERIFY2(sent.contains(QStringLiteral("詩の暗唱に進んで取り組んだ")), qPrintable(sent));
    QVERIFY2(!sent.contains(QStringLiteral("井上")), qPrintable(sent));
    QVERIFY2(sent.contains(QStringLiteral("〔児童A〕さんに音読のこつ")), qPrintable(sent));

    // 総合所見 takes the 学校生活 notes; a subject without notes says so.
    memo->clear();
    choose(child<QComboBox>(f.window.get(), "combo_subject"), QStringLiteral("総合所見"));
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_memo_from_notes"), Qt::LeftButton);
    QCOMPARE(memo->toPlainText(), QStringLiteral("10/2 進んで掃除をした"));
    choose(child<QComboBox>(f.window.get(), "combo_subject"), QStringLiteral("音楽"));
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_memo_from_notes"), Qt::LeftButton);
    // Without a matching note the user gets a box that names both the term and the subject.
    QCOMPARE(f.desktop->take_box().text, QStringLiteral("2学期の「音楽」のタネはまだありません。"));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The year's notes beside the 要録 fields.
  void the_record_view_shows_the_years_notes() {
    test::WindowFixture f;
    f.prepare();
    const Class4 c = class_of_four();
    // Stored newest first, to show that the view sorts by day. The view covers all subjects, so
    // each line names its own.
    note(c.students[0], QDate(2026, 11, 2), "生活", "下級生の世話をした");
    note(c.students[0], QDate(2026, 5, 8), "国語", "作文で賞をとった");
    // A note of the year before is no fact of this year.
    note(c.students[0], QDate(2026, 3, 12), "国語", "昨年度の音読発表");
    f.open();
    RecordView* view = child<RecordsPanel>(f.window.get())->open_records();
    QVERIFY(view);
    auto* notes = child<QPlainTextEdit>(view, "text_record_notes");
    // The notes are there to be read while the fields are written; they can't be changed from this
    // view.
    QVERIFY(notes->isReadOnly());
    QCOMPARE(notes->toPlainText(),
             QStringLiteral("5/8 国語：作文で賞をとった\n11/2 生活：下級生の世話をした"));
    // Leaves the view by its reject path, before the fixture finishes.
    view->reject();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // Out to a workbook (read back by openpyxl), in again adding nothing; a CSV of the same columns
  // adds what is new and lists what it could not place.
  void notes_travel_as_files() {
    test::WorkDir dir;
    // No window here: the test sets up the database itself and waits for the copies this starts
    // before going on.
    init_db(test::data());
    test::wait_for_copies();
    const Class4 c = class_of_four();
    const auto other = test::add_class_row("4年2組", "小学校", "佐藤");
    // 加藤 has number 1 in 4年2組, as 青木 has in 4年1組. The number alone is therefore ambiguous, and the
    // CSV row for 加藤 below can be placed only with the help of the name.
    const auto kato = test::add_student_row(other, 1, "加藤 大地");
    note(c.students[0], QDate(2026, 7, 3), "体育", "逆上がりができた", "できた");
    // Begins with "=", so a careless export would turn it into a formula. It must arrive in the
    // workbook as text.
    note(c.students[0], QDate(2026, 7, 1), "国語", "=1+1 と書いて笑わせた");
    note(kato, QDate(2026, 9, 9), "算数", "九九を全部言えた");
    const QString path = dir.file(QStringLiteral("タネ.xlsx"));
    QVERIFY(write_notes_workbook(test::data(), path).ok);

    const QJsonObject book = test::read_workbook(path);
    const QJsonArray sheets = book.value("sheets").toArray();
    // One sheet per class, in the order of the classes, each with the class name as its sheet
    // name.
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets[0].toObject().value("name").toString(), QStringLiteral("4年1組"));
    const QByteArray first = QJsonDocument(sheets[0].toObject()).toJson();
    for (const char* expected : {"日付", "番号", "氏名", "教科", "メモ", "逆上がりができた #できた",
                                 "=1+1 と書いて笑わせた"}) {
      QVERIFY2(first.contains(QByteArray(expected)), expected);
    }
    // The reader's JSON would hold a "formula" entry for a formula cell; there must be none in
    // spite of the "=" text.
    QVERIFY(!first.contains("\"formula\""));
    QVERIFY(QJsonDocument(sheets[1].toObject()).toJson().contains("九九を全部言えた"));

    // In again: nothing twice.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Kept in memory and imported twice, so the second read sees exactly the same file while the
    // table has changed in between.
    const QByteArray bytes = file.readAll();
    NoteImport again = import_notes(test::data(), bytes, true, 2026);
    QCOMPARE(again.problem, QString());
    QCOMPARE(again.added, 0);
    // All three notes are recognised as already kept. They count as existing, not as rows that
    // could not be placed.
    QCOMPARE(again.existing, 3);
    QCOMPARE(again.not_placed, QStringList());
    // A note removed meanwhile comes back with its tag.
    sql("DELETE FROM student_notes WHERE subject_name = '体育'");
    again = import_notes(test::data(), bytes, true, 2026);
    QCOMPARE(again.added, 1);
    QCOMPARE(
        sql_column("SELECT noted_on || '|' || note_text || '|' || tag FROM student_notes WHERE "
                   "subject_name = '体育'"),
        QStringList{"2026-07-03|逆上がりができた|できた"});

    // A CSV of the same columns: full-width numbers, names with another blank, dates as people
    // write them.
    const QString csv = QStringLiteral(
        "日付,番号,氏名,教科,メモ\r\n"
        "2026/10/1,２,井上　花子,音楽,リコーダーを練習した #音楽会\r\n"
        "2026年10月2日,1,加藤 大地,図画工作,版画を仕上げた\r\n"
        "2026/10/3,9,だれか,国語,合う子がいない\r\n"
        "あした,1,青木 一郎,国語,日付が読めない\r\n"
        "2026/10/4,1,青木 一郎,数学,小学校にない教科\r\n"
        "2026/10/5,1,青木 一郎,国語,'=HYPERLINK(\"x\")\r\n");
    const NoteImport from_csv = import_notes(test::data(), csv.toUtf8(), false, 2026);
    QCOMPARE(from_csv.problem, QString());
    // Rows 2, 3 and 7 are added. Row 2 has a full-width number and a full-width blank in the name;
    // row 3 writes its date with 年月日. Row 7 has an apostrophe before the "=", which is dropped, so
    // only the text after it is stored.
    QCOMPARE(from_csv.added, 3);
    QCOMPARE(from_csv.not_placed.size(), 3);
    // The numbers in the messages count the heading as row 1, so the unknown child in the third
    // data row is reported as 4行目. A bad row is listed and the import goes on: row 7 is still
    // added after three of them.
    QVERIFY(from_csv.not_placed[0].startsWith(QStringLiteral("4行目: 番号と氏名に合う")));
    QVERIFY(from_csv.not_placed[1].startsWith(QStringLiteral("5行目: 日付が読めません")));
    QVERIFY(from_csv.not_placed[2].startsWith(QStringLiteral("6行目: 教科「数学」")));
    // Days are stored as ISO text, so comparing and sorting them as strings gives calendar order.
    // The three older notes fall before the limit.
    QCOMPARE(sql_column("SELECT note_text || '|' || tag FROM student_notes WHERE noted_on >= "
                        "'2026-10-01' ORDER BY noted_on"),
             (QStringList{"リコーダーを練習した|音楽会", "版画を仕上げた|", "=HYPERLINK(\"x\")|"}));
  }

  // Files that are no notes file, too big, in no encoding, too many rows, a memo too long: a clear
  // reason, nothing added.
  void hostile_notes_files_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("xlsx");
    QTest::addColumn<QString>("problem");
    const QByteArray heading = "日付,番号,氏名,教科,メモ\r\n";
    // Starts with the signature of a zip file, but nothing usable follows, so the read fails past
    // the first check on the bytes.
    QTest::newRow("not a workbook") << QByteArray("PK\x03\x04 broken") << true << "Excel";
    QTest::newRow("another table")
        << test::workbook_of({{"名簿",
                               "<worksheet xmlns=\"http://schemas.openxmlformats.org/"
                               "spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c r=\"A1\" "
                               "t=\"inlineStr\"><is><t>番号</t></is></c></row></sheetData>"
                               "</worksheet>"}})
        << true << "所見のタネの表が見つかりません";
    // The heading is proper UTF-8, but the bytes 0xFF and 0xFE never occur in UTF-8, so the file
    // as a whole can't be read as such.
    QTest::newRow("no encoding") << QByteArray(heading + "\xff\xfe\xfd,1,a,b,c\r\n") << false
                                 << "文字コード";
    QByteArray many = heading;
    // The loop includes the limit itself, so the file has MAX_NOTES_PER_FILE + 1 data rows, the
    // smallest number that is too many.
    for (int i = 0; i <= MAX_NOTES_PER_FILE; ++i) many += "2026/7/1,1,青木 一郎,国語,x\r\n";
    QTest::newRow("too many rows") << many << false << "行が多すぎます";
  }
  void hostile_notes_files() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, xlsx);
    QFETCH(QString, problem);
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    class_of_four();
    const NoteImport result = import_notes(test::data(), bytes, xlsx, 2026);
    // Only a fragment is compared, so the wording around it may change without breaking the test.
    QVERIFY2(result.problem.contains(problem), qPrintable(result.problem));
    QCOMPARE(result.added, 0);
    // A refused import may leave the database without a student_notes table, and counting rows in
    // an absent table would be an SQL error. So the table is looked up first, and its absence
    // counts as 0 notes.
    QCOMPARE(
        sql_column("SELECT count(*) FROM sqlite_master WHERE name = 'student_notes'").value(0) ==
                "1"
            ? sql_column("SELECT count(*) FROM student_notes")
            : QStringList{"0"},
        QStringList{"0"});
  }

  // Through the class's list: a file over the size limit is refused before it is read; a formula's
  // stored result is read as text, a memo over the limit is listed.
  void reading_a_file_through_the_window() {
    test::WindowFixture f;
    f.prepare();
    pin_year_2026();
    class_of_four();
    f.open();
    auto* overview = open_overview(f);

    const QString huge = f.dir->file("huge.csv");
    QFile big(huge);
    QVERIFY(big.open(QIODevice::WriteOnly));
    // resize() gives the file its length without building that much content in memory. One byte
    // over the limit is the smallest size that must be refused.
    QVERIFY(big.resize(MAX_NOTES_FILE_BYTES + 1));
    big.close();
    QVERIFY(import_through(overview, f.desktop, huge));
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("error"));

    // Row 2 is the good one. Its date is a serial number, not text: 46206 is 2026-07-03. Its memo
    // is a formula with a stored result; the result is taken and the formula is not worked out.
    // Row 3 is valid except for its memo, one character over the limit.
    const QByteArray sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>日付</t></is></c><c r=\"B1\" "
        "t=\"inlineStr\"><is><t>番号</t></is></c><c r=\"C1\" "
        "t=\"inlineStr\"><is><t>氏名</t></is></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><t>教科</t></is></c><c r=\"E1\" "
        "t=\"inlineStr\"><is><t>メモ"
        "</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>46206</v></c><c r=\"B2\"><v>1</v></c><c r=\"C2\" "
        "t=\"inlineStr\"><is><t>青木 一郎</t></is></c><c r=\"D2\" t=\"inlineStr\"><is><t>国語</t>"
        "</is></c><c r=\"E2\" "
        "t=\"str\"><f>CONCAT(\"音読\",\"を頑張った\")</f><v>音読を頑張った</v></c>"
        "</row><row r=\"3\"><c r=\"A3\"><v>46207</v></c><c r=\"B3\"><v>1</v></c><c r=\"C3\" "
        "t=\"inlineStr\"><is><t>青木 一郎</t></is></c><c r=\"D3\" t=\"inlineStr\"><is><t>国語</t>"
        "</is></c><c r=\"E3\" t=\"inlineStr\"><is><t>" +
        QString(MAX_NOTE_LENGTH + 1, QChar(0x3042)).toUtf8() +
        "</t></is></c></row>"
        "</sheetData></worksheet>";
    const QString book = f.dir->file("tablet.xlsx");
    QFile out(book);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(test::workbook_of({{"4年1組", sheet}}));
    // Closed before the import, so the workbook is complete on disk when the other thread reads
    // it.
    out.close();
    QVERIFY(import_through(overview, f.desktop, book));
    const auto box = f.desktop->take_box();
    // A warning, not an information box, because one row was left out. The text gives the number
    // kept and also the sheet and row of the other.
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QVERIFY2(box.text.startsWith(QStringLiteral("所見のタネを 1 件読み込みました。")),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("シート「4年1組」 3行目: メモが長すぎます")),
             qPrintable(box.text));
    QCOMPARE(sql_column("SELECT noted_on || '|' || note_text FROM student_notes"),
             QStringList{"2026-07-03|音読を頑張った"});
    // The open list has refreshed itself after the import. 青木 now has one note and the others
    // none, so he stands last.
    QCOMPARE(tree_column(child<QTreeWidget>(overview, "tree_notes_overview"), 1).last(),
             QStringLiteral("1"));
    overview->close();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }
  // A note belongs to a term only inside the file's year: last year's and next year's notes of
  // the same months are not counted in the list and do not reach the memo.
  void notes_of_another_year_stay_out() {
    test::WindowFixture f;
    f.prepare();
    pin_year_2026();
    const Class4 c = class_of_four();
    // The same day in three school years: of these, only 2026-10-03 lies in 2学期 of 2026. A
    // comparison by month alone would count 3.
    note(c.students[0], QDate(2025, 10, 3), "国語", "去年の音読");
    note(c.students[0], QDate(2026, 10, 3), "国語", "今年の音読");
    note(c.students[0], QDate(2027, 10, 3), "国語", "来年の音読");
    // 3 February 2026 belongs to 3学期 of the school year before, although its calendar year is
    // 2026.
    note(c.students[1], QDate(2026, 2, 3), "国語", "去年の3学期");
    f.open();
    choose(child<QComboBox>(f.window.get(), "combo_term"), QStringLiteral("2学期"));
    choose(child<QComboBox>(f.window.get(), "combo_subject"), QStringLiteral("国語"));
    NotesOverview* overview = open_overview(f);
    auto* tree = child<QTreeWidget>(overview, "tree_notes_overview");
    QCOMPARE(tree_column(tree, 0).last(), QStringLiteral("1番 青木 一郎"));
    QCOMPARE(tree_column(tree, 1), (QStringList{"0", "0", "0", "1"}));
    overview->close();
    auto* memo = child<QPlainTextEdit>(f.window.get(), "text_ai_input");
    // Emptied so that the comparison sees only what the button puts in.
    memo->clear();
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_memo_from_notes"), Qt::LeftButton);
    QCOMPARE(memo->toPlainText(), QStringLiteral("10/3 今年の音読"));

    choose(child<QComboBox>(f.window.get(), "combo_term"), QStringLiteral("3学期"));
    // Index 1 is 井上, whose single note is the one of February 2026. For 3学期 of the file's year she
    // therefore has none, and the box says so.
    choose(child<QComboBox>(f.window.get(), "combo_student"), 1);
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_memo_from_notes"), Qt::LeftButton);
    QCOMPARE(f.desktop->take_box().text, QStringLiteral("3学期の「国語」のタネはまだありません。"));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // An imported row is placed only when its day lies in the file's year (1 April to 31 March).
  void an_imported_day_of_another_year_is_not_placed_data() {
    QTest::addColumn<QString>("day");
    QTest::addColumn<bool>("placed");
    // Both borders are tested from inside and outside: the first and last day are placed, the days
    // next to them are not.
    QTest::newRow("the year's first day") << "2026/4/1" << true;
    QTest::newRow("the year's last day") << "2027/3/31" << true;
    QTest::newRow("the day before") << "2026/3/31" << false;
    QTest::newRow("the day after") << "2027/4/1" << false;
    QTest::newRow("last year's 2学期") << "2025/10/1" << false;
  }
  void an_imported_day_of_another_year_is_not_placed() {
    QFETCH(QString, day);
    QFETCH(bool, placed);
    test::WindowFixture f;
    f.prepare();
    pin_year_2026();
    class_of_four();
    f.open();
    NotesOverview* overview = open_overview(f);
    const QString path =
        write_file(*f.dir, QStringLiteral("タネ.csv"),
                   CSV_HEADING + (day + QStringLiteral(",1,青木 一郎,国語,音読した\r\n")).toUtf8());
    QVERIFY(import_through(overview, f.desktop, path));
    const auto box = f.desktop->take_box();
    // The kind of box follows from the outcome: information when the only row was placed, warning
    // when it was listed instead.
    QCOMPARE(box.kind, placed ? QStringLiteral("information") : QStringLiteral("warning"));
    QCOMPARE(box.text.contains(QStringLiteral("2行目: この年度の日付ではありません")), !placed);
    QCOMPARE(sql_column("SELECT count(*) FROM student_notes"), QStringList{placed ? "1" : "0"});
    overview->close();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The day field shows month and day only; the year is the file's school year, not the calendar
  // year the field happened to hold (today's, in January).
  void the_day_takes_the_school_year_data() {
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // The file's year is 2026, so April to December belong to 2026 and January to March to 2027.
    // With 2027-01-04 in the field, typing 12/20 must give 2026-12-20, although the field itself
    // holds 2027.
    QTest::newRow("December typed in January") << QDate(2027, 1, 4) << "12/20"
                                               << "2026-12-20";
    QTest::newRow("April typed in January") << QDate(2027, 1, 4) << "4/10"
                                            << "2026-04-10";
    QTest::newRow("January typed in December") << QDate(2026, 12, 1) << "1/15"
                                               << "2027-01-15";
    QTest::newRow("March typed in July") << QDate(2026, 7, 1) << "3/31"
                                         << "2027-03-31";
  }
  void the_day_takes_the_school_year() {
    QFETCH(QDate, shown);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    test::WindowFixture f;
    f.prepare();
    pin_year_2026();
    class_of_four();
    f.open();
    show_notes_tab(f);
    auto* day = child<QDateEdit>(f.window.get(), "date_note");
    auto* entry = child<QLineEdit>(f.window.get(), "entry_note");
    // Puts the calendar year into the field that the typing below must not inherit.
    day->setDate(shown);
    day->setFocus(Qt::OtherFocusReason);
    // Each section is selected before its digits are typed, so a month of one digit and one of two
    // work the same way, with no reliance on the field moving on by itself.
    day->setSelectedSection(QDateTimeEdit::MonthSection);
    QTest::keyClicks(day, typed.section(QLatin1Char('/'), 0, 0));
    day->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(day, typed.section(QLatin1Char('/'), 1, 1));
    // First only month and day, to show that the keys arrived. The year is checked after the note
    // is kept.
    QCOMPARE(day->date().toString(QStringLiteral("M/d")), typed);
    // Leaving the field ends the typing of the date, as it does when a teacher goes on to write
    // the note.
    entry->setFocus(Qt::OtherFocusReason);
    test::commit_input_method(entry, QStringLiteral("発表した"));
    press_enter(entry);
    QCOMPARE(sql_column("SELECT noted_on FROM student_notes"), QStringList{kept});
    // The field itself must hold the corrected year as well; otherwise the table and the window
    // would disagree.
    QCOMPARE(day->date().toString(Qt::ISODate), kept);
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // In 小学校 生活 is a subject: its notes fill the 生活 memo and daily-life notes (学校生活) the
  // 総合所見 memo. Where no subject is called 生活, the older 生活 notes are daily life still.
  void daily_life_is_no_subject_data() {
    QTest::addColumn<QString>("school_type");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("memo");
    // The same two notes are stored for every row, one under 生活 (9/3) and one under 学校生活 (9/10).
    // In 小学校 each goes to a different memo; in 中学校 the memo for 総合所見 takes both, oldest first.
    QTest::newRow("小学校 生活") << "小学校"
                                 << "生活"
                                 << "9/3 アサガオを観察した";
    QTest::newRow("小学校 総合所見") << "小学校"
                                     << "総合所見"
                                     << "9/10 進んで掃除をした";
    QTest::newRow("中学校 総合所見") << "中学校"
                                     << "総合所見（生活・行動面）"
                                     << "9/3 アサガオを観察した\n9/10 進んで掃除をした";
  }
  void daily_life_is_no_subject() {
    QFETCH(QString, school_type);
    QFETCH(QString, subject);
    QFETCH(QString, memo);
    test::WindowFixture f;
    f.prepare();
    pin_year_2026();
    const auto class_id = test::add_class_row("1年1組", school_type, "山田");
    const auto student = test::add_student_row(class_id, 1, "青木 一郎");
    note(student, QDate(2026, 9, 3), "生活", "アサガオを観察した");
    note(student, QDate(2026, 9, 10), "学校生活", "進んで掃除をした");
    f.open();
    // 学校生活 has to be on offer for either type of school, since it is where daily-life notes are
    // kept.
    show_notes_tab(f);
    QVERIFY(child<QComboBox>(f.window.get(), "combo_note_subject")
                ->findText(QStringLiteral("学校生活")) >= 0);
    choose(child<QComboBox>(f.window.get(), "combo_term"), QStringLiteral("2学期"));
    choose(child<QComboBox>(f.window.get(), "combo_subject"), subject);
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_memo_from_notes"), Qt::LeftButton);
    QCOMPARE(child<QPlainTextEdit>(f.window.get(), "text_ai_input")->toPlainText(), memo);
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // "✏️ 直す" lends the field the note's day and subject; once editing stops they are the
  // ones the teacher had before, for the next new note.
  void an_edit_gives_the_day_and_subject_back_data() {
    QTest::addColumn<QString>("ending");
    // Three ways to end an edit, each of which must put back what the fields held before it.
    QTest::newRow("saved") << "saved";
    QTest::newRow("cancelled") << "cancelled";
    QTest::newRow("student changed") << "student changed";
  }
  void an_edit_gives_the_day_and_subject_back() {
    QFETCH(QString, ending);
    test::WindowFixture f;
    f.prepare();
    pin_year_2026();
    const Class4 c = class_of_four();
    note(c.students[0], QDate(2026, 7, 3), "体育", "逆上がりができた");
    f.open();
    show_notes_tab(f);
    auto* entry = child<QLineEdit>(f.window.get(), "entry_note");
    auto* subject = child<QComboBox>(f.window.get(), "combo_note_subject");
    auto* day = child<QDateEdit>(f.window.get(), "date_note");
    auto* tree = child<QTreeWidget>(f.window.get(), "tree_notes");
    const QString before = subject->currentText();
    // The starting subject must differ from the note's; otherwise a subject that was not given
    // back would go unnoticed. The day set next, 12/10 against the note's 7/3, serves the same
    // end.
    QVERIFY(before != QStringLiteral("体育"));
    day->setDate(QDate(2026, 12, 10));
    tree->setCurrentItem(tree->topLevelItem(0));
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_edit_note"), Qt::LeftButton);
    QCOMPARE(day->date(), QDate(2026, 7, 3));
    QCOMPARE(subject->currentText(), QStringLiteral("体育"));
    if (ending == QStringLiteral("saved")) {
      // Saved without a change to the text, so the row must still read 2026-07-03 and 体育 at the
      // end.
      press_enter(entry);
    } else if (ending == QStringLiteral("cancelled")) {
      QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_cancel_note_edit"), Qt::LeftButton);
    } else {
      choose(child<QComboBox>(f.window.get(), "combo_student"), 1);
    }
    QCOMPARE(day->date(), QDate(2026, 12, 10));
    QCOMPARE(subject->currentText(), before);
    // The ending may leave words in the field, so it is emptied to give all three cases the same
    // start.
    entry->clear();
    test::commit_input_method(entry, QStringLiteral("係の仕事をした"));
    press_enter(entry);
    // The real proof that the values are back: a new note is stored under them, not under those of
    // the edited note.
    QCOMPARE(sql_column("SELECT noted_on || '|' || subject_name FROM student_notes WHERE "
                        "note_text = '係の仕事をした'"),
             QStringList{QStringLiteral("2026-12-10|") + before});
    QCOMPARE(sql_column("SELECT noted_on || '|' || subject_name FROM student_notes WHERE "
                        "note_text = '逆上がりができた'"),
             QStringList{"2026-07-03|体育"});
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The limit counts characters as the editor does (𠮷 is one), typed or read from a file.
  void the_limit_counts_characters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("kept");
    // 𠮷 lies outside the basic plane and takes two UTF-16 units, so 1,001 of them have a QString
    // size of 2,002. Counting with size() would refuse this row and the next (4,000 units), though
    // neither exceeds 2,000 characters. あ takes one unit, so its rows test the limit itself: 2,000
    // is kept and 2,001 is not.
    QTest::newRow("1,001 × 𠮷") << QString::fromUcs4(U"𠮷").repeated(1001) << true;
    QTest::newRow("2,000 × 𠮷") << QString::fromUcs4(U"𠮷").repeated(2000) << true;
    QTest::newRow("2,000 × あ") << QStringLiteral("あ").repeated(2000) << true;
    QTest::newRow("2,001 × あ") << QStringLiteral("あ").repeated(2001) << false;
  }
  void the_limit_counts_characters() {
    QFETCH(QString, text);
    QFETCH(bool, kept);
    test::WindowFixture f;
    f.prepare();
    pin_year_2026();
    const Class4 c = class_of_four();
    // Makes sure student_notes exists. Where the typed text is refused, nothing else would have
    // created the table before the queries below.
    note(c.students[3], QDate(2026, 9, 1), "国語", "音読");
    f.open();
    show_notes_tab(f);
    auto* entry = child<QLineEdit>(f.window.get(), "entry_note");
    child<QDateEdit>(f.window.get(), "date_note")->setDate(QDate(2026, 10, 1));
    test::commit_input_method(entry, text);
    press_enter(entry);
    if (kept) {
      QCOMPARE(entry->text(), QString());
    } else {
      const auto box = f.desktop->take_box();
      QCOMPARE(box.kind, QStringLiteral("warning"));
      QVERIFY2(box.text.contains(QStringLiteral("2000字まで")), qPrintable(box.text));
      // A refused text stays in the field in full, neither cut nor emptied, so it can be
      // shortened.
      QCOMPARE(entry->text(), text);
    }
    const QStringList typed =
        sql_column("SELECT note_text FROM student_notes WHERE noted_on = '2026-10-01'");
    // The whole text is compared, so one that was stored but cut short would fail too.
    QCOMPARE(typed, kept ? QStringList{text} : QStringList{});

    // The same text for another student from a file.
    NotesOverview* overview = open_overview(f);
    // The day differs from the typed note's, so the two can be counted apart.
    const QString path =
        write_file(*f.dir, QStringLiteral("タネ.csv"),
                   CSV_HEADING + QStringLiteral("2026/10/2,2,井上 花子,国語,").toUtf8() +
                       text.toUtf8() + "\r\n");
    QVERIFY(import_through(overview, f.desktop, path));
    const auto box = f.desktop->take_box();
    QCOMPARE(box.text.contains(QStringLiteral("2行目: メモが長すぎます")), !kept);
    QCOMPARE(sql_column("SELECT count(*) FROM student_notes WHERE noted_on = '2026-10-02'"),
             QStringList{kept ? "1" : "0"});
    overview->close();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // A click on a heading of the class's list orders the students by that column, fewest first,
  // then by number; the names' heading gives the roster's order.
  void a_heading_orders_the_list_data() {
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("numbers");
    // Notes per student, from 1番 to 4番: 国語 3, 0, 1, 0 and 算数 0, 2, 1, 0, which makes totals of 3,
    // 2, 2, 0. For 合計 that gives 4, then 2 before 3 (equal totals, lower number first), then 1.
    // The four expected orders all differ, so sorting by the wrong column shows.
    QTest::newRow("算数") << "算数" << QStringList{"1", "4", "3", "2"};
    QTest::newRow("国語") << "国語" << QStringList{"2", "4", "3", "1"};
    QTest::newRow("合計") << "合計" << QStringList{"4", "2", "3", "1"};
    QTest::newRow("児童・生徒") << "児童・生徒" << QStringList{"1", "2", "3", "4"};
  }
  void a_heading_orders_the_list() {
    QFETCH(QString, heading);
    QFETCH(QStringList, numbers);
    test::WindowFixture f;
    f.prepare();
    pin_year_2026();
    const Class4 c = class_of_four();
    // All days are in May and no term is chosen, so the test relies on the window opening with a
    // term that takes them in.
    for (int i = 0; i < 3; ++i) note(c.students[0], QDate(2026, 5, 1 + i), "国語", "音読");
    note(c.students[1], QDate(2026, 5, 1), "算数", "筆算");
    note(c.students[1], QDate(2026, 5, 2), "算数", "図");
    note(c.students[2], QDate(2026, 5, 1), "国語", "作文");
    note(c.students[2], QDate(2026, 5, 2), "算数", "九九");
    f.open();
    NotesOverview* overview = open_overview(f);
    // The clicks below are worked out from the header's layout, so the window has to be on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(overview));
    auto* tree = child<QTreeWidget>(overview, "tree_notes_overview");
    // Looked up by its text, because the subject columns depend on which subjects have notes.
    int column = -1;
    for (int i = 0; i < tree->columnCount(); ++i) {
      if (tree->headerItem()->text(i) == heading) column = i;
    }
    QVERIFY(column >= 0);
    // First another order, so that each click is seen to change it.
    QHeaderView* header = tree->header();
    // Clicks the middle of a heading in the coordinates of the header's viewport, which is the
    // widget that receives mouse events in an item view.
    const auto click = [header](int section) {
      QTest::mouseClick(
          header->viewport(), Qt::LeftButton, {},
          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                 header->height() / 2));
    };
    // Any other column will do: the names' column, or the total when the names are what is tested.
    // Without it the second click could land on the heading already in use and prove nothing.
    click(column == 0 ? 1 : 0);
    click(column);
    QStringList shown;
    for (const QString& name : tree_column(tree, 0))
      shown << name.section(QStringLiteral("番"), 0, 0);
    QCOMPARE(shown, numbers);
    QCOMPARE(header->sortIndicatorSection(), column);
    overview->close();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The read runs off the window's thread with the seconds shown and a button that stops it; a
  // stopped read keeps nothing and says so, the next read keeps the file's notes.
  void a_read_can_be_stopped() {
    test::WindowFixture f;
    f.prepare();
    pin_year_2026();
    class_of_four();
    f.open();
    NotesOverview* overview = open_overview(f);
    QVERIFY(QTest::qWaitForWindowExposed(overview));
    QByteArray csv = CSV_HEADING;
    for (int i = 0; i < 2000; ++i) {
      // Every row has its own number in the text, so none can be taken for a note that is already
      // kept. The total of 2000 further down depends on that.
      csv += QStringLiteral("2026/5/1,1,青木 一郎,国語,音読 %1\r\n").arg(i).toUtf8();
    }
    const QString path = write_file(*f.dir, QStringLiteral("タネ.csv"), csv);
    auto* work = overview->findChild<BackgroundWork*>();
    auto* line = child<QLabel>(overview, "lbl_notes_import_progress");
    auto* stop = child<QPushButton>(overview, "btn_stop_notes_import");
    QCOMPARE(stop->text(), QStringLiteral("⏹ 止める"));
    QVERIFY(!stop->accessibleName().isEmpty());
    // Hidden while nothing is being read; the same is checked again after the stopped read.
    QVERIFY(!stop->isVisible());

    f.desktop->paths = {path};
    QSignalSpy finished(work, &BackgroundWork::finished);
    QTest::mouseClick(child<QPushButton>(overview, "btn_import_notes"), Qt::LeftButton);
    // Checked straight after the click: the read has started and its line and button are visible,
    // with no wait in between that would let it end first.
    QVERIFY(work->running());
    QVERIFY(line->isVisible());
    QVERIFY2(line->text().startsWith(QStringLiteral("所見のタネのファイルを読んでいます")),
             qPrintable(line->text()));
    QVERIFY(stop->isVisible());
    QTest::mouseClick(stop, Qt::LeftButton);
    // Stopping only asks the read to end, so its finished() still has to be waited for. The first
    // argument of the signal is true for this stopped read.
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), true);
    const auto box = f.desktop->take_box();
    QCOMPARE(box.text, QStringLiteral("読み込みを止めました。何も変えていません。"));
    // Exactly one box: after the message has been taken, no second one may be waiting.
    QCOMPARE(f.desktop->boxes.size(), size_t{0});
    // The table itself does not exist, which is stronger than a count of 0: the stopped read did
    // not get as far as creating it.
    QCOMPARE(sql_column("SELECT count(*) FROM sqlite_master WHERE name = 'student_notes'"),
             QStringList{"0"});
    QVERIFY(!stop->isVisible());

    // The same file again, to show that a stopped read leaves nothing behind that hinders the next
    // one.
    QVERIFY(import_through(overview, f.desktop, path));
    QCOMPARE(f.desktop->take_box().text, QStringLiteral("所見のタネを 2000 件読み込みました。"));
    QCOMPARE(sql_column("SELECT count(*) FROM student_notes"), QStringList{"2000"});
    // All 2000 notes belong to 青木, who therefore stands last in a list ordered by fewest first.
    QCOMPARE(tree_column(child<QTreeWidget>(overview, "tree_notes_overview"), 1).last(),
             QStringLiteral("2000"));
    overview->close();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }
};

// Supplies main() with a QApplication, which the widgets need. Since the Q_OBJECT class is
// declared in a .cpp file, the code moc generates for it has to be included after it.
QTEST_MAIN(TestNotes)
#include "test_notes.moc"

/*
 * Exercises pupils' notes end to end: splitting a typed tag, keeping notes through the window,
 * listing them per class, feeding them to the AI memo and the record view, and moving them in and
 * out as files. Tests that need widgets call prepare() on a WindowFixture, seed rows, then open()
 * it, so the window starts with data present; the file tests work on a bare WorkDir. Helpers and
 * tests reach one database through test::data(), and results are read back both from the widgets
 * and with plain SQL. Dialogs are scripted through f.desktop, whose answers and paths must be set
 * before the click that uses them.
 */
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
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
#include "ui/theme.h"

#include <sqlite3.h>

using namespace fumidori;
using test::child;
using test::choose;
using test::sql;
using test::sql_column;

namespace {

// Seeds a note through add_note without touching the panel, so a test can place it on a chosen
// day. The tag goes in as its own argument here, not as a "#" word at the end of the text.
std::int64_t note(std::int64_t student, const QDate& day, const QString& subject,
                  const QString& text, const QString& tag = {}) {
  return add_note(test::data(), {0, student, day, subject, text, tag});
}

// Reads one column of the top-level rows in display order, so comparing the result checks the
// sorting as well as the content.
QStringList tree_column(QTreeWidget* tree, int column) {
  QStringList texts;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) texts << tree->topLevelItem(i)->text(column);
  return texts;
}

void press_enter(QWidget* field) { QTest::keyClick(field, Qt::Key_Return); }

// 4年1組 (小学校): 青木 一郎, 井上 花子, 上田 太郎, 江藤 咲.
struct Class4 {
  std::int64_t id = 0;
  // Held in number order: index 0 is student number 1, index 3 is number 4.
  QList<std::int64_t> students;
};
Class4 class_of_four() {
  Class4 c;
  c.id = test::add_class_row("4年1組", "小学校", "山田");
  for (const char* name : {"青木 一郎", "井上 花子", "上田 太郎", "江藤 咲"}) {
    // The number comes from the list size before the append, so the students get 1 to 4 in turn.
    c.students << test::add_student_row(c.id, c.students.size() + 1, QString::fromUtf8(name));
  }
  return c;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name then runs once for each of its rows.
class TestNotes : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { setup_application_look(); }

  // The column names and types here must match the QFETCH lines in tags_and_terms. The rows fix
  // the rule for a tag: a half- or full-width mark counts when a blank and some text come before
  // it. "#メモ" has no text before the mark and "C#の本" has no blank, so both stay whole with an
  // empty tag.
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
    // These dates do not depend on the row. They pin the edges of the terms: 31 August still
    // belongs to the first term, 1 September opens the second, and 31 March closes the third.
    QCOMPARE(term_of_day(QDate(2026, 4, 1)), QStringLiteral("1学期"));
    QCOMPARE(term_of_day(QDate(2026, 8, 31)), QStringLiteral("1学期"));
    QCOMPARE(term_of_day(QDate(2026, 9, 1)), QStringLiteral("2学期"));
    QCOMPARE(term_of_day(QDate(2027, 3, 31)), QStringLiteral("3学期"));
  }

  // Keeping, editing and removing through the window; the text arrives through the input method.
  // A note that names another child is marked; a note that cannot be kept stays in the field.
  void notes_through_the_window() {
    test::WindowFixture f;
    f.prepare();
    const Class4 c = class_of_four();
    f.open();
    // The notes page has to be the current tab before keys and clicks are sent to the widgets on
    // it.
    child<QTabWidget>(f.window.get(), "notebook_library")
        ->setCurrentWidget(child<NotesPanel>(f.window.get()));
    auto* entry = child<QLineEdit>(f.window.get(), "entry_note");
    auto* subject = child<QComboBox>(f.window.get(), "combo_note_subject");
    auto* day = child<QDateEdit>(f.window.get(), "date_note");
    auto* tree = child<QTreeWidget>(f.window.get(), "tree_notes");
    // No student has been chosen yet, so this also shows that the first one is selected when the
    // window opens.
    QCOMPARE(child<QLabel>(f.window.get(), "lbl_note_student")->text(),
             QStringLiteral("📒 青木 一郎 さんのタネ（新しい順）"));
    QVERIFY(subject->findText(QStringLiteral("生活")) >= 0);

    subject->setCurrentText(QStringLiteral("体育"));
    day->setDate(QDate(2026, 7, 3));
    test::commit_input_method(entry, QStringLiteral("鉄棒で逆上がりができた #できた"));
    press_enter(entry);
    // An emptied field tells the teacher the note was kept; the full-disk step below relies on the
    // opposite.
    QCOMPARE(entry->text(), QString());
    subject->setCurrentText(QStringLiteral("生活"));
    day->setDate(QDate(2026, 7, 10));
    test::commit_input_method(entry, QStringLiteral("井上さんと協力して片付けた"));
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_keep_note"), Qt::LeftButton);
    // Ordered by id, which is the order of entry. In SQLite, joining with NULL gives NULL for the
    // whole row, so the second line ending in a bare "|" also proves that a missing tag is stored
    // as empty text.
    QCOMPARE(sql_column("SELECT noted_on || '|' || subject_name || '|' || note_text || '|' || tag "
                        "FROM student_notes ORDER BY id"),
             (QStringList{"2026-07-03|体育|鉄棒で逆上がりができた|できた",
                          "2026-07-10|生活|井上さんと協力して片付けた|"}));
    QCOMPARE(tree_column(tree, 0), (QStringList{"2026/07/10", "2026/07/03"}));
    // The warning sign belongs to the list only: the query above found the stored text without it.
    // The note is the first student's but names the second, which is what earns the mark.
    QCOMPARE(tree_column(tree, 2),
             (QStringList{"⚠ 井上さんと協力して片付けた", "鉄棒で逆上がりができた"}));
    QCOMPARE(tree_column(tree, 3), (QStringList{"", "できた"}));
    // Backup copies are made in the background, so the folder is looked at only after they have
    // finished.
    test::wait_for_copies();
    QVERIFY(!f.dir->backups().filter(QStringLiteral("_save_")).isEmpty());

    // Edited: the note comes back into the field with its tag, the change is kept in its place.
    tree->setCurrentItem(tree->topLevelItem(1));
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_edit_note"), Qt::LeftButton);
    QCOMPARE(entry->text(), QStringLiteral("鉄棒で逆上がりができた #できた"));
    // The cursor goes to the blank before "#できた", so the added words land between the text and its
    // tag. The field then reads "鉄棒で逆上がりができた（3回目で） #できた", and the split on saving still finds the
    // tag.
    entry->setCursorPosition(entry->text().indexOf(QLatin1Char(' ')));
    test::commit_input_method(entry, QStringLiteral("（3回目で）"));
    press_enter(entry);
    // The edited text stays first by id, so the row was updated and not deleted and added anew.
    // The button label checked next shows that editing has ended and the field adds new notes
    // again.
    QCOMPARE(sql_column("SELECT note_text FROM student_notes ORDER BY id"),
             (QStringList{"鉄棒で逆上がりができた（3回目で）", "井上さんと協力して片付けた"}));
    QCOMPARE(child<QPushButton>(f.window.get(), "btn_keep_note")->text(),
             QStringLiteral("＋ 残す"));

    // Removed only after the question.
    f.desktop->answers = {false, true};
    // The first click is answered no, the second yes. Row 0 is the newer note and is selected only
    // once, so the refusal has to leave the selection alone for the second click to act on it.
    tree->setCurrentItem(tree->topLevelItem(0));
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_delete_note"), Qt::LeftButton);
    QVERIFY(f.desktop->take_box().text.contains(QStringLiteral("井上さんと協力して片付けた")));
    QCOMPARE(tree->topLevelItemCount(), 2);
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_delete_note"), Qt::LeftButton);
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("question"));
    QCOMPARE(tree_column(tree, 2), QStringList{"鉄棒で逆上がりができた（3回目で）"});

    // A full disk: a box, and the words stay in the field.
    test::commit_input_method(entry, QStringLiteral("跳び箱を5段跳んだ"));
    {
      // The inner block limits the fault to this one key press. Writes to the data file report
      // SQLITE_FULL while vfs lives, and the queries that follow run after it is gone.
      test::FaultVfs vfs;
      vfs.fail_writes(DATA_FILE_NAME, SQLITE_FULL);
      press_enter(entry);
    }
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("error"));
    QCOMPARE(entry->text(), QStringLiteral("跳び箱を5段跳んだ"));
    // The one row is the note left after the deletion; the failed save added nothing.
    QCOMPARE(sql_column("SELECT count(*) FROM student_notes"), QStringList{"1"});

    // Another student: their notes (none), the words still in the field.
    test::choose(child<QComboBox>(f.window.get(), "combo_student"), 1);
    QCOMPARE(tree->topLevelItemCount(), 0);
    QCOMPARE(entry->text(), QStringLiteral("跳び箱を5段跳んだ"));
    Q_UNUSED(c);
    // finish() must return an empty string. If it does not, the string itself becomes the failure
    // message.
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The class's list: fewest notes of the term first (then by number), a column per subject area
  // that has notes; choosing a student opens their notes.
  void fewest_first() {
    test::WindowFixture f;
    f.prepare();
    const Class4 c = class_of_four();
    // The second term gets three notes for student 1, two for student 3 and none for students 2
    // and 4, which gives the sort both different counts and a tie.
    for (int i = 0; i < 3; ++i) note(c.students[0], QDate(2026, 10, 1 + i), "国語", "音読");
    note(c.students[2], QDate(2026, 10, 5), "算数", "筆算");
    note(c.students[2], QDate(2026, 11, 5), "生活", "係の仕事");
    // Other terms do not count.
    for (int i = 0; i < 5; ++i) note(c.students[1], QDate(2026, 6, 1 + i), "国語", "1学期");
    f.open();
    choose(child<QComboBox>(f.window.get(), "combo_term"), QStringLiteral("2学期"));
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_notes_overview"), Qt::LeftButton);
    auto* overview = child<NotesOverview>(f.window.get());
    auto* tree = child<QTreeWidget>(overview, "tree_notes_overview");
    // Students 2 and 4 tie at 0 and follow their numbers, then come student 3 with 2 notes and
    // student 1 with 3. Had the five June notes counted, student 2 would be last.
    QCOMPARE(tree_column(tree, 0),
             (QStringList{"2番 井上 花子", "4番 江藤 咲", "3番 上田 太郎", "1番 青木 一郎"}));
    QCOMPARE(tree_column(tree, 1), (QStringList{"0", "0", "2", "3"}));
    QCOMPARE(tree->headerItem()->text(2), QStringLiteral("国語"));
    QCOMPARE(tree->headerItem()->text(3), QStringLiteral("算数"));
    QCOMPARE(tree->headerItem()->text(4), QStringLiteral("生活"));
    // Name and count take two columns, and the three subjects with notes in this term take one
    // each: 2 + 3 = 5. A subject without notes gets no column.
    QCOMPARE(tree->columnCount(), 5);
    // The signal is emitted directly, so the test does not depend on which mouse gesture activates
    // a row. Row 2 is student 3, who sits at index 2 of the student box because that box goes by
    // number.
    emit tree->itemActivated(tree->topLevelItem(2), 0);
    QCOMPARE(child<QComboBox>(f.window.get(), "combo_student")->currentIndex(), 2);
    QCOMPARE(child<QTabWidget>(f.window.get(), "notebook_library")->currentWidget(),
             child<NotesPanel>(f.window.get()));
    QCOMPARE(tree_column(child<QTreeWidget>(f.window.get(), "tree_notes"), 2),
             (QStringList{"係の仕事", "筆算"}));
    overview->close();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // "📒 タネから入れる": the term's notes of the subject (生活 too for 総合所見), dated, oldest
  // first, after what the teacher typed; the names in them leave the machine masked.
  void the_memo_from_notes() {
    test::WindowFixture f;
    f.prepare();
    const Class4 c = class_of_four();
    // The note of 12 September is added before that of 3 September, so the memo's order has to
    // come from the dates and not from the order of entry. The mathematics, June and 生活 notes are
    // there to be left out when 国語 is chosen.
    note(c.students[0], QDate(2026, 9, 12), "国語", "井上さんに音読のこつを教えた");
    note(c.students[0], QDate(2026, 9, 3), "国語", "詩の暗唱に進んで取り組んだ");
    note(c.students[0], QDate(2026, 9, 20), "算数", "図を使って説明した");
    note(c.students[0], QDate(2026, 6, 20), "国語", "1学期の国語");
    note(c.students[0], QDate(2026, 10, 2), "生活", "進んで掃除をした");
    write_config(test::data(), QStringLiteral("api_key"),
                 *protect_secret(QStringLiteral("AIzaSyTEST-key_0123456789")));
    f.open();
    FakeGemini server;
    auto* panel = child<AssistantPanel>(f.window.get());
    panel->gemini().base_url = server.url();
    // One scripted reply is enough, since exactly one request is expected below. The nesting of
    // candidates, content, parts and text is the shape in which the service answers.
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
    memo->setPlainText(QStringLiteral("・音読が上手"));
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_memo_from_notes"), Qt::LeftButton);
    // The typed line stays on top and the notes follow on lines of their own, with month and day
    // but no leading zeros.
    QCOMPARE(memo->toPlainText(),
             QStringLiteral("・音読が上手\n9/3 詩の暗唱に進んで取り組んだ\n9/12 井上さんに音読の"
                            "こつを教えた"));
    panel->generate_ai_shoken();
    // The request runs asynchronously. This keeps the event loop turning until the client is idle
    // and gives up after ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!panel->gemini().busy(), 10000);
    QCOMPARE(server.requests.size(), 1);
    const QString sent = QString::fromUtf8(server.requests[0].body);
    QVERIFY2(sent.contains(QStringLiteral("詩の暗唱に進んで取り組んだ")), qPrintable(sent));
    // The memo on screen still shows the real name; only the request body carries the placeholder.
    // The whole body is searched, so the name may not slip through in another part of the prompt
    // either.
    QVERIFY2(!sent.contains(QStringLiteral("井上")), qPrintable(sent));
    QVERIFY2(sent.contains(QStringLiteral("〔児童A〕さんに音読のこつ")), qPrintable(sent));

    // 総合所見 takes the 生活 notes; a subject without notes says so.
    memo->clear();
    choose(child<QComboBox>(f.window.get(), "combo_subject"), QStringLiteral("総合所見"));
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_memo_from_notes"), Qt::LeftButton);
    // No note was filed under 総合所見 itself, so the single line can only come from 生活.
    QCOMPARE(memo->toPlainText(), QStringLiteral("10/2 進んで掃除をした"));
    choose(child<QComboBox>(f.window.get(), "combo_subject"), QStringLiteral("音楽"));
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_memo_from_notes"), Qt::LeftButton);
    QCOMPARE(f.desktop->take_box().text, QStringLiteral("2学期の「音楽」のタネはまだありません。"));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The year's notes beside the 要録 fields.
  void the_record_view_shows_the_years_notes() {
    test::WindowFixture f;
    f.prepare();
    const Class4 c = class_of_four();
    note(c.students[0], QDate(2026, 11, 2), "生活", "下級生の世話をした");
    note(c.students[0], QDate(2026, 5, 8), "国語", "作文で賞をとった");
    f.open();
    RecordView* view = child<RecordsPanel>(f.window.get())->open_records();
    QVERIFY(view);
    auto* notes = child<QPlainTextEdit>(view, "text_record_notes");
    QVERIFY(notes->isReadOnly());
    // Notes of different terms and subjects stand together, oldest first, although the November
    // one was added first. Each line names its subject because no subject is chosen here.
    QCOMPARE(notes->toPlainText(),
             QStringLiteral("5/8 国語：作文で賞をとった\n11/2 生活：下級生の世話をした"));
    view->reject();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // Out to a workbook (read back by openpyxl), in again adding nothing; a CSV of the same columns
  // adds what is new and lists what it could not place.
  void notes_travel_as_files() {
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    const Class4 c = class_of_four();
    // The second class brings a second sheet, and its only student is also number 1, so a number
    // alone cannot tell whom a note belongs to.
    const auto other = test::add_class_row("4年2組", "小学校", "佐藤");
    const auto kato = test::add_student_row(other, 1, "加藤 大地");
    note(c.students[0], QDate(2026, 7, 3), "体育", "逆上がりができた", "できた");
    // Begins with "=" on purpose: it has to reach the workbook as text, which the search for
    // "formula" below confirms.
    note(c.students[0], QDate(2026, 7, 1), "国語", "=1+1 と書いて笑わせた");
    note(kato, QDate(2026, 9, 9), "算数", "九九を全部言えた");
    const QString path = dir.file(QStringLiteral("タネ.xlsx"));
    QVERIFY(write_notes_workbook(test::data(), path).ok);

    const QJsonObject book = test::read_workbook(path);
    const QJsonArray sheets = book.value("sheets").toArray();
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets[0].toObject().value("name").toString(), QStringLiteral("4年1組"));
    // The sheet is searched as JSON text, so the test does not depend on cell positions. The memo
    // is expected with " #できた" attached: the tag travels inside the memo column, and that is how
    // reading the file back can restore it.
    const QByteArray first = QJsonDocument(sheets[0].toObject()).toJson();
    for (const char* expected : {"日付", "番号", "氏名", "教科", "メモ", "逆上がりができた #できた",
                                 "=1+1 と書いて笑わせた"}) {
      QVERIFY2(first.contains(QByteArray(expected)), expected);
    }
    QVERIFY(!first.contains("\"formula\""));
    QVERIFY(QJsonDocument(sheets[1].toObject()).toJson().contains("九九を全部言えた"));

    // In again: nothing twice.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The last argument says whether the bytes are a workbook (true) or a CSV (false). All three
    // notes are recognised as present, so existing is 3 and added is 0.
    NoteImport again = import_notes(test::data(), bytes, true);
    QCOMPARE(again.problem, QString());
    QCOMPARE(again.added, 0);
    QCOMPARE(again.existing, 3);
    QCOMPARE(again.not_placed, QStringList());
    // A note removed meanwhile comes back with its tag.
    sql("DELETE FROM student_notes WHERE subject_name = '体育'");
    again = import_notes(test::data(), bytes, true);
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
    const NoteImport from_csv = import_notes(test::data(), csv.toUtf8(), false);
    QCOMPARE(from_csv.problem, QString());
    // Of the six data rows, the first, second and last are added. The first matches despite its
    // full-width number and blank, the second finds a student of the other class by number and
    // name, and the last loses the apostrophe in front of "=".
    QCOMPARE(from_csv.added, 3);
    QCOMPARE(from_csv.not_placed.size(), 3);
    QVERIFY(from_csv.not_placed[0].startsWith(QStringLiteral("4行目: 番号と氏名に合う")));
    QVERIFY(from_csv.not_placed[1].startsWith(QStringLiteral("5行目: 日付が読めません")));
    QVERIFY(from_csv.not_placed[2].startsWith(QStringLiteral("6行目: 教科「数学」")));
    // Days are stored as year-month-day text, so comparing strings compares dates. The limit
    // leaves out the three earlier notes, the latest of which is from 9 September.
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
    // A correct heading, so the CSV rows built on it are refused for their content and not for
    // missing columns.
    const QByteArray heading = "日付,番号,氏名,教科,メモ\r\n";
    // Starts with the signature of a zip file, which a workbook is, but nothing readable follows.
    QTest::newRow("not a workbook") << QByteArray("PK\x03\x04 broken") << true << "Excel";
    QTest::newRow("another table")
        << test::workbook_of({{"名簿",
                               "<worksheet xmlns=\"http://schemas.openxmlformats.org/"
                               "spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c r=\"A1\" "
                               "t=\"inlineStr\"><is><t>番号</t></is></c></row></sheetData>"
                               "</worksheet>"}})
        << true << "所見のタネの表が見つかりません";
    QTest::newRow("no encoding") << QByteArray(heading + "\xff\xfe\xfd,1,a,b,c\r\n") << false
                                 << "文字コード";
    QByteArray many = heading;
    // The loop includes its upper bound and so writes MAX_NOTES_PER_FILE + 1 rows, one too many.
    // They are all alike, so the limit counts rows and not different notes.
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
    const NoteImport result = import_notes(test::data(), bytes, xlsx);
    QVERIFY2(result.problem.contains(problem), qPrintable(result.problem));
    QCOMPARE(result.added, 0);
    // A file refused early may leave the database without a student_notes table, and selecting
    // from a table that is not there would fail. So sqlite_master is asked first, and a missing
    // table counts as 0 notes.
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
    class_of_four();
    f.open();
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_notes_overview"), Qt::LeftButton);
    auto* overview = child<NotesOverview>(f.window.get());

    const QString huge = f.dir->file("huge.csv");
    QFile big(huge);
    QVERIFY(big.open(QIODevice::WriteOnly));
    // resize() gives the file its length without any content being written; one byte over the
    // limit is the smallest size that must be refused.
    QVERIFY(big.resize(MAX_NOTES_FILE_BYTES + 1));
    big.close();
    f.desktop->paths = {huge};
    QTest::mouseClick(child<QPushButton>(overview, "btn_import_notes"), Qt::LeftButton);
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("error"));

    // Row 2 holds the date as a day serial, 46206 for 3 July 2026, and its memo as a formula with
    // the stored result beside it. Row 3 is valid except for a memo one character longer than
    // MAX_NOTE_LENGTH, so the length alone decides its fate.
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
    out.close();
    f.desktop->paths = {book};
    QTest::mouseClick(child<QPushButton>(overview, "btn_import_notes"), Qt::LeftButton);
    const auto box = f.desktop->take_box();
    // A partly successful import is a warning: the box gives the number of notes read and then the
    // sheet and row of what was left out.
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QVERIFY2(box.text.startsWith(QStringLiteral("所見のタネを 1 件読み込みました。")),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("シート「4年1組」 3行目: メモが長すぎます")),
             qPrintable(box.text));
    QCOMPARE(sql_column("SELECT noted_on || '|' || note_text FROM student_notes"),
             QStringList{"2026-07-03|音読を頑張った"});
    // The open list has refreshed by itself after the import. It puts the fewest notes first, so
    // the one student who now has a note is the last row.
    QCOMPARE(tree_column(child<QTreeWidget>(overview, "tree_notes_overview"), 1).last(),
             QStringLiteral("1"));
    overview->close();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }
};

// Supplies main(), which creates the application object and runs the tests. The .moc file has to
// be included after the class because a Q_OBJECT class declared in a .cpp file has no header from
// which its meta-object code could be built.
QTEST_MAIN(TestNotes)
#include "test_notes.moc"

/*
 * Checks how remarks written by another teacher come back into this data file, either through an
 * exported workbook or straight from that teacher's own data file. Both ways follow one rule: an
 * empty remark is filled, a different one becomes a suggestion, and what cannot be placed is named
 * to the user. Some tests drive the real window, with a test desktop supplying the chosen paths
 * and collecting the message boxes. Others call write_share_workbook, read_share_workbook and
 * merge_shared directly, in that order. The grade5 rows are the shared starting point, and many
 * tests compare test::all_rows() before and after to prove that a refusal changed nothing.
 */
#include <sqlite3.h>
#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "domain/workbook_key.h"
#include "editing/remarks.h"
#include "review/review_round.h"
#include "roster/roster.h"
#include "sharing/shared_entry.h"
#include "sharing/ui/share_dialog.h"
#include "sharing/ui/share_panel.h"
#include "store/backups.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/files.h"
#include "support/window_fixture.h"
#include "support/workbook_reader.h"
#include "support/workdir.h"
#include "support/zip_writer.h"
#include "ui/theme.h"

using namespace fumidori;
using fumidori::test::folder_state;
using fumidori::test::run_on;
using test::child;
using test::sql;
using test::sql_column;

namespace {

// A student with no remark and one with an empty remark both come back as an empty string, so the
// tests can compare with QString() without caring which it is. Term and subject are fixed to the
// pair the share tests work on.
QString music(std::int64_t student) {
  return find_remark(test::data(), {student, "2学期", "音楽"}).value_or(QString());
}

// An empty result means the file could not be opened, since the digest of even an empty file is 32
// bytes long.
QByteArray file_hash(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Fills the workbook as a subject teacher would (rows sorted the other way round).
bool fill(const QString& workbook, const QString& instructions_json, const QString& folder) {
  // The script gets its instructions through a file, not on the command line. Opening it for
  // writing truncates it, so a folder can be used for several fills in turn. The workbook is
  // edited in place: the callers read the same path afterwards.
  const QString todo = QDir(folder).filePath(QStringLiteral("todo.json"));
  QFile out(todo);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(instructions_json.toUtf8());
  // Closing flushes the buffered bytes to disk. The Python process opens the file by itself and
  // could otherwise see it cut short.
  out.close();
  return test::run_host_python(QStringLiteral("fill_share.py"), {workbook, todo}).trimmed() == "ok";
}

// Two classes of 5th grade: 1組 with 青木 (a 音楽 remark), 井上, 上田 and 江藤 (a 音楽 remark);
// 2組 with 加藤.
struct Grade5 {
  // Row ids of the two classes and five students. Tests need them to address remarks, build keys
  // and write SQL.
  std::int64_t first = 0, second = 0, aoki = 0, inoue = 0, ueda = 0, eto = 0, kato = 0;
};
// Needs a database that has already been set up. The student numbers matter beyond the names: 青木
// is number 1 and so lands in row 4 of the sheet, below the headings in row 3, and 井上 is the "2番"
// that a message quotes.
Grade5 grade5() {
  Grade5 g;
  g.first = test::add_class_row("5年1組", "小学校", "山田");
  g.second = test::add_class_row("5年2組", "小学校", "佐藤");
  g.aoki = test::add_student_row(g.first, 1, "青木 花子");
  g.inoue = test::add_student_row(g.first, 2, "井上 空");
  g.ueda = test::add_student_row(g.first, 3, "上田 海");
  g.eto = test::add_student_row(g.first, 4, "江藤 陸");
  g.kato = test::add_student_row(g.second, 1, "加藤 大地");
  // The two 音楽 remarks give the cases of a place already taken, while 井上, 上田 and 加藤 start empty
  // and can be filled. The 国語 remark is the control: the tests share 音楽 only, so it has to survive
  // them.
  test::add_remark_row(g.aoki, "2学期", "音楽", "歌が上手です。");
  test::add_remark_row(g.eto, "2学期", "音楽", "リコーダーを練習しました。");
  test::add_remark_row(g.aoki, "2学期", "国語", "音読が上手です。");
  return g;
}

// The workbook for 山本先生: 音楽 of the 2nd term, every class.
QString write_music_workbook(const QString& folder) {
  const QString book = QDir(folder).filePath(QStringLiteral("音楽.xlsx"));
  const ShareRequest request{"2学期",
                             {"音楽"},
                             load_classes(test::data()),
                             "山本先生",
                             ensure_school_year(test::data(), QDate::currentDate()),
                             0,
                             0};
  // An empty path stands for a failed export, so callers check isEmpty() before they go on to fill
  // the file.
  return write_share_workbook(test::data(), book, request).ok ? book : QString();
}

// The hidden key of a row, for tampering with.
QString key_of(std::int64_t class_id, std::int64_t student, const QString& term,
               const QString& exported) {
  // The fingerprint has to be made from the remark as it stood at export, so a student without one
  // takes "". The other parts are filled with the right values for this data file, which lets a
  // test make exactly one part wrong through the arguments.
  return workbook_key_text({data_file_id(test::data()),
                            ensure_school_year(test::data(), QDate::currentDate()), class_id,
                            student, term, "音楽", remark_fingerprint(exported), "山本先生"});
}

// "📥 分担入力を取り込む" on a file, waiting while it is read off the window's thread.
void import_share(test::WindowFixture& f, const QString& path) {
  auto* panel = child<SharePanel>(f.window.get());
  // The spy has to exist before the action is triggered, or a signal sent early would be missed
  // and the wait below would run into its timeout.
  QSignalSpy finished(panel, &SharePanel::importFinished);
  // Answers the file dialog in advance, since the trigger below asks for a path at once.
  f.desktop->paths = {path};
  child<QAction>(panel, "act_share_import")->trigger();
  // Holds as soon as trigger() returns: the read has been started but its result not yet handled.
  // The label is checked with isVisibleTo(panel), which looks only at the levels up to the panel
  // and so does not depend on the window around it being shown.
  QVERIFY(panel->importing());
  QVERIFY(child<QLabel>(panel, "lbl_share_progress")->isVisibleTo(panel));
  // wait() runs the event loop, which lets the result come back to the window's thread; 30 seconds
  // is the upper limit. A failed QVERIFY returns from this helper only, so the calling test
  // carries on but is already marked as failed.
  QVERIFY(finished.wait(30000));
  QVERIFY(!panel->importing());
  QVERIFY(!child<QLabel>(panel, "lbl_share_progress")->isVisibleTo(panel));
}



}  // namespace

// QtTest runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the test of the same name. The tests share no members: each one sets up its own database
// through WindowFixture or WorkDir, so they do not depend on their order.
class TestSharing : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls this once before the first test, so the look is in place before a window is
  // built.
  void initTestCase() { setup_application_look(); }

  // The whole round through the window: the choice of subject, classes and writer; the workbook as
  // Excel shows it; filled by the subject teacher, sorted, one key tampered, saved again by
  // LibreOffice; merged: empty remarks filled, a different one suggested, one left as exported
  // skipped though the homeroom teacher changed it since, the tampered row listed. Twice: nothing
  // more.
  void the_round_through_the_window() {
    test::WindowFixture f;
    f.prepare();
    const Grade5 g = grade5();
    f.open();
    test::choose(child<QComboBox>(f.window.get(), "combo_term"), QStringLiteral("2学期"));
    auto* panel = child<SharePanel>(f.window.get());
    child<QAction>(panel, "act_share_export")->trigger();
    auto* dialog = child<ShareDialog>(f.window.get());
    auto* subjects = child<QListWidget>(dialog, "list_share_subjects");
    // Nothing is ticked and no writer is given yet, so the dialog must not be confirmable. The
    // click further down works only if ticking the subject and typing the name have enabled the
    // button, since a disabled button ignores clicks.
    QVERIFY(!child<QPushButton>(dialog, "btn_share_ok")->isEnabled());
    subjects->findItems(QStringLiteral("音楽"), Qt::MatchExactly)
        .first()
        ->setCheckState(Qt::Checked);
    QCOMPARE(child<QListWidget>(dialog, "list_share_classes")->count(), 2);
    child<QLineEdit>(dialog, "entry_share_writer")->setText(QStringLiteral("山本先生"));
    const QString book = f.dir->file(QStringLiteral("音楽.xlsx"));
    // The path for the save dialog has to be waiting before the click, which goes through the
    // whole export and leaves its box behind.
    f.desktop->paths = {book};
    QTest::mouseClick(child<QPushButton>(dialog, "btn_share_ok"), Qt::LeftButton);
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("information"));

    const QJsonObject json = test::read_workbook(book);
    const QJsonArray sheets = json.value("sheets").toArray();
    QCOMPARE(sheets.size(), 2);
    const QJsonObject first = sheets[0].toObject();
    QCOMPARE(first.value("name").toString(), QStringLiteral("5年1組"));
    const QJsonObject cells = first.value("cells").toObject();
    // Looks up a cell by its address. A cell that is absent gives an undefined value, which turns
    // into an empty string and fails the comparison instead of crashing.
    const auto value = [&](const char* at) {
      return cells.value(QLatin1String(at)).toObject().value("value");
    };
    QVERIFY(value("A1").toString().contains(QStringLiteral("記入: 山本先生")));
    QVERIFY(value("C3").toString().startsWith(QStringLiteral("音楽")));
    // Row 3 holds the headings, so row 4 is 青木, the first student. C carries the remark, D a live
    // count of its characters, and E the key that ties the row to its student.
    QCOMPARE(value("C4").toString(), QStringLiteral("歌が上手です。"));
    QCOMPARE(value("D4").toString(), QStringLiteral("=LEN(C4)"));
    // With the sheet protected, the unlocked remark cell can be typed in while the heading cannot.
    // Sorting stays allowed, so rows may change places, and that is why each row needs its own key
    // in the hidden column.
    QVERIFY(!cells.value("C4").toObject().value("locked").toBool());
    QVERIFY(cells.value("C3").toObject().value("locked").toBool());
    QVERIFY(first.value("protected").toBool());
    QVERIFY(first.value("sort_allowed").toBool());
    QCOMPARE(first.value("hidden_columns").toArray(), QJsonArray{"E"});

    // The homeroom teacher improves 江藤's remark after the export.
    save_remark(test::data(), {g.eto, "2学期", "音楽"}, "リコーダーを毎日練習しました。");
    // The expected tally follows from these edits. 井上 and 加藤 were empty and get text: 2 filled. 青木
    // has a remark and gets a different one: 1 suggested. 上田 gets text too, but the key is broken,
    // so the row is listed and not taken. 江藤 is left out here and returns with the exported text.
    QVERIFY(fill(book,
                 QStringLiteral("[{\"sheet\": \"5年1組\", \"name\": \"青木 花子\", \"column\": "
                                "\"音楽\", \"value\": \"歌声が明るく、合唱をリードしました。\"},"
                                "{\"sheet\": \"5年1組\", \"name\": \"井上 空\", \"column\": "
                                "\"音楽\", \"value\": \"鍵盤ハーモニカの演奏を工夫しました。\"},"
                                "{\"sheet\": \"5年1組\", \"name\": \"上田 海\", \"column\": "
                                "\"音楽\", \"value\": \"ここは取り込まれない\"},"
                                "{\"sheet\": \"5年1組\", \"name\": \"上田 海\", \"column\": "
                                "\"キー:音楽\", \"value\": \"share1|壊れた\"},"
                                "{\"sheet\": \"5年2組\", \"name\": \"加藤 大地\", \"column\": "
                                "\"音楽\", \"value\": \"打楽器のリズムが正確です。\"}]"),
                 f.dir->path()));
    // On Windows the filled file itself is imported; elsewhere it first goes through LibreOffice.
    QString returned = book;
#ifndef _WIN32
    // Declared at function level, not in an inner block, because the converted file in it is
    // imported twice and the folder is deleted as soon as this object goes out of scope.
    QTemporaryDir again;
    QProcess soffice;
    // A profile of its own keeps this run apart from a LibreOffice that is already open and from
    // the user's settings. The converted file keeps its base name and goes into the out folder.
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=file://") + again.filePath("profile"),
                   "--headless", "--convert-to", "xlsx", "--outdir", again.filePath("out"), book});
    QVERIFY(soffice.waitForFinished(180000));
    returned = again.filePath(QStringLiteral("out/音楽.xlsx"));
    // Whether the file exists decides if the conversion worked; what LibreOffice wrote to its
    // error output becomes the failure message.
    QVERIFY2(QFileInfo::exists(returned), soffice.readAllStandardError().constData());
#endif

    import_share(f, returned);
    auto box = f.desktop->take_box();
    // A warning and not plain information, because one row, 上田's, could not be taken.
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QVERIFY2(box.text.startsWith(
                 QStringLiteral("2 件を新しく入れ、1 件を提案として表示します（音楽）。")),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("行の見えない印が壊れています")),
             qPrintable(box.text));
    QCOMPARE(music(g.inoue), QStringLiteral("鍵盤ハーモニカの演奏を工夫しました。"));
    QCOMPARE(music(g.kato), QStringLiteral("打楽器のリズムが正確です。"));
    // The text typed for 上田 must not arrive by way of the name: with the key broken, the visible
    // 上田 海 in the row is not enough to place it.
    QCOMPARE(music(g.ueda), QString());
    // Never overwritten: a suggestion instead, in the review bar's list.
    QCOMPARE(music(g.aoki), QStringLiteral("歌が上手です。"));
    // The suggestion has to name the subject and the writer, so the homeroom teacher can see whose
    // text it is. The writer's name is the one typed in the export dialog.
    const QList<Suggestion> open = open_suggestions(test::data(), g.aoki, "2学期", "音楽");
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0].proposal, QStringLiteral("歌声が明るく、合唱をリードしました。"));
    QCOMPARE(open[0].reviewer, QStringLiteral("分担入力（音楽・山本先生）"));
    // Left as it was exported: the homeroom teacher's newer text stays, nothing suggested.
    QCOMPARE(music(g.eto), QStringLiteral("リコーダーを毎日練習しました。"));
    QVERIFY(open_suggestions(test::data(), g.eto, "2学期", "音楽").isEmpty());

    // The same file again: nothing new.
    import_share(f, returned);
    // The second run finds 井上 and 加藤 already holding the returned text and the suggestion for 青木
    // already open, so both counts are 0. The size check below makes sure that no second copy of
    // the suggestion was stored.
    box = f.desktop->take_box();
    QVERIFY2(box.text.startsWith(
                 QStringLiteral("0 件を新しく入れ、0 件を提案として表示します（音楽）。")),
             qPrintable(box.text));
    QCOMPARE(open_suggestions(test::data(), g.aoki, "2学期", "音楽").size(), 1);
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // A file of another data file, of another year, or with a class gone: a box, nothing changed.
  void refused_files_data() {
    // "change" picks what is altered after the export, and "words" is a piece of the refusal that
    // must come back for it.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("words");
    QTest::newRow("another data file") << "file"
                                       << "別のデータファイル";
    QTest::newRow("another school year") << "year"
                                         << "に書き出したものです";
    QTest::newRow("a class gone") << "class"
                                  << "もう登録されていません";
  }
  void refused_files() {
    QFETCH(QString, change);
    QFETCH(QString, words);
    test::WorkDir dir;
    // There is no window in this test, so the database is set up here by hand.
    init_db(test::data());
    test::wait_for_copies();
    const Grade5 g = grade5();
    const int year = ensure_school_year(test::data(), QDate::currentDate());
    const QString book = dir.file(QStringLiteral("share.xlsx"));
    ShareRequest request{"2学期", {"音楽"}, load_classes(test::data()), "山本先生", year, 0, 0};
    QVERIFY(write_share_workbook(test::data(), book, request).ok);
    // Gives the workbook one remark that would be filled in 井上's empty place. Without it, an
    // unchanged database would prove nothing about the refusal.
    QVERIFY(fill(book,
                 QStringLiteral("[{\"sheet\": \"5年1組\", \"name\": \"井上 空\", \"column\": "
                                "\"音楽\", \"value\": \"書いた\"}]"),
                 dir.path()));
    // The changes are made to the database and not to the workbook, after the export, so the keys
    // in the sheet no longer agree with the data they are merged into.
    if (change == QStringLiteral("file"))
      sql("UPDATE config SET value = 'ffff' WHERE key = 'data_file_id'");
    if (change == QStringLiteral("year")) {
      sql(QStringLiteral("UPDATE config SET value = '%1' WHERE key = 'school_year'").arg(year + 1));
    }
    if (change == QStringLiteral("class")) {
      // Students go before their class, so that no student points at a missing class in between.
      sql(QStringLiteral("DELETE FROM students WHERE class_id = %1").arg(g.first));
      sql(QStringLiteral("DELETE FROM classes WHERE id = %1").arg(g.first));
    }
    // Taken after the change above, so the comparison at the end measures the merge alone.
    const QStringList before = test::all_rows();
    QFile file(book);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const SharedWorkbook read = read_share_workbook(file.readAll());
    // The workbook itself is sound and reads without a problem. The refusal can only come from
    // merge_shared, which has the database to compare the keys with.
    QCOMPARE(read.problem, QString());
    // Asked for again and not taken from the variable above, because the "year" case has moved the
    // stored school year on by one.
    const int now = ensure_school_year(test::data(), QDate::currentDate());
    const ShareMerge merge = merge_shared(test::data(), read.remarks, now, QDate::currentDate());
    QVERIFY2(merge.problem.contains(words), qPrintable(merge.problem));
    QCOMPARE(test::all_rows(), before);
  }

  // Another teacher's data file (a copy the program made, one class renamed there): opened read
  // only, classes matched by school type and name, students by number and folded name; filled
  // where empty, suggested where different; their file unchanged.
  void another_teachers_data_file() {
    test::WindowFixture f;
    f.prepare();
    const Grade5 g = grade5();
    const QString other = f.dir->file(QStringLiteral("山本先生.db"));
    // No value means success here; a value would be an error.
    QVERIFY(create_private_file(other) == std::nullopt);
    copy_database(test::data().path(), other, true);
    {
      // The block ends the connection before the hash is taken. From then on nothing in the test
      // writes to this file, so a different hash at the end could only come from the import.
      Connection db(other);
      // The copy keeps the row ids, so 加藤 has the same id in both files but now sits in a class
      // this file does not have. Matching by id would wrongly place that remark; matching by class
      // name leaves it out.
      db.execute(
          QStringLiteral("UPDATE classes SET class_name = '5年3組' WHERE class_name = '5年2組'"));
      // The space becomes a full-width one, so 井上 is found only if names are folded before they
      // are compared.
      db.execute(QStringLiteral(
          "UPDATE students SET student_name = '井上　空' WHERE student_name = '井上 空'"));
      db.execute(QStringLiteral("DELETE FROM shoken_records"));
      // The first arg() replaces both places marked %1 with 青木's id; the next two fill in 井上 and
      // 加藤. The four rows are one different remark, one for an empty place, one in the renamed
      // class and one in a subject that will not be ticked.
      db.execute(
          QString::fromUtf8(
              "INSERT INTO shoken_records (student_id, term, subject_name, final_text) VALUES "
              "(%1, '2学期', '音楽', '合唱をリードしました。'), (%2, '2学期', '音楽', "
              "'鍵盤ハーモニカを工夫しました。'), "
              "(%3, '2学期', '音楽', '別のクラスになった子'), (%1, '2学期', '国語', "
              "'国語は取らない')")
              .arg(g.aoki)
              .arg(g.inoue)
              .arg(g.kato));
      db.commit();
    }
    const QByteArray hash = file_hash(other);
    f.open();
    f.window->show_master_tab();
    f.desktop->paths = {other};
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_import_other_file"), Qt::LeftButton);
    // The same dialog type as in the export, here used to choose which term and subjects are taken
    // from the other file.
    auto* dialog = child<ShareDialog>(f.window.get());
    child<QComboBox>(dialog, "combo_share_term")->setCurrentText(QStringLiteral("2学期"));
    child<QListWidget>(dialog, "list_share_subjects")
        ->findItems(QStringLiteral("音楽"), Qt::MatchExactly)
        .first()
        ->setCheckState(Qt::Checked);
    QTest::mouseClick(child<QPushButton>(dialog, "btn_share_ok"), Qt::LeftButton);
    const auto box = f.desktop->take_box();
    // Filled is 井上, suggested is 青木. 加藤's class has no match and 国語 was not ticked, so neither of
    // them counts.
    QVERIFY2(box.text.startsWith(
                 QStringLiteral("1 件を新しく入れ、1 件を提案として表示します（音楽）。")),
             qPrintable(box.text));
    QCOMPARE(music(g.inoue), QStringLiteral("鍵盤ハーモニカを工夫しました。"));
    QCOMPARE(music(g.aoki), QStringLiteral("歌が上手です。"));
    // The name is 山田, the teacher stored with 5年1組, although the file is called 山本先生.db: the file
    // name plays no part.
    QCOMPARE(open_suggestions(test::data(), g.aoki, "2学期", "音楽").first().reviewer,
             QStringLiteral("分担入力（音楽・山田先生）"));
    QCOMPARE(music(g.kato), QString());
    QCOMPARE(find_remark(test::data(), {g.aoki, "2学期", "国語"}),
             std::optional<QString>("音読が上手です。"));
    QCOMPARE(file_hash(other), hash);
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The fills and the suggestions are one change: when the suggestions cannot be written, the
  // fills are not in the file either, the box says nothing changed, and a retry fills them.
  void one_change_when_the_suggestions_fail() {
    test::WindowFixture f;
    f.prepare();
    const Grade5 g = grade5();
    f.open();
    const QString book = write_music_workbook(f.dir->path());
    QVERIFY(!book.isEmpty());
    // One row for each half of the merge: 青木 needs a suggestion and 井上 a fill. Both are needed,
    // since the test is about a fill being undone when the suggestion fails.
    QVERIFY(fill(book,
                 QStringLiteral("[{\"sheet\": \"5年1組\", \"name\": \"青木 花子\", \"column\": "
                                "\"音楽\", \"value\": \"歌声が明るいです。\"},"
                                "{\"sheet\": \"5年1組\", \"name\": \"井上 空\", \"column\": "
                                "\"音楽\", \"value\": \"鍵盤ハーモニカを工夫しました。\"}]"),
                 f.dir->path()));
    // A trigger can only be created on a table that exists, and a merge with nothing to suggest is
    // enough to make it.
    import_suggestions(test::data(), {}, QDate::currentDate());  // the table, empty
    // The trigger is stored in the database file, so it also hits the program's own connection. It
    // makes any insert of a suggestion fail, while writing remarks still works.
    sql("CREATE TRIGGER no_room BEFORE INSERT ON review_suggestions BEGIN SELECT "
        "RAISE(ABORT, 'database or disk is full'); END");
    const QStringList before = test::all_rows();
    import_share(f, book);
    auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.contains(QStringLiteral("何も変えていません")), qPrintable(box.text));
    QCOMPARE(test::all_rows(), before);
    // The place that would have been filled is still empty, which shows that the fill was rolled
    // back with the failed suggestion.
    QCOMPARE(music(g.inoue), QString());

    // With the obstacle gone, the same workbook must give the full result. A fill left over from
    // the first try would show up here as 0 filled instead of 1.
    sql("DROP TRIGGER no_room");
    import_share(f, book);
    box = f.desktop->take_box();
    QVERIFY2(box.text.startsWith(
                 QStringLiteral("1 件を新しく入れ、1 件を提案として表示します（音楽）。")),
             qPrintable(box.text));
    // Only 江藤's, left as it was written out.
    QVERIFY2(box.text.contains(QStringLiteral("同じ所見の 1 件は")), qPrintable(box.text));
    QCOMPARE(music(g.inoue), QStringLiteral("鍵盤ハーモニカを工夫しました。"));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // Both sides changed a remark: the suggestion keeps the fingerprint of the remark as written
  // out, so the bar says the homeroom teacher changed it since and shows the texts.
  void changed_on_both_sides_in_the_bar() {
    test::WindowFixture f;
    f.prepare();
    const Grade5 g = grade5();
    f.open();
    const QString book = write_music_workbook(f.dir->path());
    QVERIFY(!book.isEmpty());
    // Saved after the export, so there are now three texts for 青木: the exported one, this newer
    // one and the one the writer returns.
    save_remark(test::data(), {g.aoki, "2学期", "音楽"}, "歌がとても上手です。");
    QVERIFY(fill(book,
                 QStringLiteral("[{\"sheet\": \"5年1組\", \"name\": \"青木 花子\", \"column\": "
                                "\"音楽\", \"value\": \"歌声が明るく、合唱をリードしました。\"}]"),
                 f.dir->path()));
    import_share(f, book);
    QVERIFY2(f.desktop->take_box().text.startsWith(
                 QStringLiteral("0 件を新しく入れ、1 件を提案として表示します（音楽）。")),
             "merged");
    // The bar belongs to the remark on screen, so term, subject and student have to be chosen
    // first. Index 0 is 青木, number 1 of the first class.
    test::choose(child<QComboBox>(f.window.get(), "combo_term"), QStringLiteral("2学期"));
    test::choose(child<QComboBox>(f.window.get(), "combo_subject"), QStringLiteral("音楽"));
    test::choose(child<QComboBox>(f.window.get(), "combo_student"), 0);
    auto* bar = child<QWidget>(f.window.get(), "suggestion_bar");
    const QString text = child<QLabel>(f.window.get(), "lbl_suggestion")->text();
    QVERIFY(bar->isVisible());
    // Three things must be on show: the notice that the remark has changed since the export, the
    // present text and the proposed one. The notice depends on the fingerprint of the exported
    // text; comparing only the present text with the proposal could not tell who changed it.
    QVERIFY2(text.contains(QStringLiteral("書き出した後に所見が変わっています")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("今の所見: 歌がとても上手です。")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("合唱をリード")), qPrintable(text));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // A key edited by hand: a student of another class is said to be of another class (not gone),
  // a term the sheet was not written for is refused and named; nothing is written.
  void tampered_keys_data() {
    // "tamper" picks the part of the key that is made wrong, and "says" is the reason that must be
    // given for it.
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<QString>("says");
    QTest::newRow("a student of another class") << "class"
                                                << "別のクラス（5年2組）の児童・生徒の行です";
    QTest::newRow("another term") << "term"
                                  << "このシートは2学期の分担入力用ですが、行の見えない印が"
                                     "「1学期」になっています";
  }
  void tampered_keys() {
    QFETCH(QString, tamper);
    QFETCH(QString, says);
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    const Grade5 g = grade5();
    const QString book = write_music_workbook(dir.path());
    QVERIFY(!book.isEmpty());
    // In the first case the key names 5年1組 together with 加藤, who is in 5年2組. In the second it
    // names 井上 correctly but with 1学期, while the sheet was written for 2学期. 井上 and 加藤 had no
    // remark at export, hence the fingerprint of an empty text.
    const QString key = tamper == QStringLiteral("class") ? key_of(g.first, g.kato, "2学期", "")
                                                          : key_of(g.first, g.inoue, "1学期", "");
    // The row gets a new remark as well as the key. A row still holding its exported text would be
    // passed over, whatever the key says.
    QVERIFY(fill(book,
                 QStringLiteral("[{\"sheet\": \"5年1組\", \"name\": \"井上 空\", \"column\": "
                                "\"音楽\", \"value\": \"書いた\"},"
                                "{\"sheet\": \"5年1組\", \"name\": \"井上 空\", \"column\": "
                                "\"キー:音楽\", \"value\": \"%1\"}]")
                     .arg(key),
                 dir.path()));
    const QStringList before = test::all_rows();
    QFile file(book);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const SharedWorkbook read = read_share_workbook(file.readAll());
    QCOMPARE(read.problem, QString());
    const ShareMerge merge =
        merge_shared(test::data(), read.remarks,
                     ensure_school_year(test::data(), QDate::currentDate()), QDate::currentDate());
    QCOMPARE(merge.problem, QString());
    QCOMPARE(merge.filled + merge.suggested, 0);
    // A bad row can be turned down while reading or while merging. The test leaves open which of
    // the two does it and searches both lists.
    const QString listed = (read.unreadable + merge.not_placed).join(QLatin1Char('\n'));
    // The sheet name has to be in the message too, so that the user can find the row.
    QVERIFY2(listed.contains(QStringLiteral("シート「5年1組」の")) && listed.contains(says),
             qPrintable(listed));
    QCOMPARE(test::all_rows(), before);
  }

  // Many rows with the key of one remark: one suggestion (or one fill) per remark and writer, the
  // others named, the box showing the first 20.
  void many_rows_for_one_remark() {
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    const Grade5 g = grade5();
    // Only the headings for number, name, remark and key are written; column D, the character
    // count, is left out, and the reader has to manage without it.
    QByteArray rows =
        "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>番号</t></is></c><c r=\"B3\" "
        "t=\"inlineStr\"><is><t>氏名</t></is></c><c r=\"C3\" t=\"inlineStr\"><is><t>音楽</t></is>"
        "</c><c r=\"E3\" t=\"inlineStr\"><is><t>キー:音楽</t></is></c></row>";
    // Data starts in row 4, just below the headings.
    int r = 4;
    // Appends one row and moves r on, so the calls build up the sheet from top to bottom. The
    // texts go into the XML unescaped and therefore must not contain & or <.
    const auto add = [&](const char* name, const QString& key, const QString& text) {
      const QByteArray n = QByteArray::number(r++);
      rows += "<row r=\"" + n + "\"><c r=\"B" + n + "\" t=\"inlineStr\"><is><t>" + name +
              "</t></is></c><c r=\"C" + n + "\" t=\"inlineStr\"><is><t>" + text.toUtf8() +
              "</t></is></c><c r=\"E" + n + "\" t=\"inlineStr\"><is><t>" + key.toUtf8() +
              "</t></is></c></row>";
    };
    // The rows share one key but carry 30 different proposals, none equal to the exported text, so
    // they cannot be dropped as unchanged.
    for (int i = 1; i <= 30; ++i) {
      add("青木 花子", key_of(g.first, g.aoki, "2学期", "歌が上手です。"),
          QStringLiteral("提案%1").arg(i));
    }
    // The same for an empty place: the first row fills it, and the later ones must neither
    // overwrite it nor turn into suggestions against the text just filled in.
    for (int i = 1; i <= 30; ++i)
      add("井上 空", key_of(g.first, g.inoue, "2学期", ""), QStringLiteral("記入%1").arg(i));
    const QByteArray bytes = test::workbook_of(
        {{"5年1組",
          "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
          "main\"><sheetData>" +
              rows + "</sheetData></worksheet>"}});
    const SharedWorkbook read = read_share_workbook(bytes);
    // The reader passes on all 60 rows, 30 for each student. Telling that they mean the same
    // remark is left to the merge.
    QCOMPARE(read.remarks.size(), 60);
    const ShareMerge merge =
        merge_shared(test::data(), read.remarks,
                     ensure_school_year(test::data(), QDate::currentDate()), QDate::currentDate());
    QCOMPARE(merge.filled, 1);
    QCOMPARE(merge.suggested, 1);
    // Of 30 rows per student one is used and 29 are left over, so 2 × 29 = 58 are named.
    QCOMPARE(merge.not_placed.size(), 58);
    QVERIFY2(merge.not_placed[0].contains(QStringLiteral("前の行にもある")),
             qPrintable(merge.not_placed[0]));
    const QList<Suggestion> open = open_suggestions(test::data(), g.aoki, "2学期", "音楽");
    QCOMPARE(open.size(), 1);
    // The first row in sheet order wins, for the suggestion as for the fill.
    QCOMPARE(open[0].proposal, QStringLiteral("提案1"));
    QCOMPARE(music(g.inoue), QStringLiteral("記入1"));
    // The summary shows 20 of the 58 and closes with the rest as a number: 58 − 20 = 38.
    QVERIFY2(merge_summary(merge).endsWith(QStringLiteral("\nほか 38 件")),
             qPrintable(merge_summary(merge)));
  }

  // "⏹ 止める" while a returned workbook is read: nothing changes, and the box says so.
  void stopping_the_read() {
    test::WindowFixture f;
    f.prepare();
    grade5();
    f.open();
    const QString book = write_music_workbook(f.dir->path());
    QVERIFY(!book.isEmpty());
    // One remark that could be filled, so that unchanged rows at the end show the stop took
    // effect.
    QVERIFY(fill(book,
                 QStringLiteral("[{\"sheet\": \"5年1組\", \"name\": \"井上 空\", \"column\": "
                                "\"音楽\", \"value\": \"書いた\"}]"),
                 f.dir->path()));
    const QStringList before = test::all_rows();
    auto* panel = child<SharePanel>(f.window.get());
    QSignalSpy finished(panel, &SharePanel::importFinished);
    f.desktop->paths = {book};
    child<QAction>(panel, "act_share_import")->trigger();
    auto* stop = child<QPushButton>(panel, "btn_share_stop");
    QVERIFY(stop->isVisibleTo(panel));
    QVERIFY(child<QLabel>(panel, "lbl_share_progress")
                ->text()
                .startsWith(QStringLiteral("📥 分担入力を読み込んでいます…")));
    // Clicked straight after the trigger, before the test waits for events, so the end of the read
    // has not been handled yet. A wait in between could let a small workbook like this one finish
    // and be merged first.
    stop->click();
    // importFinished comes after a stop as well, so a listener can rely on it to know that the
    // import is over.
    QVERIFY(finished.wait(30000));
    QVERIFY(!stop->isVisibleTo(panel));
    QCOMPARE(f.desktop->take_box().text,
             QStringLiteral("読み込みを止めました。何も変えていません。"));
    QCOMPARE(test::all_rows(), before);
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // Another teacher's data file built to harm: a view or an endless view in place of a table, a
  // trigger, a file in WAL mode, a remark of 10 MB or with a NUL in it, a file of another year, a
  // file of another program or none at all. Each is refused with a box, or read with what breaks
  // the rules listed and not taken; their folder is never changed (no -shm, no -wal, the same
  // bytes), and this file changes only by what was taken.
  void hostile_other_files_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refused");  // words of the refusal; empty when the file is read
    QTest::addColumn<QString>("listed");   // words of the row listed, when read
    QTest::addColumn<QString>("inoue");    // 井上's 音楽 remark after the merge
    QTest::newRow("classes is a view") << "view"
                                       << "「classes」が普通の表ではありません"
                                       << ""
                                       << "";
    // Reading this view to its end would never finish. The refusal therefore has to come from
    // looking at what kind of object "classes" is, before any rows are read.
    QTest::newRow("classes is an endless view") << "endless"
                                                << "「classes」が普通の表ではありません"
                                                << ""
                                                << "";
    QTest::newRow("a trigger") << "trigger"
                               << ""
                               << ""
                               << "鍵盤ハーモニカを工夫しました。";
    QTest::newRow("in WAL mode, remarks still in the log") << "wal"
                                                           << ""
                                                           << ""
                                                           << "鍵盤ハーモニカを工夫しました。";
    QTest::newRow("a remark of 10 MB") << "huge"
                                       << ""
                                       << "が長すぎます（5,000字まで）"
                                       << "";
    QTest::newRow("a remark holding NUL") << "nul"
                                          << ""
                                          << "に制御文字（改行とタブのほかの見えない文字）"
                                          << "";
    // The word "year" only holds the place here: the expected text contains the school years,
    // which depend on today's date, and the test puts it together itself.
    QTest::newRow("another school year") << "year"
                                         << "year"
                                         << ""
                                         << "";
    QTest::newRow("a file of another program") << "foreign"
                                               << "表「classes」がありません"
                                               << ""
                                               << "";
    QTest::newRow("no SQLite file") << "text"
                                    << "このプログラムのデータファイルではないか"
                                    << ""
                                    << "";
  }
  void hostile_other_files() {
    QFETCH(QString, kind);
    QFETCH(QString, refused);
    QFETCH(QString, listed);
    QFETCH(QString, inoue);
    test::WindowFixture f;
    f.prepare();
    const Grade5 g = grade5();
    const int year = ensure_school_year(test::data(), QDate::currentDate());
    if (refused == "year") {
      refused = QStringLiteral("このデータファイルは%1のものです（今のデータは%2）")
                    .arg(year_label(year - 1), year_label(year));
    }
    // A folder that holds nothing but their file, so that folder_state shows any file the import
    // might leave beside it.
    QTemporaryDir theirs;  // the other teacher's folder
    const QString other = QDir(theirs.path()).filePath(QStringLiteral("山本先生.db"));
    QVERIFY(create_private_file(other) == std::nullopt);
    copy_database(test::data().path(), other, true);
    const QString remark = QStringLiteral(
        "INSERT INTO shoken_records (student_id, term, subject_name, final_text) VALUES (%1, "
        "'2学期', '音楽', %2);");
    // The starting point for the cases that are read: the copy holds a single remark, for 井上,
    // whose place in this file is empty. The "huge", "nul" and "wal" cases replace it.
    QVERIFY(run_on(other, QStringLiteral("DELETE FROM shoken_records;") +
                              remark.arg(g.inoue).arg("'鍵盤ハーモニカを工夫しました。'")));
    sqlite3* writer = nullptr;  // holds the log open in the WAL case
    if (kind == "view") {
      // The view returns the same rows and columns as the table it hides, so queries would work as
      // usual. Only the kind of object gives it away.
      QVERIFY(run_on(other,
                     "ALTER TABLE classes RENAME TO real_classes;"
                     "CREATE VIEW classes AS SELECT * FROM real_classes;"));
    } else if (kind == "endless") {
      QVERIFY(run_on(other,
                     "ALTER TABLE classes RENAME TO real_classes;"
                     "CREATE VIEW classes AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
                     "i + 1 FROM n) SELECT i AS id, '5年1組' AS class_name, '小学校' AS "
                     "school_type, '' AS teacher_name FROM n;"));
    } else if (kind == "trigger") {
      // The trigger would delete the remarks if the import so much as updated config in their
      // file. That the remark still arrives shows it did not fire.
      QVERIFY(run_on(other,
                     "CREATE TRIGGER wipe AFTER UPDATE ON config BEGIN DELETE FROM "
                     "shoken_records; END;"));
    } else if (kind == "wal") {
      // Takes the remark out of the main file first, so that the log is the only place left to
      // read it from. If the log were ignored, 井上's remark would stay empty.
      QVERIFY(run_on(other, "DELETE FROM shoken_records"));
      // Written by a program that is still running: the remark is in the log only. The folder
      // gets the file and its log as bytes, as a teacher copies them.
      const QString source = f.dir->file(QStringLiteral("running.db"));
      QVERIFY(QFile::copy(other, source));
      // The connection stays open while the files are copied: closing the last one would move the
      // log into the main file and delete it. The running database lives in the fixture's folder,
      // so its own side files do not appear in theirs.
      QVERIFY(sqlite3_open(source.toUtf8().constData(), &writer) == SQLITE_OK);
      QCOMPARE(sqlite3_exec(writer, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr),
               SQLITE_OK);
      QCOMPARE(sqlite3_exec(
                   writer,
                   remark.arg(g.inoue).arg("'鍵盤ハーモニカを工夫しました。'").toUtf8().constData(),
                   nullptr, nullptr, nullptr),
               SQLITE_OK);
      // QFile::copy does not overwrite, so the earlier copy has to go first.
      QVERIFY(QFile::remove(other));
      QVERIFY(QFile::copy(source, other));
      QVERIFY(QFile::copy(source + "-wal", other + "-wal"));
      // Confirms that there is something in the copied log; with an empty one the case would test
      // nothing.
      QVERIFY(QFileInfo(other + "-wal").size() > 0);
    } else if (kind == "huge") {
      // SQLite's printf repeats the character 10,000,000 times, so the text is made inside the
      // database. The limit named in the message is 5,000 characters.
      QVERIFY(run_on(other, "DELETE FROM shoken_records;" +
                                remark.arg(g.inoue).arg("printf('%.*c', 10000000, 'x')")));
    } else if (kind == "nul") {
      // The remark is given as bytes with a 00 in the middle and cast to text. SQLite stores it at
      // full length, so a reader that stops at the first NUL would take a shortened remark without
      // noticing.
      QVERIFY(run_on(other,
                     "DELETE FROM shoken_records;" +
                         remark.arg(g.inoue).arg("CAST(X'E6AD8CE381A000E381A7E38199' AS TEXT)")));
    } else if (kind == "year") {
      QVERIFY(run_on(other, QStringLiteral("UPDATE config SET value = '%1' WHERE key = "
                                           "'school_year'")
                                .arg(year - 1)));
    } else if (kind == "foreign") {
      // The old file is removed so that the statement starts a new database, one that has no table
      // of this program in it.
      QVERIFY(QFile::remove(other));
      QVERIFY(run_on(other, "CREATE TABLE photos (id INTEGER PRIMARY KEY, path TEXT)"));
    } else if (kind == "text") {
      // Opening for writing empties the database first. The new content is longer than the
      // 100-byte header of an SQLite file, so it is turned down for what it holds and not for
      // being too short.
      QFile file(other);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("これはデータベースではありません\n" + QByteArray(5000, 'x'));
    }
    // Both pictures are taken once the file is fully prepared, so later differences come from the
    // import alone.
    const QStringList folder = folder_state(theirs.path());
    const QStringList before = test::all_rows();
    f.open();
    f.window->show_master_tab();
    f.desktop->paths = {other};
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_import_other_file"), Qt::LeftButton);
    if (!refused.isEmpty()) {
      // The refusal comes before the choice of term and subjects, so no dialog may have been
      // opened.
      QVERIFY(f.window->findChild<ShareDialog*>() == nullptr);
      const auto box = f.desktop->take_box();
      QCOMPARE(box.kind, QStringLiteral("error"));
      QVERIFY2(box.text.contains(refused), qPrintable(box.text));
      QCOMPARE(test::all_rows(), before);
    } else {
      auto* dialog = child<ShareDialog>(f.window.get());
      child<QComboBox>(dialog, "combo_share_term")->setCurrentText(QStringLiteral("2学期"));
      child<QListWidget>(dialog, "list_share_subjects")
          ->findItems(QStringLiteral("音楽"), Qt::MatchExactly)
          .first()
          ->setCheckState(Qt::Checked);
      QTest::mouseClick(child<QPushButton>(dialog, "btn_share_ok"), Qt::LeftButton);
      const auto box = f.desktop->take_box();
      // An empty "listed" means that the one remark is taken without reservations; otherwise the
      // box has to warn and name class, number, student and subject.
      if (listed.isEmpty()) {
        QCOMPARE(box.kind, QStringLiteral("information"));
      } else {
        QCOMPARE(box.kind, QStringLiteral("warning"));
        QVERIFY2(box.text.contains(QStringLiteral("「5年1組」2番 井上 空：音楽の所見") + listed),
                 qPrintable(box.text));
        // The message may name the remark of 10 MB but must not quote it.
        QVERIFY(box.text.size() < 2000);
      }
      // The expected text is empty for the cases that break a rule. No suggestion may appear
      // either, since 井上 had no remark to differ from.
      QCOMPARE(music(g.inoue), inoue);
      QCOMPARE(open_suggestions(test::data(), g.inoue, "2学期", "音楽").size(), 0);
    }
    // Compared while the writer of the WAL case is still open. Its files are in another folder, so
    // closing it afterwards has no effect on this check.
    QCOMPARE(folder_state(theirs.path()), folder);
    if (writer != nullptr) sqlite3_close(writer);
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // Workbooks that are not ours, or hold what no teacher writes: refused or listed, never read
  // past the reader's bounds.
  void hostile_workbooks_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("listed");
    // Builds a sheet with the headings and one student row that is fine by default. A row of test
    // data then spoils one thing: the remark cell, the name or the writer, which is the last field
    // of the key. The ids in the key need not exist, since these workbooks are only read and never
    // merged.
    const auto sheet = [](const QByteArray& cell, const QByteArray& name = "青木 花子",
                          const QByteArray& writer = "y") {
      return test::workbook_of(
          {{"5年1組",
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<sheetData><row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>番号</t></is></c><c "
            "r=\"B3\" "
            "t=\"inlineStr\"><is><t>氏名</t></is></c><c r=\"C3\" "
            "t=\"inlineStr\"><is><t>音楽</t></is>"
            "</c><c r=\"E3\" t=\"inlineStr\"><is><t>キー:音楽</t></is></c></row><row r=\"4\"><c "
            "r=\"A4\"><v>1</v></c><c r=\"B4\" t=\"inlineStr\"><is><t>" +
                name + "</t></is></c>" + cell +
                "<c r=\"E4\" "
                "t=\"inlineStr\"><is><t>share1|0123456789abcdef|2026|1|1|2%E5%AD%A6%E6%9C%9F|"
                "%E9%9F%B3%E6%A5%BD|abcd1234|" +
                writer +
                "</t>"
                "</is></c></row></sheetData></worksheet>"}});
    };
    // Starts with the signature of a ZIP file but has no archive behind it, so a check of the
    // first bytes alone would let it through.
    QTest::newRow("not a workbook") << QByteArray("PK\x03\x04 broken") << "Excel"
                                    << "";
    QTest::newRow("another table")
        << test::workbook_of({{"名簿",
                               "<worksheet xmlns=\"http://schemas.openxmlformats.org/"
                               "spreadsheetml/2006/main\"><sheetData/></worksheet>"}})
        << "分担入力用Excelではありません"
        << "";
    // 6000 × 3 = 18,000 characters, well above the 5,000 allowed.
    QTest::newRow("a remark too long") << sheet("<c r=\"C4\" t=\"inlineStr\"><is><t>" +
                                                QByteArray(6000 * 3, 'x') + "</t></is></c>")
                                       << ""
                                       << "長すぎます";
    const QByteArray remark = "<c r=\"C4\" t=\"inlineStr\"><is><t>歌が上手です。</t></is></c>";
    // Character 133 is a control character that XML 1.0 permits, so the parser lets it pass and
    // the reader has to find it. The same goes for 127 in the name below.
    QTest::newRow("a control character in the remark")
        << sheet("<c r=\"C4\" t=\"inlineStr\"><is><t>歌が&#133;上手です。</t></is></c>") << ""
        << "所見に制御文字";
    QTest::newRow("a control character in the name") << sheet(remark, "青木&#127;花子") << ""
                                                     << "氏名に制御文字";
    // The name is percent-encoded, with nine characters standing for one. Once decoded it is just
    // one character over MAX_OUTSIDE_TEXT, so this tests the edge of the limit.
    QTest::newRow("a writer's name too long")
        << sheet(remark, "青木 花子", QByteArray("%E3%81%82").repeated(MAX_OUTSIDE_TEXT + 1)) << ""
        << "記入する先生の名前が長すぎます（5,000字まで）";
    // The cell has a formula but no stored result. It has to be listed: taking it for an empty
    // remark would hide from the user that something was entered there.
    QTest::newRow("a formula with no value") << sheet("<c r=\"C4\"><f>A1&amp;B1</f></c>") << ""
                                             << "値のない式です";
  }
  void hostile_workbooks() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    QFETCH(QString, listed);
    const SharedWorkbook read = read_share_workbook(bytes);
    // An empty "problem" means the workbook as a whole is accepted. Its only row must then be
    // missing from the remarks and appear once among the unreadable ones, with the reason.
    if (problem.isEmpty()) {
      QCOMPARE(read.problem, QString());
      QCOMPARE(read.remarks.size(), 0);
      QCOMPARE(read.unreadable.size(), 1);
      QVERIFY2(read.unreadable[0].contains(listed), qPrintable(read.unreadable[0]));
    } else {
      QVERIFY2(read.problem.contains(problem), qPrintable(read.problem));
    }
  }
};

// Supplies main() with the application object that the widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestSharing)
#include "test_sharing.moc"

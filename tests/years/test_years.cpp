#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "app/startup.h"
#include "domain/domain.h"
#include "editing/remarks.h"
#include "notes/notes.h"
#include "records/record_texts.h"
#include "records/ui/record_view.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/database.h"
#include "support/child_process.h"
#include "support/fault_vfs.h"
#include "support/window_fixture.h"
#include "support/workbook_reader.h"
#include "support/workdir.h"
#include "ui/theme.h"
#include "years/school_year.h"
#include "years/ui/new_year_dialog.h"
#include "years/ui/past_years_view.h"
#include "years/ui/year_panel.h"

#include <sqlite3.h>

using namespace fumidori;
using test::all_rows;
using test::child;
using test::integrity;
using test::sql;
using test::sql_column;

namespace {

// Opens a tab of the library beside the editor, as a click on it does.
void open_library_tab(QWidget* window, int index) {
  QTabBar* bar = test::child<QTabWidget>(window, "notebook_library")->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

#ifndef _WIN32
// The child of killed_at_each_step: the closing copy and the step into the next year, killed by
// the fault layer at its n-th write or sync.
const test::ChildPart year_step("year_step", [](const QStringList& arguments) {
  test::FaultVfs vfs;
  vfs.kill_at(arguments.at(0).toInt());
  if (write_closing_copy(test::data(), 2026)) return 3;
  try {
    begin_next_year(test::data(), 2026, {{arguments.at(1).toLongLong(), true, "5年1組"}});
  } catch (const StoreError& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    return 2;
  }
  return 0;
});
#endif

// Gives an empty array when the file cannot be opened. No SHA-256 digest is empty, so a missing
// file never passes for the one hashed earlier.
QByteArray file_hash(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Writes past the program's own code. Tests call it before the window opens, so that the window
// starts with this year.
void set_year(int year) {
  sql(QStringLiteral("INSERT OR REPLACE INTO config (key, value) VALUES ('school_year', '%1')")
          .arg(year));
}

// A key without a row gives a null string, which QCOMPARE tells apart from any year or id expected
// here.
QString config(const QString& key) {
  return sql_column(QStringLiteral("SELECT value FROM config WHERE key = '%1'").arg(key)).value(0);
}

bool read_only_mark(const QString& path) {
  // The owner's bit (the read-only attribute on Windows): the user's own answer is always yes for
  // an administrator.
  return !(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
}

// Two classes of a year: 4年1組 (青木, 井上) and 4年2組 (上田), remarks in every term, a record
// text, a review suggestion, a stock phrase and a settings row.
struct School {
  std::int64_t first_class = 0, second_class = 0, aoki = 0, inoue = 0, ueda = 0;
};
// Needs a data file whose tables exist. Three pupils with a remark in each of three terms make the
// 9 remarks that later tests look for in the summary, the list of years and the delete question.
// The record text, the suggestion and the note all belong to 青木 alone.
School fill_school() {
  School s;
  s.first_class = test::add_class_row("4年1組", "小学校", "山田");
  s.second_class = test::add_class_row("4年2組", "小学校", "佐藤");
  s.aoki = test::add_student_row(s.first_class, 1, "青木 一郎");
  s.inoue = test::add_student_row(s.first_class, 2, "井上 花子");
  s.ueda = test::add_student_row(s.second_class, 1, "上田 太郎");
  for (const QString& term : TERMS) {
    test::add_remark_row(s.aoki, term, "国語", term + "の青木さんの国語の所見。");
    test::add_remark_row(s.inoue, term, "国語", term + "の井上さんの国語の所見。");
    test::add_remark_row(s.ueda, term, "国語", term + "の上田さんの国語の所見。");
  }
  save_record_text(test::data(), s.aoki, 2026, "特別の教科 道徳", "友達の考えを大切にした。");
  // As the review round makes it at its first read-in.
  sql("CREATE TABLE review_suggestions (id INTEGER PRIMARY KEY AUTOINCREMENT, student_id INTEGER "
      "NOT NULL, term TEXT NOT NULL, subject_name TEXT NOT NULL, fingerprint TEXT NOT NULL, "
      "exported_text TEXT NOT NULL, comment TEXT NOT NULL, proposal TEXT NOT NULL, reviewer TEXT "
      "NOT NULL, round INTEGER NOT NULL, imported_on TEXT NOT NULL, status TEXT NOT NULL DEFAULT "
      "'open')");
  sql(QStringLiteral("INSERT INTO review_suggestions (student_id, term, subject_name, fingerprint, "
                     "exported_text, comment, proposal, reviewer, round, imported_on) VALUES (%1, "
                     "'3学期', '国語', 'x', '所見', '指摘', '修正案', '教頭', 1, '2027-03-01')")
          .arg(s.aoki));
  sql("INSERT INTO templates (school_type, subject_name, template_text) VALUES ('小学校', '国語', "
      "'音読が上手です。')");
  add_note(test::data(), {0, s.aoki, QDate(2027, 2, 4), "生活", "下級生に優しく声をかけた", {}});
  sql("INSERT OR REPLACE INTO config (key, value) VALUES ('font_size', '13')");
  // Set last and fixed at 2026, in place of the year of today that a new file gets. The labels and
  // file names expected by the tests can then be constants.
  set_year(2026);
  return s;
}

}  // namespace

class TestYears : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { setup_application_look(); }

  // A file without a year gets the year of its oldest remark with text, or of the day; a kept
  // year stays.
  void a_file_gets_its_year_data() {
    QTest::addColumn<QStringList>("remarks");  // "updated_at|text"
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("year");
    QTest::newRow("new file in March") << QStringList{} << "" << QDate(2027, 3, 31) << 2026;
    QTest::newRow("new file in April") << QStringList{} << "" << QDate(2027, 4, 2) << 2027;
    QTest::newRow("oldest remark")
        << QStringList{"2026-05-10 01:00:00|所見", "2025-09-01 00:00:00|所見"} << ""
        << QDate(2027, 4, 2) << 2025;
    QTest::newRow("February is the year before")
        << QStringList{"2026-02-10 03:00:00|所見"} << "" << QDate(2026, 12, 16) << 2025;
    // The remark of 2020 holds only spaces. If it counted, the year would come out as 2020 and not
    // 2026.
    QTest::newRow("an empty remark does not count")
        << QStringList{"2020-06-01 00:00:00|  ", "2026-06-01 00:00:00|所見"} << ""
        << QDate(2026, 12, 16) << 2026;
    QTest::newRow("kept year stays")
        << QStringList{"2026-06-01 00:00:00|所見"} << "2024" << QDate(2026, 12, 16) << 2024;
    QTest::newRow("a row that is no year")
        << QStringList{} << "来年" << QDate(2026, 12, 16) << 2026;
  }
  void a_file_gets_its_year() {
    QFETCH(QStringList, remarks);
    QFETCH(QString, kept);
    QFETCH(QDate, today);
    QFETCH(int, year);
    test::WorkDir dir;
    init_db(test::data());
    // Lets the copies that init_db may have queued finish before the file is changed from outside
    // the program.
    test::wait_for_copies();
    // As an older version left it.
    sql("DELETE FROM config WHERE key = 'school_year'");
    const auto student =
        test::add_student_row(test::add_class_row("1年1組", "小学校", ""), 1, "青木");
    for (const QString& remark : remarks) {
      // Each remark is split at the bar: the text behind it is %2, the time before it %3. Both are
      // filled in by one arg call, so a percent sign in the text could not be taken for a
      // placeholder.
      sql(QStringLiteral("INSERT INTO shoken_records (student_id, subject_name, final_text, "
                         "updated_at) VALUES (%1, '国語', '%2', '%3')")
              .arg(student)
              .arg(remark.section('|', 1), remark.section('|', 0, 0)));
    }
    if (!kept.isEmpty())
      sql("INSERT INTO config (key, value) VALUES ('school_year', '" + kept + "')");
    QCOMPARE(ensure_school_year(test::data(), today), year);
    // The year that was worked out must also be stored, in the case of 来年 over the unusable value.
    if (kept != QStringLiteral("2024")) QCOMPARE(config("school_year"), QString::number(year));
    // Asked again, the row answers.
    QCOMPARE(ensure_school_year(test::data(), today.addYears(3)), year);
  }

  void a_new_file_is_made_with_the_year_of_the_day() {
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    QCOMPARE(config("school_year"), QString::number(school_year_of(QDate::currentDate())));
  }

  // Only the number in front of 年 goes up: 4年1組 becomes 5年1組 and the class number stays.
  // Full-width digits stay full width, 9 grows to 10, and a name without a grade comes back
  // unchanged.
  void the_class_name_of_the_next_year_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("next");
    QTest::newRow("ascii") << "4年1組"
                           << "5年1組";
    QTest::newRow("full width") << "４年１組"
                                << "５年１組";
    QTest::newRow("two digits") << "中学9年A組"
                                << "中学10年A組";
    QTest::newRow("junior high") << "1年B組"
                                 << "2年B組";
    QTest::newRow("no grade") << "ひまわり学級"
                              << "ひまわり学級";
  }
  void the_class_name_of_the_next_year() {
    QFETCH(QString, name);
    QFETCH(QString, next);
    QCOMPARE(next_class_name(name), next);
  }

  // The year beside the term; the line about an ended year only for a year before today's that
  // holds remarks, and its link opens the step.
  void the_top_bar_shows_the_year_data() {
    QTest::addColumn<int>("years_back");
    QTest::addColumn<bool>("with_remark");
    QTest::addColumn<bool>("notice");
    QTest::newRow("this year") << 0 << true << false;
    QTest::newRow("last year, nothing written") << 1 << false << false;
    QTest::newRow("last year, remarks") << 1 << true << true;
  }
  void the_top_bar_shows_the_year() {
    QFETCH(int, years_back);
    QFETCH(bool, with_remark);
    QFETCH(bool, notice);
    // Counted back from today, because the notice compares the file's year with the real calendar.
    // A fixed year would change the outcome as time passes.
    const int year = school_year_of(QDate::currentDate()) - years_back;
    test::WindowFixture f;
    f.prepare();
    set_year(year);
    const auto student =
        test::add_student_row(test::add_class_row("4年1組", "小学校", "山田"), 1, "青木");
    if (with_remark) test::add_remark_row(student, "3学期", "国語", "よく頑張りました。");
    f.open();
    QCOMPARE(child<QLabel>(f.window.get(), "lbl_school_year")->text(), year_label(year));
    QCOMPARE(child<QLabel>(f.window.get(), "lbl_year_notice")->isVisible(), notice);
    QCOMPARE(f.window->session().school_year(), year);
    if (notice) {
      auto* line = child<QLabel>(f.window.get(), "lbl_year_notice");
      QVERIFY(line->text().contains(year_label(year) +
                                    QStringLiteral("のデータです。新しい年度の準備は")));
      // Stands in for a click on the link inside the label. The text is the link's target.
      emit line->linkActivated(QStringLiteral("new-year"));
      QCOMPARE(child<QTabWidget>(f.window.get(), "notebook")->currentIndex(), 1);
      // Focus can arrive through the event loop, so this waits for it; a single check could come
      // too early.
      QTRY_VERIFY(child<QPushButton>(f.window.get(), "btn_new_year")->hasFocus());
    }
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The record texts go into the file's year, whatever the day.
  void record_texts_take_the_files_year() {
    test::WindowFixture f;
    f.prepare();
    // The year before today's, so a record text stored under the current year would show up in the
    // DISTINCT query as a wrong or second value.
    const int year = school_year_of(QDate::currentDate()) - 1;
    set_year(year);
    const auto c = test::add_class_row("6年1組", "小学校", "山田");
    const auto aoki = test::add_student_row(c, 1, "青木 一郎");
    test::add_remark_row(aoki, "3学期", "道徳", "友達の考えを聞いて、考えを深めました。");
    f.open();
    RecordView* view = child<RecordsPanel>(f.window.get())->open_records();
    QVERIFY(view);
    QCOMPARE(view->school_year(), year);
    QVERIFY(child<QLabel>(view, "lbl_record_title")->text().contains(year_label(year)));
    QVERIFY(view->save_record());
    QCOMPARE(sql_column("SELECT DISTINCT school_year FROM record_texts"),
             QStringList{QString::number(year)});
    // Closes the record view before the fixture is finished.
    view->reject();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // The whole step through the window: an unsaved edit asked about, the summary, one class carried
  // over and renamed, one for a new roster; the closing copy equal to the file before, read-only;
  // the new year with what stays; last year's 3学期 beside the editor for the carried class.
  void the_new_year_through_the_window() {
    test::WindowFixture f;
    f.prepare();
    const School s = fill_school();
    const QString id = config("data_file_id");
    f.open();
    const QStringList before = all_rows(DATA_FILE_NAME);
    test::commit_input_method(child<QPlainTextEdit>(f.window.get(), "text_shoken"), "書きかけ");

    f.window->show_master_tab();
    f.desktop->answers = {true};  // drop the unsaved edit
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_new_year"), Qt::LeftButton);
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("question"));
    auto* dialog = child<NewYearDialog>(f.window.get());
    const QString summary = child<QLabel>(dialog, "lbl_new_year_summary")->text();
    for (const char* part :
         {"2026年度を閉じて、2027年度を始めます。", "・所見 9件", "・指導要録の文案 1件",
          "・見直しの提案 1件", "・所見のタネ 1件", "2クラス・3人"}) {
      QVERIFY2(summary.contains(QString::fromUtf8(part)), qPrintable(summary));
    }
    auto* table = child<QTableWidget>(dialog, "table_new_year_classes");
    QCOMPARE(table->rowCount(), 2);
    auto* way = qobject_cast<QComboBox*>(table->cellWidget(0, 1));
    auto* name = qobject_cast<QLineEdit*>(table->cellWidget(0, 2));
    QCOMPARE(way->currentText(), QStringLiteral("新しい名簿"));
    QVERIFY(!name->isEnabled());
    way->setCurrentIndex(1);
    QVERIFY(name->isEnabled());
    QCOMPARE(name->text(), QStringLiteral("5年1組"));
    QTest::mouseClick(child<QPushButton>(dialog, "btn_new_year_start"), Qt::LeftButton);

    const auto done = f.desktop->take_box();
    QCOMPARE(done.kind, QStringLiteral("information"));
    QVERIFY2(done.text.startsWith(QStringLiteral("2027年度を始めました。")), qPrintable(done.text));

    // The closing copy: the file as it was, table by table, marked read-only.
    const QString copy = f.dir->file(QStringLiteral("年度別/shoken_data_v9_2026年度.db"));
    QVERIFY(QFileInfo::exists(copy));
    QVERIFY(read_only_mark(copy));
    QCOMPARE(integrity(copy), QStringLiteral("ok"));
    QCOMPARE(all_rows(copy), before);

    // The new year.
    QCOMPARE(config("school_year"), QStringLiteral("2027"));
    QCOMPARE(config("data_file_id"), id);
    QCOMPARE(config("font_size"), QStringLiteral("13"));
    QCOMPARE(sql_column("SELECT class_name FROM classes"), QStringList{"5年1組"});
    QCOMPARE(sql_column("SELECT student_name FROM students ORDER BY id"),
             (QStringList{"青木 一郎", "井上 花子"}));
    for (const char* table_name :
         {"shoken_records", "record_texts", "review_suggestions", "student_notes"}) {
      QCOMPARE(sql_column(QStringLiteral("SELECT count(*) FROM ") + table_name), QStringList{"0"});
    }
    QCOMPARE(sql_column("SELECT count(*) FROM templates WHERE template_text = '音読が上手です。'"),
             QStringList{"1"});
    QCOMPARE(child<QLabel>(f.window.get(), "lbl_school_year")->text(), QStringLiteral("2027年度"));
    auto* classes = child<QComboBox>(f.window.get(), "combo_class");
    QCOMPARE(classes->count(), 1);
    QVERIFY(classes->itemText(0).contains(QStringLiteral("5年1組")));

    // 1学期 of the new year: last year's 3学期 beside the editor, for the same pupil only.
    sql(QStringLiteral("UPDATE students SET student_name = '青木　一郎' WHERE id = %1")
            .arg(s.aoki));
    sql(QStringLiteral("UPDATE students SET student_name = '井上 咲' WHERE id = %1").arg(s.inoue));
    auto* students = child<QComboBox>(f.window.get(), "combo_student");
    test::choose(classes, 0);
    test::choose(child<QComboBox>(f.window.get(), "combo_subject"), QStringLiteral("国語"));
    test::choose(students, 0);
    // Back from the master tab, where the step was taken.
    child<QTabWidget>(f.window.get(), "notebook")->setCurrentIndex(0);
    open_library_tab(f.window.get(), 1);
    const QString aoki_shown =
        child<QPlainTextEdit>(f.window.get(), "text_prev_shoken")->toPlainText();
    QVERIFY2(aoki_shown.startsWith(QStringLiteral("※ 現在1学期のため")), qPrintable(aoki_shown));
    QVERIFY2(aoki_shown.endsWith(QStringLiteral(
                 "――― 2026年度 3学期（前の年度）―――\n3学期の青木さんの国語の所見。")),
             qPrintable(aoki_shown));
    test::choose(students, 1);
    QVERIFY(!child<QPlainTextEdit>(f.window.get(), "text_prev_shoken")
                 ->toPlainText()
                 .contains(QStringLiteral("前の年度")));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // Nothing changes unless the closing copy is safe; a failed change leaves the old year with its
  // copy beside it.
  void a_failure_leaves_the_old_year_data() {
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("copy_kept");
    QTest::newRow("disk full during the copy")
        << "年度別"
        << "年度末の控えを作れなかったため、新しい年度を始めませんでした。" << false;
    QTest::newRow("disk full during the change")
        << "v9.db-journal"
        << "新しい年度を始められませんでした。データは2026年度のままです" << true;
  }
  void a_failure_leaves_the_old_year() {
    QFETCH(QString, failing);
    QFETCH(QString, message);
    QFETCH(bool, copy_kept);
    test::WindowFixture f;
    f.prepare();
    const School s = fill_school();
    f.open();
    test::wait_for_copies();
    const QStringList before = all_rows(DATA_FILE_NAME);
    {
      test::FaultVfs vfs;
      vfs.fail_writes(failing, SQLITE_FULL, 2048);
      QVERIFY(!child<YearPanel>(f.window.get())->start_new_year({{s.first_class, true, "5年1組"}}));
    }
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.startsWith(message), qPrintable(box.text));
    QCOMPARE(all_rows(DATA_FILE_NAME), before);
    QCOMPARE(f.window->session().school_year(), 2026);
    const QStringList left_in_folder =
        QDir(f.dir->file(YEAR_FOLDER_NAME)).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left_in_folder, copy_kept ? QStringList{"shoken_data_v9_2026年度.db"} : QStringList{});
    // Tried again once the disk has room: a copy of the same state stays the year's only copy.
    QVERIFY(child<YearPanel>(f.window.get())->start_new_year({{s.first_class, true, "5年1組"}}));
    const auto done = f.desktop->take_box();
    QCOMPARE(done.kind, QStringLiteral("information"));
    QVERIFY2(!done.text.contains(QStringLiteral("_2.db")), qPrintable(done.text));
    QCOMPARE(all_rows(f.dir->file("年度別/shoken_data_v9_2026年度.db")), before);
    QCOMPARE(QDir(f.dir->file(YEAR_FOLDER_NAME)).entryList(QDir::Files | QDir::Hidden),
             QStringList{"shoken_data_v9_2026年度.db"});
    QCOMPARE(config("school_year"), QStringLiteral("2027"));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

#ifndef _WIN32
  // Killed at each write or sync of the step: the old year or the new one, never half, the file
  // whole, and the closing copy there whenever the new year is.
  void killed_at_each_step() {
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    const School s = fill_school();
    const QStringList before = all_rows(DATA_FILE_NAME);
    const QString copy = year_copy_path(test::data(), 2026);
    bool finished = false;
    for (int step = 1; step < 400 && !finished; ++step) {
      test::Child step_child(QStringLiteral("year_step"),
                             {QString::number(step), QString::number(s.first_class)});
      QVERIFY2(step_child.wait(), qPrintable(QString::number(step)));
      finished = step_child.exit_code() == 0;
      if (!finished) {
        QVERIFY2(step_child.killed(), qPrintable(QString::number(step) + step_child.output()));
      }
      // No copy under the year's name is ever writable; the next start clears what the kill left.
      if (QFileInfo::exists(copy))
        QVERIFY2(read_only_mark(copy), qPrintable(QString::number(step)));
      test::ScriptedDesktop desktop;
      QVERIFY(prepare_data_file(test::data(), desktop));
      test::wait_for_copies();
      QCOMPARE(QDir(year_folder(test::data())).entryList(QDir::Files | QDir::Hidden).filter(".~"),
               QStringList{});
      // Read-write first, as the program opens it: that rolls back what the kill left half-done.
      const QString year = config("school_year");
      QCOMPARE(integrity(DATA_FILE_NAME), QStringLiteral("ok"));
      if (year == QStringLiteral("2026")) {
        QCOMPARE(all_rows(DATA_FILE_NAME), before);
      } else {
        QCOMPARE(year, QStringLiteral("2027"));
        QCOMPARE(sql_column("SELECT count(*) FROM shoken_records"), QStringList{"0"});
        QCOMPARE(sql_column("SELECT class_name FROM classes"), QStringList{"5年1組"});
        QVERIFY(QFileInfo::exists(copy));
        QCOMPARE(integrity(copy), QStringLiteral("ok"));
        QCOMPARE(all_rows(copy), before);
        QVERIFY(finished);
      }
    }
    QVERIFY(finished);
  }
#endif

  // A second step of a year that was already closed (after a restore of an earlier backup, say)
  // never replaces that year's copy: the new one goes beside it, the box names both, and the
  // years-before view lists both.
  void a_second_step_keeps_the_first_copy() {
    test::WindowFixture f;
    f.prepare();
    const School s = fill_school();
    f.open();
    QVERIFY(child<YearPanel>(f.window.get())->start_new_year({{s.first_class, true, "5年1組"}}));
    f.desktop->take_box();
    const QString first = year_copy_path(test::data(), 2026);
    const QByteArray first_bytes = file_hash(first);
    // The file back in 2026 with fewer remarks, as a September backup would bring it.
    set_year(2026);
    test::add_remark_row(s.aoki, "1学期", "国語", "九月の所見");
    f.window->session().set_school_year(2026);
    QVERIFY(child<YearPanel>(f.window.get())->start_new_year({}));
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("information"));
    QVERIFY2(box.text.contains(QStringLiteral(
                 "2026年度の控えはすでに「shoken_data_v9_2026年度.db」がありました。それはそのまま"
                 "残し、今回の控えは「shoken_data_v9_2026年度_2.db」として保存しました。")),
             qPrintable(box.text));
    QCOMPARE(file_hash(first), first_bytes);
    const QString second = year_copy_path(test::data(), 2026, 2);
    QVERIFY(read_only_mark(second));
    QCOMPARE(year_copy_paths(test::data(), 2026), (QStringList{first, second}));
    QVERIFY(!test::all_rows(second).filter(QStringLiteral("九月の所見")).isEmpty());
    const QList<YearCopy> copies = list_year_copies(test::data());
    QCOMPARE(copies.size(), 2);
    QCOMPARE(copies[0].path, second);
    QCOMPARE(copies[1].path, first);
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_past_years"), Qt::LeftButton);
    auto* years = child<QTreeWidget>(child<PastYearsView>(f.window.get()), "tree_years");
    QCOMPARE(years->topLevelItemCount(), 2);
    QCOMPARE(years->topLevelItem(0)->text(0), QStringLiteral("2026年度（2つ目の控え）"));
    QCOMPARE(years->topLevelItem(1)->text(0), QStringLiteral("2026年度"));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // A year copy is read as a file from outside: one whose classes became a view (a tool, a
  // damaged copy) is refused with a box before any of its SQL runs, and nothing is shown of it.
  void a_year_copy_with_a_view_in_place_of_a_table() {
    test::WindowFixture f;
    f.prepare();
    fill_school();
    QVERIFY(!write_closing_copy(test::data(), 2026));
    begin_next_year(test::data(), 2026, {});
    const QString copy = year_copy_path(test::data(), 2026);
    const auto mode = QFile::permissions(copy);
    QVERIFY(QFile::setPermissions(copy, mode | QFileDevice::WriteOwner));
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(copy.toUtf8().constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db,
                          "ALTER TABLE classes RENAME TO real_classes; CREATE VIEW classes AS "
                          "SELECT * FROM real_classes",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
    QVERIFY(QFile::setPermissions(copy, mode));
    f.open();
    f.window->show_master_tab();
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_past_years"), Qt::LeftButton);
    auto* view = child<PastYearsView>(f.window.get());
    QVERIFY(!view->open_year(0));
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.contains(QStringLiteral("「classes」が普通の表ではありません")),
             qPrintable(box.text));
    QCOMPARE(child<QComboBox>(view, "combo_past_class")->count(), 0);
    QCOMPARE(
        child<QLabel>(view, "lbl_past_year_title")->text().contains(QStringLiteral("読み取り専用")),
        false);
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // An earlier year opened from its copy: read only, every term's remarks and the record texts,
  // each remark to copy, both workbooks again; the copy's bytes unchanged by all of it. Removed
  // only after a question that names the year and its remarks.
  void the_years_before() {
    test::WindowFixture f;
    f.prepare();
    const School s = fill_school();
    // write_closing_copy returns something that tests as true on failure, so the negation means
    // that the copy was made.
    QVERIFY(!write_closing_copy(test::data(), 2026));
    // No class is carried over, so the live file has no pupils left. Whatever the view shows below
    // must come from the copy.
    begin_next_year(test::data(), 2026, {});
    const QString copy = year_copy_path(test::data(), 2026);
    // Hash and time are taken before the window opens, so that a write on opening would be caught
    // as well.
    const QByteArray hash = file_hash(copy);
    const QDateTime changed = QFileInfo(copy).lastModified();
    f.open();
    f.window->show_master_tab();
    QTest::mouseClick(child<QPushButton>(f.window.get(), "btn_past_years"), Qt::LeftButton);
    auto* view = child<PastYearsView>(f.window.get());
    auto* years = child<QTreeWidget>(view, "tree_years");
    QCOMPARE(years->topLevelItemCount(), 1);
    QCOMPARE(years->topLevelItem(0)->text(0), QStringLiteral("2026年度"));
    QCOMPARE(years->topLevelItem(0)->text(1), QStringLiteral("2クラス"));
    QCOMPARE(years->topLevelItem(0)->text(2), QStringLiteral("9件"));
    // Pressed without choosing a row first, so the view has to select the year itself.
    QTest::mouseClick(child<QPushButton>(view, "btn_open_year"), Qt::LeftButton);
    QCOMPARE(child<QLabel>(view, "lbl_past_year_title")->text(),
             QStringLiteral("2026年度のデータ（読み取り専用）"));
    auto* classes = child<QComboBox>(view, "combo_past_class");
    QCOMPARE(classes->count(), 2);
    auto* students = child<QListWidget>(view, "list_past_students");
    QCOMPARE(students->count(), 2);
    // The first pupil is selected without a click, which is why the texts can be read right away.
    QCOMPARE(students->currentRow(), 0);
    QStringList texts;
    for (auto* label : view->findChildren<QLabel*>(QStringLiteral("lbl_past_text")))
      texts << label->text();
    // The order is fixed: remarks by term, then the record text, then the note with its date and
    // kind. findChildren also reports labels that were replaced but not yet deleted, so leftovers
    // would show up here.
    QCOMPARE(texts, (QStringList{"1学期の青木さんの国語の所見。", "2学期の青木さんの国語の所見。",
                                 "3学期の青木さんの国語の所見。", "友達の考えを大切にした。",
                                 "2027/02/04 生活：下級生に優しく声をかけた"}));
    const auto copies = view->findChildren<QPushButton*>(QStringLiteral("btn_copy_past"));
    QCOMPARE(copies.size(), 5);
    // The copy buttons follow the order of the texts, so the second one belongs to 2学期.
    QTest::mouseClick(copies[1], Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2学期の青木さんの国語の所見。"));
    classes->setCurrentIndex(1);
    QCOMPARE(students->count(), 1);
    // 上田 has three remarks but no record text and no note, so the count drops from five to three.
    QCOMPARE(view->findChildren<QLabel*>(QStringLiteral("lbl_past_text")).size(), 3);

    // The year's workbooks.
    const QString term_book = f.dir->file("2026年度_2学期.xlsx");
    const QString record_book = f.dir->file("2026年度_要録.xlsx");
    // Two save dialogs follow, and they take the paths in this order.
    f.desktop->paths = {term_book, record_book};
    child<QComboBox>(view, "combo_past_term")->setCurrentIndex(1);
    QTest::mouseClick(child<QPushButton>(view, "btn_past_term_workbook"), Qt::LeftButton);
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("information"));
    classes->setCurrentIndex(0);
    QTest::mouseClick(child<QPushButton>(view, "btn_past_record_workbook"), Qt::LeftButton);
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("information"));
    const QByteArray term_json = QJsonDocument(test::read_workbook(term_book)).toJson();
    // toJson writes Japanese as plain UTF-8, so the text can be searched for in the bytes. The
    // chosen term must be in the workbook and another term must not.
    QVERIFY(term_json.contains(QStringLiteral("2学期の上田さんの国語の所見。").toUtf8()));
    QVERIFY(!term_json.contains(QStringLiteral("1学期の上田さんの国語の所見。").toUtf8()));
    const QByteArray record_json = QJsonDocument(test::read_workbook(record_book)).toJson();
    QVERIFY(record_json.contains(QStringLiteral("友達の考えを大切にした。").toUtf8()));

    // Read, never written: the same bytes, the same time, nothing beside it; a write is refused.
    QCOMPARE(file_hash(copy), hash);
    QCOMPARE(QFileInfo(copy).lastModified(), changed);
    // Includes hidden files, so a journal or other side file made by SQLite while reading would be
    // found.
    QCOMPARE(QDir(f.dir->file(YEAR_FOLDER_NAME)).entryList(QDir::Files | QDir::Hidden),
             QStringList{"shoken_data_v9_2026年度.db"});
    QVERIFY_THROWS_EXCEPTION(StoreError, save_remark(DataFile::read_only_copy(copy),
                                                     {s.aoki, "1学期", "国語"}, "上書き"));

    // Removed after the question; "no" keeps it.
    f.desktop->answers = {false, true};
    QTest::mouseClick(child<QPushButton>(view, "btn_delete_year"), Qt::LeftButton);
    const auto question = f.desktop->take_box();
    QCOMPARE(question.kind, QStringLiteral("question"));
    QVERIFY2(
        question.text.startsWith(QStringLiteral("2026年度のデータ（所見 9件）を削除しますか？")),
        qPrintable(question.text));
    QVERIFY(QFileInfo::exists(copy));
    QTest::mouseClick(child<QPushButton>(view, "btn_delete_year"), Qt::LeftButton);
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("question"));
    // The second box after the yes: the question was taken first, then comes the confirmation.
    QCOMPARE(f.desktop->take_box().text, QStringLiteral("2026年度のデータを削除しました。"));
    QVERIFY(!QFileInfo::exists(copy));
    QCOMPARE(years->topLevelItemCount(), 0);
    view->close();
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }
};

FUMIDORI_TEST_MAIN(TestYears)
#include "test_years.moc"

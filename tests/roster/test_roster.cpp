/*
 * Qt Test suite that drives the roster panel of a real main window against a database and checks
 * three things after each step: the widgets, the message boxes and the stored rows. A typical test
 * adds rows straight to the database, opens the window through the shared fixture, queues answers
 * or file paths on the fixture's desktop, calls a panel method and then takes the resulting boxes
 * in the order they appeared. Answers and paths must be queued before the call that uses them, and
 * rows added after the window is open need an explicit reload. A second group of tests leaves the
 * window out and feeds fixture files or literal bytes straight to the CSV and workbook readers.
 * The roster strings compared all have the form "number|name", so widgets, readers and database
 * queries can share the same expected values.
 */
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on
#else
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "domain/domain.h"
#include "editing/ui/selector_bar.h"
#include "roster/roster_file.h"
#include "roster/ui/roster_panel.h"
#include "roster/ui/student_edit_dialog.h"
#include "support/window_fixture.h"
#include "ui/theme.h"

using namespace fumidori;
using namespace fumidori::test;

namespace {

// Joins columns 1 and 2 of each top-level row, so a student reads as "2|井上". Rows keep their
// display order, which lets a comparison check sorting as well as content.
QStringList tree_rows(QTreeWidget* tree) {
  QStringList rows;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const auto* item = tree->topLevelItem(i);
    rows << item->text(1) + QLatin1Char('|') + item->text(2);
  }
  return rows;
}

QStringList combo_items(QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// FUMIDORI_TESTS_DIR has to be a string literal supplied by the build, because it is joined to
// "/data/" by literal concatenation inside QStringLiteral.
QString fixture(const QString& name) { return QStringLiteral(FUMIDORI_TESTS_DIR "/data/") + name; }

// The process's peak memory so far, in KiB.
long peak_kib() {
#ifdef _WIN32
  // Windows reports the peak working set in bytes, so it is divided by 1024 to match the KiB of
  // the other branch.
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
  // Linux already reports ru_maxrss in KiB, so the value is returned as it is.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
#endif
}

// A missing fixture ends the whole run through qFatal. QVERIFY is no option here, since it leaves
// the function with a plain return and this one has to return a value.
QByteArray fixture_bytes(const QString& name) {
  QFile file(fixture(name));
  if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
  return file.readAll();
}

// Gives parsed students the same "number|name" form that tree_rows gives the widget, in the order
// the reader returned them.
QStringList students_of(const QList<RosterStudent>& students) {
  QStringList out;
  for (const auto& s : students)
    out << QString::number(s.attendance_number) + QLatin1Char('|') + s.name;
  return out;
}

// Clears the old selection first, so exactly the rows with this name end up selected. An unknown
// name leaves nothing selected, which the panel treats as no choice made.
void select_row(QTreeWidget* tree, const QString& name) {
  tree->clearSelection();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    if (tree->topLevelItem(i)->text(2) == name) tree->topLevelItem(i)->setSelected(true);
  }
}

}  // namespace

// Qt Test runs every private slot as a test, except the setup and cleanup slots and those ending
// in _data. A _data slot fills the table for the test of the same name, which then runs once per
// row, with init() and cleanup() around each run.
class TestRoster : public QObject {
  Q_OBJECT

  WindowFixture f;

  // The fixture keeps ownership of the window. The tests call this only after f.open().
  MainWindow* w() { return f.window.get(); }

  // Makes any write to a table fail the way a locked or damaged file does.
  static void break_writes(const QString& table) {
    // An SQLite trigger covers a single kind of statement, so each table gets three, for example
    // fail_students_INSERT. RAISE(ABORT) makes the statement fail with the given message, which
    // the tests then look for in the error box. Reading the table still works.
    for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
      sql(QStringLiteral("CREATE TRIGGER fail_%1_%2 BEFORE %2 ON %1 BEGIN "
                         "SELECT RAISE(ABORT, 'disk I/O error'); END")
              .arg(table, QString::fromLatin1(op)));
    }
  }

 private slots:
  void initTestCase() { setup_application_look(); }
  void init() { f.prepare(); }
  // Runs after each test and each data row, failed ones included. Any text that finish() returns
  // fails the test and is printed as the reason.
  void cleanup() {
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  void registering_a_class() {
    f.open();
    // Either name missing: nothing happens, and nothing is said.
    w()->findChild<QLineEdit*>(QStringLiteral("entry_new_class"))
        ->setText(QStringLiteral("1年1組"));
    // An ideographic space and an ASCII space together still count as a blank name, so the class
    // is refused although the field is not empty.
    w()->findChild<QLineEdit*>(QStringLiteral("entry_new_teacher"))
        ->setText(QStringLiteral("\u3000 "));
    w()->findChild<RosterPanel*>()->add_class();
    QCOMPARE(child<QComboBox>(w(), "combo_class")->count(), 0);

    // The blanks around the name must be gone once it is stored: the list further down expects
    // "(山田先生)".
    w()->findChild<QLineEdit*>(QStringLiteral("entry_new_teacher"))
        ->setText(QStringLiteral(" 山田 "));
    w()->findChild<RosterPanel*>()->add_class();
    auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("成功"));
    QCOMPARE(box.text, QStringLiteral("クラス「1年1組」を登録しました。"));
    QVERIFY(w()->findChild<QLineEdit*>(QStringLiteral("entry_new_class"))->text().isEmpty() &&
            w()->findChild<QLineEdit*>(QStringLiteral("entry_new_teacher"))->text().isEmpty());

    // The first class was registered with the school type left at its default, which the list
    // below shows as 小学校. Only the second one chooses a type.
    choose(w()->findChild<QComboBox*>(QStringLiteral("combo_new_school_type")),
           QStringLiteral("中学校"));
    w()->findChild<QLineEdit*>(QStringLiteral("entry_new_class"))
        ->setText(QStringLiteral("2年3組"));
    w()->findChild<QLineEdit*>(QStringLiteral("entry_new_teacher"))
        ->setText(QStringLiteral("佐藤"));
    w()->findChild<RosterPanel*>()->add_class();
    QCOMPARE(f.desktop->take_box().text, QStringLiteral("クラス「2年3組」を登録しました。"));

    const QStringList expected{QStringLiteral("[小学校] 1年1組 (山田先生)"),
                               QStringLiteral("[中学校] 2年3組 (佐藤先生)")};
    QCOMPARE(combo_items(child<QComboBox>(w(), "combo_class")), expected);
    QCOMPARE(combo_items(w()->findChild<QComboBox*>(QStringLiteral("combo_master_class"))),
             expected);
    // Back to the first class, with its subjects.
    QCOMPARE(child<QComboBox>(w(), "combo_class")->currentIndex(), 0);
    QCOMPARE(w()->findChild<QComboBox*>(QStringLiteral("combo_master_class"))->currentIndex(), 0);
    // The class registered last is a 中学校, so a subject list matching the elementary one shows that
    // the selection really went back to the first class.
    QCOMPARE(child<QComboBox>(w(), "combo_subject")->count(), ELEMENTARY_SUBJECTS.size());
  }

  void adding_students_by_hand_data() {
    // Each row gives the number as typed, the number expected in the database, and the number the
    // field should offer for the next student, which is one higher than the stored one.
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("next");
    QTest::newRow("full-width digits") << "１２"
                                       << "12"
                                       << "13";
    // Text that is not a number does not block the entry: the only student of the class gets 1 and
    // the field moves on to 2.
    QTest::newRow("not a number") << "abc"
                                  << "1"
                                  << "2";
    QTest::newRow("blank") << " "
                           << "1"
                           << "2";
    QTest::newRow("blanks around") << "\u30007 "
                                   << "7"
                                   << "8";
  }
  void adding_students_by_hand() {
    QFETCH(QString, number);
    QFETCH(QString, stored);
    QFETCH(QString, next);
    add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    f.open();
    w()->findChild<QLineEdit*>(QStringLiteral("entry_new_att_num"))->setText(number);
    w()->findChild<QLineEdit*>(QStringLiteral("entry_new_student"))
        ->setText(QStringLiteral(" 佐藤 "));
    w()->findChild<RosterPanel*>()->add_student();
    // Reads the database directly, so a correct widget cannot hide a wrong row. The name was typed
    // with blanks around it and is stored without them.
    QCOMPARE(sql_column("SELECT attendance_number || '|' || student_name FROM students"),
             QStringList{stored + QStringLiteral("|佐藤")});
    QCOMPARE(w()->findChild<QLineEdit*>(QStringLiteral("entry_new_att_num"))->text(), next);
    QVERIFY(w()->findChild<QLineEdit*>(QStringLiteral("entry_new_student"))->text().isEmpty());
    QCOMPARE(tree_rows(w()->findChild<QTreeWidget*>(QStringLiteral("tree_students"))),
             QStringList{stored + QStringLiteral("|佐藤")});
    // The main tab has to follow the change made in the roster panel. The new student has no
    // remark yet, so the progress is 0 of 1.
    QCOMPARE(child<QComboBox>(w(), "combo_student")->currentText(),
             QStringLiteral("🔴 ") + stored + QStringLiteral("番 : 佐藤"));
    QCOMPARE(child<QLabel>(w(), "lbl_progress")->text(), QStringLiteral("進捗: 0/1人 (0%)"));

    // An empty name adds nothing.
    w()->findChild<QLineEdit*>(QStringLiteral("entry_new_student"))
        ->setText(QStringLiteral("\u3000"));
    w()->findChild<RosterPanel*>()->add_student();
    QCOMPARE(sql_column("SELECT count(*) FROM students"), QStringList{"1"});
  }

  // Students are sorted by number, and those with equal numbers keep the order in which they were
  // added. The three students numbered 2 go in as 井上, 上田, 江口, with 青木 (number 1) added in between,
  // and must come out in that order in the tree, the student picker and the session alike.
  void equal_numbers_keep_one_order_everywhere() {
    const auto c =
        add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    add_student_row(c, 2, QStringLiteral("井上"));
    add_student_row(c, 1, QStringLiteral("青木"));
    add_student_row(c, 2, QStringLiteral("上田"));
    add_student_row(c, 2, QStringLiteral("江口"));
    f.open();
    QCOMPARE(tree_rows(w()->findChild<QTreeWidget*>(QStringLiteral("tree_students"))),
             (QStringList{"1|青木", "2|井上", "2|上田", "2|江口"}));
    QCOMPARE(combo_items(child<QComboBox>(w(), "combo_student")),
             (QStringList{"🔴 1番 : 青木", "🔴 2番 : 井上", "🔴 2番 : 上田", "🔴 2番 : 江口"}));
    QStringList names;
    for (const auto& s : w()->session().students()) names << s.student_name;
    QCOMPARE(names, (QStringList{"青木", "井上", "上田", "江口"}));
  }

  void a_student_added_to_another_class_leaves_the_main_tab_alone() {
    const auto a =
        add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    add_class_row(QStringLiteral("1年2組"), QStringLiteral("小学校"), QStringLiteral("佐藤"));
    add_student_row(a, 1, QStringLiteral("青木"));
    f.open();
    // Moves only the roster panel to the second class. The main tab stays on the first, so the two
    // now show different classes.
    w()->findChild<QComboBox*>(QStringLiteral("combo_master_class"))->setCurrentIndex(1);
    w()->findChild<QLineEdit*>(QStringLiteral("entry_new_student"))
        ->setText(QStringLiteral("井上"));
    w()->findChild<RosterPanel*>()->add_student();
    // The picker still lists only the first class, while the tree below shows the new student.
    // That student gets number 1, because numbering in this class does not depend on the other
    // one.
    QCOMPARE(combo_items(child<QComboBox>(w(), "combo_student")), QStringList{"🔴 1番 : 青木"});
    QCOMPARE(tree_rows(w()->findChild<QTreeWidget*>(QStringLiteral("tree_students"))),
             QStringList{"1|井上"});
  }

  void editing_a_student() {
    const auto c =
        add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    add_student_row(c, 1, QStringLiteral("青木"));
    add_student_row(c, 2, QStringLiteral("井上"));
    f.open();

    // Nothing is selected yet, so the panel must warn instead of opening a dialog.
    w()->findChild<RosterPanel*>()->edit_selected_student();
    auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QCOMPARE(box.text, QStringLiteral("編集したい児童を選択してください。"));

    select_row(w()->findChild<QTreeWidget*>(QStringLiteral("tree_students")),
               QStringLiteral("井上"));
    w()->findChild<RosterPanel*>()->edit_selected_student();
    // edit_selected_student() returns while the dialog is still open, which is what lets the test
    // fill in its fields and click its button.
    auto* dialog = w()->findChild<StudentEditDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("児童・生徒情報の変更"));
    QCOMPARE(dialog->size(), QSize(300, 160));
    QCOMPARE(dialog->entry_att_num->text(), QStringLiteral("2"));
    QCOMPARE(dialog->entry_name->text(), QStringLiteral("井上"));

    // Not a number, or no name: the dialog stays open and nothing changes.
    dialog->entry_att_num->setText(QStringLiteral("x"));
    QTest::mouseClick(dialog->btn_save, Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    // A full-width digit is a valid number here, so the blank name alone must be what keeps the
    // dialog open this time.
    dialog->entry_att_num->setText(QStringLiteral("５"));
    dialog->entry_name->setText(QStringLiteral(" "));
    QTest::mouseClick(dialog->btn_save, Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QCOMPARE(sql_column("SELECT attendance_number || student_name FROM students ORDER BY id"),
             (QStringList{"1青木", "2井上"}));

    // The number ５ from the previous attempt is still in its field, so this save changes both
    // values. Blanks around the name are dropped, but the one inside it stays.
    dialog->entry_name->setText(QStringLiteral(" 井上 陽太 "));
    QTest::mouseClick(dialog->btn_save, Qt::LeftButton);
    // The dialog is still found as a child of the window until it is destroyed, which may need a
    // turn of the event loop. QTRY_VERIFY keeps processing events until the lookup finds nothing
    // or its time runs out.
    QTRY_VERIFY(w()->findChild<StudentEditDialog*>() == nullptr);
    box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("成功"));
    QCOMPARE(box.text, QStringLiteral("情報を修正しました。"));
    QCOMPARE(tree_rows(w()->findChild<QTreeWidget*>(QStringLiteral("tree_students"))),
             (QStringList{"1|青木", "5|井上 陽太"}));
    QCOMPARE(child<QComboBox>(w(), "combo_student")->itemText(1),
             QStringLiteral("🔴 5番 : 井上 陽太"));
  }

  void deleting_a_student_takes_the_remarks() {
    const auto c =
        add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    const auto aoki = add_student_row(c, 1, QStringLiteral("青木"));
    const auto inoue = add_student_row(c, 2, QStringLiteral("井上"));
    // Two remarks in different terms and subjects check that deletion takes all of a student's
    // remarks, not just those on display. The remark of 青木 must survive.
    add_remark_row(inoue, QStringLiteral("1学期"), QStringLiteral("国語"),
                   QStringLiteral("よく頑張りました。"));
    add_remark_row(inoue, QStringLiteral("2学期"), QStringLiteral("算数"),
                   QStringLiteral("計算が正確です。"));
    add_remark_row(aoki, QStringLiteral("1学期"), QStringLiteral("国語"),
                   QStringLiteral("丁寧です。"));
    f.open();
    // Progress counts students, not remarks: there are three remarks, but the label says 2 of 2.
    QCOMPARE(child<QLabel>(w(), "lbl_progress")->text(), QStringLiteral("進捗: 2/2人 (100%)"));

    w()->findChild<RosterPanel*>()->delete_selected_student();
    QCOMPARE(f.desktop->take_box().text, QStringLiteral("削除したい児童を選択してください。"));

    select_row(w()->findChild<QTreeWidget*>(QStringLiteral("tree_students")),
               QStringLiteral("井上"));
    // The queued answer is given to the confirmation box. With "no", the question is shown and the
    // student count stays at 2.
    f.desktop->answers = {false};
    w()->findChild<RosterPanel*>()->delete_selected_student();
    auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("警告"));
    QCOMPARE(box.text,
             QStringLiteral(
                 "「2番 : 井上」さんを削除しますか？\n（入力済みの所見データも削除されます）"));
    QCOMPARE(sql_column("SELECT count(*) FROM students"), QStringList{"2"});

    f.desktop->answers = {true};
    w()->findChild<RosterPanel*>()->delete_selected_student();
    // Boxes come out in the order they were shown, so the question has to be taken before the
    // completion message.
    QCOMPARE(f.desktop->take_box().kind, QStringLiteral("question"));
    box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("完了"));
    QCOMPARE(box.text, QStringLiteral("削除しました。"));
    // One row is left, the remark of 青木. Both remarks of 井上 went with the student.
    QCOMPARE(sql_column("SELECT student_id FROM shoken_records"),
             QStringList{QString::number(aoki)});
    QCOMPARE(tree_rows(w()->findChild<QTreeWidget*>(QStringLiteral("tree_students"))),
             QStringList{"1|青木"});
    QCOMPARE(child<QLabel>(w(), "lbl_progress")->text(), QStringLiteral("進捗: 1/1人 (100%)"));
    QCOMPARE(child<QProgressBar>(w(), "progressbar")->value(), 100);
  }

  // Every roster change reloads the editor; with an unsaved edit it asks first, and "no" changes
  // nothing.
  void roster_changes_ask_before_dropping_an_unsaved_edit_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("answer");
    // Four actions with two answers each make eight runs, every one starting from a fresh fixture.
    for (const char* action : {"add class", "add student", "edit", "delete"}) {
      QTest::newRow(qPrintable(QStringLiteral("%1, no").arg(action))) << QString(action) << false;
      QTest::newRow(qPrintable(QStringLiteral("%1, yes").arg(action))) << QString(action) << true;
    }
  }
  void roster_changes_ask_before_dropping_an_unsaved_edit() {
    QFETCH(QString, action);
    QFETCH(bool, answer);
    const auto c =
        add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    add_student_row(c, 1, QStringLiteral("青木"));
    add_student_row(c, 2, QStringLiteral("井上"));
    f.open();
    const QString typed = QStringLiteral("まだ保存していない所見");
    // Enters the text the way an input method commits it, so that the guard sees it as an edit
    // made by the user.
    commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"), typed);
    QVERIFY(w()->guard().changed());
    // Folds all students into one string and adds the class count, here "1青木,2井上" and "1".
    // Comparing the two lists later detects a change from any of the four actions.
    const QStringList before =
        sql_column("SELECT group_concat(attendance_number || student_name) FROM students") +
        sql_column("SELECT count(*) FROM classes");

    if (action == QStringLiteral("add class")) {
      w()->findChild<QLineEdit*>(QStringLiteral("entry_new_class"))
          ->setText(QStringLiteral("1年2組"));
      w()->findChild<QLineEdit*>(QStringLiteral("entry_new_teacher"))
          ->setText(QStringLiteral("佐藤"));
      f.desktop->answers = {answer};
      w()->findChild<RosterPanel*>()->add_class();
    } else if (action == QStringLiteral("add student")) {
      w()->findChild<QLineEdit*>(QStringLiteral("entry_new_student"))
          ->setText(QStringLiteral("上田"));
      f.desktop->answers = {answer};
      w()->findChild<RosterPanel*>()->add_student();
    } else if (action == QStringLiteral("edit")) {
      select_row(w()->findChild<QTreeWidget*>(QStringLiteral("tree_students")),
                 QStringLiteral("井上"));
      // The question comes before the dialog opens, not when it is saved. After "no" there must
      // therefore be no dialog at all.
      f.desktop->answers = {answer};
      w()->findChild<RosterPanel*>()->edit_selected_student();
      if (answer) {
        auto* dialog = w()->findChild<StudentEditDialog*>();
        QVERIFY(dialog);
        dialog->entry_att_num->setText(QStringLiteral("9"));
        QTest::mouseClick(dialog->btn_save, Qt::LeftButton);
      } else {
        QVERIFY(w()->findChild<StudentEditDialog*>() == nullptr);
      }
    } else {
      select_row(w()->findChild<QTreeWidget*>(QStringLiteral("tree_students")),
                 QStringLiteral("井上"));
      // Deleting asks twice: first whether to delete the student, then whether to drop the unsaved
      // edit. The first answer is always yes, so that the second question is reached, and its box
      // is taken here to leave the shared checks below with the same box as the other actions.
      f.desktop->answers = {true, answer};
      w()->findChild<RosterPanel*>()->delete_selected_student();
      QCOMPARE(f.desktop->take_box().title, QStringLiteral("警告"));
    }

    auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("確認"));
    QCOMPARE(
        box.text,
        QStringLiteral("所見が変更されていますが保存されていません。\n保存せずに移動しますか？"));
    const QStringList after =
        sql_column("SELECT group_concat(attendance_number || student_name) FROM students") +
        sql_column("SELECT count(*) FROM classes");
    if (answer) {
      QVERIFY(after != before);
      // After "yes" the editor has been reloaded, so the typed text is gone and the guard no
      // longer reports a change.
      QVERIFY(!w()->guard().changed());
      QVERIFY(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText().isEmpty());
      // Adding a student succeeds without a message, so only the other three actions leave a
      // second box to take.
      if (action != QStringLiteral("add student")) f.desktop->take_box();  // its success box
    } else {
      QCOMPARE(after, before);
      QVERIFY(w()->guard().changed());
      QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(), typed);
    }
  }

  // -- roster files ------------------------------------------------------------------------------

  // A cell reads as the workbook shows it, wherever a file from outside is read (a roster, a
  // review workbook, a shared entry, notes): whole numbers without ".0" and never in exponent
  // form, dates as their text, TRUE and FALSE.
  void cells_read_as_the_workbook_shows_them_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::addColumn<bool>("boolean");
    QTest::addColumn<QString>("shown");
    // The kind travels through the table as an int, which Qt Test can store without further
    // registration, and is cast back to Cell::Kind in the test.
    const int text = int(Cell::Kind::Text), number = int(Cell::Kind::Number),
              boolean = int(Cell::Kind::Boolean), empty = int(Cell::Kind::Empty);
    QTest::newRow("text") << text << "青木" << 0.0 << false << "青木";
    QTest::newRow("whole number") << number << "" << 12.0 << false << "12";
    // Seven digits are enough to expose default number formatting: with six significant digits
    // this value would read 1.23457e+06.
    QTest::newRow("large whole number") << number << "" << 1234567.0 << false << "1234567";
    QTest::newRow("fraction") << number << "" << 1.25 << false << "1.25";
    // A number cell that also carries text shows the text. The date appears as written and not as
    // its serial number 46372.
    QTest::newRow("date") << number << "2026/12/16" << 46372.0 << false << "2026/12/16";
    QTest::newRow("true") << boolean << "" << 0.0 << true << "TRUE";
    QTest::newRow("false") << boolean << "" << 0.0 << false << "FALSE";
    QTest::newRow("empty") << empty << "" << 0.0 << false << "";
  }
  void cells_read_as_the_workbook_shows_them() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(bool, boolean);
    QFETCH(QString, shown);
    QCOMPARE(cell_text(Cell{Cell::Kind(kind), text, number, boolean, false}), shown);
  }

  void roster_files_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("students");
    // In Shift_JIS the second byte of ソ (83 5C) and of 表 (95 5C) equals an ASCII backslash. A
    // reader that handled this byte as an escape or a separate character would damage both names.
    QTest::newRow("Shift_JIS from a spreadsheet, 0x5C trail bytes")
        << "sjis_excel.csv" << QStringList{"1|青木", "2|井上 ソラ", "3|表 一郎"};
    // The mark must not become part of the first cell.
    QTest::newRow("UTF-8 with a byte-order mark")
        << "utf8_bom.csv" << QStringList{"1|田中", "2|中村"};
    QTest::newRow("no headings: both rows are data")
        << "no_headings.csv" << QStringList{"3|山田", "5|鈴木"};
    QTest::newRow("the last matching heading wins") << "name_twice.csv" << QStringList{"7|佐々木"};
    QTest::newRow("quotes, commas, line breaks, fallback numbers")
        << "quoted.csv"
        << QStringList{"1|山田, 花子", "2|中村 \"ハナ\"", "3|改行\nあり", "4|田中", "5|小林"};
    // 髙 and ① belong to the CP932 extensions and not to plain Shift_JIS, so a strict Shift_JIS
    // decoder alone would reject this file.
    QTest::newRow("CP932 only characters") << "cp932.csv" << QStringList{"1|髙橋", "2|①組の子"};
    // 12.7 is cut to 12, not rounded to 13, which is why two students share the number 12. Such
    // duplicates are kept.
    QTest::newRow("LibreOffice, second sheet active, 12.7 and a formula")
        << "roster_libreoffice.xlsx" << QStringList{"12|青木", "12|井上", "3|上田", "4|江口"};
    QTest::newRow("openpyxl, formula without a stored result")
        << "roster_two_sheets.xlsx" << QStringList{"12|青木", "12|井上", "3|上田", "4|江口"};
    QTest::newRow("libxlsxwriter, rich text, formula, text digits, boolean")
        << "roster_libxlsxwriter.xlsx"
        << QStringList{"1|中川 陽", "21|西田", "3|東 ゆい", "1|北村"};
    // Headings are looked for in the first row only. When that row is empty the heading row turns
    // into a student named 氏名, and its number falls back to 1.
    QTest::newRow("first row empty: the headings below are data")
        << "first_row_empty.xlsx" << QStringList{"1|氏名", "4|森"};
    QTest::newRow("furigana, absolute target, cells out of order")
        << "roster_handmade.xlsx" << QStringList{"8|鈴木", "10|佐藤 一", "1|42"};
  }
  void roster_files() {
    QFETCH(QString, file);
    QFETCH(QStringList, students);
    const QByteArray bytes = fixture_bytes(file);
    const bool workbook = file.endsWith(QStringLiteral(".xlsx"));
    QList<RosterRow> rows;
    // The two readers report failure differently: read_xlsx throws a RosterFileError, while
    // read_csv returns an empty optional. Only the CSV branch therefore needs a check before its
    // rows are used.
    if (workbook) {
      rows = read_xlsx(bytes);
    } else {
      const auto csv = read_csv(bytes);
      QVERIFY(csv.has_value());
      rows = *csv;
    }
    QCOMPARE(students_of(roster_students(rows, workbook)), students);
  }

  void damaged_rosters_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("not a zip") << "damaged_not_zip.xlsx";
    QTest::newRow("a zip that is no workbook") << "damaged_no_workbook.xlsx";
    QTest::newRow("broken XML") << "damaged_broken_xml.xlsx";
    QTest::newRow("active sheet missing") << "damaged_missing_sheet.xlsx";
    QTest::newRow("an entry inflating past 64 MiB") << "damaged_bomb.xlsx";
  }
  void damaged_rosters() {
    QFETCH(QString, file);
    // QFAIL returns from the test, so a workbook that is read without an exception fails right
    // there. Only RosterFileError is caught, and each kind of damage must give a message with the
    // same beginning.
    try {
      read_xlsx(fixture_bytes(file));
      QFAIL("a damaged workbook was read");
    } catch (const RosterFileError& e) {
      QVERIFY(e.message().startsWith(QStringLiteral("Excelファイルを読み取れませんでした")));
    }
  }

  void csv_decoding_is_strict() {
    // A last character cut in half fails Shift_JIS and CP932 alike.
    QVERIFY(!read_csv(fixture_bytes("truncated.csv")).has_value());
    // 0x81 opens a two-byte character, but 0x20 cannot complete one, and 0xFF is not valid in
    // UTF-8 either. No decoding fits, so the result is empty rather than text with replacement
    // characters.
    QVERIFY(!decode_roster_text(QByteArray("\x81\x20\xFF")).has_value());
    // ASCII stays ASCII in Shift_JIS: a backslash and a tilde are not a yen sign and an overline.
    const QByteArray sjis = QByteArray("C:\\x\x83\\~");  // "C:\x" + "ソ" + "~"
    QCOMPARE(*decode_roster_text(sjis), QStringLiteral("C:\\xソ~"));
    // An empty file is valid text of length zero, not a decoding failure.
    QCOMPARE(*decode_roster_text(QByteArray()), QString());
  }

  // -- the import through the window
  // ---------------------------------------------------------------

  void importing_a_roster() {
    add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    const auto other =
        add_class_row(QStringLiteral("1年2組"), QStringLiteral("小学校"), QStringLiteral("佐藤"));
    f.open();
    // Imports go to the class picked in the roster panel. Choosing the second one lets the query
    // below prove that the students did not land in the class shown on the main tab.
    w()->findChild<QComboBox*>(QStringLiteral("combo_master_class"))->setCurrentIndex(1);
    // Upper-case endings are rosters too.
    const QString path = f.dir->file(QStringLiteral("ROSTER.CSV"));
    QVERIFY(QFile::copy(fixture("sjis_excel.csv"), path));
    f.desktop->paths = {path};
    // The first import goes through the button, which also checks that it is connected. The later
    // ones call the panel method directly.
    QTest::mouseClick(w()->findChild<QPushButton*>(QStringLiteral("btn_import")), Qt::LeftButton);

    const Chooser chooser = f.desktop->choosers.first();
    QCOMPARE(chooser.title, QStringLiteral("名簿ファイル（Excel/CSV）を選択してください"));
    QCOMPARE(chooser.filter,
             QStringLiteral(
                 "Excel / CSV Files (*.xlsx *.csv);;Excel Files (*.xlsx);;CSV Files (*.csv)"));
    const auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("成功"));
    QCOMPARE(box.text, QStringLiteral("「1年2組」に 3 名を一括登録しました！"));
    QCOMPARE(sql_column(QStringLiteral("SELECT attendance_number || student_name FROM students "
                                       "WHERE class_id = %1 ORDER BY id")
                            .arg(other)),
             (QStringList{"1青木", "2井上 ソラ", "3表 一郎"}));
    QCOMPARE(tree_rows(w()->findChild<QTreeWidget*>(QStringLiteral("tree_students"))),
             (QStringList{"1|青木", "2|井上 ソラ", "3|表 一郎"}));

    // The same file again lists everyone twice.
    f.desktop->paths = {path};
    w()->findChild<RosterPanel*>()->import_students_from_file();
    f.desktop->take_box();
    QCOMPARE(w()->findChild<QTreeWidget*>(QStringLiteral("tree_students"))->topLevelItemCount(), 6);

    // Another ending is not read, and nothing is said.
    const QString text = f.dir->file(QStringLiteral("roster.txt"));
    QVERIFY(QFile::copy(fixture("sjis_excel.csv"), text));
    f.desktop->paths = {text};
    w()->findChild<RosterPanel*>()->import_students_from_file();
    // A null path is what Qt's file dialogs return when the user cancels. It must be as silent as
    // the unknown ending, so the tree keeps its six rows.
    f.desktop->paths = {QString()};
    w()->findChild<RosterPanel*>()->import_students_from_file();
    QCOMPARE(w()->findChild<QTreeWidget*>(QStringLiteral("tree_students"))->topLevelItemCount(), 6);
  }

  void import_failures_change_nothing_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("says");
    QTest::newRow("damaged workbook") << "damaged_broken_xml.xlsx"
                                      << "Excelファイルを読み取れませんでした";
    QTest::newRow("zip bomb") << "damaged_bomb.xlsx"
                              << "大きすぎます";
    QTest::newRow("CSV in no encoding") << "truncated.csv"
                                        << "文字コード";
    // This file reads without trouble. It fails only at its second student, through the trigger
    // set up in the test.
    QTest::newRow("failure in the middle of the insert") << "sjis_excel.csv"
                                                         << "disk I/O error";
  }
  void import_failures_change_nothing() {
    QFETCH(QString, file);
    QFETCH(QString, says);
    add_student_row(
        add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田")),
        1, QStringLiteral("既存"));
    f.open();
    // The trigger lets 青木, the first row of the file, go in and stops at 井上 ソラ. ABORT undoes only
    // the failing statement, so the final check passes only if the import stores all of its
    // students or none. The trigger is set in every run, but the unreadable files fail before it
    // matters.
    sql("CREATE TRIGGER fail_second BEFORE INSERT ON students WHEN NEW.student_name = '井上 ソラ' "
        "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    f.desktop->paths = {fixture(file)};
    w()->findChild<RosterPanel*>()->import_students_from_file();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("エラー"));
    QVERIFY2(box.text.startsWith(QStringLiteral("失敗しました:\n")), qPrintable(box.text));
    QVERIFY2(box.text.contains(says), qPrintable(box.text));
    QCOMPARE(sql_column("SELECT student_name FROM students"), QStringList{"既存"});
  }

  // Files that are not rosters, or are rosters gone wrong: each gets a clear box (or, where no
  // student is found, the import's silent stop), nothing is added, and memory stays near the
  // file's own size.
  void hostile_rosters_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");  // empty: no box, nothing added
    // Without a line break, 4 MiB of commas form a single row of more than four million empty
    // fields. It holds no name, so the import ends without a box.
    QTest::newRow("commas only (4 MB)") << "commas"
                                        << "";
    // The file has 5,242,880 rows of four bytes, each a valid student. The import must refuse them
    // with a box that mentions 1000 students, and store none.
    QTest::newRow("many short rows (20 MB)") << "short_rows"
                                             << "1000 名";
    // The row number in the message counts the heading: it is row 1, 青木 is row 2 and the long name
    // is row 3.
    QTest::newRow("a name of 101 characters") << "long_name"
                                              << "3行目の氏名が長すぎます";
    // The quote before 青木 is never closed, so the 40,000 rows after it all belong to one field of
    // about 360,000 bytes. The field limit must stop the reader.
    QTest::newRow("an unclosed quote") << "unclosed"
                                       << "項目が長すぎます";
    // Opening a pipe that nobody writes to blocks, so the kind of file has to be checked before it
    // is opened. Otherwise the test would hang instead of fail.
    QTest::newRow("a named pipe called .csv") << "pipe"
                                              << "通常のファイルではありません";
    // /dev/zero never ends, so reading it to the end would never finish.
    QTest::newRow("a device called .csv") << "device"
                                          << "通常のファイルではありません";
  }
  void hostile_rosters() {
    QFETCH(QString, kind);
    QFETCH(QString, says);
    add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    f.open();
    QString path = f.dir->file(QStringLiteral("roster.csv"));
    QByteArray bytes;
    if (kind == "commas") bytes = QByteArray(4 * 1024 * 1024, ',');
    if (kind == "short_rows") bytes = QByteArray("1,a\n").repeated(5 * 1024 * 1024);
    if (kind == "long_name")
      bytes = "番号,氏名\n1,青木\n2," + QString(101, QChar(u'長')).toUtf8() + "\n";
    if (kind == "unclosed")
      bytes = "番号,氏名\n1,\"青木\n" + QByteArray("2,井上\n").repeated(40000);
#ifdef _WIN32
    if (kind == "pipe" || kind == "device") QSKIP("named pipes and devices are POSIX files");
#else
    if (kind == "pipe") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
    // The pipe and the device have no content to write. Skipping them here matters, because
    // opening the pipe for writing would wait for a reader.
    if (!bytes.isEmpty()) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    }
    if (kind == "device") {
      // /dev/zero under a .csv name: a link to it in the working folder.
      path = f.dir->file(QStringLiteral("zero.csv"));
      // QFile::link makes a symbolic link here, so the import has to judge the target of the link
      // and not the link itself.
      QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    }
    // Taken after the file content was built, so the test's own buffer is not counted. The peak
    // never falls, so the difference shows only how far the import pushed it above anything
    // reached before.
    const long before = peak_kib();
    f.desktop->paths = {path};
    w()->findChild<RosterPanel*>()->import_students_from_file();
    const long grown_mib = (peak_kib() - before) / 1024;
    if (says.isEmpty()) {
      QVERIFY(f.desktop->boxes.empty());
    } else {
      const auto box = f.desktop->take_box();
      QCOMPARE(box.title, QStringLiteral("エラー"));
      QVERIFY2(box.text.contains(says), qPrintable(box.text));
    }
    QCOMPARE(sql_column("SELECT count(*) FROM students"), QStringList{"0"});
    // A few times the file at most (the file, its UTF-8 copy, the fields in hand); the old reader
    // took 850 MB for the 4 MB of commas.
    const long allowed_mib = 8 * bytes.size() / (1024 * 1024) + 48;
    QVERIFY2(grown_mib <= allowed_mib, qPrintable(QString::number(grown_mib)));
  }

  // Text after a closing quote stays in its field (as Python's csv module reads it), and never
  // swallows the rows after it; NUL characters never reach a name.
  void csv_fields_as_python_reads_them() {
    // Dereferences the result unchecked, so it is only for input that is known to decode.
    const auto students = [](const QByteArray& csv) { return students_of(*read_csv_roster(csv)); };
    QCOMPARE(students("番号,氏名\n1,\"山田\" 太郎\n2,鈴木\n"),
             (QStringList{"1|山田 太郎", "2|鈴木"}));
    // One sample covers the three ways a row can end: CR LF, a lone CR, and the end of the input
    // without a line break. A doubled quote inside a quoted field stands for one quote.
    QCOMPARE(students("1,\"a\"\"b\"\r\n2,\"c,d\"\r3,e"), (QStringList{"1|a\"b", "2|c,d", "3|e"}));
    // The length is passed explicitly because QByteArray would otherwise stop at the first NUL.
    // Once the NULs are removed, the first row has no name and is dropped, while 山 and 田 join into
    // one name.
    QCOMPARE(students(QByteArray("1,\0\0\n2,山\0田\n", 16)), QStringList{"2|山田"});
    // A blank first line is the (empty) first row: the headings below it are data.
    QCOMPARE(students("\n番号,氏名\n1,青木\n"), (QStringList{"1|氏名", "1|青木"}));
    // Rows without a name count for nothing: the fallback number after them starts at 1.
    QCOMPARE(students("番号,氏名\n1,\n2,\u3000\nx,田中\ny,森\n"), (QStringList{"1|田中", "2|森"}));
    // Headings and no data: no student.
    QCOMPARE(students("番号,氏名\n"), QStringList());
    // The rows of the streaming reader are the rows of the plain one.
    const QByteArray sample = fixture_bytes(QStringLiteral("quoted.csv"));
    // Two routes must agree: read_csv_roster goes from bytes to students directly, while read_csv
    // collects all rows first and roster_students converts them.
    QCOMPARE(students_of(*read_csv_roster(sample)),
             students_of(roster_students(*read_csv(sample), false)));
  }

  void import_needs_a_class_and_asks_before_dropping_an_edit() {
    f.open();
    w()->findChild<RosterPanel*>()->import_students_from_file();
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QCOMPARE(box.text, QStringLiteral("対象クラスを選択してください。"));
    // The class is checked before the file chooser opens, so the user is not asked for a file that
    // could not be used.
    QVERIFY(f.desktop->choosers.isEmpty());

    add_student_row(
        add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田")),
        1, QStringLiteral("青木"));
    // The class and the student were written straight to the database after the window had opened,
    // so the window knows nothing of them until its list is reloaded.
    child<SelectorBar>(w())->reload_class_list();
    commit_input_method(child<QPlainTextEdit>(w(), "text_shoken"), QStringLiteral("書きかけ"));
    // A readable file is queued although the answer is "no". If the question were ignored, its two
    // students would raise the count from 1 to 3.
    f.desktop->paths = {fixture("utf8_bom.csv")};
    f.desktop->answers = {false};
    w()->findChild<RosterPanel*>()->import_students_from_file();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("確認"));
    QCOMPARE(sql_column("SELECT count(*) FROM students"), QStringList{"1"});
    QCOMPARE(child<QPlainTextEdit>(w(), "text_shoken")->toPlainText(), QStringLiteral("書きかけ"));
  }

  void storage_failures_are_reported_and_change_nothing() {
    const auto c =
        add_class_row(QStringLiteral("1年1組"), QStringLiteral("小学校"), QStringLiteral("山田"));
    add_student_row(c, 1, QStringLiteral("青木"));
    f.open();
    // The triggers come after the fixture rows, whose own inserts they would otherwise reject too.
    break_writes(QStringLiteral("students"));
    break_writes(QStringLiteral("classes"));

    w()->findChild<QLineEdit*>(QStringLiteral("entry_new_student"))
        ->setText(QStringLiteral("井上"));
    w()->findChild<RosterPanel*>()->add_student();
    auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.contains(QStringLiteral("disk I/O error")), qPrintable(box.text));
    // What was typed stays for another try.
    QCOMPARE(w()->findChild<QLineEdit*>(QStringLiteral("entry_new_student"))->text(),
             QStringLiteral("井上"));

    w()->findChild<QLineEdit*>(QStringLiteral("entry_new_class"))
        ->setText(QStringLiteral("1年2組"));
    w()->findChild<QLineEdit*>(QStringLiteral("entry_new_teacher"))
        ->setText(QStringLiteral("佐藤"));
    w()->findChild<RosterPanel*>()->add_class();
    QVERIFY(f.desktop->take_box().text.contains(QStringLiteral("disk I/O error")));
    QCOMPARE(w()->findChild<QLineEdit*>(QStringLiteral("entry_new_class"))->text(),
             QStringLiteral("1年2組"));

    select_row(w()->findChild<QTreeWidget*>(QStringLiteral("tree_students")),
               QStringLiteral("青木"));
    f.desktop->answers = {true};
    w()->findChild<RosterPanel*>()->delete_selected_student();
    // The confirmation is shown before anything is written, so the storage error is the second
    // box.
    f.desktop->take_box();  // the question
    QVERIFY(f.desktop->take_box().text.contains(QStringLiteral("disk I/O error")));

    select_row(w()->findChild<QTreeWidget*>(QStringLiteral("tree_students")),
               QStringLiteral("青木"));
    w()->findChild<RosterPanel*>()->edit_selected_student();
    auto* dialog = w()->findChild<StudentEditDialog*>();
    dialog->entry_name->setText(QStringLiteral("青木 花"));
    // The failed save must leave the dialog open with its input. That also keeps the pointer valid
    // for the checks below, until the test closes the dialog itself.
    QTest::mouseClick(dialog->btn_save, Qt::LeftButton);
    QVERIFY(f.desktop->take_box().text.contains(QStringLiteral("disk I/O error")));
    QVERIFY(dialog->isVisible());
    dialog->close();

    // After four failed writes the database must still hold exactly the rows it started with.
    QCOMPARE(sql_column("SELECT attendance_number || student_name FROM students"),
             QStringList{"1青木"});
    QCOMPARE(sql_column("SELECT count(*) FROM classes"), QStringList{"1"});
  }
};

// Supplies main() with an application object, which the widgets need, and runs TestRoster. The
// class uses Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// class definition.
QTEST_MAIN(TestRoster)
#include "test_roster.moc"

/*
 * Runs the data file through its life in QtTest cases: creation, automatic copies, restore,
 * clean-up, locking and protected secrets, from direct store calls up to clicks in the window.
 * Before a test, init puts a fresh working directory in dir, and relative names such as
 * DATA_FILE_NAME then mean the files in it. Tests with a window drop that directory first, use the
 * one WindowFixture brings, add rows before open() and read the recorded boxes in order. Disk
 * trouble comes from a FaultVfs that acts while it is in scope. Kills need a second process, so
 * two parts registered by name at the top run as children of this same program.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "domain/domain.h"
#include "editing/remarks.h"
#include "editing/ui/remark_editor.h"
#include "roster/ui/roster_panel.h"
#include "store/backup_pruning.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/data_lock.h"
#include "store/database.h"
#include "store/files.h"
#include "store/outside_file.h"
#include "store/restore.h"
#include "store/secret.h"
#include "store/ui/backups_panel.h"
#include "store/ui/outside_read.h"
#include "support/child_process.h"
#include "support/fault_vfs.h"
#include "support/window_fixture.h"
#include "support/workdir.h"
#include "ui/theme.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QProcess>
#include <QTreeWidget>
#include <atomic>
#include <cerrno>
#include <thread>

using namespace fumidori;
using fumidori::test::folder_state;
using fumidori::test::run_on;
using fumidori::test::sql;
using fumidori::test::sql_column;
using test::all_rows;
using test::integrity;

namespace {

// Opens a tab of the library beside the editor, as a click on it does.
void open_library_tab(QWidget* window, int index) {
  // The click goes to the middle of the tab's rectangle and so through the tab bar's own mouse
  // handling, which setCurrentIndex would bypass.
  QTabBar* bar = test::child<QTabWidget>(window, "notebook_library")->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

#ifndef _WIN32
// The child of killed_at_each_step: a save with its backup, or a restore after the copy before it,
// killed by the fault layer at its n-th write or sync.
const test::ChildPart store_step("store_step", [](const QStringList& arguments) {
  // The arguments go by position: step, mode, student id, path of the copy. A mode other than
  // "restore" means a save, and the path is read in restore mode alone, so killed_at_each_step may
  // pass an empty mode for the save.
  const int step = arguments.at(0).toInt();
  const bool restore = arguments.at(1) == QStringLiteral("restore");
  const qint64 student = arguments.at(2).toLongLong();
  // SQLite ties a connection to its VFS when the file is opened, so the fault layer has to stand,
  // with its step set, before the first connection of the work below.
  test::FaultVfs vfs;
  vfs.kill_at(step);
  try {
    if (restore) {
      // Both halves run under one count of writes, so rising step numbers walk first through the
      // copy and then on into the replacement of the data file.
      create_automatic_backup(test::data(), "before_restore");
      replace_data_file(test::data(), arguments.at(3));
    } else {
      save_remark_and_copy(test::data(), {student, "1学期", "国語"}, "新しい所見");
      // The copy is written on the queue's thread. Without this wait the child could end with code
      // 0 before those writes came, and the parent would take the series of steps as finished too
      // early.
      BackupQueue::instance().wait_idle();
    }
  } catch (const StoreError& e) {
    // The parent prints this text: an exit with code 2 is neither a finish nor a kill, and its
    // check for a kill then fails with the child's output.
    std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    return 2;
  }
  // Code 0 tells the parent that the work has fewer writes and syncs than the step number, which
  // ends its loop.
  return 0;
});
#endif

// The child of a stale_lock test: takes the folder's lock, says so, and stays until killed.
const test::ChildPart hold_lock("hold_lock", [](const QStringList&) {
  // The lock belongs to this local object. A killed process runs no destructor, so the lock file
  // stays behind, which is the state the test needs.
  DataLock lock(test::data().path());
  if (lock.take() != DataLock::State::Held) return 3;
  // Said after the lock is held, so that a parent returning from wait_ready() is sure to find the
  // lock file there.
  test::tell_ready();
  // An upper bound: if the parent goes away without killing the child, the child ends by itself
  // after two minutes.
  QThread::sleep(120);
  return 0;
});

// A lock file as another program writes it.
void write_lock_file(const LockHolder& holder) {
  // The file lies beside the data file, under its full name plus the suffix, where DataLock looks
  // for it.
  QFile file(test::data().path() + LOCK_FILE_SUFFIX);
  // A failed QVERIFY returns from this helper alone. The test is marked as failed, but its caller
  // goes on with the next line.
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The values go into the JSON text unescaped, so a holder's fields must hold no quote and no
  // backslash. One arg() call with seven strings replaces the marks in a single pass, so a "%1"
  // inside a value would stay as it is. The time is written in UTC with whole seconds, so a reader
  // gets it back without milliseconds.
  file.write(QStringLiteral("{\"computer\": \"%1\", \"user\": \"%2\", \"pid\": \"%3\", "
                            "\"since\": \"%4\", \"machine\": \"%5\", \"boot\": \"%6\", "
                            "\"program\": \"%7\"}")
                 .arg(holder.computer, holder.user, QString::number(holder.pid),
                      holder.since.toUTC().toString(Qt::ISODate), holder.machine, holder.boot,
                      holder.program)
                 .toUtf8());
}

// A process number that no running program has: one that has just ended.
qint64 ended_pid() {
  QProcess process;
  // With -functions a QtTest program prints the names of its tests and exits without running them,
  // so this second run of the program is short.
  process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
  process.waitForFinished(60000);
  return process.processId() > 0 ? process.processId() : 0x7ffffff0;
}

// "cid|name|type|notnull|dflt|pk" rows of PRAGMA table_info.
QStringList table_info(const QString& table) {
  Connection db(DATA_FILE_NAME);
  Statement st =
      db.prepare(QStringLiteral("SELECT cid, name, type, \"notnull\", dflt_value, pk "
                                "FROM pragma_table_info(?)"));
  st.bind(1, table);
  QStringList rows;
  while (st.step()) {
    QStringList cells;
    // A null cell is spelled out as NULL, so a column without a default differs from one whose
    // default is empty text. Defaults arrive as SQL source, so a text default keeps its quotes, as
    // in '1学期'.
    for (int c = 0; c < 6; ++c) cells << (st.is_null(c) ? QStringLiteral("NULL") : st.text(c));
    rows << cells.join(QLatin1Char('|'));
  }
  return rows;
}

// Counts the rows of a table in any database file, opened read-only so that looking at a copy does
// not change it. A table name cannot be bound as a value, so it is joined into the SQL; callers
// pass fixed names. The -1 for no row matches no expected count.
qint64 count_rows(const QString& path, const QString& table) {
  Connection db(path, Connection::Mode::ReadOnly);
  Statement st = db.prepare(QStringLiteral("SELECT count(*) FROM ") + table);
  return st.step() ? st.integer(0) : -1;
}

// The copies in the backup folder that are not finished copies.
QStringList leftovers() {
  // The folder is listed anew at each call, relative to the current directory. A folder that does
  // not exist gives an empty list too, so an empty result says something only when the folder is
  // known to be there.
  return QDir(BACKUP_FOLDER_NAME)
      .entryList({QStringLiteral("*.partial"), QStringLiteral("*-journal")},
                 QDir::Files | QDir::Hidden);
}

// Ordering by rowid gives the order in which the tables were made, so the expected lists also
// state that order: a table that was in the file beforehand comes first. Names starting with
// sqlite_ are SQLite's own and left out.
QStringList user_tables() {
  return sql_column(QStringLiteral(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
      "ORDER BY rowid"));
}



// A query that never ends by itself.
const QString ENDLESS = QStringLiteral(
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n");

// A start of the program on the working directory: the data file prepared and its start-up copy
// written.
void start() {
  // init_db hands the start-up copy to the copies' thread, so the wait after it lets callers list
  // the backup folder without racing that thread.
  init_db(test::data());
  test::wait_for_copies();
}

}  // namespace

// QtTest runs the private slots in the order of their declaration, with init and cleanup around
// each test and each data row. A slot whose name ends in _data fills the table for the slot of the
// same name and is not a test itself.
class TestStore : public QObject {
  Q_OBJECT

 private:
  // Held by pointer because a window test gives it up before WindowFixture makes its own directory
  // and fills it again at the end. If such a test stops half-way the pointer stays null, which
  // cleanup accepts.
  std::unique_ptr<test::WorkDir> dir;

 private slots:
  void init() { dir = std::make_unique<test::WorkDir>(); }
  // make_unique builds the new directory before the assignment frees the old one. Emptying the
  // pointer here keeps two directories of neighbouring tests from existing side by side.
  void cleanup() { dir.reset(); }

  void first_start_creates_folder_file_schema_and_startup_copy() {
    // A second is allowed on both sides because the time in a copy's name has whole seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    start();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    QVERIFY(QFileInfo(dir->file(BACKUP_FOLDER_NAME)).isDir());
    QVERIFY(QFileInfo(dir->file(DATA_FILE_NAME)).isFile());
    // The order is that of creation in a new file, with classes before students and students
    // before shoken_records, as their references run.
    QCOMPARE(user_tables(),
             (QStringList{"classes", "students", "shoken_records", "templates", "config"}));

    // Each row reads cid|name|type|notnull|default|pk. The id shows 0 for notnull although it is
    // the key, because SQLite reports there just a declared NOT NULL.
    QCOMPARE(table_info("classes"), (QStringList{
                                        "0|id|INTEGER|0|NULL|1",
                                        "1|class_name|TEXT|1|NULL|0",
                                        "2|school_type|TEXT|1|NULL|0",
                                        "3|teacher_name|TEXT|0|NULL|0",
                                    }));
    // For example "2|attendance_number|INTEGER|0|1|0" is the third column, may be null, defaults
    // to 1 and is not part of the key.
    QCOMPARE(table_info("students"), (QStringList{
                                         "0|id|INTEGER|0|NULL|1",
                                         "1|class_id|INTEGER|0|NULL|0",
                                         "2|attendance_number|INTEGER|0|1|0",
                                         "3|student_name|TEXT|1|NULL|0",
                                     }));
    QCOMPARE(table_info("shoken_records"), (QStringList{
                                               "0|id|INTEGER|0|NULL|1",
                                               "1|student_id|INTEGER|0|NULL|0",
                                               "2|term|TEXT|0|'1学期'|0",
                                               "3|subject_name|TEXT|1|NULL|0",
                                               "4|fact_memo|TEXT|0|NULL|0",
                                               "5|final_text|TEXT|0|NULL|0",
                                               "6|status|TEXT|0|'未入力'|0",
                                               "7|updated_at|TIMESTAMP|0|CURRENT_TIMESTAMP|0",
                                           }));
    QCOMPARE(table_info("templates"), (QStringList{
                                          "0|id|INTEGER|0|NULL|1",
                                          "1|school_type|TEXT|1|NULL|0",
                                          "2|subject_name|TEXT|1|NULL|0",
                                          "3|template_text|TEXT|1|NULL|0",
                                      }));
    QCOMPARE(table_info("config"), (QStringList{
                                       "0|key|TEXT|0|NULL|1",
                                       "1|value|TEXT|0|NULL|0",
                                   }));
    // The row names the parent table, the column here, the column there and the delete rule:
    // "classes.class_id>id CASCADE" says that students.class_id refers to classes.id and that a
    // student goes with the class.
    QCOMPARE(sql_column("SELECT \"table\" || '.' || \"from\" || '>' || \"to\" || ' ' || on_delete "
                        "FROM pragma_foreign_key_list('students')"),
             QStringList{"classes.class_id>id CASCADE"});
    QCOMPARE(sql_column("SELECT \"table\" || '.' || \"from\" || '>' || \"to\" || ' ' || on_delete "
                        "FROM pragma_foreign_key_list('shoken_records')"),
             QStringList{"students.student_id>id CASCADE"});
    // Indexes that SQLite makes by itself for a key have no SQL text, so the condition leaves the
    // two that the schema creates by name.
    QCOMPARE(sql_column("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                        "ORDER BY name"),
             (QStringList{"idx_shoken_records_key", "idx_students_class"}));
    // Made with the schema: the file's own id and its school year.
    QCOMPARE(sql_column("SELECT key FROM config ORDER BY key"),
             (QStringList{"data_file_id", "school_year"}));
    // Sixteen lowercase hexadecimal digits; the value differs from file to file, so the form is
    // checked and not the text.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$"))
                .match(sql_column("SELECT value FROM config WHERE key = 'data_file_id'").value(0))
                .hasMatch());

    const QStringList copies = dir->backups();
    QCOMPARE(copies.size(), 1);
    const auto match =
        QRegularExpression(QStringLiteral("^shoken_v9_startup_(\\d{8}_\\d{6})\\.db$"))
            .match(copies.first());
    QVERIFY2(match.hasMatch(), qPrintable(copies.first()));
    const QDateTime stamp =
        QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd_HHmmss"));
    // The milliseconds of the lower bound are dropped before comparing: with a start at
    // 08:29:59.700 the bound becomes 08:29:59.000, since a stamp read from the name has no
    // fraction and would otherwise seem too early.
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
    const QFileInfo copy(dir->file(BACKUP_FOLDER_NAME + "/" + copies.first()));
    // A copy carries the modification time of the data it holds, not the moment of copying, which
    // lets its age be read from the file itself.
    QCOMPARE(copy.lastModified(), QFileInfo(dir->file(DATA_FILE_NAME)).lastModified());
    QCOMPARE(copy.size(), QFileInfo(dir->file(DATA_FILE_NAME)).size());
  }

  void existing_file_keeps_its_data_and_gets_a_copy() {
    start();
    sql("INSERT INTO classes (class_name, school_type, teacher_name) VALUES ('1年1組', '小学校', "
        "'山田')");
    sql("INSERT INTO students (class_id, attendance_number, student_name) VALUES (1, 3, '青木')");
    sql("INSERT INTO shoken_records (student_id, term, subject_name, final_text) "
        "VALUES (1, '2学期', '国語', '丁寧に取り組みました。')");
    sql("INSERT INTO config (key, value) VALUES ('folder_path', '/srv/資料')");
    // With the folder gone, the single copy counted at the end can come from the second start
    // alone. Left in place, the two start-up copies could share a name or be two, depending on the
    // second they fell in.
    QDir(dir->file(BACKUP_FOLDER_NAME)).removeRecursively();
    const QStringList before = all_rows();

    start();
    QCOMPARE(all_rows(), before);
    QCOMPARE(dir->backups().size(), 1);
  }

  void a_file_lacking_tables_gets_only_those() {
    // An older file: a classes table of its own shape (an extra column) and nothing else.
    sql("CREATE TABLE classes (id INTEGER PRIMARY KEY, class_name TEXT, school_type TEXT, "
        "teacher_name TEXT, room TEXT)");
    // No column list: the five values fit just this older shape, with room as the last one.
    sql("INSERT INTO classes VALUES (7, '2年3組', '中学校', '佐藤', '北校舎')");
    start();
    QCOMPARE(user_tables(),
             (QStringList{"classes", "students", "shoken_records", "templates", "config"}));
    // Still five columns: the table that was there is neither rebuilt nor cut down to the
    // program's four.
    QCOMPARE(table_info("classes").size(), 5);
    QCOMPARE(sql_column("SELECT room FROM classes WHERE id = 7"), QStringList{"北校舎"});
  }

  void a_config_table_of_another_shape_still_opens() {
    // The id and the year cannot be written into it; the tables made beside them stay.
    sql("CREATE TABLE config (name TEXT, setting TEXT)");
    start();
    // config comes first here because it was in the file before the start added the other four.
    QCOMPARE(user_tables(),
             (QStringList{"config", "classes", "students", "shoken_records", "templates"}));
    QCOMPARE(table_info("config").size(), 2);
    // Zero rows show that writing the id and the year failed without stopping the start or undoing
    // the tables made beside them.
    QCOMPARE(sql_column("SELECT count(*) FROM config"), QStringList{"0"});
  }

  void backups_replace_within_one_second_and_fail_silently() {
    start();
    const QDateTime when(QDate(2025, 4, 1), QTime(8, 30, 0));
    // The time is passed in, so the names of the copies are known beforehand and the test does not
    // depend on the clock.
    QVERIFY(create_automatic_backup(test::data(), "save", when));
    sql("INSERT INTO config (key, value) VALUES ('k', 'later')");
    // 08:30:00.900 is cut to the same second as 08:30:00.000 and gives the same name, so this copy
    // replaces the first. The next call, a full second later, gets a name of its own: three
    // copies, two files.
    QVERIFY(create_automatic_backup(test::data(), "save", when.addMSecs(900)));
    QVERIFY(create_automatic_backup(test::data(), "save", when.addSecs(1)));
    const QStringList saves = dir->backups().filter("_save_");
    QCOMPARE(saves, (QStringList{"shoken_v9_save_20250401_083000.db",
                                 "shoken_v9_save_20250401_083001.db"}));
    // The later of the two copies within the second is the one kept, with the data as it was.
    const QString first_copy = dir->file(BACKUP_FOLDER_NAME + "/" + saves.first());
    QCOMPARE(sql_column("SELECT value FROM config WHERE key = 'k'"), QStringList{"later"});
    // The copy is compared row by row with the data file; the 'later' row, inserted after the
    // first copy, has to be in it.
    QCOMPARE(all_rows(first_copy), all_rows());
    QCOMPARE(QFileInfo(first_copy).lastModified(), QFileInfo(DATA_FILE_NAME).lastModified());

    // A missing folder at a later backup: nothing is written, nothing is thrown, no folder appears.
    QVERIFY(QDir(dir->file(BACKUP_FOLDER_NAME)).removeRecursively());
    // The result converts to false and carries the reason. The same text stays readable through
    // backup_problem(), which is how a later look at the state can find it.
    const BackupResult missing = create_automatic_backup(test::data(), "shutdown");
    QVERIFY(!missing);
    QVERIFY2(missing.failure.contains(QStringLiteral("見つかりません")),
             qPrintable(missing.failure));
    QCOMPARE(backup_problem(), missing.failure);
    // Making the folder is left to the start. A copy that created it by itself would hide from the
    // teacher that the older copies are gone.
    QVERIFY(!QFileInfo::exists(dir->file(BACKUP_FOLDER_NAME)));
    // No data file: nothing to copy.
    QVERIFY(QDir().mkdir(BACKUP_FOLDER_NAME));
    // The folder is back at this point, so the failure below comes from the data file being gone
    // and not from the folder.
    QVERIFY(QFile::remove(dir->file(DATA_FILE_NAME)));
    QVERIFY(!create_automatic_backup(test::data(), "auto"));
    QVERIFY(dir->backups().isEmpty());
  }

  // Each fault the way it happens to a teacher: the copy fails, says why, leaves nothing that
  // looks like a copy, and the data file is untouched; the next good copy clears the warning.
  void backup_faults_data() {
    // fault is the key that backup_faults acts on; words is a part of the reason expected for it,
    // so the wording around it may change.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("words");
    QTest::newRow("disk full at once")
        << "full" << QStringLiteral("ディスクの空き容量が足りません");
    QTest::newRow("disk full half-way")
        << "full-late" << QStringLiteral("ディスクの空き容量が足りません");
    QTest::newRow("broken disk") << "io" << QStringLiteral("読み書きに失敗しました");
    QTest::newRow("folder missing") << "missing" << QStringLiteral("見つかりません");
    QTest::newRow("a file where the folder was") << "file" << QStringLiteral("見つかりません");
  }
  void backup_faults() {
    QFETCH(QString, fault);
    QFETCH(QString, words);
    start();
    // Each value has 300 characters of three bytes in UTF-8, so 200 rows come to about 180,000
    // bytes. That is well over the 64 KiB let through in the half-way case, and the copy really
    // begins before the disk is full.
    for (int i = 0; i < 200; ++i)
      sql(QStringLiteral("INSERT INTO config VALUES ('k%1', '%2')")
              .arg(i)
              .arg(QString(300, QChar(u'所'))));
    const QStringList before = all_rows();
    const QStringList copies = dir->backups();
    {
      // The layer ends with these braces, so the checks on the data file and the mended copy below
      // run on an undisturbed disk.
      test::FaultVfs vfs;
      if (fault == "full") vfs.fail_writes(BACKUP_FOLDER_NAME + "/", SQLITE_FULL);
      // The third argument is the amount that may still be written, so this fault leaves a partly
      // written file for the copy to clear away.
      if (fault == "full-late") vfs.fail_writes(BACKUP_FOLDER_NAME + "/", SQLITE_FULL, 64 * 1024);
      if (fault == "io") vfs.fail_writes(BACKUP_FOLDER_NAME + "/", SQLITE_IOERR_WRITE);
      if (fault == "missing") QVERIFY(QDir(BACKUP_FOLDER_NAME).removeRecursively());
      if (fault == "file") {
        QVERIFY(QDir(BACKUP_FOLDER_NAME).removeRecursively());
        // Opening it for writing creates an empty file with the folder's name, and the end of this
        // block closes it.
        QFile blocker(BACKUP_FOLDER_NAME);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
      }
      const BackupResult result = create_automatic_backup(test::data(), "save");
      QVERIFY(!result);
      QVERIFY2(result.failure.contains(words), qPrintable(result.failure));
      QCOMPARE(backup_problem(), result.failure);
    }
    QCOMPARE(all_rows(), before);
    QCOMPARE(integrity(DATA_FILE_NAME), QStringLiteral("ok"));
    // In the case of the missing folder and that of the blocking file there is no folder to look
    // into, so the comparison is skipped.
    if (QFileInfo(BACKUP_FOLDER_NAME).isDir()) {
      QCOMPARE(dir->backups(), copies);
      QVERIFY(leftovers().isEmpty());
    }
    // Mended: the next copy works and the warning goes.
    QFile::remove(BACKUP_FOLDER_NAME);
    // mkpath succeeds when the folder is already there, and the remove before it does nothing to a
    // folder, so the two lines serve the five faults alike.
    QDir().mkpath(BACKUP_FOLDER_NAME);
    QVERIFY(create_automatic_backup(test::data(), "save"));
    // An empty text means no problem: a good copy has to clear what the failed one left, or the
    // warning would stay for good.
    QCOMPARE(backup_problem(), QString());
  }

  // Whatever escapes a copy on the copies' thread is a failed copy like any other, and the queue
  // goes on with the next.
  void a_copy_that_throws_is_a_failed_copy() {
    start();
    BackupQueue& queue = BackupQueue::instance();
    // With the queue empty, the copier put in below meets just the request of this test.
    queue.wait_idle();
    // bad_alloc is not a StoreError, so the queue has to catch more than the store's own errors.
    // An exception leaving a thread's function would end the whole program.
    queue.set_copier([](const DataFile&, const QString&) { throw std::bad_alloc(); });
    queue.request(test::data(), QStringLiteral("save"));
    QVERIFY(queue.wait_idle(30000));
    QVERIFY2(backup_problem().startsWith(QStringLiteral("バックアップを作成できませんでした")),
             qPrintable(backup_problem()));
    // An empty function puts the usual copier back. The queue is one object for the whole process,
    // so a replacement left in place would reach the tests that follow.
    queue.set_copier({});
    const QStringList before = dir->backups();
    queue.request(test::data(), QStringLiteral("save"));
    QVERIFY(queue.wait_idle(30000));
    // One file more than before shows that the thread survived the throw and took the next
    // request.
    QCOMPARE(dir->backups().size(), before.size() + 1);
    QCOMPARE(backup_problem(), QString());
  }

  // A copy taken while another connection commits holds one state that really existed: every
  // transaction of the writer adds two classes, so a copy with an odd count is torn.
  void backups_taken_while_another_program_writes() {
    start();
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    std::thread writer([&] {
      // The writer uses SQLite directly, with a connection and a wait of its own, so it shares
      // nothing with the program's connections but the file.
      sqlite3* db = nullptr;
      sqlite3_open(DATA_FILE_NAME.toUtf8().constData(), &db);
      sqlite3_busy_timeout(db, 5000);
      while (!stop) {
        // BEGIN IMMEDIATE takes the write lock before the first insert, so the waiting for a copy
        // happens at the start and not in the middle of the pair.
        sqlite3_exec(db,
                     "BEGIN IMMEDIATE; INSERT INTO classes (class_name, school_type) VALUES "
                     "('a', '小学校'); INSERT INTO classes (class_name, school_type) VALUES "
                     "('b', '小学校'); COMMIT;",
                     nullptr, nullptr, nullptr);
        ++commits;
        // Another copy of the program saves often, but not without a pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      sqlite3_close(db);
    });
    while (commits < 5) std::this_thread::yield();
    // The times 08:00:00 to 08:00:06 give seven different names, so no copy replaces another and
    // each one is examined below.
    for (int i = 0; i < 7; ++i) {
      const BackupResult result = create_automatic_backup(
          test::data(), "save", QDateTime(QDate(2025, 4, 1), QTime(8, 0, i)));
      QVERIFY2(result, qPrintable(result.failure));
    }
    stop = true;
    writer.join();
    for (const QString& name : dir->backups().filter("_save_")) {
      const QString copy = BACKUP_FOLDER_NAME + "/" + name;
      QCOMPARE(integrity(copy), QStringLiteral("ok"));
      // The table starts empty and grows by two in each transaction, so an odd count could come
      // only from a copy that mixed two states.
      QCOMPARE(count_rows(copy, "classes") % 2, 0);
    }
  }

  // Rows still in the write-ahead log of a file are part of its copy, and of a restore from it.
  void copies_include_the_write_ahead_log() {
    start();
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(DATA_FILE_NAME.toUtf8().constData(), &db), SQLITE_OK);
    // The connection stays open to the end of the test: when the last connection of a file in WAL
    // mode closes, SQLite merges the log into the file and removes it, and there would be nothing
    // left to test.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "INSERT INTO classes (class_name, school_type) VALUES ('1年1組', '小学校')",
                 nullptr, nullptr, nullptr);
    for (int i = 0; i < 30; ++i) {
      sqlite3_exec(db, "INSERT INTO students (class_id, student_name) VALUES (1, 'あ')", nullptr,
                   nullptr, nullptr);
    }
    QVERIFY(QFileInfo(DATA_FILE_NAME + "-wal").size() > 0);
    QVERIFY(
        create_automatic_backup(test::data(), "save", QDateTime(QDate(2025, 4, 1), QTime(8, 0))));
    // The log is still open and unmerged: the copy must hold it anyway.
    QVERIFY(QFileInfo(DATA_FILE_NAME + "-wal").size() > 0);
    const QString copy = BACKUP_FOLDER_NAME + "/shoken_v9_save_20250401_080000.db";
    QCOMPARE(count_rows(copy, "students"), 30);

    // The same file chosen for a restore into another working folder.
    const QString wal_file = dir->file(DATA_FILE_NAME);
    // From here the relative names mean this second directory. The path of the first data file was
    // taken beforehand and still points at the old place, where db keeps the log open.
    test::WorkDir other;
    start();
    // An empty optional is the good outcome of replace_data_file; a text in it would be the reason
    // for a failure.
    QCOMPARE(replace_data_file(test::data(), wal_file), std::optional<QString>());
    QCOMPARE(count_rows(DATA_FILE_NAME, "students"), 30);
    QCOMPARE(integrity(DATA_FILE_NAME), QStringLiteral("ok"));
    sqlite3_close(db);
  }

  void leftovers_of_an_interrupted_copy_go_at_the_next_start() {
    start();
    const QByteArray junk(1024 * 1024, 'x');
    // One name is what an interrupted copy leaves in the backup folder, the other what an
    // interrupted restore leaves beside the data file; one start has to clear both.
    for (const QString& name : {BACKUP_FOLDER_NAME + "/shoken_v9_save_20250401_080000.db.partial",
                                DATA_FILE_NAME + ".restoring"}) {
      QFile file(name);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(junk);
    }
    start();
    QVERIFY(leftovers().isEmpty());
    QVERIFY(!QFileInfo::exists(DATA_FILE_NAME + ".restoring"));
    QCOMPARE(dir->backups().filter(".db.partial"), QStringList());
  }

#ifndef _WIN32
  void data_file_and_copies_are_the_owners_alone() {
    // Under the mask 022 a file made in the usual way gets mode 0644, so a 0600 below is the
    // program's doing and not the mask's. The mask belongs to the whole process and is put back
    // right after the start.
    const mode_t old_mask = ::umask(022);
    start();
    ::umask(old_mask);
    const auto mode = [](const QString& path) {
      // The structure begins as zeros, so a failed stat gives mode 0, which does not match 0600.
      // The mask 0777 takes off the bits for the file type.
      struct stat st {};
      ::stat(QFile::encodeName(path).constData(), &st);
      return st.st_mode & 0777;
    };
    QCOMPARE(mode(DATA_FILE_NAME), mode_t(0600));
    for (const QString& name : dir->backups())
      QCOMPARE(mode(BACKUP_FOLDER_NAME + "/" + name), mode_t(0600));
    // A file left readable by an older version is narrowed at the next start.
    ::chmod(QFile::encodeName(DATA_FILE_NAME).constData(), 0644);
    start();
    QCOMPARE(mode(DATA_FILE_NAME), mode_t(0600));
  }
#endif

  // A write waits for another program's write lock instead of failing at once.
  void writes_wait_for_another_programs_lock() {
    start();
    // The connection lives inside this lambda and is closed when it returns, so it holds nothing
    // when the other thread asks for its lock.
    const auto c = [] {
      Connection db(DATA_FILE_NAME, Connection::Mode::Write);
      db.prepare("INSERT INTO classes (class_name, school_type) VALUES ('1年1組', '小学校')").run();
      // Read before the next insert, which would put the student's id in its place.
      const auto id = db.last_insert_id();
      db.prepare("INSERT INTO students (class_id, student_name) VALUES (?, '青木')")
          .bind(1, id)
          .run();
      // Without the commit the connection's end would undo both inserts;
      // a_failed_operation_leaves_no_write shows that side.
      db.commit();
      return id;
    }();
    Q_UNUSED(c);
    const auto student = sql_column("SELECT id FROM students").first().toLongLong();
    std::atomic<bool> locked{false};
    std::thread other([&] {
      sqlite3* db = nullptr;
      sqlite3_open(DATA_FILE_NAME.toUtf8().constData(), &db);
      sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO config VALUES ('x', 'y')", nullptr, nullptr,
                   nullptr);
      // Set after the INSERT has run, so the main thread begins its save when the write lock is
      // surely taken.
      locked = true;
      // One second is within the program's wait, while the 3.6 seconds in
      // a_save_blocked_by_another_program_says_so are beyond it. Changing the program's wait means
      // looking at both numbers.
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    });
    while (!locked) std::this_thread::yield();
    // Reads first, then writes in the same transaction: the case that used to fail at once.
    save_remark(test::data(), {student, "1学期", "国語"}, "待ってから保存");
    other.join();
    QCOMPARE(sql_column("SELECT final_text FROM shoken_records"), QStringList{"待ってから保存"});
    // The other program's row must be there too: the save waited for that transaction and did not
    // push it aside.
    QCOMPARE(sql_column("SELECT value FROM config WHERE key = 'x'"), QStringList{"y"});
  }

#ifndef _WIN32
  // A child process saves a remark and takes its backup, or restores a copy after taking the
  // before_restore copy, and is killed at its first, second, … write or sync: after each kill the
  // data file is whole and holds the old or the new remark, and every copy that looks finished is a
  // good copy.
  void killed_at_each_step_data() {
    QTest::addColumn<bool>("restore");
    QTest::newRow("save and its backup") << false;
    QTest::newRow("restore and the copy before it") << true;
  }
  void killed_at_each_step() {
    QFETCH(bool, restore);
    // The work sits in a lambda so that one try block below covers the helpers, any of which may
    // throw a StoreError.
    const auto run = [&] {
      start();
      sql("INSERT INTO classes (class_name, school_type) VALUES ('1年1組', '小学校')");
      sql("INSERT INTO students (class_id, student_name) VALUES (1, '青木')");
      const auto student = sql_column("SELECT id FROM students").first().toLongLong();
      save_remark(test::data(), {student, "1学期", "国語"}, "新しい所見");
      QVERIFY(create_automatic_backup(test::data(), "save",
                                      QDateTime(QDate(2025, 7, 10), QTime(15, 12, 3))));
      const QString copy = BACKUP_FOLDER_NAME + "/shoken_v9_save_20250710_151203.db";
      // The copy of 15:12:03 holds the new text and the data file now goes back to the old one.
      // Both the save and the restore then lead from the old remark to the new, and one check fits
      // both.
      save_remark(test::data(), {student, "1学期", "国語"}, "前の所見");
      bool finished = false;
      // The steps rise until a child gets through unharmed, which means it has fewer writes than
      // the number. 299 is a ceiling; reaching it without a finish fails the check after the loop.
      for (int step = 1; step < 300 && !finished; ++step) {
        test::Child child(QStringLiteral("store_step"),
                          {QString::number(step), restore ? QStringLiteral("restore") : QString(),
                           QString::number(student), copy});
        QVERIFY2(child.wait(), qPrintable(QString::number(step)));
        finished = child.exit_code() == 0;
        // A child that neither finished nor was killed ended with an error of its own, and its
        // output is added to the step number in the message.
        if (!finished) QVERIFY2(child.killed(), qPrintable(QString::number(step) + child.output()));
        // Read-write first, as the program opens it: that rolls back what the kill left half-done.
        const QString stored = sql_column("SELECT final_text FROM shoken_records").join("|");
        QCOMPARE(integrity(DATA_FILE_NAME), QStringLiteral("ok"));
        // There must be just one row with one of the two texts. A second row would show as "a|b"
        // and a lost one as empty text, and both fail here.
        QVERIFY2(stored == "前の所見" || stored == "新しい所見", qPrintable(stored));
        // The pattern takes names that end in .db, so a .partial file that the kill left is not
        // mistaken for a finished copy.
        for (const QString& name : dir->backups().filter(QRegularExpression("\\.db$"))) {
          QCOMPARE(integrity(BACKUP_FOLDER_NAME + "/" + name), QStringLiteral("ok"));
        }
        start();  // the next start clears what the kill left
        QVERIFY(leftovers().isEmpty());
        // Back to the old remark, so that each step starts from the same state whatever the last
        // kill let through.
        save_remark(test::data(), {student, "1学期", "国語"}, "前の所見");
      }
      QVERIFY(finished);
    };
    try {
      run();
    } catch (const StoreError& e) {
      // The error's own text goes into the failure, which an exception leaving the test would not
      // show.
      QFAIL(qPrintable(e.message()));
    }
  }

#endif

  // Failures in the teacher's words, chosen by result code and error number, never by English text.
  void failure_reasons_data() {
    QTest::addColumn<int>("sqlite_code");
    QTest::addColumn<int>("error_number");
    QTest::addColumn<QString>("words");
    // Each row pairs SQLite's code with the system error number for the same trouble, since the
    // store and the plain file calls report it by different routes.
    QTest::newRow("in use") << SQLITE_BUSY << EBUSY << "ほかのプログラム";
    QTest::newRow("disk full") << SQLITE_FULL << ENOSPC << "空き容量が足りません";
    QTest::newRow("no permission") << SQLITE_READONLY << EACCES << "権限がありません";
    QTest::newRow("missing") << SQLITE_CANTOPEN << ENOENT << "見つかりません";
    QTest::newRow("broken disk") << SQLITE_IOERR_WRITE << EIO << "読み書きに失敗しました";
  }
  void failure_reasons() {
    QFETCH(int, sqlite_code);
    QFETCH(int, error_number);
    QFETCH(QString, words);
    const QString store = StoreError(QStringLiteral("detail"), sqlite_code).reason();
    // generic_category reads the number as an errno value, on each platform alike.
    const QString system =
        system_failure_reason(std::error_code(error_number, std::generic_category()));
    // "見つかりません" / "見つからないか": the store says it a little differently.
    const QString stem = words.left(3);
    // Three characters are enough to tell the cases apart and are common to both wordings:
    // "見つかりません" and "見つからないか" share "見つか".
    QVERIFY2(store.contains(stem), qPrintable(store));
    QVERIFY2(system.contains(stem), qPrintable(system));
    QVERIFY2(system.contains(QStringLiteral("\n詳細: ")), qPrintable(system));
    // A file that is no database gets a sentence of its own, chosen by the code; the English text
    // passed in does not appear in it.
    QCOMPARE(StoreError(QStringLiteral("file is not a database"), SQLITE_NOTADB).reason(),
             QStringLiteral("このプログラムのデータファイルではないか、ファイルが壊れています。"));
  }

  // A save while another program keeps the file locked longer than the wait: the box says so in
  // Japanese, and the text stays.
  void a_save_blocked_by_another_program_says_so() {
    // The fixture has a directory of its own, so the member's is given up first. prepare() makes
    // the data file, rows are added next, and open() then shows a window that has loaded them.
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    test::add_student_row(test::add_class_row("1年1組", "小学校", "山田"), 1, "青木");
    f.open();
    std::atomic<bool> locked{false};
    std::thread other([&] {
      sqlite3* db = nullptr;
      sqlite3_open(DATA_FILE_NAME.toUtf8().constData(), &db);
      // EXCLUSIVE keeps out readers too in rollback-journal mode, so the save is blocked at its
      // first read as well as at its write.
      sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
      locked = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(3600));
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    });
    while (!locked) std::this_thread::yield();
    // Committed through the input method, the way Japanese text reaches the editor, rather than
    // set as a property.
    test::commit_input_method(test::child<QPlainTextEdit>(f.window.get(), "text_shoken"),
                              QStringLiteral("大事な所見"));
    test::child<RemarkEditor>(f.window.get())->save_shoken();
    // Joined before the checks: a failed check returns from the test, and destroying a thread that
    // is still joinable would end the program.
    other.join();
    // The fixture's desktop records boxes in place of showing them, and take_box() hands out the
    // oldest one not yet taken. The order of the calls in a test is therefore the order in which
    // the boxes appeared.
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.contains(QStringLiteral("ほかのプログラムがデータファイルを使っています")),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("詳細: database is locked")), qPrintable(box.text));
    QCOMPARE(test::child<QPlainTextEdit>(f.window.get(), "text_shoken")->toPlainText(),
             QStringLiteral("大事な所見"));
    // The text still counts as unsaved, so closing the window or changing the student has to ask
    // about it.
    QVERIFY(f.window->guard().changed());
    // finish() describes in words what is wrong at the end, so an empty text is the good result
    // and a filled one serves as the failure message.
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  void clean_up_keeps_recent_daily_and_restore_copies() {
    // Fourteen days before this moment is 1 December 18:00:00, so the copy of 18:00:01 on that day
    // is inside the period by one second.
    const QDateTime now(QDate(2026, 12, 15), QTime(18, 0));
    // Builds a list entry without a file: name, tag, time in the name, size, and time of writing.
    // The last one equals the time in the name unless it is given, which is how a clock that was
    // set back is played.
    const auto copy = [](const QString& tag, const QDateTime& when, const QDateTime& written = {}) {
      return BackupCopy{backup_file_name(tag, when), tag, when, 1000,
                        written.isValid() ? written : when};
    };
    // On 30 November two copies share the second 23:59:59, and the names decide: "save" sorts
    // before "shutdown", so the save goes. On 2 October the restore copy stays by its kind and
    // does not stand in for the last copy of the day.
    const QList<BackupCopy> copies = {
        copy("startup", QDateTime(QDate(2026, 10, 1), QTime(8, 0))),          // removed
        copy("save", QDateTime(QDate(2026, 10, 1), QTime(9, 0))),             // removed
        copy("shutdown", QDateTime(QDate(2026, 10, 1), QTime(17, 0))),        // last of its day
        copy("before_restore", QDateTime(QDate(2026, 10, 2), QTime(8, 0))),   // always kept
        copy("save", QDateTime(QDate(2026, 10, 2), QTime(9, 0))),             // last of its day
        copy("save", QDateTime(QDate(2026, 11, 30), QTime(23, 59, 59))),      // removed
        copy("shutdown", QDateTime(QDate(2026, 11, 30), QTime(23, 59, 59))),  // last (by name)
        copy("save", QDateTime(QDate(2026, 12, 1), QTime(18, 0, 1))),         // within 14 days
        copy("save", QDateTime(QDate(2026, 12, 15), QTime(8, 0))),            // within 14 days
        // The clock was set back: the copy written last that day carries the earlier name.
        copy("save", QDateTime(QDate(2026, 10, 3), QTime(9, 0))),  // removed
        copy("save", QDateTime(QDate(2026, 10, 3), QTime(8, 0)),
             QDateTime(QDate(2026, 10, 3), QTime(10, 0))),  // last written
    };
    QStringList removed;
    for (const BackupCopy& c : backups_to_prune(copies, now)) removed << c.name;
    // The names come in the order of the input. Index 9 goes although its name is later than that
    // of index 10, because index 10 was written at 10:00.
    QCOMPARE(removed,
             (QStringList{copies[0].name, copies[1].name, copies[5].name, copies[9].name}));
    // The newest copy stays even when it is old.
    const QList<BackupCopy> old_only = {copy("save", QDateTime(QDate(2020, 1, 1), QTime(8, 0))),
                                        copy("save", QDateTime(QDate(2020, 1, 1), QTime(9, 0)))};
    QCOMPARE(backups_to_prune(old_only, now).size(), 1);
    QCOMPARE(backups_to_prune(old_only, now).first().name, old_only[0].name);
    // A single old copy leaves nothing to remove; otherwise a clean-up could end with no copy at
    // all.
    QVERIFY(backups_to_prune({old_only[1]}, now).isEmpty());
    // Newest by when it was written.
    const QList<BackupCopy> set_back = {
        copy("save", QDateTime(QDate(2020, 1, 1), QTime(8, 0)), QDateTime(QDate(2020, 1, 2), {})),
        copy("save", QDateTime(QDate(2020, 1, 1), QTime(9, 0)))};
    // The first copy is named 08:00 but was written at midnight of 2 January, the second is named
    // 09:00 and was written then. The first one is the newest, so the second is removed.
    QCOMPARE(backups_to_prune(set_back, now).first().name, set_back[1].name);
  }

  // A copy that is gone already counts as removed; one that cannot be removed is named with the
  // reason.
  void removing_copies() {
    start();
    const QDateTime when(QDate(2024, 6, 1), QTime(9, 0));
    // This name never gets a file; it stands for a copy that somebody else removed after the list
    // was read.
    const QString gone = backup_file_name(QStringLiteral("save"), when);
    const QString there = backup_file_name(QStringLiteral("save"), when.addSecs(60));
    const QString stuck = backup_file_name(QStringLiteral("save"), when.addSecs(120));
    QVERIFY(QFile::copy(DATA_FILE_NAME, BACKUP_FOLDER_NAME + "/" + there));
    // Something no remove takes away: a folder with a file in it, under a copy's name.
    QVERIFY(QDir(BACKUP_FOLDER_NAME).mkpath(stuck + "/inside"));
    // The sizes 10, 20 and 40 are made up and differ from the real ones, so the sum shows which
    // entries were counted.
    const PruneResult result = remove_backups(test::data(), {{gone, "save", when, 10, when},
                                                             {there, "save", when, 20, when},
                                                             {stuck, "save", when, 40, when}});
    QCOMPARE(result.removed, 2);
    // 10 for the copy already gone plus 20 for the one removed. The 40 of the one that stayed is
    // not counted, and the figures come from the list, not from the disk.
    QCOMPARE(result.freed, 30);
    QCOMPARE(result.failed, QStringList{stuck});
    QVERIFY(!result.reason.isEmpty());
    QVERIFY(!QFileInfo::exists(BACKUP_FOLDER_NAME + "/" + there));
  }

  void defaults_and_the_cascade() {
    start();
    sql("INSERT INTO classes (class_name, school_type, teacher_name) VALUES ('1年1組', '小学校', "
        "'山田')");
    sql("INSERT INTO students (class_id, student_name) VALUES (1, '青木')");
    sql("INSERT INTO students (class_id, attendance_number, student_name) VALUES (1, 2, '井上')");
    sql("INSERT INTO shoken_records (student_id, subject_name, final_text) VALUES (1, '国語', "
        "'a')");
    sql("INSERT INTO shoken_records (student_id, subject_name, final_text) VALUES (2, '国語', "
        "'b')");
    QCOMPARE(sql_column("SELECT attendance_number FROM students WHERE id = 1"), QStringList{"1"});
    // IS NULL gives 1 for true, so the row shows both text defaults and a memo that has none.
    QCOMPARE(sql_column("SELECT term || '|' || status || '|' || (fact_memo IS NULL) "
                        "FROM shoken_records WHERE student_id = 1"),
             QStringList{"1学期|未入力|1"});
    const QString updated =
        sql_column("SELECT updated_at FROM shoken_records WHERE id = 1").first();
    QDateTime stamp = QDateTime::fromString(updated, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // CURRENT_TIMESTAMP is UTC text without a zone, which fromString reads as local time. This
    // keeps the digits and marks them as UTC; without it the difference below would be off by the
    // zone, nine hours in Japan.
    stamp.setTimeSpec(Qt::UTC);
    QVERIFY2(stamp.isValid(), qPrintable(updated));
    QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTimeUtc())) < 120);

    // SQLite by default follows ON DELETE CASCADE only on connections that switched foreign keys
    // on, so these deletes depend on that setting as well as on the schema.
    sql("DELETE FROM students WHERE id = 1");
    QCOMPARE(sql_column("SELECT student_id FROM shoken_records"), QStringList{"2"});
    // Two levels at once: the class takes its student along, and the student the remark.
    sql("DELETE FROM classes WHERE id = 1");
    QCOMPARE(sql_column("SELECT count(*) FROM shoken_records"), QStringList{"0"});
  }

  void a_failed_operation_leaves_no_write() {
    start();
    try {
      Connection db(DATA_FILE_NAME);
      db.prepare(
            "INSERT INTO templates (school_type, subject_name, template_text) VALUES (?, ?, ?)")
          .bind(1, QStringLiteral("小学校"))
          .bind(2, QStringLiteral("国語"))
          .bind(3, QStringLiteral("音読を頑張りました。"))
          .run();
      // The first insert has succeeded by now. The exception leaves the block before commit(), and
      // the end of the connection has to undo that insert.
      db.prepare("INSERT INTO no_such_table VALUES (1)").run();
      db.commit();
      QFAIL("the second statement should have failed");
    } catch (const StoreError& e) {
      QVERIFY2(e.message().contains("no such table"), qPrintable(e.message()));
    }
    QCOMPARE(sql_column("SELECT count(*) FROM templates"), QStringList{"0"});
  }

  void bound_values_are_never_sql() {
    start();
    // Joined into the SQL text, this value would close the string and drop a table. Bound, it is
    // stored and read back character by character, and the count of tables below stays at five.
    const QString hostile = QStringLiteral("x'); DROP TABLE classes; --");
    write_config(test::data(), "folder_path", hostile);
    QCOMPARE(read_config(test::data(), "folder_path"), std::optional<QString>(hostile));
    // A key that was never written gives an empty optional, which differs from a key stored with
    // empty text.
    QCOMPARE(read_config(test::data(), "api_key"), std::optional<QString>());
    write_config(test::data(), "folder_path", "C:/資料");
    // The second write replaces the value under the key and adds no row.
    QCOMPARE(sql_column("SELECT count(*) FROM config WHERE key = 'folder_path'"), QStringList{"1"});
    QCOMPARE(user_tables().size(), 5);
    // The file's own id is made at start and stays what it is, in every copy from then on.
    const QString id = data_file_id(test::data());
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(id).hasMatch());
    QCOMPARE(sql_column("SELECT value FROM config WHERE key = 'data_file_id'"), QStringList{id});
    // Asked again, the id is read and not made anew; lock and copies can refer to the same file by
    // it.
    QCOMPARE(data_file_id(test::data()), id);
  }

  void startup_error_names_the_file_and_the_reason_data() {
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QString>("named");
    QTest::newRow("backup is a file") << BACKUP_FOLDER_NAME << BACKUP_FOLDER_NAME;
    QTest::newRow("data file is a folder") << DATA_FILE_NAME << DATA_FILE_NAME;
    // The prefix "text:" is a mark for the test below: the blocker is then a text file in place of
    // the data file, not a folder.
    QTest::newRow("data file is not a database")
        << QString("text:" + DATA_FILE_NAME) << DATA_FILE_NAME;
  }
  void startup_error_names_the_file_and_the_reason() {
    QFETCH(QString, blocker);
    QFETCH(QString, named);
    if (blocker.startsWith("text:")) {
      QFile file(DATA_FILE_NAME);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // There has to be real content: SQLite takes an empty file for an empty database, and the
      // start would simply build the schema in it.
      file.write("出席番号,氏名\n1,青木\n" + QByteArray(4096, 'x'));
    } else if (blocker == BACKUP_FOLDER_NAME) {
      QFile file(BACKUP_FOLDER_NAME);
      QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
      QVERIFY(QDir().mkdir(blocker));
    }
    try {
      // Called directly and not through start(), as the error has to arrive here before there is
      // any copy to wait for.
      init_db(test::data());
      QFAIL("init_db should have failed");
    } catch (const StartupError& e) {
      QVERIFY2(e.path().endsWith("/" + named), qPrintable(e.path()));
      // In the teacher's words first, the system's own text as the detail.
      QVERIFY2(e.reason().contains(QStringLiteral("\n詳細: ")), qPrintable(e.reason()));
      // Kana and kanji lie above U+3000 and Latin letters far below, so the first character shows
      // whether the sentence begins in Japanese.
      QVERIFY2(e.reason().at(0).unicode() > 0x3000, qPrintable(e.reason()));
    }
    QVERIFY(dir->backups().isEmpty());
  }

  void protected_key_round_trip() {
    const QString key = QStringLiteral("AIzaSyD-example_key-0123456789");
    const auto sealed = protect_secret(key);
    QVERIFY(sealed.has_value());
    QVERIFY(sealed->startsWith(PROTECTED_PREFIX));
    // The stored form must not contain the key as readable text.
    QVERIFY(!sealed->contains(key));
    QCOMPARE(unprotect_secret(*sealed), key);
#ifndef _WIN32
    // The key file is the user's alone (Windows keeps the key with DPAPI, without a file).
    const QFileInfo key_file(secret_key_file_path());
    QVERIFY(key_file.exists());
    // The permissions are masked to those of the group and of others, and none of them may be
    // left.
    QCOMPARE(key_file.permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
#endif
    // A second secret still round-trips.
    QCOMPARE(unprotect_secret(*protect_secret(QStringLiteral("もう一つ"))),
             QStringLiteral("もう一つ"));
  }

  void unprotect_plain_and_damaged_values_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // "@sealed@" stands for a value protected in the test's own configuration folder.
    QTest::newRow("plain key of an older file")
        << QStringLiteral("AIzaPlainOldKey") << "AIzaPlainOldKey";
    // A value without the prefix is handed back as it is, which keeps older files working; empty
    // text is the simplest case of that.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("protected") << QStringLiteral("@sealed@") << "secret-key";
    QTest::newRow("tampered byte") << QStringLiteral("@tampered@") << QString();
    // The prefix promises a protected value. When the rest cannot be opened the answer is empty
    // text, not an error and not the damaged text.
    QTest::newRow("not base64") << QString(PROTECTED_PREFIX + "@@@###") << QString();
    // Four valid Base64 characters decode to just three bytes, so this row gets past the decoding
    // and fails on the length.
    QTest::newRow("too short") << QString(PROTECTED_PREFIX + "AAAA") << QString();
  }
  void unprotect_plain_and_damaged_values() {
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    if (stored.startsWith(QLatin1Char('@'))) {
      QString sealed = *protect_secret(QStringLiteral("secret-key"));
      if (stored == QStringLiteral("@tampered@")) {
        // The third character from the end lies before any Base64 padding, which takes two places
        // at most. An A becomes B and anything else becomes A, so the character changes and stays
        // valid Base64.
        const qsizetype at = sealed.size() - 3;
        sealed[at] = sealed[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
      }
      stored = sealed;
    }
    QCOMPARE(unprotect_secret(stored), expected);
  }

  // -- restore ------------------------------------------------------------------------------------

  void restoring_a_save_copy() {
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    const auto c = test::add_class_row("1年1組", "小学校", "山田");
    const auto s1 = test::add_student_row(c, 1, "青木");
    test::add_student_row(c, 2, "井上");
    test::add_remark_row(s1, "1学期", "国語", "保存した時の所見");
    QVERIFY(create_automatic_backup(test::data(), "save",
                                    QDateTime(QDate(2025, 7, 10), QTime(15, 12, 3))));
    const QString copy = f.dir->file(BACKUP_FOLDER_NAME + "/shoken_v9_save_20250710_151203.db");
    // After the copy the data file gets another text and a second class, so text and number of
    // classes both tell later which of the two states is on screen.
    sql("UPDATE shoken_records SET final_text = 'あとで書き換えた所見'");
    test::add_class_row("1年2組", "小学校", "佐藤");
    f.open();
    QCOMPARE(test::child<QComboBox>(f.window.get(), "combo_class")->count(), 2);

    // paths holds the answers of the file chooser and answers those of the questions. An empty
    // path is the cancelled chooser, and no question may follow it.
    f.desktop->paths = {QString()};
    f.window->findChild<BackupsPanel*>()->restore_from_backup();  // cancelled: nothing
    f.desktop->paths = {copy};
    f.desktop->answers = {false};
    f.window->findChild<BackupsPanel*>()->restore_from_backup();  // "no": nothing
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("最終確認"));
    // The copy before a restore is made after the yes, so a no leaves no trace in the folder.
    QVERIFY(f.dir->backups().filter("before_restore").isEmpty());
    QCOMPARE(sql_column("SELECT final_text FROM shoken_records"),
             QStringList{"あとで書き換えた所見"});

    f.desktop->paths = {copy};
    f.desktop->answers = {true};
    f.window->findChild<BackupsPanel*>()->restore_from_backup();
    auto box = f.desktop->take_box();
    QCOMPARE(
        box.text,
        QStringLiteral(
            "現在のデータが選択したバックアップで上書きされます。\n実行してもよろしいですか？"));
    box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("成功"));
    QCOMPARE(box.text, QStringLiteral("バックアップからの復元が完了しました！"));
    // The chooser opens in the backup folder, where the copies are, and offers database files.
    const test::Chooser chooser = f.desktop->choosers.last();
    QCOMPARE(chooser.title, QStringLiteral("復元したいバックアップファイルを選択"));
    QCOMPARE(chooser.filter, QStringLiteral("Database Files (*.db)"));
    QCOMPARE(chooser.folder_or_path, f.dir->file(BACKUP_FOLDER_NAME));

    QCOMPARE(sql_column("SELECT final_text FROM shoken_records"), QStringList{"保存した時の所見"});
    // The restored data file takes over the time of the chosen copy, so its date shows how old the
    // data is.
    QCOMPARE(QFileInfo(DATA_FILE_NAME).lastModified(), QFileInfo(copy).lastModified());
    QVERIFY(!QFileInfo::exists(DATA_FILE_NAME + ".restoring"));
    // The combo goes from two classes to one, so the window has loaded the restored file and does
    // not go on with lists of the old one.
    QCOMPARE(test::child<QComboBox>(f.window.get(), "combo_class")->count(), 1);
    QCOMPARE(test::child<QPlainTextEdit>(f.window.get(), "text_shoken")->toPlainText(),
             QStringLiteral("保存した時の所見"));
    // The data that was replaced can itself be brought back.
    const QStringList before = f.dir->backups().filter("_before_restore_");
    QCOMPARE(before.size(), 1);
    QCOMPARE(restore_problem(f.dir->file(BACKUP_FOLDER_NAME + "/" + before.first())),
             std::optional<QString>());
    {
      Connection old(f.dir->file(BACKUP_FOLDER_NAME + "/" + before.first()),
                     Connection::Mode::ReadOnly);
      Statement st = old.prepare("SELECT count(*) FROM classes");
      QVERIFY(st.step());
      // Two classes: the copy holds the state just before the restore, with what was added after
      // the chosen copy was taken.
      QCOMPARE(st.integer(0), 2);
    }
    // The folder of copies opens in the file manager.
    for (auto* button : f.window->findChildren<QPushButton*>()) {
      // The button has no object name here and is found by its text. If the text changed, nothing
      // would be clicked and the next comparison would fail with an empty list.
      if (button->text() == QStringLiteral("🛡️ バックアップフォルダを開く"))
        button->click();
    }
    QCOMPARE(f.desktop->opened_paths, QStringList{f.dir->file(BACKUP_FOLDER_NAME)});
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  // Copies are taken on their own thread: two saves in a row and the window closed at once lose
  // nothing, and the shutdown copy, taken after the others, holds the second save.
  void saves_and_a_close_in_a_row() {
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    const auto c = test::add_class_row("1年1組", "小学校", "山田");
    test::add_student_row(c, 1, "青木");
    test::add_student_row(c, 2, "井上");
    // A save moves on to the next student. Three students for two saves keep the last one out of
    // it, since saving the last brings up a box, as failing_backups_show_in_the_top_bar shows.
    test::add_student_row(c, 3, "上田");
    f.open();
    for (const char* text : {"一人目の所見", "二人目の所見"}) {
      test::commit_input_method(test::child<QPlainTextEdit>(f.window.get(), "text_shoken"),
                                QString::fromUtf8(text));
      // A click on the button, so the path from the button through the save to the queue is
      // covered too.
      QTest::mouseClick(test::child<QPushButton>(f.window.get(), "btn_save_row"), Qt::LeftButton);
    }
    QVERIFY(f.window->close());
    // The window waited for every copy before it closed.
    QVERIFY(BackupQueue::instance().wait_idle(0));
    QVERIFY(leftovers().isEmpty());
    // Two rows with a text each: the second save went to the next student and did not overwrite
    // the first.
    QCOMPARE(sql_column("SELECT final_text FROM shoken_records ORDER BY id"),
             (QStringList{"一人目の所見", "二人目の所見"}));
    const QStringList shutdown = f.dir->backups().filter("_shutdown_");
    QCOMPARE(shutdown.size(), 1);
    QCOMPARE(integrity(BACKUP_FOLDER_NAME + "/" + shutdown.first()), QStringLiteral("ok"));
    {
      Connection copy(BACKUP_FOLDER_NAME + "/" + shutdown.first(), Connection::Mode::ReadOnly);
      Statement st = copy.prepare("SELECT final_text FROM shoken_records ORDER BY id");
      QStringList texts;
      while (st.step()) texts << st.text(0);
      QCOMPARE(texts, (QStringList{"一人目の所見", "二人目の所見"}));
    }
    // The newest save copy holds the newest save too, whether or not the first one gave way to it.
    const QStringList saves = f.dir->backups().filter("_save_");
    // The number of save copies is left open: two saves within one second share a name and end as
    // one file.
    QVERIFY(!saves.isEmpty());
    {
      // The time stands in the name and the list is sorted by name, so the last entry is the
      // newest save copy.
      Connection copy(BACKUP_FOLDER_NAME + "/" + saves.last(), Connection::Mode::ReadOnly);
      Statement st = copy.prepare("SELECT count(*) FROM shoken_records");
      QVERIFY(st.step());
      QCOMPARE(st.integer(0), 2);
    }
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  // Closing waits for the shutdown copy, taken after the others; when that takes more than a
  // moment (a slow disk here), the top bar says so while the window waits.
  void closing_says_when_it_waits_for_the_last_copy() {
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    f.open();
    QVERIFY(test::child<QLabel>(f.window.get(), "lbl_closing_notice")->isHidden());
    {
      test::FaultVfs vfs;
      // Set after the window has opened, so that the slow disk meets just the copies made on
      // closing.
      vfs.slow_writes(BACKUP_FOLDER_NAME + "/", 400);
      QVERIFY(f.window->close());
      // With a wait of zero this is true only when the queue is already empty, so it proves that
      // close() itself did the waiting.
      QVERIFY(BackupQueue::instance().wait_idle(0));
    }
    const QLabel* notice = test::child<QLabel>(f.window.get(), "lbl_closing_notice");
    // isVisible() would be false for any child of a window that has closed. isHidden() tells the
    // label's own state and still shows that the notice was put up.
    QVERIFY(!notice->isHidden());
    QCOMPARE(notice->text(), QStringLiteral("バックアップを保存しています…"));
    QCOMPARE(f.dir->backups().filter("_shutdown_").size(), 1);
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  // A restore asked for right after a save waits for the save's copy: that copy holds the save, not
  // the restored file, and the copy before the restore holds the save too.
  void a_restore_waits_for_the_copies_asked_before() {
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    const auto c = test::add_class_row("1年1組", "小学校", "山田");
    test::add_student_row(c, 1, "青木");
    test::add_student_row(c, 2, "井上");
    // Taken before there is any remark, so after the restore the table of remarks must be empty.
    QVERIFY(create_automatic_backup(test::data(), "save",
                                    QDateTime(QDate(2025, 7, 10), QTime(15, 12, 3))));
    const QString copy = f.dir->file(BACKUP_FOLDER_NAME + "/shoken_v9_save_20250710_151203.db");
    f.open();
    test::commit_input_method(test::child<QPlainTextEdit>(f.window.get(), "text_shoken"),
                              QStringLiteral("復元の直前に保存した所見"));
    {
      // The save's copy is still being written when the restore is asked for.
      test::FaultVfs vfs;
      // Just names with "_save_" are slowed, so the copy before the restore would overtake the
      // save's copy if the restore did not wait. The prepared copy of July is finished and not
      // written again.
      vfs.slow_writes(QStringLiteral("_save_"), 400);
      test::child<RemarkEditor>(f.window.get())->save_shoken();
      f.desktop->paths = {copy};
      f.desktop->answers = {true};
      f.window->findChild<BackupsPanel*>()->restore_from_backup();
      QVERIFY(BackupQueue::instance().wait_idle(0));
    }
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("最終確認"));
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("成功"));
    // The save was stored and then replaced: its text lives on in the copies, not in the data
    // file.
    QCOMPARE(sql_column("SELECT count(*) FROM shoken_records"), QStringList{"0"});
    test::wait_for_copies();
    // Reads the remarks of one copy through a connection that is closed again when the lambda
    // returns.
    const auto texts_in = [](const QString& name) {
      Connection held(BACKUP_FOLDER_NAME + "/" + name, Connection::Mode::ReadOnly);
      Statement st = held.prepare("SELECT final_text FROM shoken_records");
      QStringList texts;
      while (st.step()) texts << st.text(0);
      return texts;
    };
    const QStringList before = f.dir->backups().filter("_before_restore_");
    QCOMPARE(before.size(), 1);
    QCOMPARE(texts_in(before.first()), QStringList{"復元の直前に保存した所見"});
    for (const QString& name : f.dir->backups().filter("_save_")) {
      // The copy prepared at the beginning also has the tag save but no remark in it, so it is
      // left out by its date.
      if (name.contains("20250710")) continue;
      QCOMPARE(texts_in(name), QStringList{"復元の直前に保存した所見"});
    }
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  void restoring_a_file_without_classes() {
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    // Made before the class is added, so this is a proper data file whose tables hold no class and
    // no student.
    create_automatic_backup(test::data(), "startup", QDateTime(QDate(2025, 4, 1), QTime(8, 0)));
    test::add_student_row(test::add_class_row("1年1組", "小学校", "山田"), 1, "青木");
    f.open();
    // Checked before the restore as well: an empty list afterwards proves something only if it was
    // filled before.
    QCOMPARE(
        f.window->findChild<QTreeWidget*>(QStringLiteral("tree_students"))->topLevelItemCount(), 1);
    // The preview is filled when its tab is opened, and it has to show text now so that its
    // emptying can be seen later.
    open_library_tab(f.window.get(), 1);
    QVERIFY(!f.window->findChild<QPlainTextEdit*>(QStringLiteral("text_prev_shoken"))
                 ->toPlainText()
                 .isEmpty());
    f.desktop->paths = {f.dir->file(BACKUP_FOLDER_NAME + "/shoken_v9_startup_20250401_080000.db")};
    f.desktop->answers = {true};
    f.window->findChild<BackupsPanel*>()->restore_from_backup();
    // The first box is the question before the restore; just the result after it is looked at.
    f.desktop->take_box();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("成功"));
    QCOMPARE(test::child<QComboBox>(f.window.get(), "combo_class")->count(), 0);
    QCOMPARE(f.window->findChild<QComboBox*>(QStringLiteral("combo_master_class"))->count(), 0);
    QCOMPARE(test::child<QComboBox>(f.window.get(), "combo_student")->count(), 0);
    // With no students the share is 0/0, and the bar has to say 0% without dividing by zero.
    QCOMPARE(test::child<QLabel>(f.window.get(), "lbl_progress")->text(),
             QStringLiteral("進捗: 0/0 (0%)"));
    // Nothing of the replaced file stays on screen.
    QCOMPARE(
        f.window->findChild<QTreeWidget*>(QStringLiteral("tree_students"))->topLevelItemCount(), 0);
    QCOMPARE(
        f.window->findChild<QPlainTextEdit*>(QStringLiteral("text_prev_shoken"))->toPlainText(),
        QString());
    // The program keeps working: a class can be registered in the restored file.
    f.window->findChild<QLineEdit*>(QStringLiteral("entry_new_class"))->setText("2年1組");
    f.window->findChild<QLineEdit*>(QStringLiteral("entry_new_teacher"))->setText("佐藤");
    f.window->findChild<RosterPanel*>()->add_class();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("成功"));
    QCOMPARE(test::child<QComboBox>(f.window.get(), "combo_class")->count(), 1);
    // The new class has no student yet, so the save has nobody to write for and must say so
    // instead of storing a row.
    test::child<RemarkEditor>(f.window.get())->save_shoken();
    QCOMPARE(f.desktop->take_box().text, QStringLiteral("児童・生徒を選択してください。"));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  void foreign_files_are_refused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file named .db") << "text";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("SQLite file of another program") << "foreign";
    QTest::newRow("missing a column") << "column";
  }
  void foreign_files_are_refused() {
    QFETCH(QString, kind);
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    test::add_student_row(test::add_class_row("1年1組", "小学校", "山田"), 1, "青木");
    // The hash covers the whole file, which is stricter than comparing rows: a refused restore may
    // not touch a single byte.
    const auto hash = [] {
      QFile file(DATA_FILE_NAME);
      file.open(QIODevice::ReadOnly);
      return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    };
    const QByteArray before = hash();
    const QString chosen = f.dir->file("chosen.db");
    if (kind == "text") {
      QFile file(chosen);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("これはデータベースではありません\n" + QByteArray(2000, 'x'));
    } else if (kind == "empty") {
      QFile file(chosen);
      // Opening for writing is enough to create it. SQLite accepts an empty file as an empty
      // database, so the refusal has to come from the tables that are not there.
      QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == "foreign") {
      // A sound database that merely belongs to something else; just a look at its tables can
      // tell.
      Connection other(chosen);
      other.execute("CREATE TABLE photos (id INTEGER PRIMARY KEY, path TEXT)");
      other.commit();
    } else if (kind == "column") {
      QVERIFY(QFile::copy(DATA_FILE_NAME, chosen));
      Connection damaged(chosen);
      // The five tables are all present and one column has another name, so a check of the table
      // names alone would let this file through.
      damaged.execute("ALTER TABLE shoken_records RENAME COLUMN final_text TO body");
      damaged.commit();
    }
    f.open();
    const int backups = f.dir->backups().size();
    {
      f.desktop->paths = {chosen};
      // No answer is prepared, because the refusal has to come before the question whether to
      // overwrite.
      f.window->findChild<BackupsPanel*>()->restore_from_backup();
      const auto box = f.desktop->take_box();
      QCOMPARE(box.kind, QStringLiteral("error"));
      QCOMPARE(box.title, QStringLiteral("エラー"));
      QVERIFY2(box.text.contains(QStringLiteral("理由: ")), qPrintable(box.text));
      // The reason is in Japanese; SQLite's own words follow as the detail.
      QVERIFY2(box.text.section(QStringLiteral("理由: "), 1).at(0).unicode() > 0x3000,
               qPrintable(box.text));
      // A refused file needs no copy of the present data, so the folder keeps its number of files.
      QCOMPARE(f.dir->backups().size(), backups);
    }
    QCOMPARE(hash(), before);
    QCOMPARE(test::child<QComboBox>(f.window.get(), "combo_class")->count(), 1);
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  // A chosen file with SQL of its own, or from a program still writing it: a restore brings into
  // the data file the program's tables and nothing else (no view, no trigger, no other program's
  // table); a file whose classes is a view (an endless one too) is refused without running it;
  // the chosen file's folder is never changed (no -shm, no -wal, the same bytes).
  void a_restore_takes_only_the_programs_tables_data() {
    // kind says what is built into the chosen file below.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refused");  // words of the refusal; empty when restored
    QTest::newRow("a view beside the tables") << "view"
                                              << "";
    QTest::newRow("a trigger on the remarks") << "trigger"
                                              << "";
    QTest::newRow("a table of another program") << "table"
                                                << "";
    QTest::newRow("in WAL mode, rows still in the log") << "wal"
                                                        << "";
    QTest::newRow("classes is a view") << "classes view"
                                       << "「classes」が普通の表ではありません";
    QTest::newRow("classes is an endless view") << "endless"
                                                << "「classes」が普通の表ではありません";
  }
  void a_restore_takes_only_the_programs_tables() {
    QFETCH(QString, kind);
    QFETCH(QString, refused);
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    test::add_student_row(test::add_class_row("1年1組", "小学校", "山田"), 1, "青木");
    // A folder apart from the working directory, so that whatever a restore left beside the chosen
    // file would show there.
    QTemporaryDir usb;  // where the chosen copy is
    const QString chosen = QDir(usb.path()).filePath(QStringLiteral("控え.db"));
    // The empty file is made first, and copy_database then fills it with a copy of the present
    // data; an empty optional means it could be created.
    QVERIFY(create_private_file(chosen) == std::nullopt);
    copy_database(test::data().path(), chosen, true);
    QVERIFY(run_on(chosen,
                   "INSERT INTO classes (class_name, school_type) VALUES ('復元の組', "
                   "'小学校')"));
    sqlite3* writer = nullptr;  // holds the log open in the WAL case
    if (kind == "view") {
      QVERIFY(run_on(chosen, "CREATE VIEW every_name AS SELECT student_name FROM students"));
    } else if (kind == "trigger") {
      // If the trigger came along, the first remark saved after the restore would empty the
      // classes. That remark is written further down, and the classes are counted after it.
      QVERIFY(run_on(chosen,
                     "CREATE TRIGGER wipe AFTER INSERT ON shoken_records BEGIN DELETE "
                     "FROM classes; END"));
    } else if (kind == "table") {
      QVERIFY(run_on(chosen,
                     "CREATE TABLE photos (id INTEGER PRIMARY KEY, path TEXT);"
                     "CREATE INDEX photo_paths ON photos (path);"
                     "INSERT INTO photos (path) VALUES ('/home/yamada/1.jpg')"));
    } else if (kind == "wal") {
      const QString source = f.dir->file(QStringLiteral("running.db"));
      QVERIFY(QFile::copy(chosen, source));
      // This connection stays open so that the new class remains in the log; closing it would
      // merge the row into the main file.
      QVERIFY(sqlite3_open(source.toUtf8().constData(), &writer) == SQLITE_OK);
      QCOMPARE(sqlite3_exec(writer, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr),
               SQLITE_OK);
      QCOMPARE(sqlite3_exec(writer,
                            "INSERT INTO classes (class_name, school_type) VALUES ('ログの組', "
                            "'小学校')",
                            nullptr, nullptr, nullptr),
               SQLITE_OK);
      QVERIFY(QFile::remove(chosen));
      QVERIFY(QFile::copy(source, chosen));
      // Main file and log are copied without the -shm file, as when the folder of a running
      // program is copied. The class ログの組 is in the log alone.
      QVERIFY(QFile::copy(source + "-wal", chosen + "-wal"));
    } else if (kind == "classes view") {
      // The view has the name and the columns of the real table, so a check by names and columns
      // would be satisfied; the kind of the object has to be looked at.
      QVERIFY(run_on(chosen,
                     "ALTER TABLE classes RENAME TO real_classes;"
                     "CREATE VIEW classes AS SELECT * FROM real_classes"));
    } else if (kind == "endless") {
      // Counting or reading this view would never end, so the refusal must come from the schema,
      // before anything is selected from it.
      QVERIFY(run_on(chosen,
                     "ALTER TABLE classes RENAME TO real_classes;"
                     "CREATE VIEW classes AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
                     "i + 1 FROM n) SELECT i AS id, 'x' AS class_name, '小学校' AS school_type, "
                     "'' AS teacher_name FROM n"));
    }
    // Taken when the chosen file is finished and compared at the end, for the refused files as
    // well as for the restored ones.
    const QStringList folder = folder_state(usb.path());
    const QStringList before = all_rows();
    f.open();
    const int backups = f.dir->backups().size();
    f.desktop->paths = {chosen};
    // An answer is laid ready just where a question is expected, as a refused file must not get
    // that far.
    if (refused.isEmpty()) f.desktop->answers = {true};
    f.window->findChild<BackupsPanel*>()->restore_from_backup();
    if (refused.isEmpty()) {
      QCOMPARE(f.desktop->take_box().title, QStringLiteral("最終確認"));
      const auto box = f.desktop->take_box();
      QVERIFY2(box.title == QStringLiteral("成功"), qPrintable(box.text));
      // Looks for the three kinds of things that may not come along; the pattern photo% covers the
      // table photos and its index photo_paths.
      QCOMPARE(sql_column("SELECT type || ' ' || name FROM sqlite_schema WHERE type IN ('view', "
                          "'trigger') OR name LIKE 'photo%'"),
               QStringList());
      QCOMPARE(user_tables(),
               (QStringList{"classes", "students", "shoken_records", "templates", "config"}));
      QStringList expected{"1年1組", "復元の組"};
      // In the WAL case there is a third class, which was never in the main file of the chosen
      // copy.
      if (kind == "wal") expected << "ログの組";
      QCOMPARE(sql_column("SELECT class_name FROM classes ORDER BY id"), expected);
      // The next save runs no SQL of the chosen file's.
      sql("INSERT INTO shoken_records (student_id, subject_name, final_text) VALUES (1, '国語', "
          "'書いた')");
      // Still two classes, or three in the WAL case: the insert above set off no trigger.
      QCOMPARE(sql_column("SELECT count(*) FROM classes"),
               QStringList{QString::number(expected.size())});
      QCOMPARE(integrity(DATA_FILE_NAME), QStringLiteral("ok"));
    } else {
      const auto box = f.desktop->take_box();
      QCOMPARE(box.kind, QStringLiteral("error"));
      QVERIFY2(box.text.contains(refused), qPrintable(box.text));
      QCOMPARE(all_rows(), before);
      QCOMPARE(f.dir->backups().size(), backups);
    }
    QCOMPARE(folder_state(usb.path()), folder);
    if (writer != nullptr) sqlite3_close(writer);
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  // The file restored is the one checked: removed (a USB stick pulled out) or changed while the
  // question is on screen, the restore still brings what was checked, whole.
  void a_restore_brings_the_file_as_it_was_checked() {
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    test::add_class_row("1年1組", "小学校", "山田");
    const QString chosen = f.dir->file("chosen.db");
    QVERIFY(create_private_file(chosen) == std::nullopt);
    copy_database(test::data().path(), chosen, true);
    QVERIFY(run_on(chosen,
                   "INSERT INTO classes (class_name, school_type) VALUES ('控えの組', "
                   "'小学校')"));
    f.open();
    // Removing the file while the question is shown means the data can then come only from what
    // the check has kept of it.
    f.desktop->while_asking = [&] { QFile::remove(chosen); };
    f.desktop->paths = {chosen};
    f.desktop->answers = {true};
    f.window->findChild<BackupsPanel*>()->restore_from_backup();
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("最終確認"));
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("成功"));
    // The second class is in the chosen file alone, so its presence proves that the restore really
    // took place.
    QCOMPARE(sql_column("SELECT class_name FROM classes ORDER BY id"),
             (QStringList{"1年1組", "控えの組"}));
    QCOMPARE(integrity(DATA_FILE_NAME), QStringLiteral("ok"));
    QVERIFY(!QFileInfo::exists(DATA_FILE_NAME + ".restoring"));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  // The stop button beside the check of a chosen file (on a slow disk): the restore ends there,
  // with a box, nothing asked and nothing changed.
  void a_restore_stopped_while_the_file_is_checked() {
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    test::add_class_row("1年1組", "小学校", "山田");
    QTemporaryDir usb;
    const QString chosen = QDir(usb.path()).filePath(QStringLiteral("控え.db"));
    QVERIFY(create_private_file(chosen) == std::nullopt);
    copy_database(test::data().path(), chosen, true);
    QVERIFY(run_on(chosen, "CREATE VIEW every_class AS SELECT class_name FROM classes"));
    const QStringList before = all_rows();
    f.open();
    const int backups = f.dir->backups().size();
    auto* panel = f.window->findChild<BackupsPanel*>();
    // Looked up inside the panel, since a stop button of this name could exist in other parts of
    // the window too.
    auto* stop = test::child<QPushButton>(panel, "btn_outside_stop");
    test::FaultVfs vfs;
    // The private copy is written slowly: the check is still running when stop is pressed.
    vfs.slow_writes(QStringLiteral("outside.db"), 300);
    // The timer fires inside restore_from_backup(), so the panel has to go on handling events
    // while the file is checked. With the button as context the timer is dropped if the button is
    // destroyed first.
    QTimer::singleShot(30, stop, [stop] { stop->click(); });
    f.desktop->paths = {chosen};
    panel->restore_from_backup();
    const auto box = f.desktop->take_box();
    // Stopping was the teacher's wish, so the box is an information and not an error.
    QCOMPARE(box.kind, QStringLiteral("information"));
    QCOMPARE(box.text, QStringLiteral("ファイルの確認を止めました。データは変更していません。"));
    QCOMPARE(all_rows(), before);
    QCOMPARE(f.dir->backups().size(), backups);
    // The button belongs to a running check and has to disappear with it.
    QVERIFY(stop->isHidden());
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  // A file from outside is opened defensively: it is only read, and a read that would never end
  // stops, at the stop button or after its time.
  void outside_connections_only_read_and_stop() {
    start();
    {
      Connection db(test::data().path(), Connection::Mode::Outside);
      // The mode of the connection refuses the write, although the file itself may be written.
      QVERIFY_THROWS_EXCEPTION(
          StoreError,
          db.execute("INSERT INTO classes (class_name, school_type) VALUES ('x', '小学校')"));
    }
    QCOMPARE(sql_column("SELECT count(*) FROM classes"), QStringList{"0"});
    // The stop button, pressed while the read runs off the window's thread.
    OutsideReadLine line;
    // The reading thread writes the code and this one reads it, hence the atomic. The shared
    // pointer is captured by value, so the thread has its own hold on it.
    auto code = std::make_shared<std::atomic<int>>(0);
    const QString path = test::data().path();
    // run() has to keep the event loop going for this timer to fire; if it blocked, just the time
    // limit could end the query.
    QTimer::singleShot(100, &line, [&line] { line.stop(); });
    const auto result = line.run(QStringLiteral("読んでいます"), [code, path](const auto&) {
      try {
        Connection db(path, Connection::Mode::Outside);
        db.prepare(ENDLESS).step();
      } catch (const StoreError& e) {
        code->store(e.code());
      }
    });
    QCOMPARE(result, OutsideReadLine::Result::Stopped);
    // SQLite may return an extended code whose low byte is the basic one, so the rest is masked
    // off before comparing.
    QCOMPARE(code->load() & 0xFF, SQLITE_INTERRUPT);
    // Without anyone pressing it, the time limit.
    Connection db(path, Connection::Mode::Outside);
    try {
      // The same query on this thread with nobody to stop it. It ends with the same code as the
      // stop button, so just the reason tells that the time ran out.
      db.prepare(ENDLESS).step();
      QFAIL("the endless query ended");
    } catch (const StoreError& e) {
      QCOMPARE(e.code() & 0xFF, SQLITE_INTERRUPT);
      QVERIFY2(e.reason().contains(QStringLiteral("時間がかかりすぎた")), qPrintable(e.reason()));
    }
  }

  // Saves go on while backups fail; the top bar says so until a copy works again, and no box
  // interrupts the teacher at every save.
  void failing_backups_show_in_the_top_bar() {
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    const auto c = test::add_class_row("1年1組", "小学校", "山田");
    test::add_student_row(c, 1, "青木");
    test::add_student_row(c, 2, "井上");
    test::add_student_row(c, 3, "上田");
    f.open();
    QVERIFY(test::child<QLabel>(f.window.get(), "lbl_backup_warning")->isHidden());
    {
      test::FaultVfs vfs;
      vfs.fail_writes(BACKUP_FOLDER_NAME + "/", SQLITE_FULL);
      // The teacher keeps saving while the copies fail (they are written on their own thread).
      test::type_keys(test::child<QPlainTextEdit>(f.window.get(), "text_shoken"), "full");
      test::child<RemarkEditor>(f.window.get())->save_shoken();
      test::type_keys(test::child<QPlainTextEdit>(f.window.get(), "text_shoken"), "more");
      test::child<RemarkEditor>(f.window.get())->save_shoken();
      // The label changes when the failure of a copy has come back from the copies' thread, so it
      // is read after the wait.
      test::wait_for_copies();
      QVERIFY(test::child<QLabel>(f.window.get(), "lbl_backup_warning")->isVisible());
      QVERIFY2(test::child<QLabel>(f.window.get(), "lbl_backup_warning")
                   ->text()
                   .contains(QStringLiteral("ディスクの空き容量が足りません")),
               qPrintable(test::child<QLabel>(f.window.get(), "lbl_backup_warning")->text()));
      // Both remarks are in the data file: a failed copy does not hold up or undo a save.
      QCOMPARE(sql_column("SELECT final_text FROM shoken_records ORDER BY id"),
               (QStringList{"full", "more"}));
      QVERIFY(f.dir->backups().filter("_save_").isEmpty());
    }
    test::type_keys(test::child<QPlainTextEdit>(f.window.get(), "text_shoken"), "again");
    test::child<RemarkEditor>(f.window.get())->save_shoken();
    // Also the first box of the test, which shows that the two saves with failed copies brought
    // none up.
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("完了"));  // the last student of three
    test::wait_for_copies();
    QVERIFY(test::child<QLabel>(f.window.get(), "lbl_backup_warning")->isHidden());
    // The save copy holds what was just saved.
    const QStringList saves = f.dir->backups().filter("_save_");
    // One save copy, because the two before it failed and left nothing. It still holds the three
    // texts, as a copy takes the whole file and not just the last change.
    QCOMPARE(saves.size(), 1);
    Connection copy(BACKUP_FOLDER_NAME + "/" + saves.first(), Connection::Mode::ReadOnly);
    Statement st = copy.prepare("SELECT final_text FROM shoken_records ORDER BY id");
    QStringList texts;
    while (st.step()) texts << st.text(0);
    QCOMPARE(texts, (QStringList{"full", "more", "again"}));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  void a_start_without_a_usable_backup_folder_warns() {
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    QVERIFY(QDir(BACKUP_FOLDER_NAME).removeRecursively());
    QFile blocker(BACKUP_FOLDER_NAME);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The copy fails before there is a window, and its result is left aside on purpose of the
    // check: open() has to find the problem already standing and show it at once.
    create_automatic_backup(test::data(), "startup");
    f.open();
    QVERIFY(test::child<QLabel>(f.window.get(), "lbl_backup_warning")->isVisible());
    QVERIFY(test::child<QLabel>(f.window.get(), "lbl_backup_warning")
                ->toolTip()
                .contains(QStringLiteral("見つかりません")));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  // A restore replaces nothing it could not keep a copy of first, and a copy that fails half-way
  // leaves the data as it was; both say why.
  void restore_faults_data() {
    // start is the beginning of the box's text; the reason follows it and is checked by itself.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("start");
    QTest::newRow("current data cannot be secured")
        << "before"
        << QStringLiteral(
               "今のデータをバックアップフォルダにコピーできなかったため、復元を中止しました。デー"
               "タは元のままです。");
    QTest::newRow("backup folder gone")
        << "folder"
        << QStringLiteral(
               "今のデータをバックアップフォルダにコピーできなかったため、復元を中止しました。デー"
               "タは元のままです。");
    QTest::newRow("disk full while restoring")
        << "restore" << QStringLiteral("復元できませんでした。データは元のままです。");
  }
  void restore_faults() {
    QFETCH(QString, fault);
    QFETCH(QString, start);
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    const QString chosen = f.dir->file("chosen.db");
    // Copied before the class is added, so a restore that went through would show as zero classes
    // and changed rows.
    QVERIFY(QFile::copy(DATA_FILE_NAME, chosen));
    const auto c = test::add_class_row("1年1組", "小学校", "山田");
    const auto s1 = test::add_student_row(c, 1, "青木");
    // Five different subjects, so the student has five remarks and not one that is overwritten.
    for (int i = 0; i < 5; ++i)
      test::add_remark_row(s1, "1学期", QString("教科%1").arg(i), "保存済み");
    const QStringList before = all_rows();
    f.open();
    const QStringList copies = f.dir->backups();
    {
      test::FaultVfs vfs;
      // The first two faults hit the copy of the present data and the third the writing of the
      // data file, so in the third case the copy before the restore succeeds.
      if (fault == "before") vfs.fail_writes(BACKUP_FOLDER_NAME + "/", SQLITE_FULL);
      if (fault == "folder") QVERIFY(QDir(BACKUP_FOLDER_NAME).removeRecursively());
      if (fault == "restore") vfs.fail_writes(DATA_FILE_NAME, SQLITE_FULL);
      f.desktop->paths = {chosen};
      f.desktop->answers = {true};
      f.window->findChild<BackupsPanel*>()->restore_from_backup();
    }
    // The question comes in each case, because the work that fails starts after the yes.
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("最終確認"));
    const auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.startsWith(start), qPrintable(box.text));
    // With the folder removed the reason is that something was not found; the other two faults are
    // a full disk.
    QVERIFY2(
        box.text.contains(fault == "folder" ? QStringLiteral("見つかりません")
                                            : QStringLiteral("ディスクの空き容量が足りません")),
        qPrintable(box.text));
    QCOMPARE(all_rows(), before);
    QCOMPARE(integrity(DATA_FILE_NAME), QStringLiteral("ok"));
    // Compared in this case alone: with "folder" the copies went with the folder, and with
    // "restore" a copy of the present data has been added.
    if (fault == "before") QCOMPARE(f.dir->backups(), copies);
    QCOMPARE(test::child<QComboBox>(f.window.get(), "combo_class")->count(), 1);
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  void students_removed_meanwhile_are_reported_missing() {
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    const auto c = test::add_class_row("1年1組", "小学校", "山田");
    test::add_student_row(c, 1, "青木");
    const auto gone = test::add_student_row(c, 2, "井上");
    f.open();
    test::child<QTabWidget>(f.window.get(), "notebook")->setCurrentIndex(1);
    // Both students are listed; the tree was filled before the other program's change below.
    QCOMPARE(
        f.window->findChild<QTreeWidget*>(QStringLiteral("tree_students"))->topLevelItemCount(), 2);
    // Another copy of the program removes the student the table still shows.
    sql(QStringLiteral("DELETE FROM students WHERE id = %1").arg(gone));
    // Row 1 is 井上, the student who is no longer in the file though still on screen.
    f.window->findChild<QTreeWidget*>(QStringLiteral("tree_students"))
        ->topLevelItem(1)
        ->setSelected(true);
    f.desktop->answers = {true};
    f.window->findChild<RosterPanel*>()->delete_selected_student();
    // The question whether to delete has the title 警告; the box after it reports the outcome.
    QCOMPARE(f.desktop->take_box().title, QStringLiteral("警告"));
    auto box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QVERIFY2(box.text.contains(QStringLiteral("見つかりません")), qPrintable(box.text));
    // The list is read again after the failure, so the row that stood for nobody is gone.
    QCOMPARE(
        f.window->findChild<QTreeWidget*>(QStringLiteral("tree_students"))->topLevelItemCount(), 1);

    f.window->findChild<QTreeWidget*>(QStringLiteral("tree_students"))
        ->topLevelItem(0)
        ->setSelected(true);
    // Deleted after the row was selected, so the dialog opens on a student who exists on screen
    // alone.
    sql("DELETE FROM students");
    f.window->findChild<RosterPanel*>()->edit_selected_student();
    // The edit call returns while its dialog is still open, so the dialog is found as a child of
    // the window and worked from here.
    auto* dialog = f.window->findChild<QDialog*>();
    QVERIFY(dialog != nullptr);
    for (auto* button : dialog->findChildren<QPushButton*>()) {
      if (button->text().contains(QStringLiteral("保存"))) button->click();
    }
    box = f.desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QVERIFY2(box.text.contains(QStringLiteral("見つかりません")), qPrintable(box.text));
    QCOMPARE(
        f.window->findChild<QTreeWidget*>(QStringLiteral("tree_students"))->topLevelItemCount(), 0);
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  void clean_up_from_the_master_tab() {
    dir.reset();
    test::WindowFixture f;
    f.prepare();
    // Copies of 2024 and the restore copy beside today's start-up copy.
    const QStringList old = {"shoken_v9_save_20240601_090000.db",
                             "shoken_v9_save_20240601_100000.db",
                             "shoken_v9_before_restore_20240601_080000.db"};
    for (const QString& name : old) {
      QFile copy(BACKUP_FOLDER_NAME + "/" + name);
      QVERIFY(QFile::copy(DATA_FILE_NAME, copy.fileName()));
      // Written when its name says.
      QVERIFY(copy.open(QIODevice::ReadWrite));
      // Copying gives the file the present time, so the time is set afterwards. section('_', -2)
      // takes "20240601_090000.db" from the name, and its first 15 characters are the date, the
      // underscore and the time.
      QVERIFY(copy.setFileTime(
          QDateTime::fromString(name.section('_', -2).left(15), QStringLiteral("yyyyMMdd_HHmmss")),
          QFileDevice::FileModificationTime));
    }
    QVERIFY(QFile::copy(DATA_FILE_NAME, BACKUP_FOLDER_NAME + "/notes.db"));  // not one of ours
    f.open();
    test::child<QTabWidget>(f.window.get(), "notebook")->setCurrentIndex(1);
    const qint64 size = QFileInfo(DATA_FILE_NAME).size();
    // Four: the three of 2024 and today's start-up copy. notes.db lies in the same folder but does
    // not count, and each copy is as large as the data file, hence size times four.
    QCOMPARE(f.window->findChild<QLabel*>(QStringLiteral("lbl_backup_summary"))->text(),
             QStringLiteral("バックアップ: 4 件（%1）").arg(size_text(size * 4)));
    f.desktop->answers = {false};
    f.window->findChild<QPushButton*>(QStringLiteral("btn_prune_backups"))->click();
    auto box = f.desktop->take_box();
    QCOMPARE(box.title, QStringLiteral("バックアップの整理"));
    QVERIFY2(box.text.contains(QStringLiteral("最近14日間のコピーすべて")), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("削除するもの: 1 件")), qPrintable(box.text));
    // After a no the five files are all still there, the four copies and notes.db.
    QCOMPARE(f.dir->backups().size(), 5);

    f.desktop->answers = {true};
    f.window->findChild<QPushButton*>(QStringLiteral("btn_prune_backups"))->click();
    f.desktop->take_box();
    box = f.desktop->take_box();
    QCOMPARE(
        box.text,
        QStringLiteral("1 件の古いバックアップを削除し、%1 を空けました。").arg(size_text(size)));
    QVERIFY(!f.dir->backups().contains(old[0]));
    QVERIFY(f.dir->backups().contains(old[1]));
    QVERIFY(f.dir->backups().contains(old[2]));
    QVERIFY(f.dir->backups().contains("notes.db"));
    QVERIFY(f.window->findChild<QLabel*>(QStringLiteral("lbl_backup_summary"))
                ->text()
                .startsWith(QStringLiteral("バックアップ: 3 件")));
    // No answer is prepared, because with nothing to remove there must be a plain message and no
    // question.
    f.window->findChild<QPushButton*>(QStringLiteral("btn_prune_backups"))->click();
    QCOMPARE(f.desktop->take_box().text,
             QStringLiteral("整理できる古いバックアップはありません。"));
    const QString left = f.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left));
    dir = std::make_unique<test::WorkDir>();
  }

  // One writer at a time: the second program finds the lock and who holds it; a release frees it.
  void lock_names_its_holder_and_frees_on_release() {
    // Held by pointer so that the test can end this lock in the middle and watch the file go.
    auto first = std::make_unique<DataLock>(test::data().path());
    QCOMPARE(first->take(), DataLock::State::Held);
    QVERIFY(QFileInfo::exists(DATA_FILE_NAME + LOCK_FILE_SUFFIX));
    DataLock second(test::data().path());
    // This test program is alive on this PC: the lock is in use, never taken over.
    QCOMPARE(second.take(), DataLock::State::InUseHere);
    QCOMPARE(second.holder().computer, QSysInfo::machineHostName());
    QVERIFY(!second.holder().user.isEmpty());
    // Both locks live in this one process, and the second still counts as somebody else: what
    // matters is the lock object, not the process.
    QCOMPARE(second.holder().pid, QCoreApplication::applicationPid());
    // The ten minutes leave room for a slow machine; the point is that the time was written and
    // read back.
    QVERIFY(qAbs(second.holder().since.secsTo(QDateTime::currentDateTime())) < 600);
    QCOMPARE(holder_name(second.holder()),
             second.holder().computer + QStringLiteral("・") + second.holder().user);
    first.reset();
    QVERIFY(!QFileInfo::exists(DATA_FILE_NAME + LOCK_FILE_SUFFIX));
    // The same object may try again after it was refused, without being built anew.
    QCOMPARE(second.take(), DataLock::State::Held);
  }

  void lock_left_behind_data() {
    QTest::addColumn<QString>("computer");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("boot");
    QTest::addColumn<bool>("dead");
    QTest::addColumn<int>("expected");
    // The machine and start of this PC are the real ones, so a row differs from a genuine lock
    // just in the column it is about.
    const QString here = QSysInfo::machineHostName();
    const QString machine = QString::fromLatin1(QSysInfo::machineUniqueId());
    const QString boot = QString::fromLatin1(QSysInfo::bootUniqueId());
    // The states go through the table as int, which QtTest can store without the enum being
    // registered as a type.
    const int held = int(DataLock::State::Held);
    const int elsewhere = int(DataLock::State::InUseElsewhere);
    const int in_use_here = int(DataLock::State::InUseHere);
    QTest::newRow("this PC, its program ended") << here << machine << boot << true << held;
    // The process number belongs to a running program here, this test itself. With another start
    // of the PC it says nothing about the old holder, so the lock is taken.
    QTest::newRow("this PC, started again since") << here << machine << "another-boot" << false
                                                   << held;
    QTest::newRow("this PC, still running") << here << machine << boot << false << in_use_here;
    // Process numbers mean something on their own PC alone. An ended number here is no sign that
    // the other PC's program has ended, so the lock stays.
    QTest::newRow("another PC, its program ended")
        << "OTHER-PC" << "another-machine" << boot << true << elsewhere;
    QTest::newRow("another PC, same process number")
        << "OTHER-PC" << "another-machine" << boot << false << elsewhere;
  }

  // A lock a program of this PC left when it ended is taken without a word; another PC's cannot be
  // checked, and stays until the teacher takes it over.
  void lock_left_behind() {
    QFETCH(QString, computer);
    QFETCH(QString, machine);
    QFETCH(QString, boot);
    QFETCH(bool, dead);
    QFETCH(int, expected);
    // Without a name for the start of the PC this row would look the same as the one with the
    // program still running. The skip ends this row and not the others.
    if (boot == QStringLiteral("another-boot") && QSysInfo::bootUniqueId().isEmpty())
      QSKIP("this system names no start of the PC (Windows): the process alone tells");
    LockHolder holder;
    holder.computer = computer;
    holder.user = QStringLiteral("tanaka");
    holder.pid = dead ? ended_pid() : QCoreApplication::applicationPid();
    holder.since = QDateTime::currentDateTime().addSecs(-3600);
    holder.machine = machine;
    holder.boot = boot;
    // The lock names this test's own file as its program, so a running process of that number also
    // has the matching name.
    holder.program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    write_lock_file(holder);
    DataLock lock(test::data().path());
    QCOMPARE(int(lock.take()), expected);
    // The rows that end in Held are done here; the rest goes on to the holder's name and to taking
    // over.
    if (expected == int(DataLock::State::Held)) return;
    QCOMPARE(lock.holder().computer, computer);
    QCOMPARE(lock.holder().user, QStringLiteral("tanaka"));
    // Compared in whole seconds, because the lock file holds the time without a fraction.
    QCOMPARE(lock.holder().since.toSecsSinceEpoch(), holder.since.toSecsSinceEpoch());
    QCOMPARE(lock.take_over(), DataLock::State::Held);
    // After the take-over holder() names this PC, no longer the one from the file.
    QCOMPARE(lock.holder().computer, QSysInfo::machineHostName());
  }

  // A lock file that is not one of ours (damaged, half-written) still stands for a holder nobody can
  // name; the one who took over keeps theirs when the first program ends.
  void lock_damaged_and_taken_over() {
    {
      QFile file(DATA_FILE_NAME + LOCK_FILE_SUFFIX);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // Neither JSON nor text of any use, so nothing about the holder can be read from it.
      file.write("\x01\x02 not a lock");
    }
    DataLock first(test::data().path());
    // Who holds it cannot be checked, so it is treated like a lock from another PC and waits for a
    // person to decide.
    QCOMPARE(first.take(), DataLock::State::InUseElsewhere);
    QCOMPARE(holder_name(first.holder()), QStringLiteral("ほかのプログラム"));
    // The file gives no time, yet since is filled, so a message can still say since when.
    QVERIFY(first.holder().since.isValid());
    QCOMPARE(first.take_over(), DataLock::State::Held);
    DataLock second(test::data().path());
    QCOMPARE(second.take_over(), DataLock::State::Held);
    // By now the file names the second lock. A release that removed it without looking would take
    // the lock away from the program that has it.
    first.release();
    QVERIFY(QFileInfo::exists(DATA_FILE_NAME + LOCK_FILE_SUFFIX));
    second.release();
    QVERIFY(!QFileInfo::exists(DATA_FILE_NAME + LOCK_FILE_SUFFIX));
  }

  // Killed with its lock held (kill -9): the next start on this PC takes the lock without a question.
  void lock_of_a_killed_program_is_taken() {
    test::Child child(QStringLiteral("hold_lock"));
    // Returns when the child has its lock; without this the take below could come first and
    // succeed.
    QVERIFY(child.wait_ready());
    DataLock lock(test::data().path());
    QCOMPARE(lock.take(), DataLock::State::InUseHere);
    // The number in the lock file is the child's, so the refusal is about that process and not
    // about this one.
    QCOMPARE(lock.holder().pid, child.pid());
    child.kill();
    // Confirms that the child has ended by the signal before the lock is tried again; a process
    // still running would keep it in use.
    QVERIFY(child.killed());
    QCOMPARE(lock.take(), DataLock::State::Held);
  }

  // While another program holds the file, every connection reads and none writes, and nothing
  // beside the file is made.
  void data_file_not_writable_only_reads() {
    init_db(test::data());
    test::wait_for_copies();
    sql("INSERT INTO classes (class_name, school_type) VALUES ('1組', '小学校')");
    // A copy of the description of its own, so that switching off writing does not reach sql(),
    // which uses test::data().
    DataFile data = test::data();
    data.set_writable(false);
    // Taken after the row above is stored. The comparison at the end would show a changed file as
    // well as a new journal or lock beside it.
    const QStringList before = folder_state(dir->path());
    {
      Connection db(data);
      QCOMPARE(db.prepare("SELECT class_name FROM classes").step(), true);
    }
    // Asking for a write connection fails at once, before any statement.
    QVERIFY_THROWS_EXCEPTION(StoreError, Connection(data, Connection::Mode::Write));
    try {
      Connection db(data);
      // The usual mode opens, since reading is allowed, and the refusal comes from SQLite at the
      // statement. Both ways have to be closed.
      db.prepare("INSERT INTO classes (class_name, school_type) VALUES ('2組', '小学校')").run();
      QFAIL("a write went through");
    } catch (const StoreError& e) {
      QCOMPARE(e.code() & 0xFF, SQLITE_READONLY);
    }
    QVERIFY_THROWS_EXCEPTION(StoreError, write_config(data, "font_size", "14"));
    QCOMPARE(folder_state(dir->path()), before);
    QCOMPARE(sql_column("SELECT count(*) FROM classes"), QStringList{"1"});
  }

  // On a network drive a writing connection keeps the file's lock until it ends, and leaves no
  // journal behind.
  void exclusive_locking_holds_the_file_for_the_operation() {
    init_db(test::data());
    test::wait_for_copies();
    DataFile data = test::data();
    // Set on this test's own object, so the plain connection of sql_column below keeps the usual
    // locking.
    data.set_exclusive_locking(true);
    {
      Connection db(data, Connection::Mode::Write);
      db.prepare("INSERT INTO classes (class_name, school_type) VALUES ('1組', '小学校')").run();
      db.commit();
      // Committed, and still held: another program cannot even read until the operation ends.
      sqlite3* other = nullptr;
      // Opening succeeds in spite of the lock, because SQLite touches the file's locks at the
      // first read. The refusal is therefore expected from the query and not from here.
      QCOMPARE(sqlite3_open_v2(DATA_FILE_NAME.toUtf8().constData(), &other, SQLITE_OPEN_READONLY,
                               nullptr),
               SQLITE_OK);
      const int rc = sqlite3_exec(other, "SELECT count(*) FROM classes", nullptr, nullptr, nullptr);
      sqlite3_close(other);
      // No busy timeout is set on this connection, so it gives up at once instead of waiting for
      // db, which lives on the same thread.
      QCOMPARE(rc & 0xFF, SQLITE_BUSY);
    }
    // In exclusive mode SQLite may keep its journal file between transactions, so it is looked for
    // after the connection has ended.
    QVERIFY(!QFileInfo::exists(DATA_FILE_NAME + QStringLiteral("-journal")));
    QCOMPARE(sql_column("SELECT class_name FROM classes"), QStringList{"1組"});
  }

#ifndef _WIN32
  void protected_key_of_another_user_reads_as_empty() {
    const QString sealed = *protect_secret(QStringLiteral("secret-key"));
    // Another user (or a lost key file) cannot open it, and reading does not make a new key.
    QVERIFY(QFile::remove(secret_key_file_path()));
    // A value that cannot be opened reads as empty text, like the damaged ones in
    // unprotect_plain_and_damaged_values.
    QCOMPARE(unprotect_secret(sealed), QString());
    // Making a key is left to protecting: a new one could not open the old value and would merely
    // hide that the key is lost.
    QVERIFY(!QFileInfo::exists(secret_key_file_path()));
  }
#endif
};

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included at
// the end, after the class is complete.
FUMIDORI_TEST_MAIN(TestStore)
#include "test_store.moc"

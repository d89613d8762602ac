/*
 * Checks how a folder is judged as local, network, synced or removable, how conflict copies are
 * recognised by name, how the data moves to another folder, and what the start notice says and
 * does about all this. The judging tests run on hand-filled facts, so a Windows row runs on Linux
 * too; two others ask the real system. Tests that touch data make a WorkDir first, then create the
 * database that test::data() refers to, and wait for its copies before they go on. Notice tests
 * load the user's answers into a scripted desktop before the call and read the boxes back
 * afterwards. Failure cases compare the folder or its rows before and after.
 */
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>

#include "location/conflict_copies.h"
#include "location/data_place.h"
#include "location/move_data.h"
#include "location/ui/location_notice.h"
#include "platform/place_facts.h"
#include "store/backups.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/database.h"
#include "support/child_process.h"
#include "support/fault_vfs.h"
#include "support/scripted_desktop.h"
#include "support/workdir.h"

using namespace fumidori;
using test::all_rows;
using test::folder_state;
using test::sql;

// Lets a test table hold PlaceFacts in a column and QFETCH take it out again. The macro has to
// stand at global scope, hence the full type name and the place above the unnamed namespace.
Q_DECLARE_METATYPE(fumidori::PlaceFacts)

namespace {

// Fills in the facts a Windows system would give for a folder, so the rows need no real drive. The
// share name and volume label stay empty unless a row is about them.
PlaceFacts windows(const QString& folder, DriveType type, const QString& remote = {},
                   const QString& label = {}) {
  PlaceFacts f;
  f.windows = true;
  f.folder = folder;
  // Only the forward-slash spelling sets this. A folder written as \\fs01\kyoumu\所見 leaves it
  // false, so the row that uses one shows that the path text alone is enough to be recognised.
  f.unc = folder.startsWith(QLatin1String("//"));
  f.drive_type = type;
  f.remote_name = remote;
  f.volume_label = label;
  // The Box rows depend on this value: C:/Users/sato/Box counts as a sync folder because it lies
  // right under this home, D:/Box does not.
  f.home = QStringLiteral("C:/Users/sato");
  return f;
}

// The Linux counterpart: the mount's type, source and mount point come ready-made, as if already
// read from the mount table. The Windows-only fields keep their defaults.
PlaceFacts linux_mount(const QString& folder, const QString& type, const QString& source,
                       const QString& mount_point, bool removable = false) {
  PlaceFacts f;
  f.folder = folder;
  f.fs_type = type;
  f.mount_source = source;
  f.mount_point = mount_point;
  f.removable = removable;
  f.home = QStringLiteral("/home/sato");
  return f;
}

// Takes the facts by value and hands them back, so that a row can wrap a windows() call in one
// expression.
PlaceFacts with_onedrive(PlaceFacts f, const QString& folder) {
  f.onedrive_folders << folder;
  return f;
}

// The Desktop the tests use, also keeping what the scripted one does not: each choice's check
// box and default button.
class RecordingDesktop final : public Desktop {
 public:
  // Answers go into script.choices and script.paths before the call under test; boxes, choosers
  // and button texts are read from it afterwards.
  test::ScriptedDesktop script;
  // This list and the next grow together by one entry for each choice box, so last() on either
  // belongs to the box shown most recently.
  QStringList check_texts;
  QList<int> defaults;

  void information(QWidget* p, const QString& t, const QString& x) override {
    script.information(p, t, x);
  }
  void warning(QWidget* p, const QString& t, const QString& x) override { script.warning(p, t, x); }
  void error(QWidget* p, const QString& t, const QString& x) override { script.error(p, t, x); }
  bool question(QWidget* p, const QString& t, const QString& x) override {
    return script.question(p, t, x);
  }
  int choose(QWidget* p, Choice& choice) override {
    // Noted before the call is passed on: the choice is a non-const reference, so the script is
    // free to change it while answering.
    check_texts << choice.check_text;
    defaults << choice.default_button;
    return script.choose(p, choice);
  }
  QString open_file(QWidget* p, const QString& t, const QString& f, const QString& x) override {
    return script.open_file(p, t, f, x);
  }
  QString save_file(QWidget* p, const QString& t, const QString& f, const QString& x,
                    const QString& s) override {
    return script.save_file(p, t, f, x, s);
  }
  QString choose_folder(QWidget* p) override { return script.choose_folder(p); }
  QString choose_folder_from(QWidget* p, const QString& t, const QString& s) override {
    return script.choose_folder_from(p, t, s);
  }
  bool print_setup(QWidget* p, QPrinter& printer) override { return script.print_setup(p, printer); }
  bool open_url(const QUrl& url) override { return script.open_url(url); }
  bool open_path(const QString& path) override { return script.open_path(path); }
};

// A place lookup that finds no risk in any folder, since a default DataPlace counts as this PC's
// own disk. It frees a test from where the documents folder or the temporary folder really is.
DataPlace local_everywhere(const QString&) { return {}; }

// A small school: two classes, a few students with remarks, templates, settings, two backups.
void make_school() {
  // Creating the database also makes a backup of its own, the one counted later as the start's.
  // The wait comes before the inserts, so that this copy is not still under way while rows are
  // added.
  init_db(test::data());
  test::wait_for_copies();
  sql("INSERT INTO classes (class_name, school_type, teacher_name) VALUES "
      "('4年1組', '小学校', '佐藤'), ('4年2組', '小学校', '鈴木')");
  // The class ids 1 and 2 here, and the student ids 1 to 3 below, rely on a fresh database that
  // numbers rows from 1 in the order of insertion. Call this once per WorkDir.
  sql("INSERT INTO students (class_id, attendance_number, student_name) VALUES "
      "(1, 1, '青木 花子'), (1, 2, '井上 太郎'), (2, 1, '上田 次郎')");
  // The rows hold a NULL memo, a filled memo and an empty final text, so the comparisons after a
  // move run over NULL, text and empty string.
  sql("INSERT INTO shoken_records (student_id, term, subject_name, fact_memo, final_text, status) "
      "VALUES (1, '1学期', '国語', '音読', '音読に進んで取り組みました。', '完了'), "
      "(2, '1学期', '算数', NULL, '計算を丁寧に進めました。', '完了'), "
      "(3, '2学期', '総合', 'メモ', '', '未入力')");
  sql("INSERT INTO templates (school_type, subject_name, template_text) VALUES "
      "('小学校', '国語', '〜に取り組みました。')");
  sql("INSERT OR REPLACE INTO config (key, value) VALUES ('teacher', '佐藤')");
  // Two fixed times a month apart give two separate backups whatever the clock says when the test
  // runs.
  QVERIFY(create_automatic_backup(test::data(), "save", QDateTime(QDate(2026, 5, 1), QTime(8, 0))));
  QVERIFY(create_automatic_backup(test::data(), "save", QDateTime(QDate(2026, 6, 1), QTime(8, 0))));
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot of the same name without that ending. The class has no fields: what a
// test needs is made inside it, so a test can be moved or run alone.
class TestLocation : public QObject {
  Q_OBJECT

 private slots:
  void classifies_places_data() {
    QTest::addColumn<PlaceFacts>("facts");
    // The kind travels as an int, so PlaceKind needs no metatype of its own and a failed
    // comparison prints two plain numbers.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("where");
    const int local = int(PlaceKind::Local), network = int(PlaceKind::Network),
              sync = int(PlaceKind::SyncFolder), removable = int(PlaceKind::Removable);
    const QString onedrive = QStringLiteral("C:/Users/sato/OneDrive");

    // The name shown is the server and share only, with backslashes: //server/share/4年/所見 becomes
    // \\server\share and the folders below are dropped.
    QTest::newRow("UNC path") << windows("//server/share/4年/所見", DriveType::Remote) << network
                              << "\\\\server\\share";
    QTest::newRow("UNC path, backslashes")
        << windows("\\\\fs01\\kyoumu\\所見", DriveType::Unknown) << network << "\\\\fs01\\kyoumu";
    // The share behind the letter tells a teacher more than "Z:", so it wins when it is known. The
    // next row shows the fallback, where the letter is also put in upper case: z:/所見 gives "Z:".
    QTest::newRow("mapped drive names its share")
        << windows("Z:/所見", DriveType::Remote, "\\\\fs01\\kyoumu") << network
        << "\\\\fs01\\kyoumu";
    QTest::newRow("mapped drive without a share name")
        << windows("z:/所見", DriveType::Remote) << network << "Z:";
    QTest::newRow("USB stick") << windows("E:/所見", DriveType::Removable) << removable << "E:";
    QTest::newRow("fixed disk") << windows("C:/Users/sato/Documents/Fumidori", DriveType::Fixed)
                                << local << "";
    QTest::newRow("RAM disk") << windows("R:/所見", DriveType::RamDisk) << local << "";
    // Windows paths are compared without regard to case, so c:/users/SATO/onedrive lies under
    // C:/Users/sato/OneDrive.
    QTest::newRow("under %OneDrive%, other case")
        << with_onedrive(windows("c:/users/SATO/onedrive/所見", DriveType::Fixed), onedrive) << sync
        << "OneDrive";
    // Here the known OneDrive folder is given with backslashes and the data folder with forward
    // slashes; the two must be brought to one form before they are compared.
    QTest::newRow("under %OneDriveCommercial%, native separators")
        << with_onedrive(windows("C:/Users/sato/OneDrive - 市立第一小学校/所見", DriveType::Fixed),
                         "C:\\Users\\sato\\OneDrive - 市立第一小学校")
        << sync << "OneDrive";
    // A plain text prefix is not enough. "OneDriveBackup" starts with "OneDrive", yet it is a
    // neighbouring folder, so the match has to end at a separator.
    QTest::newRow("beside the OneDrive folder, not in it")
        << with_onedrive(windows("C:/Users/sato/OneDriveBackup/所見", DriveType::Fixed), onedrive)
        << local << "";
    // With no OneDrive folder known from the system, a path part called OneDrive decides, on any
    // drive letter.
    QTest::newRow("a OneDrive folder without the variable")
        << windows("D:/OneDrive/所見", DriveType::Fixed) << sync << "OneDrive";
    // The drive reports itself as a fixed disk, so the drive type alone would make it local. The
    // volume label gives it away here; in the next row, which has no label, the folder name does.
    QTest::newRow("Google Drive's virtual drive")
        << windows("G:/共有ドライブ/4年", DriveType::Fixed, {}, "Google Drive") << sync
        << "Google ドライブ";
    QTest::newRow("マイドライブ") << windows("G:/マイドライブ/所見", DriveType::Fixed) << sync
                                  << "Google ドライブ";
    QTest::newRow("Google Drive folder")
        << windows("C:/Users/sato/google drive/所見", DriveType::Fixed) << sync
        << "Google ドライブ";
    QTest::newRow("Dropbox") << windows("C:/Users/sato/Dropbox/所見", DriveType::Fixed) << sync
                             << "Dropbox";
    QTest::newRow("Dropbox for teams")
        << windows("C:/Users/sato/Dropbox (市立小)/所見", DriveType::Fixed) << sync << "Dropbox";
    // "Box" is too ordinary a word to match anywhere in a path, so it counts only directly under
    // the home folder. The two rows after this one hold that line: D:/Box and Boxes both stay
    // local.
    QTest::newRow("Box in the home folder")
        << windows("c:/users/sato/box/所見", DriveType::Fixed) << sync << "Box";
    QTest::newRow("a Box folder elsewhere is no sync folder")
        << windows("D:/Box/所見", DriveType::Fixed) << local << "";
    QTest::newRow("Boxes in the home folder")
        << windows("C:/Users/sato/Boxes/所見", DriveType::Fixed) << local << "";
    // Being on a network outranks the folder's name, so the OneDrive part of this path is passed
    // over. The next row checks the same order for a mapped drive, and the last row of the table
    // for an NFS home.
    QTest::newRow("sync folder on a share is the share")
        << windows("//server/share/OneDrive/所見", DriveType::Remote) << network
        << "\\\\server\\share";
    QTest::newRow("Dropbox on a mapped drive")
        << windows("Z:/Dropbox/所見", DriveType::Remote, "\\\\fs01\\home") << network
        << "\\\\fs01\\home";

    // On Linux the source is shown just as the mount table has it, forward slashes included,
    // unlike the Windows rows above.
    QTest::newRow("cifs") << linux_mount("/mnt/school/所見", "cifs", "//server/share",
                                         "/mnt/school")
                          << network << "//server/share";
    QTest::newRow("smb3") << linux_mount("/mnt/s", "smb3", "//fs01/kyoumu", "/mnt/s") << network
                          << "//fs01/kyoumu";
    QTest::newRow("nfs") << linux_mount("/srv/data/所見", "nfs", "server:/export", "/srv/data")
                         << network << "server:/export";
    QTest::newRow("nfs4") << linux_mount("/home/sato", "nfs4", "fs:/home/sato", "/home/sato")
                          << network << "fs:/home/sato";
    QTest::newRow("sshfs") << linux_mount("/home/sato/remote", "fuse.sshfs", "sato@server:/data",
                                          "/home/sato/remote")
                           << network << "sato@server:/data";
    // A FUSE mount can be remote or local. The rclone and sshfs rows must come out as network, the
    // portal and fuseblk rows further down as local, so the whole type counts and not just the
    // word "fuse".
    QTest::newRow("rclone") << linux_mount("/home/sato/gd", "fuse.rclone",
                                           "school:", "/home/sato/gd")
                            << network << "school:";
    // The source "gvfsd-fuse" names the helper and no server, which would mean nothing to the
    // reader of the notice, so the mount point is shown instead.
    QTest::newRow("GNOME's share mount names its mount point")
        << linux_mount("/run/user/1000/gvfs/smb-share:server=fs01,share=s/所見", "fuse.gvfsd-fuse",
                       "gvfsd-fuse", "/run/user/1000/gvfs")
        << network << "/run/user/1000/gvfs";
    QTest::newRow("ext4") << linux_mount("/home/sato/所見", "ext4", "/dev/nvme0n1p2", "/") << local
                          << "";
    QTest::newRow("btrfs") << linux_mount("/home/sato/所見", "btrfs", "/dev/sda2", "/home") << local
                           << "";
    QTest::newRow("tmpfs") << linux_mount("/tmp/x", "tmpfs", "tmpfs", "/tmp") << local << "";
    QTest::newRow("desktop portal (FUSE, local)")
        << linux_mount("/run/user/1000/doc/abc", "fuse.portal", "portal", "/run/user/1000/doc")
        << local << "";
    QTest::newRow("ntfs-3g disk (FUSE, local)")
        << linux_mount("/mnt/win/所見", "fuseblk", "/dev/sda3", "/mnt/win") << local << "";
    // The file system type would pass for a local disk; the removable flag decides. With no drive
    // letter to show, the mount point names the stick.
    QTest::newRow("USB stick") << linux_mount("/media/sato/USB/所見", "vfat", "/dev/sdc1",
                                              "/media/sato/USB", true)
                               << removable << "/media/sato/USB";
    QTest::newRow("~/Dropbox") << linux_mount("/home/sato/Dropbox/所見", "ext4", "/dev/sda2", "/")
                               << sync << "Dropbox";
    // The same path with a capital D is a sync folder in the row above. On Linux the two are
    // different folders, so the comparison must respect case here and ignore it on Windows.
    QTest::newRow("~/dropbox: names keep their case on Linux")
        << linux_mount("/home/sato/dropbox/所見", "ext4", "/dev/sda2", "/") << local << "";
    QTest::newRow("~/OneDrive") << linux_mount("/home/sato/OneDrive/所見", "ext4", "/dev/sda2", "/")
                                << sync << "OneDrive";
    QTest::newRow("~/Box") << linux_mount("/home/sato/Box/所見", "ext4", "/dev/sda2", "/") << sync
                           << "Box";
    QTest::newRow("Dropbox on an NFS home")
        << linux_mount("/home/sato/Dropbox", "nfs4", "fs:/home", "/home") << network << "fs:/home";
  }
  void classifies_places() {
    QFETCH(PlaceFacts, facts);
    QFETCH(int, kind);
    QFETCH(QString, where);
    const DataPlace place = classify_place(facts);
    QCOMPARE(int(place.kind), kind);
    QCOMPARE(place.where, where);
  }

  void reads_the_mount_table() {
    // The optional fields before the lone dash vary: shared:1 in the first line, none in the
    // third, master:2 in the fourth. Type and source therefore have to be found after the dash,
    // not by counting from the left. The table writes a space as \040, and the last line has to be
    // passed over without spoiling the rest.
    const QByteArray table =
        "22 1 0:21 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "30 22 0:30 / /mnt/a rw,relatime shared:5 - cifs //server/a rw,vers=3.1.1\n"
        "31 22 0:31 / /mnt/ab rw - nfs4 fs:/ab rw\n"
        "32 22 0:32 / /mnt/with\\040space rw master:2 - fuse.sshfs sato@host:/x\\040y rw\n"
        "33 30 0:33 / /mnt/a rw - smb3 //server/over rw\n"
        "garbage line\n";
    // Starts from empty facts at each call, so a result cannot carry over from the folder asked
    // before.
    const auto read = [&](const QString& folder) {
      PlaceFacts facts;
      read_mountinfo(table, folder, facts);
      return QStringList{facts.mount_point, facts.fs_type, facts.mount_source};
    };
    QCOMPARE(read("/home/sato"), (QStringList{"/", "ext4", "/dev/sda2"}));
    // A later mount on the same point hides the earlier one.
    QCOMPARE(read("/mnt/a/所見"), (QStringList{"/mnt/a", "smb3", "//server/over"}));
    // /mnt/ab begins with the text /mnt/a but is a mount of its own. /mnt/abc, next, is under
    // neither of them and falls back to the root mount.
    QCOMPARE(read("/mnt/ab"), (QStringList{"/mnt/ab", "nfs4", "fs:/ab"}));
    QCOMPARE(read("/mnt/abc"), (QStringList{"/", "ext4", "/dev/sda2"}));
    // The escape is undone in the source as well as in the mount point; otherwise this folder
    // would not match its mount and would fall back to the root.
    QCOMPARE(read("/mnt/with space/x"),
             (QStringList{"/mnt/with space", "fuse.sshfs", "sato@host:/x y"}));
  }

  // The real seam: a test's temporary folder is on this machine's own disk (under Wine, drive C:).
  void a_temporary_folder_is_local() {
    test::WorkDir dir(QStringLiteral("所見 フォルダ"));
    const PlaceFacts facts = place_facts(dir.path());
    // Compared as file infos and not as text, since one folder can be spelt in more than one way.
    QCOMPARE(QFileInfo(facts.folder), QFileInfo(dir.path()));
    QCOMPARE(int(data_place(dir.path()).kind), int(PlaceKind::Local));
    QCOMPARE(facts.home, QDir::homePath());
    // The branch is chosen at run time from the facts themselves, so both halves compile on either
    // system.
    if (facts.windows) {
      QCOMPARE(int(facts.drive_type), int(DriveType::Fixed));
      QVERIFY(!facts.unc);
    } else {
      // From the mount table: the mount that holds the folder, and its type.
      QVERIFY(!facts.fs_type.isEmpty());
      // The root needs its own case: adding a separator to "/" gives "//", which no ordinary
      // folder starts with. The separator in the last test keeps /mnt/ab from passing as a folder
      // under /mnt/a.
      QVERIFY2(facts.mount_point == "/" || facts.folder == facts.mount_point ||
                   facts.folder.startsWith(facts.mount_point + '/'),
               qPrintable(facts.mount_point));
    }
  }

  // The real seam on a drive the system reports as a network drive. The Windows suite maps one
  // under Wine (FUMIDORI_NETWORK_FOLDER); elsewhere there is none to ask.
  void a_network_drive_of_this_system() {
    const QString folder = qEnvironmentVariable("FUMIDORI_NETWORK_FOLDER");
    if (folder.isEmpty()) QSKIP("no network drive here (the Windows suite maps one under Wine)");
    const PlaceFacts facts = place_facts(folder);
    QCOMPARE(int(facts.drive_type), int(DriveType::Remote));
    const DataPlace place = data_place(folder);
    QCOMPARE(int(place.kind), int(PlaceKind::Network));
    // The name depends on how the drive was mapped, the share or just the letter, so the test asks
    // only that there is one.
    QVERIFY2(!place.where.isEmpty(), qPrintable(place.where));
  }

  void names_conflict_copies_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("copy");
    // The accepted names have the data file's base name followed by a dash and some text, by a
    // space and filled brackets, or by a number in brackets with no space between. The extension
    // may be in either case.
    QTest::newRow("OneDrive") << "shoken_data_v9-SATO-PC.db" << true;
    QTest::newRow("OneDrive, numbered") << "shoken_data_v9-職員室PC-2.db" << true;
    QTest::newRow("numbered") << "shoken_data_v9 (1).db" << true;
    QTest::newRow("numbered, no space") << "shoken_data_v9(2).db" << true;
    QTest::newRow("Dropbox") << "shoken_data_v9 (Sato's conflicted copy 2026-07-01).db" << true;
    QTest::newRow("Dropbox, Japanese")
        << "shoken_data_v9 (佐藤 の競合コピー 2026-07-01).db" << true;
    QTest::newRow("Box") << "shoken_data_v9 (Conflicted copy 2026-07-01 123456).db" << true;
    QTest::newRow("upper-case extension") << "shoken_data_v9 (1).DB" << true;
    QTest::newRow("the data file") << "shoken_data_v9.db" << false;
    // The year copies add an underscore and a year to the same base name. They must not be taken
    // for conflict copies, or the notice would warn about them.
    QTest::newRow("year copy") << "shoken_data_v9_2026年度.db" << false;
    QTest::newRow("second year copy") << "shoken_data_v9_2026年度_2.db" << false;
    QTest::newRow("journal") << "shoken_data_v9.db-journal" << false;
    QTest::newRow("a copy's journal") << "shoken_data_v9 (1).db-journal" << false;
    QTest::newRow("moved file") << "shoken_data_v9.db.移動済み" << false;
    QTest::newRow("a backup") << "shoken_v9_auto_20260701_080000.db" << false;
    // From here on the names come close to an accepted form and lack one part: text after the
    // dash, a number in the brackets, or the space that bracketed letters need.
    QTest::newRow("bare dash") << "shoken_data_v9-.db" << false;
    QTest::newRow("no number") << "shoken_data_v9().db" << false;
    QTest::newRow("letters without space") << "shoken_data_v9(a).db" << false;
    QTest::newRow("empty brackets") << "shoken_data_v9 ().db" << false;
    QTest::newRow("older version's file") << "shoken_data_v8.db" << false;
  }
  void names_conflict_copies() {
    QFETCH(QString, name);
    QFETCH(bool, copy);
    QCOMPARE(is_conflict_copy_name(name), copy);
  }

  void lists_conflict_copies_beside_the_file() {
    test::WorkDir dir;
    // Two of these names are to be found. The copy under backup/ has a matching name but lies one
    // level down, which shows that subfolders are not searched.
    for (const char* name : {"shoken_data_v9.db", "shoken_data_v9 (1).db", "shoken_data_v9-PC2.db",
                             "shoken_data_v9_2026年度.db", "shoken_data_v9.db.移動済み",
                             "backup/shoken_data_v9 (2).db", "shoken_data_v9-PC2.db-journal"}) {
      // Makes backup/ for the one name that needs it; opening a file does not create its folder.
      QDir().mkpath(QFileInfo(dir.file(name)).path());
      QFile file(dir.file(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(dir.file("shoken_data_v9 (3).db"));  // a folder, not a copy
    // The order is compared too: the name with a space comes before the one with a dash.
    QCOMPARE(conflict_copies(dir.path()),
             (QStringList{"shoken_data_v9 (1).db", "shoken_data_v9-PC2.db"}));
  }

  void moves_the_data_to_this_pc() {
    test::WorkDir dir(QStringLiteral("共有/4年"));
    make_school();
    // Something not from the program in the backup folder goes along as it is.
    QFile note(dir.file("backup/メモ.txt"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("3学期のバックアップは別のUSBにもある");
    note.close();
    // Read before the move, because afterwards the old data file no longer has the name
    // test::data() points to.
    const QStringList rows = all_rows();
    const QStringList backups = dir.backups();
    QCOMPARE(backups.size(), 4);  // the start's, two saves and the note
    // Nothing here creates this folder, so the move has to make all its missing levels. The ".."
    // parts are left in on purpose: the check on away->folder below expects the path to be
    // recorded in its cleaned form.
    const QString to = QDir(dir.path()).absoluteFilePath("../../このPC/ドキュメント/Fumidori");

    const MoveOutcome outcome = move_data_to(test::data(), to);
    QVERIFY2(outcome.moved, qPrintable(outcome.failure));
    QVERIFY(outcome.failure.isEmpty());

    const DataFile moved(to);
    QCOMPARE(all_rows(moved.path()), rows);
    QCOMPARE(test::integrity(moved.path()), QStringLiteral("ok"));
    QCOMPARE(QDir(moved.backup_dir()).entryList(QDir::Files, QDir::Name), backups);
    // The backups are read from both folders after the move, so they must be copied and the
    // originals left in place. Databases are compared by their rows, the note by its text.
    for (const QString& name : backups) {
      if (name.endsWith(".db"))
        QCOMPARE(all_rows(moved.backup_path(name)), all_rows(test::data().backup_path(name)));
    }
    QFile copied(moved.backup_path("メモ.txt"));
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(copied.readAll()),
             QStringLiteral("3学期のバックアップは別のUSBにもある"));
    // Nothing half-written is left in the new folder.
    QCOMPARE(QDir(to).entryList(QDir::Files | QDir::Hidden), QStringList{DATA_FILE_NAME});

    // The old file is renamed, keeps every row and says where the data went.
    QVERIFY(!QFileInfo::exists(test::data().path()));
    QVERIFY(!QFileInfo::exists(test::data().path() + "-journal"));
    const QString old = dir.file("shoken_data_v9.db.移動済み");
    QVERIFY(QFileInfo(old).isFile());
    // Looks for each row instead of comparing the whole lists, because the old file has also
    // gained the rows that say where the data went.
    for (const QString& row : rows) QVERIFY2(all_rows(old).contains(row), qPrintable(row));
    const auto away = moved_away(dir.path());
    QVERIFY(away.has_value());
    QCOMPARE(away->folder, QDir::cleanPath(to));
    QCOMPARE(away->computer, QSysInfo::machineHostName());
    QVERIFY(away->when.isValid());
    // A day either way is more than any time zone offset, so this checks that the time belongs to
    // this move without asking for an exact match.
    QVERIFY(qAbs(away->when.secsTo(QDateTime::currentDateTime())) < 24 * 3600);
    // The new folder's own file is what the program opens and writes from now on.
    QVERIFY(!moved_away(to).has_value());
    {
      // The block closes the writing connection before the read-only one opens, so the value read
      // below comes from what was committed to the file.
      Connection db(moved, Connection::Mode::Write);
      db.prepare("UPDATE shoken_records SET final_text = ? WHERE id = 1")
          .bind(1, "新しい所見")
          .run();
      db.commit();
    }
    Connection check(moved, Connection::Mode::ReadOnly);
    Statement st = check.prepare("SELECT final_text FROM shoken_records WHERE id = 1");
    QVERIFY(st.step());
    QCOMPARE(st.text(0), QStringLiteral("新しい所見"));
  }

  void refuses_a_folder_that_has_data_or_is_the_same() {
    test::WorkDir dir(QStringLiteral("元"));
    make_school();
    const QString other = dir.file("../先");
    QVERIFY(QDir().mkpath(other));
    QFile existing(other + "/" + DATA_FILE_NAME);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    // The content is not a database at all, and the folder is still refused: a file of that name
    // is enough, and it must not be overwritten.
    existing.write("another teacher's file");
    existing.close();
    const QStringList here = folder_state(dir.path());
    const QStringList there = folder_state(other);

    MoveOutcome outcome = move_data_to(test::data(), other);
    QVERIFY(!outcome.moved);
    QVERIFY2(outcome.failure.contains(QStringLiteral("すでにデータファイル")),
             qPrintable(outcome.failure));
    // The "/." spells the current folder differently, so comparing the two paths as plain text
    // would miss that they are the same.
    outcome = move_data_to(test::data(), dir.path() + "/.");
    QVERIFY(!outcome.moved);
    QVERIFY2(outcome.failure.contains(QStringLiteral("いまデータファイルがあるフォルダ")),
             qPrintable(outcome.failure));
    // Both sides are compared, since a refused move may change neither the source nor the folder
    // it was pointed at.
    QCOMPARE(folder_state(dir.path()), here);
    QCOMPARE(folder_state(other), there);
    QVERIFY(!moved_away(dir.path()).has_value());
  }

  void a_failure_part_way_leaves_the_old_file_in_use_data() {
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<long long>("allowed");
    // The fragment picks the files by part of their path, here the temporary file the data is
    // first written to. With 0 allowed the first write fails; with 4096 some of it gets through,
    // so a partly written file has to be cleared away.
    QTest::newRow("disk full at the data file") << "移動先/.~shoken_data_v9" << 0LL;
    QTest::newRow("disk full half-way through it") << "移動先/.~shoken_data_v9" << 4096LL;
    QTest::newRow("disk full at a backup") << "移動先/backup/" << 0LL;
  }
  void a_failure_part_way_leaves_the_old_file_in_use() {
    QFETCH(QString, fragment);
    QFETCH(long long, allowed);
    test::WorkDir dir(QStringLiteral("元"));
    make_school();
    const QStringList before = folder_state(dir.path());
    const QString to = dir.file("../移動先");
    {
      // The faults last as long as this object. Closing the block ends them, so the checks that
      // follow work with ordinary file access.
      test::FaultVfs vfs;
      vfs.fail_writes(fragment, SQLITE_FULL, allowed);
      const MoveOutcome outcome = move_data_to(test::data(), to);
      QVERIFY(!outcome.moved);
      // The expected wording comes from the same function the program uses, so a change of text
      // there does not break this test.
      QVERIFY2(outcome.failure.contains(store_failure_reason(SQLITE_FULL)),
               qPrintable(outcome.failure));
    }
    QCOMPARE(folder_state(dir.path()), before);
    // The move made this folder itself, so it has to take it away again, along with anything
    // already copied into it.
    QVERIFY2(!QFileInfo::exists(to), qPrintable(folder_state(to).join('\n')));
    QVERIFY(!moved_away(dir.path()).has_value());
    // Done after the folder comparison because it changes the file. It shows that the old file
    // still takes writes and was not left locked or marked as moved.
    write_config(test::data(), "after", "書ける");
    QCOMPARE(read_config(test::data(), "after"), QStringLiteral("書ける"));
  }

  // The last step, the rename, fails (something of that name is in the way): the rows that named
  // the new folder go again and the new folder is emptied.
  void a_failed_rename_takes_the_move_back() {
    test::WorkDir dir(QStringLiteral("元"));
    make_school();
    // A folder with something in it holds the name the old file is to get, so the rename cannot
    // replace it and fails after the copying is done.
    QVERIFY(QDir().mkpath(dir.file("shoken_data_v9.db.移動済み/中身")));
    const QStringList rows = all_rows();
    const QString to = dir.file("../移動先");
    QVERIFY(QDir().mkpath(to));
    const MoveOutcome outcome = move_data_to(test::data(), to);
    QVERIFY(!outcome.moved);
    QVERIFY(!outcome.failure.isEmpty());
    // Equal and not merely contained: the rows that name the new folder are written before the
    // rename, so a failure there has to remove them.
    QCOMPARE(all_rows(), rows);
    QVERIFY(QFileInfo(test::data().path()).isFile());
    // The folder was there before: it stays, empty.
    QCOMPARE(QDir(to).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
  }

  void moved_away_needs_the_renamed_file_alone() {
    test::WorkDir dir;
    QVERIFY(!moved_away(dir.path()).has_value());
    // Unreadable: the data went somewhere, the file does not say where.
    QFile junk(dir.file("shoken_data_v9.db.移動済み"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    auto away = moved_away(dir.path());
    QVERIFY(away.has_value());
    QVERIFY(away->folder.isEmpty());
    // A data file in the folder is the one in use, whatever else lies beside it.
    init_db(test::data());
    test::wait_for_copies();
    QVERIFY(!moved_away(dir.path()).has_value());
  }

  void the_box_says_what_can_go_wrong_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("also");
    // The start column fixes the opening sentence with the place named in it; the also column
    // picks the advice that belongs to this kind of place alone.
    QTest::newRow("network") << int(PlaceKind::Network) << "\\\\server\\share"
                             << "このデータファイルはネットワーク上（\\\\server\\share）にあります"
                                "。同時に２台以上で開くと"
                                "ファイルが壊れることがあります。"
                             << "同時に開くのは１台だけ";
    QTest::newRow("sync folder")
        << int(PlaceKind::SyncFolder) << "OneDrive"
        << "このデータファイルはクラウドの同期フォルダ（OneDrive）にあります。"
        << "同期が終わった";
    QTest::newRow("removable") << int(PlaceKind::Removable) << "E:"
                               << "このデータファイルは取り外せるドライブ（E:）にあります。"
                               << "プログラムを閉じてから";
  }
  void the_box_says_what_can_go_wrong() {
    QFETCH(int, kind);
    QFETCH(QString, where);
    QFETCH(QString, start);
    QFETCH(QString, also);
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    RecordingDesktop desktop;
    const DataPlace place{PlaceKind(kind), where};
    // Two answers for the two calls below. The first value is the index of the button pressed, 0
    // for 続ける and 1 for the move; the second is whether the box was ticked. An empty return value
    // means the program stays with the folder it has.
    desktop.script.choices = {{0, false}, {0, false}};
    QCOMPARE(show_location_notice(nullptr, desktop, test::data(), place, {}, true), QString());
    const test::Box box = desktop.script.take_box();
    QCOMPARE(box.kind, QStringLiteral("choice"));
    QCOMPARE(box.title, QStringLiteral("データファイルの場所"));
    QVERIFY2(box.text.startsWith(start), qPrintable(box.text));
    QVERIFY2(box.text.contains(also), qPrintable(box.text));
    QVERIFY(box.text.contains(QStringLiteral("「📦 このパソコンに移す」")));
    QCOMPARE(desktop.script.choice_buttons.last(), (QStringList{"続ける", "📦 このパソコンに移す"}));
    QCOMPARE(desktop.check_texts.last(), QStringLiteral("次から表示しない"));
    // The default button is 続ける, so pressing Enter without reading cannot start a move.
    QCOMPARE(desktop.defaults.last(), 0);
    QVERIFY(!read_config(test::data(), LOCATION_NOTICE_HIDDEN_KEY).has_value());
    // Not ticked: shown again at the next start.
    show_location_notice(nullptr, desktop, test::data(), place, {}, true);
    QCOMPARE(desktop.script.take_box().kind, QStringLiteral("choice"));
    // An empty text means that no scripted answer is left over, so the calls above asked just as
    // often as expected.
    QCOMPARE(desktop.script.unconsumed(), QString());
  }

  void nothing_to_say_on_this_pc() {
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    RecordingDesktop desktop;
    // An empty place stands for this PC's own disk. No answer is scripted, because no box may
    // open.
    QCOMPARE(show_location_notice(nullptr, desktop, test::data(), {}, {}, true), QString());
    QVERIFY(desktop.script.boxes.empty());
    QCOMPARE(location_notice_text({}, {}, true), QString());
  }

  void do_not_show_again_is_kept_per_place() {
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    RecordingDesktop desktop;
    const DataPlace share{PlaceKind::Network, "\\\\server\\share"};
    // Goes on without moving, with the box ticked. That stores the key checked below, which the
    // unticked case in the test above must leave unset.
    desktop.script.choices = {{0, true}};
    show_location_notice(nullptr, desktop, test::data(), share, {}, true);
    QCOMPARE(desktop.script.take_box().kind, QStringLiteral("choice"));
    QVERIFY(read_config(test::data(), LOCATION_NOTICE_HIDDEN_KEY).has_value());
    // The same place: not again.
    show_location_notice(nullptr, desktop, test::data(), share, {}, true);
    QVERIFY(desktop.script.boxes.empty());
    // Another risky place, or another share, or a conflict copy that appeared: told again.
    desktop.script.choices = {{0, false}, {0, false}, {0, false}};
    show_location_notice(nullptr, desktop, test::data(), {PlaceKind::SyncFolder, "Dropbox"}, {},
                         true);
    show_location_notice(nullptr, desktop, test::data(), {PlaceKind::Network, "\\\\other\\s"}, {},
                         true);
    // This share was ticked away above, but then there was no copy beside the file. The new copy
    // makes it a different case, so the earlier tick does not silence it.
    show_location_notice(nullptr, desktop, test::data(), share, {"shoken_data_v9 (1).db"}, true);
    QCOMPARE(desktop.script.boxes.size(), size_t(3));
    desktop.script.boxes.clear();
    QCOMPARE(desktop.script.unconsumed(), QString());
  }

  void names_conflict_copies_in_the_box() {
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    RecordingDesktop desktop;
    const QStringList copies = {"shoken_data_v9 (1).db", "shoken_data_v9-PC2.db"};
    desktop.script.choices = {{0, false}, {0, false}};
    show_location_notice(nullptr, desktop, test::data(), {PlaceKind::SyncFolder, "Google ドライブ"},
                         copies, true);
    QString text = desktop.script.take_box().text;
    QVERIFY2(text.startsWith(QStringLiteral("このデータファイルはクラウドの同期フォルダ（Google "
                                            "ドライブ）にあります。")),
             qPrintable(text));
    for (const QString& name : copies) QVERIFY2(text.contains(name), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("いまのデータファイルにない所見")));
    QVERIFY(text.contains(QStringLiteral("「📥 ほかの先生のデータファイルから取り込む」")));
    // On this PC's disk the copies alone are told, with nowhere to move to.
    show_location_notice(nullptr, desktop, test::data(), {}, copies, true);
    text = desktop.script.take_box().text;
    QVERIFY2(text.startsWith(QStringLiteral("このフォルダには、同期ソフトが作った")),
             qPrintable(text));
    // With the data already on a local disk a move would help nothing, so the button is gone. The
    // tick remains, since the copies can still be told once and then hidden.
    QCOMPARE(desktop.script.choice_buttons.last(), QStringList{"続ける"});
    QCOMPARE(desktop.check_texts.last(), QStringLiteral("次から表示しない"));
  }

  void a_file_another_program_holds_gets_no_move_and_no_tick() {
    test::WorkDir dir;
    init_db(test::data());
    test::wait_for_copies();
    const QStringList before = folder_state(dir.path());
    RecordingDesktop desktop;
    // The script answers with a tick although this box offers none. The unchanged folder at the
    // end shows that such a tick is not stored in a file another program holds.
    desktop.script.choices = {{0, true}};
    QCOMPARE(show_location_notice(nullptr, desktop, test::data(),
                                  {PlaceKind::Network, "\\\\server\\share"}, {}, false),
             QString());
    const QString text = desktop.script.take_box().text;
    QVERIFY(!text.contains(QStringLiteral("📦")));
    QCOMPARE(desktop.script.choice_buttons.last(), QStringList{"続ける"});
    QCOMPARE(desktop.check_texts.last(), QString());
    QCOMPARE(folder_state(dir.path()), before);
    QVERIFY(desktop.script.choosers.isEmpty());
  }

  void the_move_button_moves_and_names_the_new_folder() {
    test::WorkDir dir(QStringLiteral("共有"));
    make_school();
    const QStringList rows = all_rows();
    RecordingDesktop desktop;
    const QString to = QDir::cleanPath(dir.file("../ローカル/Fumidori"));
    // Button 1 is the move, and the path set next is what the folder chooser will answer.
    desktop.script.choices = {{1, false}};
    desktop.script.paths = {to};
    const QString started =
        show_location_notice(nullptr, desktop, test::data(),
                             {PlaceKind::Network, "\\\\server\\share"}, {}, true, local_everywhere);
    // The return value is the folder the program is to use from now on; in the tests where no move
    // takes place it is empty.
    QCOMPARE(started, to);
    QCOMPARE(desktop.script.take_box().kind, QStringLiteral("choice"));
    QCOMPARE(desktop.script.choosers.size(), 1);
    QCOMPARE(desktop.script.choosers[0].title,
             QStringLiteral("データを移すフォルダを選んでください"));
    // The chooser opens at a folder named after the program inside the documents folder, as long
    // as the lookup finds nothing risky there.
    QCOMPARE(desktop.script.choosers[0].folder_or_path,
             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Fumidori");
    const test::Box done = desktop.script.take_box();
    QCOMPARE(done.kind, QStringLiteral("information"));
    QVERIFY2(done.text.contains(QDir::toNativeSeparators(to)), qPrintable(done.text));
    QVERIFY(done.text.contains(QStringLiteral("起動し直します")));
    QCOMPARE(all_rows(DataFile(to).path()), rows);
    QVERIFY(QFileInfo::exists(dir.file("shoken_data_v9.db.移動済み")));
    QCOMPARE(desktop.script.unconsumed(), QString());
  }

  // Many school PCs have the documents folder in OneDrive: the home folder is proposed instead.
  void proposes_a_folder_outside_a_synced_documents_folder() {
    test::WorkDir dir;
    make_school();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    RecordingDesktop desktop;
    desktop.script.choices = {{1, false}};
    // An empty path stands for a cancelled chooser. Only the folder it was opened with matters
    // here, so nothing needs to be moved.
    desktop.script.paths = {QString()};
    // Only the documents folder itself is reported as synced. The Fumidori folder inside it would
    // come back as local, so the documents folder is the one that has to be asked about.
    const auto place_of = [&](const QString& folder) {
      return folder == documents ? DataPlace{PlaceKind::SyncFolder, "OneDrive"} : DataPlace{};
    };
    show_location_notice(nullptr, desktop, test::data(), {PlaceKind::SyncFolder, "OneDrive"}, {},
                         true, place_of);
    QCOMPARE(desktop.script.choosers.size(), 1);
    QCOMPARE(desktop.script.choosers[0].folder_or_path, QDir::homePath() + "/Fumidori");
    desktop.script.take_box();
    QCOMPARE(desktop.script.unconsumed(), QString());
  }

  void refuses_to_move_to_another_risky_place() {
    test::WorkDir dir(QStringLiteral("元"));
    make_school();
    const QStringList before = folder_state(dir.path());
    // Cleaned because place_of compares it as text; with the ".." left in, a different spelling of
    // the same folder would pass as local.
    const QString to = QDir::cleanPath(dir.file("../NAS"));
    RecordingDesktop desktop;
    desktop.script.choices = {{1, false}};
    desktop.script.paths = {to};
    const auto place_of = [&](const QString& folder) {
      return folder == to ? DataPlace{PlaceKind::Network, "\\\\nas\\home"} : DataPlace{};
    };
    QCOMPARE(show_location_notice(nullptr, desktop, test::data(), {PlaceKind::Removable, "E:"}, {},
                                  true, place_of),
             QString());
    // The first box is the notice itself; the error about the chosen folder comes after it.
    desktop.script.take_box();
    const test::Box box = desktop.script.take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.startsWith(
                 QStringLiteral("選んだフォルダもネットワーク上（\\\\nas\\home）にあります。")),
             qPrintable(box.text));
    QVERIFY(box.text.contains(QStringLiteral("元のデータファイルはそのまま使えます")));
    QCOMPARE(folder_state(dir.path()), before);
    // The refusal has to come before anything is created, so the chosen folder must not exist
    // afterwards.
    QVERIFY(!QFileInfo::exists(to));
    QCOMPARE(desktop.script.unconsumed(), QString());
  }

  void a_cancelled_chooser_changes_nothing() {
    test::WorkDir dir;
    make_school();
    const QStringList before = folder_state(dir.path());
    RecordingDesktop desktop;
    desktop.script.choices = {{1, false}};
    desktop.script.paths = {QString()};
    QCOMPARE(show_location_notice(nullptr, desktop, test::data(), {PlaceKind::Removable, "E:"}, {},
                                  true),
             QString());
    // Cancelling is no error, so apart from the notice no message is expected.
    QCOMPARE(desktop.script.take_box().kind, QStringLiteral("choice"));
    QCOMPARE(desktop.script.unconsumed(), QString());
    QCOMPARE(folder_state(dir.path()), before);
  }

  void a_failed_move_says_why_and_keeps_the_old_file() {
    test::WorkDir dir(QStringLiteral("元"));
    make_school();
    const QStringList rows = all_rows();
    RecordingDesktop desktop;
    const QString to = dir.file("../満杯");
    desktop.script.choices = {{1, false}};
    desktop.script.paths = {to};
    QString started;
    {
      test::FaultVfs vfs;
      // The fragment is the name of the target folder, so writes anywhere below it fail, while the
      // old file can still be read and written.
      vfs.fail_writes("満杯", SQLITE_FULL);
      // No place lookup is passed, so the real one judges the target. It lies beside the test's
      // own temporary folder, which an earlier test expects to be local, so the move gets as far
      // as writing.
      started = show_location_notice(nullptr, desktop, test::data(), {PlaceKind::SyncFolder, "Box"},
                                     {}, true);
    }
    QCOMPARE(started, QString());
    QCOMPARE(desktop.script.take_box().kind, QStringLiteral("choice"));
    const test::Box box = desktop.script.take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QCOMPARE(box.title, QStringLiteral("データを移せませんでした"));
    QVERIFY2(box.text.contains(store_failure_reason(SQLITE_FULL)), qPrintable(box.text));
    QVERIFY(box.text.contains(QStringLiteral("元のデータファイルはそのまま使えます")));
    // The old file keeps its name and its rows, as the message promises, and the half-made target
    // folder is gone.
    QCOMPARE(all_rows(), rows);
    QVERIFY(!QFileInfo::exists(to));
    QCOMPARE(desktop.script.unconsumed(), QString());
  }
};

// The test class is defined in a .cpp file, so the moc output for its Q_OBJECT has to be included
// at the end, after the class; without it the program would not link.
FUMIDORI_TEST_MAIN(TestLocation)
#include "test_location.moc"

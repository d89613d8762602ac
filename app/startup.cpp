/*
 * Takes a start from a folder to a data file open for writing or only for reading, and holds
 * backup copies back until the window has painted. main calls data_folder_for first, because data
 * moved elsewhere changes the folder or ends the start. open_data_folder then turns the lock's
 * state into the writable flag on the DataFile, which check_data_place and the window read later.
 * Failures are told here through Desktop, so a caller only acts on the returned value. The window
 * uses read_only_line and ask_to_take_over again when it rechecks the lock.
 */
#include "app/startup.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QProcess>
#include <QSysInfo>
#include <QTimer>
#include <QWidget>

#include "location/conflict_copies.h"
#include "location/data_place.h"
#include "location/move_data.h"
#include "location/ui/location_notice.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_lock.h"
#include "store/database.h"
#include "years/school_year.h"

namespace fumidori {

// Only a StartupError becomes a box and false; another exception type passes through to the
// caller. The leftovers are touched only after init_db has succeeded.
bool prepare_data_file(const DataFile& data, Desktop& desktop) {
  try {
    init_db(data);
    remove_year_copy_leftovers(data);
    return true;
  } catch (const StartupError& e) {
    desktop.error(
        nullptr, QStringLiteral("起動エラー"),
        QStringLiteral("「%1」を作成または開くことができないため、プログラムを起動できません。\n\n"
                       "理由: %2\n\n"
                       "フォルダに書き込めるか、ほかのプログラムがファイルを使っていないかを"
                       "確かめてから、もう一度起動してください。")
            .arg(e.path(), e.reason()));
    return false;
  }
}

namespace {

// Opens the data file that another program writes, to be read only: nothing is created, no copy is
// taken, no row is written.
bool prepare_read_only(const DataFile& data, Desktop& desktop) {
  try {
    Connection db(data, Connection::Mode::ReadOnly);
    // SQLite can open an empty file as a valid database without tables, so opening alone proves
    // little. The error is thrown inside the try to end in the same box as a failed open.
    if (!db.has_table(QStringLiteral("shoken_records"))) {
      throw StoreError(QStringLiteral("file is not a database"), SQLITE_NOTADB);
    }
    return true;
  } catch (const StoreError& e) {
    desktop.error(
        nullptr, QStringLiteral("起動エラー"),
        QStringLiteral("「%1」を読み取り専用で開くことができないため、プログラムを起動できません。\n\n"
                       "理由: %2\n詳細: %3")
            .arg(data.path(), e.reason(), e.message()));
    return false;
  }
}

QString holder_words(const LockHolder& holder) {
  const QString since = holder_since(holder);
  return since.isEmpty() ? holder_name(holder)
                         : holder_name(holder) + QStringLiteral("（") + since +
                               QStringLiteral("から）");
}

}  // namespace

// MainWindow::check_lock_again cuts this text at its first full-width colon and shows the rest, so
// the prefix must keep exactly that colon.
QString read_only_line(const DataLock& lock) {
  const QString since = holder_since(lock.holder());
  return QStringLiteral("読み取り専用：") + holder_name(lock.holder()) + QStringLiteral("が") +
         (since.isEmpty() ? QString() : since + QStringLiteral("から")) +
         QStringLiteral("使用中です");
}

// Takes nothing over itself: true only means that the user agreed twice, and the caller then calls
// take_over().
bool ask_to_take_over(QWidget* parent, Desktop& desktop, const DataLock& lock) {
  const QString who = holder_words(lock.holder());
  Desktop::Choice choice;
  choice.title = QStringLiteral("データファイルは使用中です");
  choice.text = who + QStringLiteral(
                          "で使用中です。そのパソコンでプログラムを終了してから開いてください。");
  choice.buttons = {QStringLiteral("読み取り専用で開く"), QStringLiteral("使用中を解除して開く")};
  choice.default_button = 0;
  // The result is an index into the buttons: 1 is the take-over, and any other value leaves the
  // file read-only.
  if (desktop.choose(parent, choice) != 1) return false;
  return desktop.question(
      parent, QStringLiteral("使用中の解除"),
      who + QStringLiteral("のプログラムがまだ開いていると、2台のパソコンが同時にこのデータファイ"
                           "ルに書き込むことになり、ファイルが壊れることがあります。\n\n"
                           "そのパソコンでプログラムが終了していることを確かめましたか？"
                           "使用中を解除して開きますか？"));
}

QString data_folder_for(const QString& folder, Desktop& desktop) {
  const std::optional<MovedData> moved = moved_away(folder);
  if (!moved) return folder;
  const QString when = moved->when.isValid()
                           ? moved->when.toString(QStringLiteral("yyyy年M月d日 H:mm")) +
                                 QStringLiteral("に")
                           : QString();
  // A record without a computer name counts as this one, and case is ignored: "PC-01" matches
  // "pc-01".
  const bool here =
      moved->computer.isEmpty() ||
      moved->computer.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
  // A path recorded on another computer may name a different folder here, so it is followed only
  // when the computer matches and the data file is really there.
  if (!moved->folder.isEmpty() && here && QDir(moved->folder).exists(DATA_FILE_NAME)) {
    desktop.information(nullptr, QStringLiteral("データの場所"),
                        QStringLiteral("このフォルダのデータは、%1このパソコンの「%2」に移してあり"
                                       "ます。そちらのデータを開きます。")
                            .arg(when, QDir::toNativeSeparators(moved->folder)));
    return moved->folder;
  }
  QString where;
  if (moved->folder.isEmpty()) {
    where = QStringLiteral("ほかのフォルダ");
  } else if (here) {
    where = QStringLiteral("「%1」").arg(QDir::toNativeSeparators(moved->folder));
  } else {
    where = QStringLiteral("%1の「%2」").arg(moved->computer, QDir::toNativeSeparators(moved->folder));
  }
  desktop.error(nullptr, QStringLiteral("データの場所"),
                QStringLiteral("このフォルダのデータは、%1%2に移してあります（元のファイルは「%3」"
                               "として残っています）。")
                        .arg(when, where, QDir::toNativeSeparators(moved_file_path(folder))) +
                    (here && !moved->folder.isEmpty()
                         ? QStringLiteral("\n\n移した先にデータファイルが見つかりません。移した先の"
                                          "フォルダを確かめてください。")
                         : QStringLiteral("\n\nそのパソコンのフォルダからプログラムを起動してく"
                                          "ださい。")));
  // main takes the empty string as the sign to quit with code 1.
  return QString();
}

QString check_data_place(DataFile& data, Desktop& desktop) {
  const DataPlace place = data_place(data.folder());
  data.set_exclusive_locking(place.kind == PlaceKind::Network);
  const QStringList copies = conflict_copies(data.folder());
  return show_location_notice(nullptr, desktop, data, place, copies, data.writable());
}

// The new folder is passed as the working directory, which is where main looks for the data. main
// drops its lock before this call, so the new process can take one.
bool start_again_from(const QString& folder, Desktop& desktop) {
  if (QProcess::startDetached(QCoreApplication::applicationFilePath(), {}, folder)) return true;
  desktop.error(nullptr, QStringLiteral("エラー"),
                QStringLiteral("プログラムを起動し直せませんでした。もう一度プログラムを起動して"
                               "ください。移したデータ（「%1」）が開きます。")
                    .arg(QDir::toNativeSeparators(folder)));
  return false;
}

bool open_data_folder(DataFile& data, DataLock& lock, Desktop& desktop) {
  DataLock::State state = lock.take();
  if (state == DataLock::State::InUseElsewhere && ask_to_take_over(nullptr, desktop, lock)) {
    state = lock.take_over();
  }
  // Reached also when the take-over was declined or did not succeed, as `state` then still names
  // another user.
  if (state == DataLock::State::InUseHere || state == DataLock::State::InUseElsewhere) {
    data.set_writable(false);
    return prepare_read_only(data, desktop);
  }
  // Unavailable: a folder that takes no lock file takes no data file either, and the start says
  // why.
  data.set_writable(true);
  return prepare_data_file(data, desktop);
}

namespace {

// Lets the copies go once the window has painted for the first time.
class FirstPaint : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      // After this paint is done.
      QTimer::singleShot(0, this, [this] {
        BackupQueue::instance().release();
        deleteLater();
      });
    }
    // False lets the paint event go on to the window.
    return false;
  }
};

}  // namespace

// Has to come before open_data_folder, so that copies asked for during opening are held too.
void hold_start_up_copy() { BackupQueue::instance().hold(); }

void release_copies_when_painted(QWidget& window) {
  window.installEventFilter(new FirstPaint(&window));
  // A window that is not painted, such as one started minimised, still gets its copies after two
  // seconds. After a normal paint this is a second release().
  QTimer::singleShot(2000, &window, [] { BackupQueue::instance().release(); });
}

}  // namespace fumidori

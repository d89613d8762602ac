#include "app/startup.h"

#include <sqlite3.h>

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_lock.h"
#include "store/database.h"
#include "years/school_year.h"

namespace fumidori {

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

QString read_only_line(const DataLock& lock) {
  const QString since = holder_since(lock.holder());
  return QStringLiteral("読み取り専用：") + holder_name(lock.holder()) + QStringLiteral("が") +
         (since.isEmpty() ? QString() : since + QStringLiteral("から")) +
         QStringLiteral("使用中です");
}

bool ask_to_take_over(QWidget* parent, Desktop& desktop, const DataLock& lock) {
  const QString who = holder_words(lock.holder());
  Desktop::Choice choice;
  choice.title = QStringLiteral("データファイルは使用中です");
  choice.text = who + QStringLiteral(
                          "で使用中です。そのパソコンでプログラムを終了してから開いてください。");
  choice.buttons = {QStringLiteral("読み取り専用で開く"), QStringLiteral("使用中を解除して開く")};
  choice.default_button = 0;
  if (desktop.choose(parent, choice) != 1) return false;
  return desktop.question(
      parent, QStringLiteral("使用中の解除"),
      who + QStringLiteral("のプログラムがまだ開いていると、2台のパソコンが同時にこのデータファイ"
                           "ルに書き込むことになり、ファイルが壊れることがあります。\n\n"
                           "そのパソコンでプログラムが終了していることを確かめましたか？"
                           "使用中を解除して開きますか？"));
}

bool open_data_folder(DataFile& data, DataLock& lock, Desktop& desktop) {
  DataLock::State state = lock.take();
  if (state == DataLock::State::InUseElsewhere && ask_to_take_over(nullptr, desktop, lock)) {
    state = lock.take_over();
  }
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
    return false;
  }
};

}  // namespace

void hold_start_up_copy() { BackupQueue::instance().hold(); }

void release_copies_when_painted(QWidget& window) {
  window.installEventFilter(new FirstPaint(&window));
  QTimer::singleShot(2000, &window, [] { BackupQueue::instance().release(); });
}

}  // namespace fumidori

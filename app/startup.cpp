#include "app/startup.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "store/backup_queue.h"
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

#include <QApplication>
#include <QDir>

#include "app/main_window.h"
#include "app/startup.h"
#include "store/data_lock.h"
#include "ui/qt_desktop.h"
#include "ui/theme.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Fumidori"));
  fumidori::setup_application_look();

  // The data file and its backups live in the folder the program is started from.
  fumidori::QtDesktop desktop;
  const QString folder = fumidori::data_folder_for(QDir::currentPath(), desktop);
  if (folder.isEmpty()) return 1;
  fumidori::DataFile data(folder);
  fumidori::hold_start_up_copy();
  // One writer at a time: the lock is held until the window is gone.
  auto lock = std::make_unique<fumidori::DataLock>(data.path());
  if (!fumidori::open_data_folder(data, *lock, desktop)) return 1;
  // A file server, a sync folder, a USB stick: said once per start, with the move to this PC.
  if (const QString moved_to = fumidori::check_data_place(data, desktop); !moved_to.isEmpty()) {
    lock.reset();
    return fumidori::start_again_from(moved_to, desktop) ? 0 : 1;
  }

  fumidori::MainWindow window(data, nullptr, std::move(lock));
  fumidori::release_copies_when_painted(window);
  window.show();
  return QApplication::exec();
}

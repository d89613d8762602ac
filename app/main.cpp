#include <QApplication>
#include <QDir>

#include "app/main_window.h"
#include "app/startup.h"
#include "ui/qt_desktop.h"
#include "ui/theme.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Fumidori"));
  fumidori::setup_application_look();

  // The data file and its backups live in the folder the program is started from.
  const fumidori::DataFile data(QDir::currentPath());
  fumidori::QtDesktop desktop;
  fumidori::hold_start_up_copy();
  if (!fumidori::prepare_data_file(data, desktop)) return 1;

  fumidori::MainWindow window(data);
  fumidori::release_copies_when_painted(window);
  window.show();
  return QApplication::exec();
}

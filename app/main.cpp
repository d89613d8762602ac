#include <QApplication>

#include "app/main_window.h"
#include "app/startup.h"
#include "ui/qt_desktop.h"
#include "ui/theme.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Fumidori"));
  fumidori::setup_application_look();

  fumidori::QtDesktop desktop;
  if (!fumidori::prepare_data_file(desktop)) return 1;

  fumidori::MainWindow window;
  window.show();
  return QApplication::exec();
}

// The library of stock phrases.
#include "app/main_window.h"

namespace fumidori {

// The phrase list is filled once the library lands; until then a subject change leaves it as it is.
void MainWindow::refresh_templates() {}

}  // namespace fumidori

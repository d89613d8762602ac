// The window's side of the settings rows.
#include "app/main_window.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/secret.h"

namespace fumidori {

void MainWindow::load_config() {
  try {
    folder_path = read_config(data_file_, QStringLiteral("folder_path")).value_or(QString());
    wording_rules = rules_from_json(read_config(data_file_, WORDING_RULES_KEY).value_or(QString()));
    // The text size the teacher chose last time; 11 when there is none or it is not a size.
    bool ok = false;
    const int size =
        read_config(data_file_, QStringLiteral("font_size")).value_or(QString()).toInt(&ok);
    current_font_size = ok && size >= 9 && size <= 20 ? size : 11;
    api_key =
        unprotect_secret(read_config(data_file_, QStringLiteral("api_key")).value_or(QString()));
  } catch (const StoreError&) {
    // The file opened a moment ago at start-up; if the rows cannot be read now, both settings
    // simply start empty and can be entered again.
    folder_path.clear();
    api_key.clear();
  }
}

}  // namespace fumidori

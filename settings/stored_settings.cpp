#include "settings/stored_settings.h"

#include "records/record_texts.h"
#include "store/connection.h"
#include "store/database.h"

namespace fumidori {

StoredSettings load_config(const DataFile& data) {
  StoredSettings settings;
  try {
    settings.folder_path = read_config(data, QStringLiteral("folder_path")).value_or(QString());
    settings.frames = frames_from_json(read_config(data, FRAMES_KEY).value_or(QString()));
    settings.record_frames =
        frames_from_json(read_config(data, RECORD_FRAMES_KEY).value_or(QString()));
    settings.wording_rules =
        rules_from_json(read_config(data, WORDING_RULES_KEY).value_or(QString()));
    bool ok = false;
    const int size = read_config(data, QStringLiteral("font_size")).value_or(QString()).toInt(&ok);
    settings.font_size = ok && size >= 9 && size <= 20 ? size : 11;
    settings.stored_api_key = read_config(data, QStringLiteral("api_key")).value_or(QString());
  } catch (const StoreError&) {
    // The file opened a moment ago at start-up; if the rows cannot be read now, both settings
    // simply start empty and can be entered again.
    settings.folder_path.clear();
    settings.stored_api_key.clear();
  }
  return settings;
}

}  // namespace fumidori

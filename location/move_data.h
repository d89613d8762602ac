// Moving the data file and its backups from a risky place (a file server, a sync folder, a USB
// stick) to a folder on this PC. The old file stays, renamed, and says where its data went.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "store/data_file.h"

namespace fumidori {

// What the old data file is renamed to once its data is in the new folder: nobody keeps writing
// it, and it still holds everything.
inline const QString MOVED_SUFFIX = QStringLiteral(".移動済み");
QString moved_file_path(const QString& folder);

struct MoveOutcome {
  bool moved = false;
  // Why not, in the teacher's words; the old file is then still in use and unchanged.
  QString failure;
};

// Copies the data file (SQLite's backup API, under a temporary name, flushed, renamed) and every
// file of its backup folder into `to_folder`, checks that every table of the copy holds the same
// rows as the original, records in the original where the data went (config rows
// moved_to_folder, moved_to_computer, moved_at) and renames it to shoken_data_v9.db.移動済み.
// Refuses the same folder and a folder that already has a data file. Any failure removes what was
// written in `to_folder` and leaves the original as it was. The caller holds no open connection.
MoveOutcome move_data_to(const DataFile& from, const QString& to_folder);

struct MovedData {
  // Empty when the renamed file could not be read: the data went somewhere, the file does not say.
  QString folder;
  QString computer;
  QDateTime when;
};
// For a folder without a data file but with shoken_data_v9.db.移動済み: where its data went.
std::optional<MovedData> moved_away(const QString& folder);

// Whether two SQLite files hold the same tables with the same rows; the first difference when
// not. Throws StoreError when one cannot be read.
std::optional<QString> content_difference(const QString& a, const QString& b);

}  // namespace fumidori

// Where the data lives: the data file and the backup folder, in the folder the program runs in.
#pragma once

#include <QString>

namespace fumidori {

inline const QString DB_FILE = QStringLiteral("shoken_data_v9.db");
inline const QString BACKUP_DIR = QStringLiteral("backup");

}  // namespace fumidori

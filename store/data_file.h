// Where the data lives: the data file and its backup folder, in one folder (the one the program is
// started from). Passed to every part that reads or writes them; tests give it a folder of their
// own.
#pragma once

#include <QDir>
#include <QString>

namespace fumidori {

inline const QString DATA_FILE_NAME = QStringLiteral("shoken_data_v9.db");
inline const QString BACKUP_FOLDER_NAME = QStringLiteral("backup");

class DataFile {
 public:
  explicit DataFile(const QString& folder) : folder_(QDir(folder).absolutePath()) {}

  const QString& folder() const { return folder_; }
  QString path() const { return folder_ + QLatin1Char('/') + DATA_FILE_NAME; }
  QString backup_dir() const { return folder_ + QLatin1Char('/') + BACKUP_FOLDER_NAME; }
  QString backup_path(const QString& name) const { return backup_dir() + QLatin1Char('/') + name; }

 private:
  QString folder_;
};

}  // namespace fumidori

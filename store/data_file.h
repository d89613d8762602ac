// Where the data lives: the data file and its backup folder, in one folder (the one the program is
// started from). Passed to every part that reads or writes them; tests give it a folder of their
// own.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace fumidori {

inline const QString DATA_FILE_NAME = QStringLiteral("shoken_data_v9.db");
inline const QString BACKUP_FOLDER_NAME = QStringLiteral("backup");

class DataFile {
 public:
  explicit DataFile(const QString& folder) : folder_(QDir(folder).absolutePath()) {}
  // An earlier year's closing copy, opened to be read only: every connection to it is read-only
  // and a write throws before it reaches the file.
  static DataFile read_only_copy(const QString& file_path) {
    DataFile copy(QFileInfo(file_path).absolutePath());
    copy.file_ = QFileInfo(file_path).absoluteFilePath();
    return copy;
  }

  const QString& folder() const { return folder_; }
  QString path() const {
    return file_.isEmpty() ? folder_ + QLatin1Char('/') + DATA_FILE_NAME : file_;
  }
  bool read_only() const { return !file_.isEmpty(); }
  // False while another program holds the data folder: every connection then opens the file
  // read-only, and a write throws before it reaches the file.
  bool writable() const { return writable_ && !read_only(); }
  void set_writable(bool writable) { writable_ = writable; }
  // On a network drive every writing connection keeps the file's lock until it ends.
  bool exclusive_locking() const { return exclusive_locking_; }
  void set_exclusive_locking(bool exclusive) { exclusive_locking_ = exclusive; }
  QString backup_dir() const { return folder_ + QLatin1Char('/') + BACKUP_FOLDER_NAME; }
  QString backup_path(const QString& name) const { return backup_dir() + QLatin1Char('/') + name; }

 private:
  QString folder_;
  QString file_;
  bool writable_ = true;
  bool exclusive_locking_ = false;
};

}  // namespace fumidori

// Each test runs in a fresh working directory of its own, with its own per-user configuration
// folder.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "store/data_file.h"

namespace fumidori::test {

class WorkDir {
 public:
  // `subfolder`, when given, is made inside the temporary directory and becomes the working
  // directory (a teacher's folder with a long Japanese path, say).
  explicit WorkDir(const QString& subfolder = QString());
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  QString path() const { return path_; }
  QString file(const QString& name) const { return QDir(path_).filePath(name); }
  // File names in the backup folder, sorted.
  QStringList backups() const;

 private:
  QTemporaryDir dir_;
  QString path_;
  QString previous_;
  QByteArray previous_config_;
};

// The data file of the current working directory (a WorkDir's, in every test).
DataFile data();

// Waits until the copies' queue has written every copy asked for, then lets the window hear of
// them (the queue tells it through the event loop).
void wait_for_copies();

// Runs SQL on the data file outside the program's own code, to set up or inspect a test.
void sql(const QString& statement);
// The first column of every row of a query, as text.
QStringList sql_column(const QString& query);

// Every row of every table of an SQLite file, as "table|cell|cell…", table by table.
QStringList all_rows(const QString& path = DATA_FILE_NAME);
// What PRAGMA integrity_check says of an SQLite file ("ok" when whole).
QString integrity(const QString& path);

// Runs SQL on any SQLite file outside the program's own code (foreign keys off, as another tool
// would), to build a hostile file.
bool run_on(const QString& path, const QString& statements);
// Every file of a folder (hidden ones too) with the hash of its bytes: what a test compares to show
// that nothing in the folder changed.
QStringList folder_state(const QString& folder);

}  // namespace fumidori::test

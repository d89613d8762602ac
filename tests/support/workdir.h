// Each test runs in a fresh working directory of its own, with its own per-user configuration
// folder.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace fumidori::test {

class WorkDir {
 public:
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }
  // File names in the backup folder, sorted.
  QStringList backups() const;

 private:
  QTemporaryDir dir_;
  QString previous_;
  QByteArray previous_config_;
};

// Runs SQL on the data file outside the program's own code, to set up or inspect a test.
void sql(const QString& statement);
// The first column of every row of a query, as text.
QStringList sql_column(const QString& query);

}  // namespace fumidori::test

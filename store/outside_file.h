// A data file that came from elsewhere (another teacher's, a backup chosen for a restore) is
// hostile until checked. It is read from a private copy, so that nothing is ever written beside
// the chosen file (no -shm, no -wal, no rolled-back journal), and only when its tables are real
// tables of the program's shape.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

#include "store/data_file.h"

class QTemporaryDir;

namespace fumidori {

class Connection;

class OutsideCopy {
 public:
  // Copies the bytes of `source`, and of its write-ahead log when it has one, into a temporary
  // folder of its own, and folds the log into the copy. Stops early when `stop` is set. Throws
  // StoreError (the stop as SQLITE_INTERRUPT).
  explicit OutsideCopy(const QString& source, const std::atomic<bool>* stop = nullptr);
  ~OutsideCopy();
  OutsideCopy(const OutsideCopy&) = delete;
  OutsideCopy& operator=(const OutsideCopy&) = delete;

  const QString& source() const { return source_; }
  const QString& path() const { return path_; }
  // The copy as a data file: every connection to it is an outside one (defensive, read only,
  // bounded in time).
  DataFile data() const { return DataFile::read_only_copy(path_); }

 private:
  QString source_;
  QString path_;
  std::unique_ptr<QTemporaryDir> folder_;
};

struct OutsideTable {
  QString name;
  QStringList columns;
};
// The tables and columns of a data file that the program reads and writes.
const QList<OutsideTable>& data_file_tables();

// Why `db` is no data file of the program's: one of `tables` missing, not a real table (a view, a
// virtual table), or without a column it needs. Looks only at sqlite_schema and the columns of
// real tables, so no SQL of the file runs. Nothing when the file will do. Throws StoreError.
std::optional<QString> outside_schema_problem(
    Connection& db, const QList<OutsideTable>& tables = data_file_tables());

}  // namespace fumidori

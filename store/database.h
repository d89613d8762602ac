// The data file: its preparation at start-up, the automatic backup copies and the settings rows.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>

#include "store/data_file.h"

namespace fumidori {

// Start-up could not prepare a file or folder; names it and says why.
class StartupError : public std::runtime_error {
 public:
  StartupError(const QString& path, const QString& reason);
  QString path() const { return path_; }
  QString reason() const { return reason_; }

 private:
  QString path_;
  QString reason_;
};

// Creates the backup folder, the five tables (those missing) and the lookup indexes, then takes the
// "startup" copy. Throws StartupError when the folder or the data file cannot be created or opened.
void init_db(const DataFile& data);

// "shoken_v9_" + tag + "_" + local time as %Y%m%d_%H%M%S + ".db"
QString backup_file_name(const QString& tag, const QDateTime& when);

struct BackupResult {
  bool written = false;
  // Why no copy could be written; empty when it was written or there was no data file to copy.
  QString failure;
  explicit operator bool() const { return written; }
};

// Copies the data file into the backup folder under backup_file_name() as one consistent snapshot,
// keeping its modification time. A backup never interrupts the teacher with a box; its failure is
// kept for backup_problem().
BackupResult create_automatic_backup(const DataFile& data,
                                     const QString& tag = QStringLiteral("auto"),
                                     const QDateTime& when = QDateTime::currentDateTime());

// Why the latest automatic backup failed, until one succeeds again; empty when all is well.
QString backup_problem();

// Copies the SQLite database `source` into `target` with SQLite's online backup API: the copy holds
// one state that really existed, even while another program writes the source, and includes what
// a write-ahead log still holds. An existing data file as `target` is replaced in one transaction;
// a `new_file` (created empty by the caller) is written in one pass, to be flushed and put in place
// by the caller. The program's own data file as `source` is opened for writing, so a journal a
// crash left is rolled back first; any other source is only read. Throws StoreError.
void copy_database(const QString& source, const QString& target, bool new_file,
                   bool source_is_data_file = false);

// Settings rows of the config table.
std::optional<QString> read_config(const DataFile& data, const QString& key);
void write_config(const DataFile& data, const QString& key, const QString& value);

}  // namespace fumidori

// Copies of the data file: the automatic backups (start-up, save, shutdown, before a restore) and
// the snapshot copy that a restore also uses.
#pragma once

#include <QDateTime>
#include <QString>

#include "store/data_file.h"

namespace fumidori {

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
// A copy failed outside create_automatic_backup's own checks (the copies' thread caught it).
void report_backup_failure(const QString& why);

// Copies the SQLite database `source` into `target` with SQLite's online backup API: the copy holds
// one state that really existed, even while another program writes the source, and includes what
// a write-ahead log still holds. An existing data file as `target` is replaced in one transaction;
// a `new_file` (created empty by the caller) is written in one pass, to be flushed and put in place
// by the caller. The program's own data file as `source` is opened for writing, so a journal a
// crash left is rolled back first; any other source is only read. Throws StoreError.
void copy_database(const QString& source, const QString& target, bool new_file,
                   bool source_is_data_file = false);

// Removes what an interrupted backup or restore left (a crash, a power cut): never good copies.
void remove_backup_leftovers(const DataFile& data);

}  // namespace fumidori

// Files the program writes for the teacher: private to the user, flushed to disk before they are
// put in place, and reached through the platform's wide-character paths.
#pragma once

#include <QFileDevice>
#include <QString>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/files.h"

namespace fumidori {

// Creates an empty file (or empties an existing one) that only its owner can read and write.
// Returns the system's reason on failure.
std::optional<QString> create_private_file(const QString& path);

// Writes a file's data, and a folder's entries (after a rename), through to the disk.
std::optional<QString> flush_file(const QString& path);
void flush_folder(const QString& path);

// Gives `to` the modification time of `from`, to the full precision of the file system (the
// standard library's Windows port keeps only whole seconds).
std::optional<QString> copy_modification_time(const QString& from, const QString& to);

// Renames `from` over `to` and makes the rename itself durable.
std::optional<QString> durable_rename(const QString& from, const QString& to);

// Reserves an empty file beside `target` (".~name-XXXXXX" + `suffix`, in the same folder, so that
// the finished file can be renamed over the target), closed again: Windows renames no open file.
// Such files an interrupted write of the same target left behind are removed first.
// The reserved path, or why the folder takes no file.
struct ReservedFile {
  QString path;
  QString failure;
};
ReservedFile reserve_beside(const QString& target, const QString& suffix);

// A shared list file read whole: only a regular file (a pipe would hang, a device never ends), and
// never more than `cap` bytes. `problem` says why not, naming the kind of file as `what`.
struct SmallFile {
  QByteArray bytes;
  QString problem;
};
SmallFile read_small_file(const QString& path, qint64 cap, const QString& what);

// The teacher's words for a system error, then the system's own text as a detail line.
QString system_failure_reason(const std::error_code& error);
// The same for a file that Qt could not open, read or write.
QString file_failure_reason(const QFileDevice& file);

}  // namespace fumidori

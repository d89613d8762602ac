#include "store/backups.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "store/connection.h"
#include "store/files.h"

namespace fumidori {

namespace {

// Written by the copies' thread, read by the window's.
std::mutex g_problem_mutex;
QString g_backup_problem;

using Handle = std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)>;

Handle open_raw(const QString& path, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
  Handle handle(db, &sqlite3_close_v2);
  if (rc != SQLITE_OK) {
    const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
    throw StoreError(db != nullptr ? QString::fromUtf8(sqlite3_errmsg(db))
                                   : QString::fromUtf8(sqlite3_errstr(rc)),
                     code);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 3000);
  return handle;
}

// Copies of an interrupted backup or restore (a crash, a power cut) are never good copies.
void remove_leftovers_in(const DataFile& data) {
  QDir backups(data.backup_dir());
  for (const QString& name :
       backups.entryList({QStringLiteral("*.partial")}, QDir::Files | QDir::Hidden)) {
    backups.remove(name);
  }
  QFile::remove(data.path() + QStringLiteral(".restoring"));
}

std::optional<QString> write_backup(const DataFile& data, const QString& target) {
  if (!QFileInfo(data.backup_dir()).isDir()) {
    return QStringLiteral("バックアップフォルダ「") + BACKUP_FOLDER_NAME +
           QStringLiteral("」が見つかりません。");
  }
  // Written under a temporary name and renamed, so a failed copy never leaves a half file that
  // looks like a good backup.
  const QString partial = target + QStringLiteral(".partial");
  if (auto failure = create_private_file(partial)) return failure;
  std::optional<QString> failure;
  try {
    copy_database(data.path(), partial, true, true);
  } catch (const StoreError& e) {
    failure = e.reason() + QStringLiteral("\n詳細: ") + e.message();
  }
  if (!failure) failure = copy_modification_time(data.path(), partial);
  if (!failure) failure = durable_rename(partial, target);
  if (failure) QFile::remove(partial);
  return failure;
}

}  // namespace

namespace {

// Every page in one step, so the copy is one state of the source; a writer in another program is
// waited for.
void run_backup(sqlite3* to, sqlite3* from) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (backup == nullptr) {
    throw StoreError(QString::fromUtf8(sqlite3_errmsg(to)), sqlite3_extended_errcode(to));
  }
  // In pieces: between two, the source is not locked, so a save that comes during a copy commits
  // at once instead of waiting for the whole copy. A source changed by another connection makes
  // SQLite start the copy again, so it still holds one state that really existed.
  constexpr int PAGES_A_STEP = 1024;
  int waited_ms = 0;  // for another program's lock, at most 3 s in all, as every write waits
  int rc = SQLITE_OK;
  do {
    rc = sqlite3_backup_step(backup, PAGES_A_STEP);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      if (waited_ms >= 3000) break;
      sqlite3_sleep(5);
      waited_ms += 5;
      rc = SQLITE_OK;
    }
  } while (rc == SQLITE_OK);
  const int finished = sqlite3_backup_finish(backup);
  if (rc == SQLITE_DONE && finished != SQLITE_OK) rc = finished;
  if (rc != SQLITE_DONE) {
    // A full disk on the target, a damaged or foreign source: the result code says which.
    const int code =
        (sqlite3_extended_errcode(to) & 0xFF) == (rc & 0xFF) ? sqlite3_extended_errcode(to) : rc;
    throw StoreError(QString::fromUtf8(sqlite3_errstr(rc)), code);
  }
}

// Writes the bytes into the (new, empty) file at `path` through SQLite's default file layer, in
// large pieces. The caller syncs it once it has its modification time.
void write_file(const QString& path, const unsigned char* data, sqlite3_int64 size) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  QByteArray full(vfs->mxPathname + 1, '\0');
  int rc = vfs->xFullPathname(vfs, path.toUtf8().constData(), static_cast<int>(full.size()),
                              full.data());
  if (rc != SQLITE_OK) throw StoreError(QString::fromUtf8(sqlite3_errstr(rc)), rc);
  sqlite3_filename name = sqlite3_create_filename(full.constData(), "", "", 0, nullptr);
  // Storage for the layer's file object, aligned for any of its members.
  std::vector<sqlite3_int64> storage(static_cast<size_t>(vfs->szOsFile) / 8 + 1, 0);
  auto* file = reinterpret_cast<sqlite3_file*>(storage.data());
  int flags = 0;
  rc = vfs->xOpen(vfs, name, file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                  &flags);
  if (rc == SQLITE_OK) {
    // The layer writes at most 128 KiB in one call.
    constexpr sqlite3_int64 PIECE = 64 * 1024;
    for (sqlite3_int64 at = 0; at < size && rc == SQLITE_OK; at += PIECE) {
      const auto n = static_cast<int>(std::min(PIECE, size - at));
      rc = file->pMethods->xWrite(file, data + at, n, at);
    }
  }
  if (file->pMethods != nullptr) file->pMethods->xClose(file);
  sqlite3_free_filename(name);
  if (rc != SQLITE_OK) throw StoreError(QString::fromUtf8(sqlite3_errstr(rc)), rc);
}

}  // namespace

void copy_database(const QString& source, const QString& target, bool new_file,
                   bool source_is_data_file) {
  // The data file may hold a journal left by a program that crashed; only a read-write connection
  // rolls it back. A chosen file is only ever read.
  Handle from =
      open_raw(source, source_is_data_file ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
  if (!new_file) {
    Handle to = open_raw(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    run_backup(to.get(), from.get());
    return;
  }
  // A new copy is taken into memory and written out in one pass: page-by-page writes to the disk
  // cost several times a plain copy. Pages are read from a mapping of the source.
  sqlite3_exec(from.get(), "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
  Handle memory = open_raw(QStringLiteral("file:snapshot?vfs=memdb"),
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI);
  run_backup(memory.get(), from.get());
  from.reset();
  sqlite3_int64 size = 0;
  unsigned char* data = sqlite3_serialize(memory.get(), "main", &size, SQLITE_SERIALIZE_NOCOPY);
  std::unique_ptr<unsigned char, decltype(&sqlite3_free)> owned(nullptr, &sqlite3_free);
  if (data == nullptr) {
    owned.reset(sqlite3_serialize(memory.get(), "main", &size, 0));
    data = owned.get();
    if (data == nullptr) throw StoreError(QStringLiteral("out of memory"), SQLITE_NOMEM);
  }
  write_file(target, data, size);
}

void remove_backup_leftovers(const DataFile& data) { remove_leftovers_in(data); }

QString backup_file_name(const QString& tag, const QDateTime& when) {
  return QStringLiteral("shoken_v9_") + tag + QLatin1Char('_') +
         when.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".db");
}

BackupResult create_automatic_backup(const DataFile& data, const QString& tag,
                                     const QDateTime& when) {
  if (!QFileInfo(data.path()).isFile()) return {};
  const auto failure = write_backup(data, data.backup_path(backup_file_name(tag, when)));
  const std::lock_guard lock(g_problem_mutex);
  g_backup_problem = failure.value_or(QString());
  return {!failure.has_value(), failure.value_or(QString())};
}

void report_backup_failure(const QString& why) {
  const std::lock_guard lock(g_problem_mutex);
  g_backup_problem = QStringLiteral("バックアップを作成できませんでした: ") + why;
}

QString backup_problem() {
  const std::lock_guard lock(g_problem_mutex);
  return g_backup_problem;
}

}  // namespace fumidori

/*
 * Moves a data file and its backups to another folder, keeping the original in use until the last
 * step. move_data_to checks both folders, copies each file under a temporary name, compares the
 * data file's copy with the original, writes into the original where its data went, and then
 * renames it. A Written object remembers the folders and finished files, so that a failure up to
 * and including the rename can be undone. moved_away later reads those rows back from the renamed
 * file. The functions open their own connections and share no state but the files.
 */
#include "location/move_data.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include "store/backups.h"
#include "store/connection.h"
#include "store/files.h"

namespace fumidori {

namespace {

// These keys are written, deleted and read back below. Changing one would make moved_away miss
// that value in files that were moved before.
const QString MOVED_TO_FOLDER = QStringLiteral("moved_to_folder");
const QString MOVED_TO_COMPUTER = QStringLiteral("moved_to_computer");
const QString MOVED_AT = QStringLiteral("moved_at");

QString failure_text(const StoreError& e) {
  return e.reason() + QStringLiteral("\n詳細: ") + e.message();
}

// A name as an SQL identifier: a double quote inside it is doubled, so a"b becomes "a""b".
QString quoted(const QString& name) {
  QString q = name;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// The first column of each result row, in the query's order. NULL gets a marker that begins with
// U+0001, so that a comparison tells it from an empty string.
QStringList column(Connection& db, const QString& sql) {
  QStringList values;
  Statement st = db.prepare(sql);
  while (st.step()) values << (st.is_null(0) ? QStringLiteral("\x01NULL") : st.text(0));
  return values;
}

// Every row of a table, each as its values in SQL's literal form (exact for numbers and blobs),
// sorted: two tables hold the same rows when these lists are equal.
QStringList table_rows(Connection& db, const QString& table) {
  const QStringList columns =
      column(db, QStringLiteral("SELECT name FROM pragma_table_info(%1)")
                     .arg(QLatin1Char('\'') +
                          QString(table).replace(QLatin1Char('\''), QStringLiteral("''")) +
                          QLatin1Char('\'')));
  if (columns.isEmpty()) return {};
  QStringList parts;
  // quote() gives the word NULL for a null, so one null column does not turn the whole || chain
  // into NULL. A row of 1, a and null becomes 1,'a',NULL.
  for (const QString& c : columns) parts << QStringLiteral("quote(%1)").arg(quoted(c));
  return column(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY 1")
                        .arg(parts.join(QStringLiteral(" || ',' || ")), quoted(table)));
}

// One file copied into `to` through a reserved name, flushed, with the original's time, renamed:
// a failed copy never leaves a half file under the real name.
std::optional<QString> copy_file(const QString& from, const QString& to, bool data_file) {
  const ReservedFile partial = reserve_beside(to, QStringLiteral(".partial"));
  if (partial.path.isEmpty()) return partial.failure;
  std::optional<QString> failure;
  try {
    copy_database(from, partial.path, true, data_file);
  } catch (const StoreError& e) {
    // The low byte is SQLite's primary result code; extended codes only add bits above it. A
    // backup that is no database goes on to the byte copy, but for the data file itself the same
    // error is a failure.
    if (data_file || (e.code() & 0xFF) != SQLITE_NOTADB) {
      failure = failure_text(e);
    } else {
      // Not an SQLite file (a note someone put there): its bytes.
      QFile::remove(partial.path);
      // QFile::copy does not overwrite, hence the removal just before. When it fails, opening the
      // source tells which side to blame: if it opens, the target could not be written.
      if (!QFile::copy(from, partial.path)) {
        QFile source(from);
        failure = source.open(QIODevice::ReadOnly)
                      ? QStringLiteral("「%1」を書き込めません。").arg(QFileInfo(to).fileName())
                      : file_failure_reason(source);
      }
    }
  }
  // Each step runs only if the ones before it succeeded. The flush precedes the rename so that the
  // real name does not appear before the contents are on disk.
  if (!failure) failure = copy_modification_time(from, partial.path);
  if (!failure) failure = flush_file(partial.path);
  if (!failure) failure = durable_rename(partial.path, to);
  if (failure) QFile::remove(partial.path);
  return failure;
}

// Tests that the copy is sound, then that it holds what the original holds. The inner block ends
// the first connection before content_difference opens the copy again.
std::optional<QString> check_copy(const QString& original, const QString& copy) {
  try {
    {
      Connection db(copy, Connection::Mode::ReadOnly);
      Statement st = db.prepare(QStringLiteral("PRAGMA integrity_check"));
      if (!st.step() || st.text(0) != QLatin1String("ok"))
        return QStringLiteral("移した先のデータファイルを確かめたところ、壊れていました。");
    }
    if (const auto difference = content_difference(original, copy)) {
      return QStringLiteral("移した先のデータファイルの中身が元と一致しませんでした（%1）。")
          .arg(*difference);
    }
  } catch (const StoreError& e) {
    return failure_text(e);
  }
  return std::nullopt;
}

// Must run after check_copy: the rows go into the original alone, and the comparison would then
// report a difference in config. The time is stored with its UTC offset (such as +09:00), so it
// names the same moment on a PC in another time zone.
void write_moved_rows(const DataFile& from, const QString& to_folder) {
  const QDateTime now = QDateTime::currentDateTime();
  const QList<std::pair<QString, QString>> rows = {
      {MOVED_TO_FOLDER, QDir::toNativeSeparators(to_folder)},
      {MOVED_TO_COMPUTER, QSysInfo::machineHostName()},
      {MOVED_AT, now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate)}};
  Connection db(from, Connection::Mode::Write);
  for (const auto& [key, value] : rows) {
    db.prepare(QStringLiteral("INSERT OR REPLACE INTO config (key, value) VALUES (?, ?)"))
        .bind(1, key)
        .bind(2, value)
        .run();
  }
  db.commit();
}

// Takes write_moved_rows back when the rename fails, so that a file still in use does not claim to
// have moved.
void remove_moved_rows(const DataFile& from) {
  Connection db(from, Connection::Mode::Write);
  for (const QString& key : {MOVED_TO_FOLDER, MOVED_TO_COMPUTER, MOVED_AT})
    db.prepare(QStringLiteral("DELETE FROM config WHERE key = ?")).bind(1, key).run();
  db.commit();
}

// What the move wrote, taken away again when it fails part-way.
class Written {
 public:
  // Called once a file is complete; until then copy_file removes its own temporary file.
  void file(const QString& path) { files_ << path; }
  // Newest first, so that undo() reaches a folder before the one that contains it.
  void folder(const QString& path) { folders_.prepend(path); }
  void undo() {
    // Files go before folders because rmdir removes only empty folders. For the same reason a
    // folder that holds something else by now stays.
    for (const QString& path : files_) QFile::remove(path);
    for (const QString& path : folders_) QDir().rmdir(path);
  }

 private:
  QStringList files_;
  QStringList folders_;
};

// Makes `path` and the folders above it that are missing, noting each for undo().
bool make_folder(const QString& path, Written& written) {
  // Walks up to the first path that exists, then creates downwards. With only /a there, /a/b/c
  // gives the list /a/b, /a/b/c, and undo() removes them in the opposite order.
  QStringList missing;
  for (QString p = QDir::cleanPath(path); !QFileInfo::exists(p);) {
    missing.prepend(p);
    const QString up = QFileInfo(p).path();
    // A root is its own parent; without this a missing drive would loop forever.
    if (up == p) break;
    p = up;
  }
  for (const QString& p : missing) {
    if (!QDir().mkdir(p)) return false;
    // Noted one by one, so that folders made before a later mkdir fails are undone too.
    written.folder(p);
  }
  // The path may have existed all along as a plain file.
  return QFileInfo(path).isDir();
}

}  // namespace

QString moved_file_path(const QString& folder) {
  return QDir(folder).absolutePath() + QLatin1Char('/') + DATA_FILE_NAME + MOVED_SUFFIX;
}

std::optional<QString> content_difference(const QString& a, const QString& b) {
  Connection first(a, Connection::Mode::ReadOnly);
  Connection second(b, Connection::Mode::ReadOnly);
  const QString schema = QStringLiteral(
      "SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_schema "
      "ORDER BY type, name");
  // Equal schemas mean the same tables and columns on both sides, so the list of tables from the
  // first file serves for both below.
  if (column(first, schema) != column(second, schema)) return QStringLiteral("表の作り");
  const QStringList tables = column(
      first, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name"));
  for (const QString& table : tables) {
    if (table_rows(first, table) != table_rows(second, table)) return table;
  }
  return std::nullopt;
}

MoveOutcome move_data_to(const DataFile& from, const QString& to_folder) {
  if (from.read_only())
    return {false, QStringLiteral("読み取り専用で開いたファイルは移せません。")};
  if (!QFileInfo(from.path()).isFile())
    return {false, QStringLiteral("データファイルが見つかりません。")};
  const QString to = QDir::cleanPath(QDir(to_folder).absolutePath());
  const QFileInfo here(from.folder());
  const QFileInfo there(to);
  // The second test sees through links to the same folder. It needs an existing target, since
  // canonicalFilePath is empty for a missing one.
  if (here == there || (there.exists() && here.canonicalFilePath() == there.canonicalFilePath()))
    return {false,
            QStringLiteral("いまデータファイルがあるフォルダです。別のフォルダを選んでください。")};
  const DataFile target(to);
  if (QFileInfo::exists(target.path())) {
    return {false, QStringLiteral("このフォルダにはすでにデータファイル（%1）があります。"
                                  "上書きしないよう、別のフォルダを選んでください。")
                       .arg(DATA_FILE_NAME)};
  }
  const QStringList backups =
      QDir(from.backup_dir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  // Name clashes are refused before anything is written, so these early returns have nothing to
  // undo.
  for (const QString& name : backups) {
    if (QFileInfo::exists(target.backup_path(name))) {
      return {false, QStringLiteral("このフォルダのバックアップフォルダにすでに同じ名前のファイル"
                                    "（%1）があります。別のフォルダを選んでください。")
                         .arg(name)};
    }
  }

  // From here on, a failure has to return through fail(), or copies would be left in the new
  // folder.
  Written written;
  const auto fail = [&](const QString& why) {
    written.undo();
    return MoveOutcome{false, why};
  };
  if (!make_folder(to, written) || !make_folder(target.backup_dir(), written))
    return fail(QStringLiteral("フォルダ「%1」を作れません。").arg(QDir::toNativeSeparators(to)));

  if (auto failure = copy_file(from.path(), target.path(), true)) return fail(*failure);
  written.file(target.path());
  for (const QString& name : backups) {
    // What an interrupted backup left is no copy worth keeping.
    if (name.endsWith(QLatin1String(".partial"))) continue;
    if (auto failure = copy_file(from.backup_path(name), target.backup_path(name), false))
      return fail(*failure);
    written.file(target.backup_path(name));
  }
  if (auto failure = check_copy(from.path(), target.path())) return fail(*failure);

  try {
    write_moved_rows(from, to);
  } catch (const StoreError& e) {
    return fail(failure_text(e));
  }
  // After a commit in rollback-journal mode no journal is left; should one be there all the same,
  // it goes with its file so that it is never taken for a later file's.
  const QString old_journal = from.path() + QStringLiteral("-journal");
  const QString moved = moved_file_path(from.folder());
  // The switch itself: until this rename succeeds the original is the file in use. If it fails,
  // the rows are taken out again and the copies removed.
  if (auto failure = durable_rename(from.path(), moved)) {
    try {
      remove_moved_rows(from);
    } catch (const StoreError&) {
      // The rows only name the new folder; the file itself is still the one in use.
    }
    return fail(*failure);
  }
  if (QFileInfo::exists(old_journal))
    durable_rename(old_journal, moved + QStringLiteral("-journal"));
  return {true, {}};
}

std::optional<MovedData> moved_away(const QString& folder) {
  // A live data file wins: a renamed one beside it is then ignored.
  if (QFileInfo::exists(DataFile(folder).path())) return std::nullopt;
  const QString moved = moved_file_path(folder);
  if (!QFileInfo(moved).isFile()) return std::nullopt;
  MovedData data;
  try {
    // A file that may have come from elsewhere (copied in with the folder): read as such.
    Connection db(moved, Connection::Mode::Outside);
    Statement st =
        db.prepare(QStringLiteral("SELECT key, value FROM config WHERE key IN (?, ?, ?)"));
    st.bind(1, MOVED_TO_FOLDER).bind(2, MOVED_TO_COMPUTER).bind(3, MOVED_AT);
    while (st.step()) {
      const QString key = st.text(0);
      const QString value = st.is_null(1) ? QString() : st.text(1);
      if (key == MOVED_TO_FOLDER) data.folder = QDir::fromNativeSeparators(value);
      if (key == MOVED_TO_COMPUTER) data.computer = value;
      if (key == MOVED_AT) data.when = QDateTime::fromString(value, Qt::ISODate);
    }
  } catch (const StoreError&) {
    // Not nullopt, since the renamed file is there and the caller should still learn of the move.
    // Values read before the error are dropped.
    return MovedData{};
  }
  return data;
}

}  // namespace fumidori

/*
 * Makes a private copy of an SQLite file from elsewhere and checks that a database has the
 * expected tables. The constructor copies the file and its write-ahead log into a temporary
 * folder, then folds the log in, so the source is only ever read. A failure or a stop leaves as a
 * StoreError. The schema check works on a connection its caller has opened, and reports a mismatch
 * as a message instead of throwing.
 */
#include "store/outside_file.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "store/connection.h"
#include "store/files.h"

namespace fumidori {

namespace {

// Carries the code SQLite gives an interrupted query, so a stop during copying looks to callers
// like one during a read.
StoreError stopped_error() { return StoreError(QStringLiteral("interrupted"), SQLITE_INTERRUPT); }

// The bytes of `from` into the new file `to`, in pieces, looking at the stop flag between them.
void copy_bytes(const QString& from, const QString& to, const std::atomic<bool>* stop) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) {
    throw StoreError(file_failure_reason(in), SQLITE_CANTOPEN);
  }
  QFile out(to);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    throw StoreError(file_failure_reason(out), SQLITE_CANTOPEN);
  }
  constexpr qint64 PIECE = 1024 * 1024;
  // Left unfilled because only the `got` bytes just read are ever written. A file of 2.5 MiB goes
  // over as 1, 1 and 0.5 MiB, and a fourth read of 0 ends the loop.
  QByteArray piece(PIECE, Qt::Uninitialized);
  for (;;) {
    if (stop != nullptr && stop->load()) throw stopped_error();
    const qint64 got = in.read(piece.data(), PIECE);
    if (got < 0) throw StoreError(file_failure_reason(in), SQLITE_IOERR_READ);
    if (got == 0) break;
    if (out.write(piece.constData(), got) != got) {
      throw StoreError(file_failure_reason(out), SQLITE_IOERR_WRITE);
    }
  }
  // Writes are buffered, so a full disk may show only here.
  if (!out.flush()) throw StoreError(file_failure_reason(out), SQLITE_IOERR_WRITE);
}

// Rolls the copied log into the copy and leaves it in rollback mode, so that every later reader
// opens a plain file (a read-only connection to a WAL file would need a -shm beside it).
void fold_log(const QString& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  // Owned before the result is checked: SQLite usually hands out a handle even when opening fails,
  // and that must be closed too.
  std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(raw, &sqlite3_close_v2);
  if (rc != SQLITE_OK) {
    throw StoreError(raw != nullptr ? QString::fromUtf8(sqlite3_errmsg(raw))
                                    : QString::fromUtf8(sqlite3_errstr(rc)),
                     raw != nullptr ? sqlite3_extended_errcode(raw) : rc);
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  char* error = nullptr;
  // Leaving WAL mode merges the log into the main file and deletes it. No -shm was copied; SQLite
  // rebuilds that index from the log.
  if (sqlite3_exec(raw, "PRAGMA journal_mode = DELETE", nullptr, nullptr, &error) != SQLITE_OK) {
    const QString message = error != nullptr ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    throw StoreError(message, sqlite3_extended_errcode(raw));
  }
}

}  // namespace

// If a step throws, the destructor does not run, but the finished member `folder_` still removes
// the folder with any partial copy.
OutsideCopy::OutsideCopy(const QString& source, const std::atomic<bool>* stop)
    : source_(QFileInfo(source).absoluteFilePath()), folder_(std::make_unique<QTemporaryDir>()) {
  if (!QFileInfo(source_).isFile()) {
    throw StoreError(QStringLiteral("no such file"), SQLITE_CANTOPEN);
  }
  if (!folder_->isValid()) {
    throw StoreError(folder_->errorString(), SQLITE_CANTOPEN);
  }
  path_ = folder_->filePath(QStringLiteral("outside.db"));
  copy_bytes(source_, path_, stop);
  // What another program has committed but not yet merged lives in the log.
  const QString log = source_ + QStringLiteral("-wal");
  // The copy's log must be named after the copy, or SQLite would not find it.
  if (QFileInfo(log).isFile()) copy_bytes(log, path_ + QStringLiteral("-wal"), stop);
  // The last look at the flag, since fold_log does not check it.
  if (stop != nullptr && stop->load()) throw stopped_error();
  fold_log(path_);
}

OutsideCopy::~OutsideCopy() = default;

// Only the listed columns are demanded: a `shoken_records` without `fact_memo` or `status` still
// passes.
const QList<OutsideTable>& data_file_tables() {
  static const QList<OutsideTable> tables = {
      {QStringLiteral("classes"),
       {QStringLiteral("id"), QStringLiteral("class_name"), QStringLiteral("school_type"),
        QStringLiteral("teacher_name")}},
      {QStringLiteral("students"),
       {QStringLiteral("id"), QStringLiteral("class_id"), QStringLiteral("attendance_number"),
        QStringLiteral("student_name")}},
      {QStringLiteral("shoken_records"),
       {QStringLiteral("id"), QStringLiteral("student_id"), QStringLiteral("term"),
        QStringLiteral("subject_name"), QStringLiteral("final_text"),
        QStringLiteral("updated_at")}},
      {QStringLiteral("templates"),
       {QStringLiteral("id"), QStringLiteral("school_type"), QStringLiteral("subject_name"),
        QStringLiteral("template_text")}},
      {QStringLiteral("config"), {QStringLiteral("key"), QStringLiteral("value")}},
  };
  return tables;
}

std::optional<QString> outside_schema_problem(Connection& db, const QList<OutsideTable>& tables) {
  // SQLite table names ignore case, so `Classes` is found as `classes`.
  Statement kind = db.prepare(QStringLiteral(
      "SELECT type, coalesce(sql, '') FROM sqlite_schema WHERE name = ? COLLATE NOCASE"));
  Statement columns = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
  for (const OutsideTable& table : tables) {
    // A statement still standing on the previous table's row refuses new bindings until it is
    // reset.
    kind.reset();
    kind.bind(1, table.name);
    if (!kind.step()) {
      return QStringLiteral("このプログラムのデータではありません（表「%1」がありません）。")
          .arg(table.name);
    }
    // A view or a virtual table runs SQL or code of the file's own when read.
    if (kind.text(0) != QLatin1String("table") ||
        kind.text(1).trimmed().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive)) {
      return QStringLiteral(
                 "このプログラムのデータではありません（「%1」が普通の表ではありません）。")
          .arg(table.name);
    }
    columns.reset();
    columns.bind(1, table.name);
    QStringList present;
    while (columns.step()) present << columns.text(0);
    for (const QString& column : table.columns) {
      // Extra columns are accepted, but case counts here: `ID` does not stand for `id`.
      if (!present.contains(column)) {
        return QStringLiteral(
                   "このプログラムのデータではありません（表「%1」に列「%2」がありません）。")
            .arg(table.name, column);
      }
    }
  }
  return std::nullopt;
}

}  // namespace fumidori

#include "store/database.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "app/shared.h"
#include "store/connection.h"

namespace fumidori {

namespace {

// The tables exactly as every earlier version of the program created them: existing files are
// opened as they are, so names, order, types, constraints and defaults must not change.
const char* const SCHEMA[] = {
    "CREATE TABLE IF NOT EXISTS classes ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "class_name TEXT NOT NULL, "
    "school_type TEXT NOT NULL, "
    "teacher_name TEXT)",

    "CREATE TABLE IF NOT EXISTS students ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "class_id INTEGER, "
    "attendance_number INTEGER DEFAULT 1, "
    "student_name TEXT NOT NULL, "
    "FOREIGN KEY (class_id) REFERENCES classes (id) ON DELETE CASCADE)",

    "CREATE TABLE IF NOT EXISTS shoken_records ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "student_id INTEGER, "
    "term TEXT DEFAULT '1学期', "
    "subject_name TEXT NOT NULL, "
    "fact_memo TEXT, "
    "final_text TEXT, "
    "status TEXT DEFAULT '未入力', "
    "updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
    "FOREIGN KEY (student_id) REFERENCES students (id) ON DELETE CASCADE)",

    "CREATE TABLE IF NOT EXISTS templates ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "school_type TEXT NOT NULL, "
    "subject_name TEXT NOT NULL, "
    "template_text TEXT NOT NULL)",

    "CREATE TABLE IF NOT EXISTS config ("
    "key TEXT PRIMARY KEY, "
    "value TEXT)",
};

// Without these every remark lookup scans the whole table; older versions ignore them.
const char* const INDEXES[] = {
    "CREATE INDEX IF NOT EXISTS idx_shoken_records_key "
    "ON shoken_records (student_id, term, subject_name)",
    "CREATE INDEX IF NOT EXISTS idx_students_class ON students (class_id)",
};

QString system_reason(const std::error_code& ec) { return QString::fromStdString(ec.message()); }

}  // namespace

StartupError::StartupError(const QString& path, const QString& reason)
    : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()),
      path_(path),
      reason_(reason) {}

void init_db() {
  namespace fs = std::filesystem;
  const fs::path backup_dir = BACKUP_DIR.toStdString();
  std::error_code ec;
  fs::create_directories(backup_dir, ec);
  if (ec || !fs::is_directory(backup_dir)) {
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    throw StartupError(QDir::current().absoluteFilePath(BACKUP_DIR), system_reason(ec));
  }

  try {
    Connection db(DB_FILE);
    for (const char* sql : SCHEMA) db.execute(QString::fromUtf8(sql));
    // SQLite falls back to read-only on a write-protected file; every save would then fail later.
    if (sqlite3_db_readonly(db.handle(), "main") == 1) {
      throw StoreError(QStringLiteral("attempt to write a readonly database"));
    }
    for (const char* sql : INDEXES) {
      // A foreign file whose tables lack these columns still opens; it only misses the speed-up.
      try {
        db.execute(QString::fromUtf8(sql));
      } catch (const StoreError&) {
      }
    }
    db.commit();
  } catch (const StoreError& e) {
    throw StartupError(QDir::current().absoluteFilePath(DB_FILE), e.message());
  }

  create_automatic_backup(QStringLiteral("startup"));
}

QString backup_file_name(const QString& tag, const QDateTime& when) {
  return QStringLiteral("shoken_v9_") + tag + QLatin1Char('_') +
         when.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".db");
}

bool create_automatic_backup(const QString& tag, const QDateTime& when) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path source = DB_FILE.toStdString();
  if (!fs::is_regular_file(source, ec)) return false;
  const fs::path dir = BACKUP_DIR.toStdString();
  if (!fs::is_directory(dir, ec)) return false;

  const fs::path target = dir / backup_file_name(tag, when).toStdString();
  // Written under a temporary name and renamed, so a failed copy never leaves a half file that
  // looks like a good backup.
  fs::path partial = target;
  partial += ".partial";
  const auto mtime = fs::last_write_time(source, ec);
  if (ec) return false;
  if (!fs::copy_file(source, partial, fs::copy_options::overwrite_existing, ec) || ec) {
    fs::remove(partial, ec);
    return false;
  }
  fs::last_write_time(partial, mtime, ec);
  if (ec) {
    fs::remove(partial, ec);
    return false;
  }
  fs::rename(partial, target, ec);
  if (ec) {
    fs::remove(partial, ec);
    return false;
  }
  return true;
}

std::optional<QString> read_config(const QString& key) {
  Connection db(DB_FILE);
  Statement st = db.prepare(QStringLiteral("SELECT value FROM config WHERE key = ?"));
  st.bind(1, key);
  if (!st.step()) return std::nullopt;
  return st.is_null(0) ? QString() : st.text(0);
}

void write_config(const QString& key, const QString& value) {
  Connection db(DB_FILE);
  db.prepare(QStringLiteral("INSERT OR REPLACE INTO config (key, value) VALUES (?, ?)"))
      .bind(1, key)
      .bind(2, value)
      .run();
  db.commit();
}

}  // namespace fumidori

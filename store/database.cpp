#include "store/database.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimeZone>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "domain/domain.h"
#include "store/backup_queue.h"
#include "store/backups.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/files.h"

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

QString data_file_id_in(Connection& db);
int guessed_school_year(Connection& db, const QDate& today);

}  // namespace

StartupError::StartupError(const QString& path, const QString& reason)
    : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()),
      path_(path),
      reason_(reason) {}

void init_db(const DataFile& data) {
  namespace fs = std::filesystem;
  const fs::path backup_dir = fs_path(data.backup_dir());
  std::error_code ec;
  fs::create_directories(backup_dir, ec);
  if (ec || !fs::is_directory(backup_dir)) {
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    throw StartupError(data.backup_dir(), system_failure_reason(ec));
  }

  // The remarks are the pupils' personal data: the file is the teacher's alone.
  if (!QFileInfo::exists(data.path())) create_private_file(data.path());
  try {
    Connection db(data, Connection::Mode::Write);
    for (const char* sql : SCHEMA) db.execute(QString::fromUtf8(sql));
    // SQLite falls back to read-only on a write-protected file; every save would then fail later.
    if (sqlite3_db_readonly(db.handle(), "main") == 1) {
      throw StoreError(QStringLiteral("attempt to write a readonly database"), SQLITE_READONLY);
    }
    for (const char* sql : INDEXES) {
      // A foreign file whose tables lack these columns still opens; it only misses the speed-up.
      try {
        db.execute(QString::fromUtf8(sql));
      } catch (const StoreError&) {
      }
    }
    // The file's id and year are made now, so that every copy from here on carries them: a
    // restored copy stays the same file for the workbooks it wrote. In the schema's transaction, so
    // that a new file is written (and synced) once. A foreign file whose config table differs
    // still opens: a statement that fails takes back only itself.
    try {
      data_file_id_in(db);
      if (!school_year_in(db)) set_school_year_in(db, guessed_school_year(db, QDate::currentDate()));
    } catch (const StoreError&) {
    }
    db.commit();
  } catch (const StoreError& e) {
    throw StartupError(data.path(), e.reason() + QStringLiteral("\n詳細: ") + e.message());
  }

  make_private(data.path());
  // A copy being written is not a leftover.
  BackupQueue::instance().wait_idle();
  remove_backup_leftovers(data);
  BackupQueue::instance().request(data, QStringLiteral("startup"));
}

std::optional<QString> read_config(const DataFile& data, const QString& key) {
  Connection db(data);
  Statement st = db.prepare(QStringLiteral("SELECT value FROM config WHERE key = ?"));
  st.bind(1, key);
  if (!st.step()) return std::nullopt;
  return st.is_null(0) ? QString() : st.text(0);
}

void write_config(const DataFile& data, const QString& key, const QString& value) {
  Connection db(data, Connection::Mode::Write);
  db.prepare(QStringLiteral("INSERT OR REPLACE INTO config (key, value) VALUES (?, ?)"))
      .bind(1, key)
      .bind(2, value)
      .run();
  db.commit();
}

namespace {

// The id as read, or made, inside a writing operation's own transaction.
QString data_file_id_in(Connection& db) {
  Statement st = db.prepare(QStringLiteral("SELECT value FROM config WHERE key = ?"));
  st.bind(1, QStringLiteral("data_file_id"));
  if (st.step() && !st.is_null(0) && !st.text(0).isEmpty()) return st.text(0);
  const QString id =
      QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
  db.prepare(QStringLiteral("INSERT OR REPLACE INTO config (key, value) VALUES (?, ?)"))
      .bind(1, QStringLiteral("data_file_id"))
      .bind(2, id)
      .run();
  return id;
}

}  // namespace

QString data_file_id(const DataFile& data) {
  if (const auto id = read_config(data, QStringLiteral("data_file_id")); id && !id->isEmpty())
    return *id;
  Connection db(data, Connection::Mode::Write);
  // Read again inside the write: another writer may have made it first.
  const QString id = data_file_id_in(db);
  db.commit();
  return id;
}

std::optional<int> school_year_in(Connection& db) {
  Statement st = db.prepare(QStringLiteral("SELECT value FROM config WHERE key = ?"));
  st.bind(1, SCHOOL_YEAR_KEY);
  if (!st.step() || st.is_null(0)) return std::nullopt;
  bool ok = false;
  const int year = st.text(0).trimmed().toInt(&ok);
  if (!ok || year < 1900 || year > 9999) return std::nullopt;
  return year;
}

void set_school_year_in(Connection& db, int year) {
  db.prepare(QStringLiteral("INSERT OR REPLACE INTO config (key, value) VALUES (?, ?)"))
      .bind(1, SCHOOL_YEAR_KEY)
      .bind(2, QString::number(year))
      .run();
}

namespace {

// The year of the oldest remark's last change, or of `today` when there is none.
int guessed_school_year(Connection& db, const QDate& today) {
  int year = school_year_of(today);
  Statement oldest = db.prepare(
      QStringLiteral("SELECT min(updated_at) FROM shoken_records WHERE updated_at IS NOT NULL AND "
                     "trim(coalesce(final_text, '')) <> ''"));
  if (oldest.step() && !oldest.is_null(0)) {
    // Written by SQLite's CURRENT_TIMESTAMP: UTC.
    QDateTime when =
        QDateTime::fromString(oldest.text(0).left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (when.isValid()) {
      when.setTimeZone(QTimeZone::utc());
      year = school_year_of(when.toLocalTime().date());
    }
  }
  return year;
}

}  // namespace

int school_year_or_guess(Connection& db, const QDate& today) {
  if (const auto year = school_year_in(db)) return *year;
  return guessed_school_year(db, today);
}

int ensure_school_year(const DataFile& data, const QDate& today) {
  {
    Connection db(data);
    if (const auto year = school_year_in(db)) return *year;
  }
  Connection db(data, Connection::Mode::Write);
  // Another program may have set it meanwhile.
  if (const auto year = school_year_in(db)) return *year;
  const int year = guessed_school_year(db, today);
  set_school_year_in(db, year);
  db.commit();
  return year;
}

}  // namespace fumidori

/*
 * Gives a test a temporary working directory and reads or alters SQLite files directly with SQL.
 * WorkDir changes the current directory, XDG_CONFIG_HOME and the machine policy path, which belong
 * to the whole process, so tests in one process cannot hold separate ones side by side. The data
 * file is looked for in the current directory, so data(), sql() and sql_column() belong within a
 * WorkDir's lifetime.
 */
#include "support/workdir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "assistant/ai_settings.h"
#include "domain/domain.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_file.h"

#include <sqlite3.h>

namespace fumidori::test {

WorkDir::WorkDir(const QString& subfolder)
    : previous_(QDir::currentPath()), previous_config_(qgetenv("XDG_CONFIG_HOME")) {
  // Both throws come before any process-wide setting has changed, which matters because the
  // destructor does not run when the constructor throws.
  if (!dir_.isValid()) throw std::runtime_error("no temporary directory");
  path_ = subfolder.isEmpty() ? dir_.path() : dir_.filePath(subfolder);
  if (!QDir().mkpath(path_) || !QDir::setCurrent(path_)) {
    throw std::runtime_error("the working directory could not be made");
  }
  QDir().mkpath(file(QStringLiteral("config")));
  qputenv("XDG_CONFIG_HOME", file(QStringLiteral("config")).toLocal8Bit());
  // A school policy installed on the machine running the tests does not reach them.
  set_machine_ai_policy_path(file(QStringLiteral("machine/fumidori-policy.json")));
}

WorkDir::~WorkDir() {
  // No copy may still be writing into the folder when it goes.
  BackupQueue::instance().wait_idle();
  // The folder is left before dir_ is destroyed and removes it; Windows will not delete a
  // process's current directory.
  QDir::setCurrent(previous_);
  qputenv("XDG_CONFIG_HOME", previous_config_);
  set_machine_ai_policy_path({});
}

QStringList WorkDir::backups() const {
  return QDir(file(BACKUP_FOLDER_NAME)).entryList(QDir::Files, QDir::Name);
}

DataFile data() { return DataFile(QDir::currentPath()); }

void wait_for_copies() {
  BackupQueue::instance().wait_idle();
  QCoreApplication::processEvents();
}

void sql(const QString& statement) {
  Connection db(DATA_FILE_NAME);
  db.execute(statement);
  db.commit();
}

QStringList sql_column(const QString& query) {
  Connection db(DATA_FILE_NAME);
  Statement st = db.prepare(query);
  QStringList values;
  while (st.step()) values << (st.is_null(0) ? QStringLiteral("NULL") : st.text(0));
  return values;
}

// Tables come in the order of their sqlite_master rows and rows by rowid, so an unchanged file
// gives an equal list. A row (1, NULL) of table t becomes "t|1|NULL". Each table must have a
// rowid.
QStringList all_rows(const QString& path) {
  QStringList rows;
  Connection db(path, Connection::Mode::ReadOnly);
  QStringList tables;
  {
    Statement names = db.prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY rowid"));
    while (names.step()) tables << names.text(0);
  }
  for (const QString& table : tables) {
    Statement st = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
    while (st.step()) {
      QStringList cells{table};
      for (int c = 0; c < st.column_count(); ++c) {
        cells << (st.is_null(c) ? QStringLiteral("NULL") : st.text(c));
      }
      rows << cells.join(QLatin1Char('|'));
    }
  }
  return rows;
}

QString integrity(const QString& path) {
  Connection db(path, Connection::Mode::ReadOnly);
  Statement st = db.prepare(QStringLiteral("PRAGMA integrity_check"));
  // A damaged file can yield several rows, of which the first is returned; no row at all gives
  // empty text.
  return st.step() ? st.text(0) : QString();
}

bool run_on(const QString& path, const QString& statements) {
  sqlite3* db = nullptr;
  // A failed open skips the SQL. sqlite3_exec stops at the first failing statement, and earlier
  // ones already committed stay in the file.
  const bool ok =
      sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK &&
      sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // The message belongs to the handle, so it is read before the close; a failed open normally
  // leaves a handle to close too.
  if (!ok) qWarning("%s", sqlite3_errmsg(db));
  sqlite3_close(db);
  return ok;
}

QStringList folder_state(const QString& folder) {
  QStringList state;
  // Sorted by name so that two states compare line by line; subfolders are not entered.
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("unreadable ") + info.fileName()};
    state << info.fileName() + QLatin1Char(' ') +
                 QString::fromLatin1(
                     QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
  }
  return state;
}

}  // namespace fumidori::test

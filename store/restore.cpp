#include "store/restore.h"

#include <QFile>
#include <QStringList>

#include "store/backups.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/files.h"
#include "store/outside_file.h"

namespace fumidori {

namespace {

// Every table the program makes, here and in the features that add their own at their first
// write. A restore keeps these and SQLite's own; anything else in a chosen file stays out of the
// data file.
const QStringList OWN_TABLES = {
    QStringLiteral("classes"),
    QStringLiteral("students"),
    QStringLiteral("shoken_records"),
    QStringLiteral("templates"),
    QStringLiteral("config"),
    QStringLiteral("record_texts"),
    QStringLiteral("review_suggestions"),
    QStringLiteral("student_notes"),
};

bool own_table(const QString& name) {
  return OWN_TABLES.contains(name, Qt::CaseInsensitive) ||
         name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

QString quoted(const QString& name) {
  return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
         QLatin1Char('"');
}

QString failure_of(const StoreError& e) {
  return e.reason() + QStringLiteral("\n詳細: ") + e.message();
}

// Drops from the private copy every view, every trigger and every table the program does not
// make (with their indexes). Foreign keys are off there, so that no drop deletes a row.
void keep_own_tables(const QString& copy) {
  Connection db(copy, Connection::Mode::OutsidePrivate);
  QStringList drops;
  {
    Statement st = db.prepare(QStringLiteral(
        "SELECT type, name FROM sqlite_schema WHERE type IN ('trigger', 'view', 'table') "
        "ORDER BY CASE type WHEN 'trigger' THEN 0 WHEN 'view' THEN 1 ELSE 2 END"));
    while (st.step()) {
      const QString type = st.text(0);
      const QString name = st.text(1);
      if (type == QLatin1String("trigger")) {
        drops << QStringLiteral("DROP TRIGGER IF EXISTS ") + quoted(name);
      } else if (type == QLatin1String("view")) {
        drops << QStringLiteral("DROP VIEW IF EXISTS ") + quoted(name);
      } else if (!own_table(name)) {
        drops << QStringLiteral("DROP TABLE IF EXISTS ") + quoted(name);
      }
    }
  }
  for (const QString& drop : drops) db.execute(drop);
  db.commit();
}

}  // namespace

PreparedRestore prepare_restore(const QString& path, const std::atomic<bool>* stop) {
  PreparedRestore prepared;
  const OutsideStop scope(stop);
  try {
    prepared.copy = std::make_shared<OutsideCopy>(path, stop);
    {
      Connection db(prepared.copy->path(), Connection::Mode::Outside);
      Statement check = db.prepare(QStringLiteral("PRAGMA quick_check"));
      if (!check.step() || check.text(0) != QLatin1String("ok")) {
        prepared.problem = QStringLiteral("データベースが壊れています。");
        return prepared;
      }
      if (const auto problem = outside_schema_problem(db)) {
        prepared.problem = *problem;
        return prepared;
      }
    }
    keep_own_tables(prepared.copy->path());
  } catch (const StoreError& e) {
    prepared.problem = failure_of(e);
  }
  if (!prepared.problem.isEmpty()) prepared.copy.reset();
  return prepared;
}

std::optional<QString> restore_problem(const QString& path) {
  const PreparedRestore prepared = prepare_restore(path);
  if (prepared.problem.isEmpty()) return std::nullopt;
  return prepared.problem;
}

std::optional<QString> replace_data_file(const DataFile& data, const PreparedRestore& prepared) {
  if (!prepared.problem.isEmpty()) return prepared.problem;
  if (!prepared.copy) return QStringLiteral("復元するファイルがありません。");
  // What an earlier version left of an interrupted copy.
  QFile::remove(data.path() + QStringLiteral(".restoring"));
  // Into the data file in one SQLite transaction: a full disk or a crash half-way leaves the data
  // as it was, and a program that has the file open sees either the old or the new content.
  try {
    copy_database(prepared.copy->path(), data.path(), false);
  } catch (const StoreError& e) {
    return failure_of(e);
  }
  // The restored data keeps the chosen copy's time; not getting it loses nothing.
  copy_modification_time(prepared.copy->source(), data.path());
  return std::nullopt;
}

std::optional<QString> replace_data_file(const DataFile& data, const QString& path) {
  return replace_data_file(data, prepare_restore(path));
}

}  // namespace fumidori

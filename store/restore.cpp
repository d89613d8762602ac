#include "store/restore.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <filesystem>
#include <system_error>

#include "domain/domain.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/database.h"
#include "store/files.h"

namespace fumidori {

namespace {

struct RequiredTable {
  const char* name;
  QStringList columns;
};

// The tables and columns the program reads and writes.
const RequiredTable REQUIRED[] = {
    {"classes", {"id", "class_name", "school_type", "teacher_name"}},
    {"students", {"id", "class_id", "attendance_number", "student_name"}},
    {"shoken_records", {"id", "student_id", "term", "subject_name", "final_text", "updated_at"}},
    {"templates", {"id", "school_type", "subject_name", "template_text"}},
    {"config", {"key", "value"}},
};

}  // namespace

std::optional<QString> restore_problem(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) return QStringLiteral("ファイルが見つかりません。");
  try {
    Connection db(path, Connection::Mode::ReadOnly);
    Statement check = db.prepare(QStringLiteral("PRAGMA quick_check"));
    if (!check.step() || check.text(0) != QLatin1String("ok")) {
      return QStringLiteral("データベースが壊れています。");
    }
    Statement columns = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    for (const RequiredTable& table : REQUIRED) {
      columns.reset();
      columns.bind(1, QString::fromLatin1(table.name));
      QStringList present;
      while (columns.step()) present << columns.text(0);
      if (present.isEmpty()) {
        return QStringLiteral("このプログラムのデータではありません（表「%1」がありません）。")
            .arg(QString::fromLatin1(table.name));
      }
      for (const QString& column : table.columns) {
        if (!present.contains(column)) {
          return QStringLiteral(
                     "このプログラムのデータではありません（表「%1」に列「%2」がありません）。")
              .arg(QString::fromLatin1(table.name), column);
        }
      }
    }
  } catch (const StoreError& e) {
    return e.reason() + QStringLiteral("\n詳細: ") + e.message();
  }
  return std::nullopt;
}

std::optional<QString> replace_data_file(const DataFile& data, const QString& path) {
  // What an earlier version left of an interrupted copy.
  QFile::remove(data.path() + QStringLiteral(".restoring"));
  // Into the data file in one SQLite transaction: a full disk or a crash half-way leaves the data
  // as it was, and a program that has the file open sees either the old or the new content.
  try {
    copy_database(path, data.path(), false);
  } catch (const StoreError& e) {
    return e.reason() + QStringLiteral("\n詳細: ") + e.message();
  }
  // The restored data keeps the chosen copy's time; not getting it loses nothing.
  copy_modification_time(path, data.path());
  return std::nullopt;
}

}  // namespace fumidori

#include "store/restore.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <filesystem>
#include <system_error>

#include "app/shared.h"
#include "store/connection.h"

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
    return QStringLiteral("SQLite のデータベースとして開けません（") + e.message() +
           QStringLiteral("）。");
  }
  return std::nullopt;
}

std::optional<QString> replace_data_file(const QString& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path source = QFile::encodeName(path).toStdString();
  const fs::path target = DB_FILE.toStdString();
  fs::path partial = target;
  partial += ".restoring";
  const auto mtime = fs::last_write_time(source, ec);
  if (!ec) fs::copy_file(source, partial, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::last_write_time(partial, mtime, ec);
  if (!ec) fs::rename(partial, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return QString::fromStdString(ec.message());
  }
  return std::nullopt;
}

}  // namespace fumidori

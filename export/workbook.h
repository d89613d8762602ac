// The term workbook: one sheet per class, one row per student, one column per subject.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "domain/domain.h"
#include "store/data_file.h"

namespace fumidori {

struct ExportStudent {
  QString attendance_number;  // written as a number when it is one
  QString name;
  // One per subject of the class's list, in its order, as UTF-8: they go into the workbook as the
  // data file holds them.
  QList<std::optional<QByteArray>> remarks;
};

struct ExportClass {
  QString class_name;
  QString school_type;
  QString teacher_name;
  QList<ExportStudent> students;
  // The columns after 番 and 氏名 when they are not the school type's subjects (the record
  // fields, say); each student's `remarks` follow them.
  QStringList columns;
};

struct ExportResult {
  bool ok = false;
  QString error;  // why the file could not be written
  // Remarks taller than a row can be (Excel stops at 409 pt): written whole into their cells, but
  // cut off on paper. "1年1組 3番 山田 花子（国語）"
  QStringList not_whole_on_paper;

  static ExportResult failed(const QString& why) { return {false, why, {}}; }
};

// Hands out classes one at a time, then nothing; may throw StoreError.
using ClassSource = std::function<std::optional<ExportClass>()>;

// The term's remarks of every class that has students, in registration order, read one class at a
// time: only the class being written is held in memory.
ClassSource term_export_source(const DataFile& data, const QString& term);
// All of them at once.
QList<ExportClass> load_term_export(const DataFile& data, const QString& term);
// One class's (no students: none).
ExportClass load_class_export(const DataFile& data, const ClassRow& row, const QString& term);

// Sheet names Excel accepts, given one class name after another: at most 31 characters,
// ": \ / ? * [ ]" as "_", and names already given (ignoring case) numbered " (2)", " (3)" …
class SheetNamer {
 public:
  QString next(const QString& class_name);

 private:
  QSet<QString> used_;  // case-folded
};
QStringList sheet_names(const QStringList& class_names);

// Lines a remark takes in a subject cell: each line of the text wraps at the column's 30 units, a
// full-width character taking two.
int remark_lines(QByteArrayView utf8);
int remark_lines(const QString& remark);

// Writes the workbook next to `path` under a temporary name and moves it into place only when it is
// complete, so a failure never leaves half a file nor destroys an earlier one.
// The classes come from `next` one at a time; a StoreError it throws leaves no file and is thrown
// on.
ExportResult write_term_workbook(const QString& path, const QString& term, const ClassSource& next);
// The same workbook under another title: each sheet is headed "<title> [<class> (担任: <teacher>
// 先生)]".
ExportResult write_workbook(const QString& path, const QString& title, const ClassSource& next);
ExportResult write_term_workbook(const QString& path, const QString& term,
                                 const QList<ExportClass>& classes);

}  // namespace fumidori

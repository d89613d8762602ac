// The term workbook: one sheet per class, one row per student, one column per subject.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "store/data_file.h"

namespace fumidori {

struct ExportStudent {
  QString attendance_number;  // written as a number when it is one
  QString name;
  QList<std::optional<QString>> remarks;  // one per subject of the class's list, in its order
};

struct ExportClass {
  QString class_name;
  QString school_type;
  QString teacher_name;
  QList<ExportStudent> students;
};

struct ExportResult {
  bool ok = false;
  QString error;  // why the file could not be written
  // Remarks taller than a row can be (Excel stops at 409 pt): written whole into their cells, but
  // cut off on paper. "1年1組 3番 山田 花子（国語）"
  QStringList not_whole_on_paper;

  static ExportResult failed(const QString& why) { return {false, why, {}}; }
};

// Reads the term's remarks for every class that has students, in registration order.
QList<ExportClass> load_term_export(const DataFile& data, const QString& term);

// Sheet names Excel accepts, one per class name: at most 31 characters, ": \ / ? * [ ]" as "_", and
// names already used (ignoring case) numbered " (2)", " (3)" …
QStringList sheet_names(const QStringList& class_names);

// Lines a remark takes in a subject cell: each line of the text wraps at the column's 30 units, a
// full-width character taking two.
int remark_lines(const QString& remark);
// A student row's height in points: 70, or taller where the row's longest remark needs more lines
// at the body font (Excel's limit is 409).
double student_row_height(const QList<std::optional<QString>>& remarks);

// Writes the workbook next to `path` under a temporary name and moves it into place only when it is
// complete, so a failure never leaves half a file nor destroys an earlier one.
ExportResult write_term_workbook(const QString& path, const QString& term,
                                 const QList<ExportClass>& classes);

}  // namespace fumidori

// The school year (April to March) the data file holds, the step into the next one with its
// closing copy, and the earlier years' copies kept in "年度別" beside the data file.
#pragma once

#include <QDate>
#include <QList>
#include <QStringList>
#include <QString>
#include <cstdint>
#include <optional>

#include "domain/domain.h"
#include "store/database.h"

namespace fumidori {

class DataFile;

inline const QString YEAR_FOLDER_NAME = QStringLiteral("年度別");

// Whether the file holds a remark with text. Throws StoreError.
bool holds_remarks(const DataFile& data);

// The folder of the year copies and one year's copy in it.
QString year_folder(const DataFile& data);
// The first copy of a year is "shoken_data_v9_2026年度.db"; a later one gets "_2", "_3", ….
QString year_copy_path(const DataFile& data, int year, int number = 1);
// The copies of a year, in the order they were made.
QStringList year_copy_paths(const DataFile& data, int year);
// What a closing copy killed halfway (a crash, a power cut) left in the folder goes at start.
void remove_year_copy_leftovers(const DataFile& data);

// The name a class carried into the next year gets at first: its grade one up (4年1組 → 5年1組,
// full-width digits stay full-width); a name without a grade stays as it is.
QString next_class_name(const QString& name);

// What a step into the next year removes from the file.
struct YearSummary {
  int year = 0;
  int classes = 0;
  int students = 0;
  int remarks = 0;  // with text
  int record_texts = 0;
  int suggestions = 0;
  int notes = 0;
};
YearSummary year_summary(const DataFile& data, int year);

// One class's way into the next year: kept with its students under a new name, or removed with
// them for a new roster.
struct ClassChoice {
  std::int64_t class_id = 0;
  bool carry_over = false;
  QString new_name;
};

// The whole file copied into the year folder with SQLite's backup API, flushed, checked with
// integrity_check and marked read-only before it gets its name. A copy of the year already there
// is never replaced: the new one goes beside it under the next number, unless an earlier one holds
// the same rows (a step tried again), which then stays the year's copy. `written`, when given,
// gets the copy that holds the file now. The reason when no sound copy could be made.
std::optional<QString> write_closing_copy(const DataFile& data, int year,
                                          QString* written = nullptr);

// In one transaction: the year's remarks, record texts, review suggestions and notes go, each class
// is carried over or removed as chosen (a class not in `choices` is removed), and the file's year
// becomes year + 1. Throws StoreError (the file stays in `year`), also when the file is no longer
// in `year`.
void begin_next_year(const DataFile& data, int year, const QList<ClassChoice>& choices);

// A year copy found in the folder, with what it holds; `problem` when it cannot be read.
struct YearCopy {
  int year = 0;
  int number = 1;  // the year's first copy, second, …
  QString path;
  int classes = 0;
  int remarks = 0;
  QString problem;
};
// The copies, newest year first.
QList<YearCopy> list_year_copies(const DataFile& data);
// Removes a year copy (read-only mark and all); the reason when it could not be removed.
std::optional<QString> delete_year_copy(const QString& path);

// A remark of a year copy.
struct PastRemark {
  QString term;
  QString subject;
  QString text;
};
// The student's remarks with text in a read-only copy, by term and then subject. Throws StoreError.
QList<PastRemark> past_remarks(const DataFile& copy, std::int64_t student_id);
// The student's record texts (field, text) in a copy, in the order of the fields. Throws
// StoreError.
QList<std::pair<QString, QString>> past_record_texts(const DataFile& copy, std::int64_t student_id);

// The same student's 3学期 remark in the subject in the copy of the year before `year`: only when
// the class was carried over (the same class and student in that copy) and the names are one
// (folded as the name masking folds them). Nothing when there is no such copy or it cannot be read.
struct EarlierRemark {
  int year = 0;
  QString text;
};
std::optional<EarlierRemark> earlier_year_remark(const DataFile& data, int year,
                                                 const StudentRow& student, std::int64_t class_id,
                                                 const QString& subject);

}  // namespace fumidori

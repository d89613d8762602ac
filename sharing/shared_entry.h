// Remarks other teachers write (a subject teacher, a 専科 teacher, a club advisor): a workbook for
// one writer with a column per subject to fill, read back; or another teacher's data file, read
// only. Both merge the same way: an empty remark is filled, a different one becomes a suggestion
// in the review bar, the same one is left alone. Nothing is ever overwritten.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "domain/domain.h"
#include "export/workbook.h"

namespace fumidori {

class DataFile;

// What a workbook for one writer holds.
struct ShareRequest {
  QString term;
  QStringList subjects;
  QList<ClassRow> classes;
  QString writer;  // 記入する先生
  int school_year = 0;
  int min_length = 0;  // the target range, shown in the headings; 0: none
  int max_length = 0;
};

// A sheet per class: 番号, 氏名, then for each subject the remark to fill (what is written already
// shown) and a live character count, the target and the frame in the heading; a hidden key per
// remark; only the remark cells unlocked; sorting and filtering allowed. Throws StoreError.
ExportResult write_share_workbook(const DataFile& data, const QString& path,
                                  const ShareRequest& request);

// One remark the writer filled in, where it came from, and whose it is.
struct SharedRemark {
  QString file_id;
  int school_year = 0;
  std::int64_t class_id = 0;
  std::int64_t student_id = 0;
  QString term;
  QString subject;
  QString writer;
  QString name;  // 氏名 on the row
  QString text;
  QString where;  // "シート「5年1組」の4行目"
  // Of the remark as the workbook was written out: the writer left it as it was when the text
  // still has it. Empty for another data file's remarks.
  QString exported_fingerprint;
};
struct SharedWorkbook {
  QList<SharedRemark> remarks;
  QStringList unreadable;  // rows that could not be read, named
  QString problem;         // why the file is no such workbook
  bool stopped = false;    // `stopped` said so before the end: nothing read counts
};
// Every sheet with our headings, after Excel or LibreOffice saved it (sorted, filtered); a row
// whose key names a term other than the sheet's, or whose texts break the rules of a text from
// outside, is named and left. `stopped` (asked between sheets and rows) ends the reading early.
// Never throws.
SharedWorkbook read_share_workbook(const QByteArray& bytes,
                                   const std::function<bool()>& stopped = {});

struct ShareMerge {
  int filled = 0;
  int suggested = 0;
  int same = 0;
  QStringList not_placed;  // named rows
  QStringList subjects;    // of the remarks taken, in order
  QString problem;         // why nothing was taken (another data file, year, a class gone)
};
// The merge rules above, in the data file's current year, in one transaction. Remarks of another
// data file or year, or of a class that is gone, refuse the whole file; of a remark and writer only
// the first row is taken. Throws StoreError.
ShareMerge merge_shared(const DataFile& data, const QList<SharedRemark>& remarks, int school_year,
                        const QDate& day);

// "12 件を新しく入れ、3 件を提案として表示します（音楽）。"
QString merge_summary(const ShareMerge& merge);

// Why another teacher's data file cannot be read at all: not one of the program's data files (a
// table missing, a view or a virtual table in its place), or of another school year than
// `school_year`. Reads only. Throws StoreError.
std::optional<QString> other_file_problem(const DataFile& other, int school_year);

// Another teacher's data file, read from a private copy (OutsideCopy): the remarks of `term` and
// `subjects` of the classes this file has too (same school type and class name), placed by number
// and name (folded as the name masking folds them), as remarks of this file. A text that breaks
// the rules for text from outside (longer than MAX_REVIEW_TEXT, a control character) is listed,
// not taken. A file other_file_problem refuses gives nothing but the problem. Each table is read
// in one pass, so a file without indexes reads as fast. Throws StoreError.
struct OtherFileRemarks {
  QList<SharedRemark> remarks;
  QStringList not_placed;  // named rows
  QString problem;         // why nothing was read
};
OtherFileRemarks remarks_of_other_file(const DataFile& data, const DataFile& other,
                                       const QString& term, const QStringList& subjects,
                                       int school_year);

}  // namespace fumidori

// The review round as a file: a workbook of the class's remarks for the reviewers (学年主任, 教頭,
// 校長 …) with columns for their comments and corrections, read back as suggestions the teacher
// accepts or declines one by one.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "domain/domain.h"
#include "domain/workbook_key.h"
#include "export/workbook.h"

namespace fumidori {

class Connection;
class DataFile;

// A short fingerprint of a remark as exported (its text stripped): the first 8 hex digits of its
// SHA-256.
QString remark_fingerprint(const QString& remark);

// The hidden key of a row (see domain/workbook_key.h), so that a row is known however the
// reviewer sorted or filtered the sheet, and never lands in another data file or year.
using ReviewKey = WorkbookKey;

// A 指摘 or 修正案 longer than this is no reviewer's note: the row is refused and named.
inline constexpr int MAX_REVIEW_TEXT = MAX_OUTSIDE_TEXT;

struct ReviewRow {
  ReviewKey key;
  QString number;
  QString name;
  QString remark;
  QStringList findings;  // the automatic checks
};
struct ReviewSheet {
  QString subject;
  QList<ReviewRow> rows;
};

// The class's remarks of the term, a sheet per subject that has any, a row per student. Throws
// StoreError.
QList<ReviewSheet> load_review_sheets(const DataFile& data, const ClassRow& row,
                                      const QString& term);

// "📝 チェック用Excel出力": 番号, 氏名, 所見, 文字数, 自動チェック, then 指摘, 修正案, 確認者 for
// the reviewer (coloured) and the hidden key; written as safely as the term workbook. Only the
// title and headings are locked: Excel sorts no range that holds a locked cell on a protected
// sheet, whatever the sheet allows.
ExportResult write_review_workbook(const QString& path, const ClassRow& row, const QString& term,
                                   const QList<ReviewSheet>& sheets);

// A row of a returned workbook with a comment or a correction.
struct ReturnedRow {
  ReviewKey key;
  QString exported_text;       // the remark as the workbook holds it
  QString comment;             // 指摘
  QString proposal;            // 修正案; the 所見 cell when the reviewer corrected it in place
  QString reviewer;            // 確認者
  QString name;                // 氏名, to check the row against the student
  bool remark_edited = false;  // the 所見 cell is no longer the remark exported
  QString problem;             // why the row cannot be taken (a cell too long or unreadable)
  QString sheet;
  int row = 0;  // on the sheet, from 1
};
struct ReturnedWorkbook {
  QList<ReturnedRow> rows;
  QString problem;       // why the file is no such workbook; empty when it is
  bool stopped = false;  // `stopped` said so before the end: nothing read counts
};
// Reads a returned workbook (also one Excel or LibreOffice saved again, with the rows sorted or
// filtered): every sheet with the headings of ours; `progress` hears of each sheet read, and
// `stopped` (asked between sheets and rows) ends the reading early. Never throws.
ReturnedWorkbook read_review_workbook(const QByteArray& bytes,
                                      const std::function<void(int, int)>& progress = {},
                                      const std::function<bool()>& stopped = {});

struct ImportResult {
  int added = 0;
  int already = 0;        // the same suggestion was read before
  QStringList not_found;  // rows whose student or subject is no longer there, named
  QStringList refused;    // rows of another data file, year or class, of another name, or
                          // unreadable
  int foreign = 0;        // rows written from another data file
  int other_year = 0;     // rows written in another school year
  int year_of_rows = 0;   // the year those rows were written in
  int this_year = 0;      // the data file's
  int round = 0;          // the round the added suggestions belong to
};
// Keeps the rows as suggestions (a table made the first time) of a new round, dated `day`; a row
// read before is not added twice. A row of another data file, year or class, or whose 氏名 (folded
// as names are) is not its student's, is refused; a row of an older key without the year is taken
// only while the student's remark still has the key's fingerprint. Throws StoreError.
ImportResult import_suggestions(const DataFile& data, const QList<ReturnedRow>& rows,
                                const QDate& day);
// The same inside the caller's write transaction on `db`, which commits (or rolls back) it with
// its own writes: the shared entry's fills and suggestions are one change. No backup is asked
// for. Throws StoreError.
ImportResult add_suggestions(Connection& db, const QString& this_file,
                             const QList<ReturnedRow>& rows, const QDate& day);

struct Suggestion {
  std::int64_t id = 0;
  ReviewKey key;
  QString exported_text;
  QString comment;
  QString proposal;
  QString reviewer;
  int round = 0;
  QString day;  // 2026-12-15
};
// The open suggestions of a student's remark, oldest first. Throws StoreError.
QList<Suggestion> open_suggestions(const DataFile& data, std::int64_t student_id,
                                   const QString& term, const QString& subject);
// The students of a class with an open suggestion for the term and subject. Throws StoreError.
QList<std::int64_t> students_with_suggestions(const DataFile& data, std::int64_t class_id,
                                              const QString& term, const QString& subject);
enum class SuggestionAnswer { Accepted, Declined };
// Throws StoreError.
void answer_suggestion(const DataFile& data, std::int64_t id, SuggestionAnswer answer);

// A difference of two texts.
struct DiffPart {
  enum class Kind { Same, Removed, Added };
  Kind kind;
  QString text;
  bool operator==(const DiffPart&) const = default;
};
QList<DiffPart> text_difference(const QString& from, const QString& to);
// The same by words as the analyser reads them, which reads better when a sentence was rewritten;
// by characters when the dictionary cannot be opened.
QList<DiffPart> word_difference(const QString& from, const QString& to);

}  // namespace fumidori

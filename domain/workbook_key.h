// What every workbook that comes back shares (the review round's and the one for another
// teacher): the hidden key of a row, the rules a text from outside must keep, and how a box lists
// the rows it could not take.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace fumidori {

// Which remark a row is: the data file, the school year, the class, the student, the term and
// the subject, the fingerprint of the remark as written out, and (in a workbook for another
// teacher) who writes. Student ids start at 1 in every data file and a carried class keeps its
// ids into the next year, so a row is placed only when file and year are this file's and year.
struct WorkbookKey {
  QString file_id;
  int school_year = 0;
  std::int64_t class_id = 0;
  std::int64_t student_id = 0;
  QString term;
  QString subject;
  QString fingerprint;
  QString writer;
  // Read from a key written before the year was in it (and perhaps the file and class): such a
  // row is taken only while the remark still has its fingerprint.
  bool older = false;
  bool operator==(const WorkbookKey&) const = default;
};

// "key2|file|year|class|student|term|subject|fingerprint|writer", the texts percent-encoded.
QString workbook_key_text(const WorkbookKey& key);
// Reads every form of key this program has written; nothing for anything else.
std::optional<WorkbookKey> read_workbook_key(const QString& text);

// No reviewer's note, remark or name from a workbook is longer than this.
inline constexpr int MAX_OUTSIDE_TEXT = 5000;
// Why a text from a workbook cannot be taken, `what` it is named first ("「指摘」が長すぎます
// （5,000字まで）"): longer than MAX_OUTSIDE_TEXT characters, or holding a control character (a
// line end and a tab are text); empty when it can.
QString outside_text_problem(const QString& what, const QString& text);

// "・" before each of the first 20 rows, one a line, then "ほか N 件" for the rest.
QString first_rows_of(const QStringList& rows);

}  // namespace fumidori

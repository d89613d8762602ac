// Reading roster files: CSV in UTF-8, Shift_JIS or CP932, and Excel workbooks (.xlsx).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

namespace fumidori {

struct Cell {
  enum class Kind { Empty, Text, Number, Boolean };
  Kind kind = Kind::Empty;
  QString text;
  double number = 0;
  bool boolean = false;

  static Cell of_text(const QString& t) { return {Kind::Text, t, 0, false}; }
  static Cell of_number(double n) { return {Kind::Number, {}, n, false}; }
  static Cell of_boolean(bool b) { return {Kind::Boolean, {}, 0, b}; }
};

// One row of a roster. `length` is how many cells the row has (a workbook's rows all reach the
// sheet's last used column); cells that hold nothing may be left out of `cells`.
struct RosterRow {
  int length = 0;
  std::map<int, Cell> cells;  // by column, from 0

  Cell at(int column) const;
};

class RosterFileError : public std::runtime_error {
 public:
  explicit RosterFileError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  QString message() const { return message_; }

 private:
  QString message_;
};

// The whole file decoded by the first of UTF-8 (a byte-order mark skipped), Shift_JIS and CP932
// that decodes every byte; nothing when none does.
std::optional<QString> decode_roster_text(const QByteArray& bytes);

struct RosterStudent;

// CSV rows split the way Python's csv module splits them (a quote in the middle of a field is kept
// as text, a blank line is an empty row); nothing when the text decodes in no encoding. Throws
// RosterFileError for a field longer than a CSV reader accepts.
std::optional<QList<RosterRow>> read_csv(const QByteArray& bytes);

// A table for Excel: UTF-8 with a byte-order mark, fields quoted where they must be, CRLF lines. A
// field that a spreadsheet would take for a formula (it begins with = + - @, a tab or a carriage
// return) is written after an apostrophe, which read_list_file takes off again.
QByteArray csv_for_excel(const QList<QStringList>& rows);

// One row of a shared list file.
struct ListRow {
  qsizetype number = 0;  // the row's place in the file; the heading row is 1
  int length = 0;        // how many fields the row has
  QStringList fields;    // its first fields, as many as there are headings; NUL characters dropped
};

// Reads a shared list file (phrases, wording rules) row by row without keeping it: CSV as rosters
// are split, decoded as UTF-8, CP932 (what Windows writes) or Shift_JIS. The first row must be
// `headings`; `row` gets each later row that is not blank. `what` names the kind of file in the
// messages ("表記ルール", "文例集"). Past `max_rows` such rows the reading stops. Returns why the
// file cannot be read, or nothing.
QString read_list_file(const QByteArray& bytes, const QStringList& headings, const QString& what,
                       int max_rows, const std::function<void(const ListRow&)>& row);

// The completion box's note on rows that came twice in one file; empty when none did.
QString repeated_in_file_text(int repeated);

// The characters where Windows' code page and Shift_JIS decode one byte pair differently (～ and
// 〜, － and −, ∥ and ‖, ￠ and ¢, ￡ and £, ￢ and ¬), written one way, for telling whether two
// texts are the same.
QString fold_code_page_variants(QString text);

// The students of a CSV roster, read row by row without keeping the rows; nothing when the text
// decodes in no encoding. Throws RosterFileError as read_csv and roster_students do.
std::optional<QList<RosterStudent>> read_csv_roster(const QByteArray& bytes);

// The active sheet's rows, from row 1 and column A, with stored values (a formula gives its last
// result). Throws RosterFileError for anything that is not a readable workbook.
QList<RosterRow> read_xlsx(const QByteArray& bytes);

// No part of a workbook may inflate past this.
inline constexpr qint64 MAX_XLSX_ENTRY_BYTES = 64LL * 1024 * 1024;

struct RosterStudent {
  long long attendance_number = 0;
  QString name;
};

// What one import may add: a class, not a school; and names, not paragraphs.
inline constexpr int MAX_ROSTER_STUDENTS = 1000;
inline constexpr int MAX_NAME_LENGTH = 100;
// Python's csv module refuses longer fields; so does this reader.
inline constexpr qsizetype MAX_CSV_FIELD = 131072;

// The students of a roster: headings found in the first row when it has them (the last matching
// heading wins), else the first two columns; rows without a name skipped; numbers that are not
// integers replaced by the count accepted so far plus one; NUL characters dropped from names.
// `workbook` says whether the cells came from a workbook, where an empty or zero heading cell
// counts as empty text. Throws RosterFileError when the roster holds more than
// MAX_ROSTER_STUDENTS students or a name longer than MAX_NAME_LENGTH.
QList<RosterStudent> roster_students(const QList<RosterRow>& rows, bool workbook);

// The same rules, fed one cell and one row at a time; it keeps only the cells it needs, so a huge
// row costs no memory.
class RosterCollector {
 public:
  explicit RosterCollector(bool workbook) : workbook_(workbook) {}
  void add_cell(int column, const Cell& cell);
  void end_row(int length);
  // Set once the roster cannot be imported; the rest of the file need not be read.
  bool failed() const { return !problem_.isEmpty(); }
  // Throws RosterFileError when the roster cannot be imported.
  QList<RosterStudent> take_students();

 private:
  void add_student(const Cell& number, const Cell& name);

  bool workbook_;
  int row_ = 0;  // rows ended so far
  int number_column_ = 0;
  int name_column_ = 1;
  bool has_headings_ = false;
  std::map<int, Cell> first_row_;  // columns 0 and 1 of the first row, in case it is data
  std::map<int, Cell> kept_;       // the current row's cells that matter
  QList<RosterStudent> students_;
  QString problem_;
};

}  // namespace fumidori

// Reading roster files: the students of a CSV file (UTF-8, Shift_JIS or CP932) or an Excel
// workbook (.xlsx), read through textfiles/.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "textfiles/cells.h"
#include "textfiles/csv.h"
#include "textfiles/xlsx.h"

namespace fumidori {

struct RosterStudent;

// The students of a CSV roster, read row by row without keeping the rows; nothing when the text
// decodes in no encoding. Throws RosterFileError as read_csv and roster_students do.
std::optional<QList<RosterStudent>> read_csv_roster(const QByteArray& bytes);

struct RosterStudent {
  long long attendance_number = 0;
  QString name;
};

// What one import may add: a class, not a school; and names, not paragraphs.
inline constexpr int MAX_ROSTER_STUDENTS = 1000;
inline constexpr int MAX_NAME_LENGTH = 100;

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

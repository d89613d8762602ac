// Rows of a table file (a CSV file or a workbook's sheet) as the readers hand them over.
#pragma once

#include <QString>
#include <map>
#include <stdexcept>

namespace fumidori {

struct Cell {
  enum class Kind { Empty, Text, Number, Boolean };
  Kind kind = Kind::Empty;
  QString text;  // a number's text where a workbook shows it as a date ("2026/12/16")
  double number = 0;
  bool boolean = false;
  bool unreadable = false;  // empty because a formula has no stored result

  static Cell of_text(const QString& t) { return {Kind::Text, t, 0, false, false}; }
  static Cell of_number(double n) { return {Kind::Number, {}, n, false, false}; }
  static Cell of_boolean(bool b) { return {Kind::Boolean, {}, 0, b, false}; }
};

// A cell as a spreadsheet shows it: the text; a date as its text; a whole number without a
// decimal part (12, not 12.0); TRUE or FALSE.
QString cell_text(const Cell& cell);

// One row of a table file. `length` is how many cells the row has (a workbook's rows all reach the
// sheet's last used column); cells that hold nothing may be left out of `cells`.
struct RosterRow {
  int length = 0;
  std::map<int, Cell> cells;  // by column, from 0
  int number = 0;             // the row's number on its sheet (from 1); 0 for a CSV file's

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

}  // namespace fumidori

// Reading roster files: CSV in UTF-8, Shift_JIS or CP932, and Excel workbooks (.xlsx).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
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

// CSV rows as RFC 4180 splits them; nothing when the text decodes in no encoding.
std::optional<QList<RosterRow>> read_csv(const QByteArray& bytes);

// The active sheet's rows, from row 1 and column A, with stored values (a formula gives its last
// result). Throws RosterFileError for anything that is not a readable workbook.
QList<RosterRow> read_xlsx(const QByteArray& bytes);

// No part of a workbook may inflate past this.
inline constexpr qint64 MAX_XLSX_ENTRY_BYTES = 64LL * 1024 * 1024;

struct RosterStudent {
  long long attendance_number = 0;
  QString name;
};

// The students of a roster: headings found in the first row when it has them (the last matching
// heading wins), else the first two columns; rows without a name skipped; numbers that are not
// integers replaced by the count accepted so far plus one. `workbook` says whether the cells came
// from a workbook, where an empty or zero heading cell counts as empty text.
QList<RosterStudent> roster_students(const QList<RosterRow>& rows, bool workbook);

}  // namespace fumidori

/*
 * Turns the cells of a roster, from CSV or a workbook, into numbered students. Cells arrive
 * through add_cell, end_row closes each row, and take_students hands over the result or throws the
 * stored problem. The first row decides which columns hold number and name, so its cells are set
 * aside until end_row knows whether it was a heading row. Once a problem is set, further cells and
 * rows are ignored.
 */
#include <QStringList>
#include <cmath>

#include "domain/domain.h"
#include "roster/roster_file.h"

namespace fumidori {

namespace {

// Headings must match exactly after stripping, case included: "No" is found, "NO" is not.
const QStringList NUMBER_HEADINGS = {QStringLiteral("出席番号"), QStringLiteral("番号"),
                                     QStringLiteral("No"), QStringLiteral("No.")};
const QStringList NAME_HEADINGS = {QStringLiteral("氏名"), QStringLiteral("名前"),
                                   QStringLiteral("児童名"), QStringLiteral("生徒名"),
                                   QStringLiteral("児童・生徒名")};


// A heading cell of a workbook that is empty, zero or false counts as empty text.
QString heading_text(const Cell& cell, bool workbook) {
  if (workbook) {
    if (cell.kind == Cell::Kind::Number && cell.number == 0) return {};
    if (cell.kind == Cell::Kind::Boolean && !cell.boolean) return {};
  }
  return strip(cell_text(cell));
}

std::optional<long long> cell_number(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::Number:
      // Whole numbers as they are, fractions cut towards zero.
      if (!std::isfinite(cell.number) || std::fabs(cell.number) >= 9.2e18) return std::nullopt;
      // The check above keeps this cast in range, since long long ends near 9.22e18 and a larger
      // value would be undefined behaviour. 3.9 becomes 3 and -3.9 becomes -3.
      return static_cast<long long>(std::trunc(cell.number));
    case Cell::Kind::Boolean:
      return cell.boolean ? 1 : 0;
    case Cell::Kind::Text:
      return parse_attendance_number(cell.text);
    case Cell::Kind::Empty:
      break;
  }
  return std::nullopt;
}

}  // namespace

void RosterCollector::add_cell(int column, const Cell& cell) {
  if (failed()) return;
  if (row_ == 0) {
    // The first row: its headings decide the columns; if it has none it is data in the first two.
    const QString heading = heading_text(cell, workbook_);
    if (!heading.isEmpty()) {
      if (NUMBER_HEADINGS.contains(heading)) {
        number_column_ = column;
        has_headings_ = true;
      }
      if (NAME_HEADINGS.contains(heading)) {
        name_column_ = column;
        has_headings_ = true;
      }
    }
    // Whether this row is data is known only at its end, so its first two cells are held back.
    if (column <= 1) first_row_[column] = cell;
    return;
  }
  if (column == number_column_ || column == name_column_) kept_[column] = cell;
}

void RosterCollector::end_row(int length) {
  if (failed()) return;
  ++row_;
  if (row_ == 1) {
    if (has_headings_) return;
    number_column_ = 0;
    name_column_ = 1;
    kept_ = std::move(first_row_);
  }
  // A row must reach the further of the two columns: with the number in column 0 and the name in
  // column 3 it needs a length of 4, and shorter rows are skipped.
  const int needed = std::max(number_column_, name_column_) + 1;
  if (length > 0 && length >= needed) {
    const auto cell_at = [this](int column) {
      const auto found = kept_.find(column);
      return found == kept_.end() ? Cell{} : found->second;
    };
    add_student(cell_at(number_column_), cell_at(name_column_));
  }
  // Without this, a row with a gap would inherit the cell of the row before.
  kept_.clear();
}

void RosterCollector::add_student(const Cell& number_cell, const Cell& name_cell) {
  QString name = cell_text(name_cell);
  name.remove(QChar(0));
  name = strip(name);
  // Checked before both limits, so rows without a name never count towards them.
  if (name.isEmpty()) return;
  if (count_code_points(name) > MAX_NAME_LENGTH) {
    problem_ =
        QStringLiteral("%1行目の氏名が長すぎます（%2文字まで）。氏名の列を確かめてください。")
            .arg(row_)
            .arg(MAX_NAME_LENGTH);
    return;
  }
  if (students_.size() >= MAX_ROSTER_STUDENTS) {
    problem_ = QStringLiteral(
                   "名簿として登録できる人数（%1 名）より多くの行があります。"
                   "1つのクラスの名簿か確かめてください。何も登録していません。")
                   .arg(MAX_ROSTER_STUDENTS);
    return;
  }
  const auto number = cell_number(number_cell);
  // With three students accepted, an unreadable number becomes 4. Nothing compares it with the
  // numbers already taken, so duplicates can occur.
  students_.append({number.value_or(static_cast<long long>(students_.size()) + 1), name});
}

QList<RosterStudent> RosterCollector::take_students() {
  if (failed()) throw RosterFileError(problem_);
  return std::move(students_);
}

QList<RosterStudent> roster_students(const QList<RosterRow>& rows, bool workbook) {
  RosterCollector collector(workbook);
  for (const RosterRow& row : rows) {
    for (const auto& [column, cell] : row.cells) {
      // Cells at or beyond the row's stated length are ignored.
      if (column < row.length) collector.add_cell(column, cell);
    }
    collector.end_row(row.length);
    if (collector.failed()) break;
  }
  return collector.take_students();
}

}  // namespace fumidori

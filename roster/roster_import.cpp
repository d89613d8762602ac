#include <QStringList>
#include <cmath>

#include "app/shared.h"
#include "roster/roster_file.h"

namespace fumidori {

namespace {

const QStringList NUMBER_HEADINGS = {QStringLiteral("出席番号"), QStringLiteral("番号"),
                                     QStringLiteral("No"), QStringLiteral("No.")};
const QStringList NAME_HEADINGS = {QStringLiteral("氏名"), QStringLiteral("名前"),
                                   QStringLiteral("児童名"), QStringLiteral("生徒名"),
                                   QStringLiteral("児童・生徒名")};

// A number as a spreadsheet shows it: 12 rather than 12.0.
QString number_text(double value) {
  if (value == std::trunc(value) && std::fabs(value) < 1e15)
    return QString::number(static_cast<long long>(value));
  return QString::number(value, 'g', 15);
}

QString cell_text(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::Text:
      return cell.text;
    case Cell::Kind::Number:
      return number_text(cell.number);
    case Cell::Kind::Boolean:
      return cell.boolean ? QStringLiteral("True") : QStringLiteral("False");
    case Cell::Kind::Empty:
      break;
  }
  return {};
}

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

Cell RosterRow::at(int column) const {
  const auto found = cells.find(column);
  return found == cells.end() ? Cell{} : found->second;
}

QList<RosterStudent> roster_students(const QList<RosterRow>& rows, bool workbook) {
  QList<RosterStudent> students;
  if (rows.isEmpty()) return students;

  int number_column = -1;
  int name_column = -1;
  const RosterRow& first = rows.first();
  for (int column = 0; column < first.length; ++column) {
    const QString heading = heading_text(first.at(column), workbook);
    if (heading.isEmpty()) continue;
    if (NUMBER_HEADINGS.contains(heading)) number_column = column;
    if (NAME_HEADINGS.contains(heading)) name_column = column;
  }
  const bool has_headings = number_column >= 0 || name_column >= 0;
  if (number_column < 0) number_column = 0;
  if (name_column < 0) name_column = 1;
  const int needed = std::max(number_column, name_column) + 1;

  for (qsizetype i = has_headings ? 1 : 0; i < rows.size(); ++i) {
    const RosterRow& row = rows[i];
    if (row.length == 0 || row.length < needed) continue;
    const QString name = strip(cell_text(row.at(name_column)));
    if (name.isEmpty()) continue;
    const auto number = cell_number(row.at(number_column));
    students.append({number.value_or(static_cast<long long>(students.size()) + 1), name});
  }
  return students;
}

}  // namespace fumidori

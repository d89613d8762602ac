/*
 * Finds a row's cell by column, with gaps read as Empty, and renders cells as text.
 */
#include "textfiles/cells.h"

#include <cmath>

namespace fumidori {

Cell RosterRow::at(int column) const {
  const auto found = cells.find(column);
  return found == cells.end() ? Cell{} : found->second;
}

QString cell_text(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::Text:
      return cell.text;
    case Cell::Kind::Number:
      if (!cell.text.isEmpty()) return cell.text;
      // The bound keeps the cast within long long; NaN and infinity fail this test.
      if (cell.number == std::trunc(cell.number) && std::fabs(cell.number) < 1e15)
        return QString::number(static_cast<long long>(cell.number));
      return QString::number(cell.number, 'g', 15);
    case Cell::Kind::Boolean:
      return cell.boolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Cell::Kind::Empty:
      break;
  }
  // An Empty cell gives an empty string, whatever its `unreadable` flag.
  return {};
}

}  // namespace fumidori

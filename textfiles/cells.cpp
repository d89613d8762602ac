/*
 * Looks up a sparse row's cells by column.
 */
#include "textfiles/cells.h"

namespace fumidori {

// Absent columns, even negative, give an Empty cell.
Cell RosterRow::at(int column) const {
  const auto found = cells.find(column);
  return found == cells.end() ? Cell{} : found->second;
}

}  // namespace fumidori

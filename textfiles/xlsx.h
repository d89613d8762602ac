// Reading the sheets of an Excel workbook (.xlsx): shared strings, inline strings, numbers (dates
// also as the text Excel shows), booleans and errors, with libzip and a streaming XML reader.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "textfiles/cells.h"

namespace fumidori {

// The active sheet's rows, from row 1 and column A, with stored values (a formula gives its last
// result). Throws RosterFileError for anything that is not a readable workbook.
QList<RosterRow> read_xlsx(const QByteArray& bytes);

struct XlsxSheet {
  QString name;
  QList<RosterRow> rows;
};
// Every sheet, in the workbook's order; `progress` (when given) hears after each sheet how many
// are read of how many. Throws RosterFileError.
QList<XlsxSheet> read_xlsx_sheets(const QByteArray& bytes,
                                  const std::function<void(int, int)>& progress = {});

// No part of a workbook may inflate past this, all parts read together not past the second, and
// no workbook may hold more rows with a value than the third. A part with a DTD (entities) is
// refused: no workbook needs one.
inline constexpr qint64 MAX_XLSX_ENTRY_BYTES = 64LL * 1024 * 1024;
inline constexpr qint64 MAX_XLSX_TOTAL_BYTES = 128LL * 1024 * 1024;
inline constexpr int MAX_XLSX_ROWS = 100'000;

}  // namespace fumidori

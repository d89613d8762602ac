// Reading the active sheet of an Excel workbook (.xlsx): shared strings, inline strings, numbers
// and booleans, with libzip and a streaming XML reader.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "textfiles/cells.h"

namespace fumidori {

// The active sheet's rows, from row 1 and column A, with stored values (a formula gives its last
// result). Throws RosterFileError for anything that is not a readable workbook.
QList<RosterRow> read_xlsx(const QByteArray& bytes);

struct XlsxSheet {
  QString name;
  QList<RosterRow> rows;
};
// Every sheet, in the workbook's order. Throws RosterFileError.
QList<XlsxSheet> read_xlsx_sheets(const QByteArray& bytes);

// No part of a workbook may inflate past this.
inline constexpr qint64 MAX_XLSX_ENTRY_BYTES = 64LL * 1024 * 1024;

}  // namespace fumidori

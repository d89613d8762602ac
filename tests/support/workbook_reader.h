// A workbook read back by openpyxl, as the JSON tests/support/read_workbook.py prints: its sheets,
// each with merges, heights, widths, page set-up and every cell's value and style.
#pragma once

#include <QJsonObject>
#include <QString>

namespace fumidori::test {

// Empty when the workbook could not be read (the reason is logged).
QJsonObject read_workbook(const QString& path);

}  // namespace fumidori::test

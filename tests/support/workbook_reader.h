// A workbook read back by openpyxl, as the JSON tests/support/read_workbook.py prints: its sheets,
// each with merges, heights, widths, page set-up and every cell's value and style.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace fumidori::test {

// Runs a Python script of tests/support/ on the host (also from the Windows build's tests under
// Wine) with paths as its arguments; what it printed, empty when it failed (logged).
QByteArray run_host_python(const QString& script_name, const QStringList& paths);

// Empty when the workbook could not be read (the reason is logged).
QJsonObject read_workbook(const QString& path);

}  // namespace fumidori::test

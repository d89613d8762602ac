// Workbooks made by hand for the readers' hostile cases: any entries, in memory.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace fumidori::test {

// A zip archive of the entries, in their order, compressed.
QByteArray zip_of(const QList<QPair<QString, QByteArray>>& entries);

// The parts of a workbook around the given sheets (each a name and its XML), with an optional
// shared-strings and styles part; every sheet may point at the same part with `same_part`.
QByteArray workbook_of(const QList<QPair<QString, QByteArray>>& sheets,
                       const QByteArray& styles = {}, bool same_part = false);

}  // namespace fumidori::test

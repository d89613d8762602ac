// libFuzzer target: any bytes as a CSV roster. The streaming reader must agree with the rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "roster/roster_file.h"

namespace {

// Parses the same bytes by two routes, rows turned into students and the streaming reader,
// flattens each result to text through `outcome`, and aborts when the texts differ.
QString outcome(const std::function<QList<fumidori::RosterStudent>()>& read) {
  try {
    QString text;
    for (const auto& s : read())
      text += QString::number(s.attendance_number) + u'|' + s.name + u'\n';
    return text;
  } catch (const fumidori::RosterFileError& e) {
    // A rejection becomes text too, so both routes must refuse the same input with the same
    // message; other exception types pass through uncaught.
    return QStringLiteral("error: ") + e.message();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString by_rows = outcome([&] {
    const auto rows = fumidori::read_csv(bytes);
    // A missing result counts as an empty roster on both routes, giving empty text.
    return rows ? fumidori::roster_students(*rows, false) : QList<fumidori::RosterStudent>{};
  });
  const QString streamed = outcome(
      [&] { return fumidori::read_csv_roster(bytes).value_or(QList<fumidori::RosterStudent>{}); });
  if (by_rows != streamed) std::abort();
  return 0;
}

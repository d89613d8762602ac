/*
 * Turns the bytes of a CSV roster into students by decoding them to UTF-8 and feeding each field
 * straight into a RosterCollector, which picks the columns and applies the limits.
 */
#include "roster/roster_file.h"

namespace fumidori {

namespace {

class StudentSink final : public CsvSink {
 public:
  RosterCollector collector{false};
  void field(int column, const QByteArray& utf8) override {
    // Empty fields and the columns nobody reads cost nothing.
    if (!utf8.isEmpty()) collector.add_cell(column, Cell::of_text(QString::fromUtf8(utf8)));
  }
  void end_row(int length) override { collector.end_row(length); }
  bool stop() const override { return collector.failed(); }
};

}  // namespace

std::optional<QList<RosterStudent>> read_csv_roster(const QByteArray& bytes) {
  auto utf8 = decode_text_utf8(bytes);
  if (!utf8) return std::nullopt;
  StudentSink sink;
  split_csv(*utf8, sink);
  // The collector holds QStrings of its own, so the decoded text can be freed first.
  utf8.reset();
  return sink.collector.take_students();
}

}  // namespace fumidori

#include <csv.h>
#include <iconv.h>

#include <cerrno>
#include <vector>

#include "roster/roster_file.h"

namespace fumidori {

namespace {

// Strict decoding with glibc: any invalid or truncated sequence fails the whole encoding.
std::optional<QString> decode_with(const char* encoding, const QByteArray& bytes) {
  iconv_t cd = iconv_open("UTF-8", encoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::vector<char> out(static_cast<size_t>(bytes.size()) * 4 + 16);
  char* in_ptr = const_cast<char*>(bytes.constData());
  size_t in_left = static_cast<size_t>(bytes.size());
  char* out_ptr = out.data();
  size_t out_left = out.size();
  bool ok =
      iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1) && in_left == 0;
  // The final flush reports a sequence cut off at the end (EINVAL) too.
  if (ok) ok = iconv(cd, nullptr, nullptr, &out_ptr, &out_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size() - out_left));
}

struct CsvCollector {
  QList<RosterRow> rows;
  RosterRow current;
};

void on_field(void* data, size_t length, void* collector) {
  auto* c = static_cast<CsvCollector*>(collector);
  const QString text =
      data ? QString::fromUtf8(static_cast<const char*>(data), static_cast<qsizetype>(length))
           : QString();
  c->current.cells[c->current.length] = Cell::of_text(text);
  ++c->current.length;
}

void on_row_end(int, void* collector) {
  auto* c = static_cast<CsvCollector*>(collector);
  c->rows.append(c->current);
  c->current = RosterRow{};
}

// Fields keep their blanks, as Python's csv module keeps them.
int no_space(unsigned char) { return 0; }

}  // namespace

std::optional<QString> decode_roster_text(const QByteArray& bytes) {
  static const QByteArray BOM("\xEF\xBB\xBF");
  if (auto text = decode_with("UTF-8", bytes.startsWith(BOM) ? bytes.mid(BOM.size()) : bytes))
    return text;
  if (auto text = decode_with("SHIFT_JIS", bytes)) {
    // glibc reads the single bytes 0x5C and 0x7E as ¥ and ‾ (JIS X 0201); a roster means \ and ~.
    // Nothing else in Shift_JIS decodes to U+00A5 or U+203E.
    text->replace(QChar(0x00A5), QLatin1Char('\\'));
    text->replace(QChar(0x203E), QLatin1Char('~'));
    return text;
  }
  return decode_with("CP932", bytes);
}

std::optional<QList<RosterRow>> read_csv(const QByteArray& bytes) {
  const std::optional<QString> text = decode_roster_text(bytes);
  if (!text) return std::nullopt;
  const QByteArray utf8 = text->toUtf8();

  csv_parser parser{};
  if (csv_init(&parser, 0) != 0) return std::nullopt;
  csv_set_space_func(&parser, no_space);
  CsvCollector collector;
  csv_parse(&parser, utf8.constData(), static_cast<size_t>(utf8.size()), on_field, on_row_end,
            &collector);
  csv_fini(&parser, on_field, on_row_end, &collector);
  csv_free(&parser);
  return collector.rows;
}

}  // namespace fumidori

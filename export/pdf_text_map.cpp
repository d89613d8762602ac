/*
 * Appends rebuilt glyph-to-character tables to a finished PDF and leaves the bytes already there
 * untouched. The file is read by pattern, not with a full parser: object offsets are indexed
 * first, then each Type0 font is followed through its references to its CID set and present map,
 * and both are compared with what the faces drew. A matched font's map object is written again
 * under its old number, followed by a cross-reference section and a trailer chained to the old
 * ones. A piece that cannot be found gives an empty or null result, which skips that font.
 */
#include "export/pdf_text_map.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <map>
#include <optional>
#include <set>

namespace fumidori {

namespace {

// Where object `number` starts in the file ("N 0 obj"), by the last definition.
std::map<int, qsizetype> object_starts(const QByteArray& pdf) {
  std::map<int, qsizetype> starts;
  static const QRegularExpression object(QStringLiteral("(?:^|\\n)(\\d+) 0 obj\\b"));
  // Latin-1 turns each byte into exactly one QChar, so match positions in the text are byte
  // offsets in the file, even across binary streams.
  const QString text = QString::fromLatin1(pdf);
  auto it = object.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    // The start of group 1, not of the match: the match may begin with the newline before the
    // number.
    starts[m.captured(1).toInt()] = m.capturedStart(1);
  }
  return starts;
}

// The object from its header up to, not including, "endobj". Without an "endobj" it is empty, and
// reference() and plain_stream() then find nothing in it.
QByteArray object_body(const QByteArray& pdf, qsizetype start) {
  const qsizetype end = pdf.indexOf("endobj", start);
  return end < 0 ? QByteArray() : pdf.mid(start, end - start);
}

// The object number that `key` points to, read from both "/ToUnicode 9 0 R" and the array form
// "/DescendantFonts [7 0 R]"; of an array only the first reference counts. Each key's pattern is
// compiled once and kept.
std::optional<int> reference(const QByteArray& body, const char* key) {
  static QHash<QByteArray, QRegularExpression> patterns;
  const QByteArray name(key);
  if (!patterns.contains(name)) {
    patterns.insert(name, QRegularExpression(QStringLiteral("/%1\\s*\\[?\\s*(\\d+) 0 R")
                                                 .arg(QString::fromLatin1(name))));
  }
  const QRegularExpressionMatch m = patterns[name].match(QString::fromLatin1(body));
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1).toInt();
}

// A stream's bytes when it is stored uncompressed (as Qt stores character maps and CID sets).
std::optional<QByteArray> plain_stream(const QByteArray& body) {
  if (body.contains("/Filter")) return std::nullopt;
  // The length must stand in the dictionary itself. "/Length 12 0 R" is a reference, not a size:
  // the lookahead refuses it, and \b stops the match from falling back to "1".
  static const QRegularExpression length(QStringLiteral("/Length (\\d+)\\b(?! 0 R)"));
  const QRegularExpressionMatch m = length.match(QString::fromLatin1(body));
  const qsizetype begin = body.indexOf("stream");
  if (!m.hasMatch() || begin < 0) return std::nullopt;
  // Skips the six letters of "stream" and then one line end, CR LF or LF alone; anything after
  // that already counts as data.
  qsizetype data = begin + 6;
  if (data < body.size() && body[data] == '\r') ++data;
  if (data < body.size() && body[data] == '\n') ++data;
  const qsizetype size = m.captured(1).toLongLong();
  // A length that runs past the object gives no stream, so a truncated one is never compared.
  if (data + size > body.size()) return std::nullopt;
  return body.mid(data, size);
}

// The CID → Unicode entries of a character map (bfrange and bfchar, one UTF-16 unit each).
std::map<unsigned, unsigned> mapped_codes(const QByteArray& cmap) {
  std::map<unsigned, unsigned> codes;
  const QString text = QString::fromLatin1(cmap);
  static const QRegularExpression range(
      QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(?:<([0-9A-Fa-f]{4})>|\\[([^\\]]*)\\])"));
  static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]{4})>"));
  const qsizetype ranges = text.indexOf(QStringLiteral("beginbfrange"));
  if (ranges >= 0) {
    const qsizetype end = text.indexOf(QStringLiteral("endbfrange"), ranges);
    auto it = range.globalMatch(text.mid(ranges, end - ranges));
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      const unsigned first = m.captured(1).toUInt(nullptr, 16);
      const unsigned last = m.captured(2).toUInt(nullptr, 16);
      if (!m.captured(3).isEmpty()) {
        const unsigned code = m.captured(3).toUInt(nullptr, 16);
        // The codes rise with the CID: <0001> <0003> <0041> gives 1→0041, 2→0042, 3→0043. The
        // 65536 limit bounds the loop when a range is absurdly wide.
        for (unsigned c = first; c <= last && c - first < 65536; ++c) codes[c] = code + (c - first);
      } else {
        // The array form lists one code per CID: <0001> <0002> [<7530> <0041>] gives 1→7530,
        // 2→0041. It stops at the shorter of the range and the list.
        unsigned c = first;
        auto each = hex.globalMatch(m.captured(4));
        while (each.hasNext() && c <= last) codes[c++] = each.next().captured(1).toUInt(nullptr, 16);
      }
    }
  }
  return codes;
}

// How many glyphs a font's CID set holds (one bit each, from CID 0).
int glyph_count(const QByteArray& cid_set) {
  int count = 0;
  for (const char byte : cid_set) {
    // The cast keeps the shift on an unsigned value. The order of the bits does not matter for a
    // count: 0xE0 holds three glyphs, CID 0 among them.
    for (int bit = 0; bit < 8; ++bit) count += (static_cast<unsigned char>(byte) >> bit) & 1;
  }
  return count;
}

// Four upper-case digits per UTF-16 unit, so a character above U+FFFF becomes a surrogate pair:
// U+7530 gives "7530", U+20BB7 gives "D842DFB7".
QByteArray utf16_hex(char32_t c) {
  const QString s = QString::fromUcs4(&c, 1);
  QByteArray hex;
  for (const QChar unit : s) hex += QByteArray::number(unit.unicode(), 16).rightJustified(4, '0');
  return hex.toUpper();
}

QByteArray character_map(const std::vector<char32_t>& by_cid) {
  QByteArray cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::pair<unsigned, char32_t>> entries;
  // CID 0 is the empty glyph and gets no entry; the index in `by_cid` is the CID itself.
  for (unsigned cid = 1; cid < by_cid.size(); ++cid) entries.push_back({cid, by_cid[cid]});
  // At most 100 entries to a block.
  for (size_t i = 0; i < entries.size(); i += 100) {
    // 250 entries make blocks of 100, 100 and 50; each block states its own count before its
    // lines.
    const size_t n = std::min<size_t>(100, entries.size() - i);
    cmap += QByteArray::number(static_cast<qulonglong>(n)) + " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k) {
      cmap += "<" + QByteArray::number(entries[k].first, 16).rightJustified(4, '0').toUpper() +
              "> <" + utf16_hex(entries[k].second) + ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

}  // namespace

QByteArray with_character_maps(const QByteArray& pdf, const QList<DrawnFace>& faces) {
  // The trailer of the file as written: what the update refers back to.
  static const QRegularExpression tail(
      QStringLiteral("trailer\\s*<<(.*)>>\\s*startxref\\s*(\\d+)\\s*%%EOF\\s*$"),
      QRegularExpression::DotMatchesEverythingOption);
  // Only the last 1024 bytes are searched, and the pattern is tied to the end of the file, so an
  // earlier trailer cannot be taken for the last one.
  const QRegularExpressionMatch trailer = tail.match(QString::fromLatin1(pdf.right(1024)));
  if (!trailer.hasMatch()) return pdf;
  const QString dictionary = trailer.captured(1);
  static const QRegularExpression size(QStringLiteral("/Size (\\d+)"));
  static const QRegularExpression root(QStringLiteral("/Root (\\d+ 0 R)"));
  static const QRegularExpression info(QStringLiteral("/Info (\\d+ 0 R)"));
  const QRegularExpressionMatch size_match = size.match(dictionary);
  const QRegularExpressionMatch root_match = root.match(dictionary);
  if (!size_match.hasMatch() || !root_match.hasMatch()) return pdf;

  const std::map<int, qsizetype> starts = object_starts(pdf);
  const auto body_of = [&](int number) {
    const auto found = starts.find(number);
    return found == starts.end() ? QByteArray() : object_body(pdf, found->second);
  };
  // Each face's characters by CID: glyph 0 is CID 0, then the glyphs in the order drawn.
  std::vector<std::vector<char32_t>> by_cid;
  for (const DrawnFace& face : faces) {
    std::vector<char32_t> cids{0};
    std::set<unsigned> seen{0};
    for (const auto& [glyph, character] : face.glyphs) {
      // A repeated glyph keeps its first CID and first character: glyphs 57, 80, 57 give CIDs 1, 2
      // and no third. Seeding `seen` with 0 keeps glyph 0 from taking a second place.
      if (seen.insert(glyph).second) cids.push_back(character);
    }
    by_cid.push_back(cids);
  }
  std::set<size_t> used;
  std::vector<std::pair<int, QByteArray>> replaced;  // character map object, its new map
  for (const auto& [number, start] : starts) {
    const QByteArray font = object_body(pdf, start);
    if (!font.contains("/Subtype /Type0")) continue;
    const auto to_unicode = reference(font, "ToUnicode");
    const auto descendant = reference(font, "DescendantFonts");
    if (!to_unicode || !descendant) continue;
    // Follows font → descendant → descriptor → CID set; an unknown object number yields an empty
    // body, which ends the chain at the next lookup.
    const auto descriptor = reference(body_of(*descendant), "FontDescriptor");
    if (!descriptor) continue;
    const auto cid_set_object = reference(body_of(*descriptor), "CIDSet");
    const auto cmap = plain_stream(body_of(*to_unicode));
    const auto cid_set = cid_set_object ? plain_stream(body_of(*cid_set_object)) : std::nullopt;
    if (!cmap || !cid_set) continue;
    const int glyphs = glyph_count(*cid_set);
    const std::map<unsigned, unsigned> codes = mapped_codes(*cmap);
    // The face drew as many glyphs, and says of them what the file says, but for the glyphs
    // the file could not name or named otherwise.
    std::optional<size_t> match;
    for (size_t f = 0; f < by_cid.size(); ++f) {
      // A face serves one font at most. Both counts include glyph 0, so a face with 20 different
      // glyphs needs a CID set of 21.
      if (used.count(f) || static_cast<int>(by_cid[f].size()) != glyphs) continue;
      size_t agree = 0;
      for (const auto& [cid, code] : codes) {
        if (cid == 0) continue;
        if (cid < by_cid[f].size() && by_cid[f][cid] == code) ++agree;
      }
      const size_t named = codes.size() - (codes.count(0) ? 1 : 0);
      // Nine tenths must agree, in whole numbers: of 20 named codes 18 are enough (180 >= 180), 17
      // are not. With no named codes the glyph count alone decides, and the first face that passes
      // is taken.
      if (agree * 10 >= named * 9) {
        match = f;
        break;
      }
    }
    if (!match) continue;
    used.insert(*match);
    replaced.push_back({*to_unicode, character_map(by_cid[*match])});
  }
  if (replaced.empty()) return pdf;

  QByteArray out = pdf;
  // The appended object header has to begin on a line of its own.
  if (!out.endsWith('\n')) out += '\n';
  std::vector<std::pair<int, qsizetype>> offsets;
  for (const auto& [number, cmap] : replaced) {
    // Taken before the object is appended, so the offset points at the first digit of its number.
    offsets.push_back({number, out.size()});
    out += QByteArray::number(number) + " 0 obj\n<< /Length " + QByteArray::number(cmap.size()) +
           " >>\nstream\n" + cmap + "\nendstream\nendobj\n";
  }
  const qsizetype xref = out.size();
  // Cross-reference entries are exactly 20 bytes, hence the space before each newline and the
  // padding to ten digits below.
  out += "xref\n0 1\n0000000000 65535 f \n";
  for (const auto& [number, offset] : offsets) {
    // Each object gets a subsection of its own, since the numbers need not be consecutive: object
    // 12 at 3456 gives "12 1", then "0000003456 00000 n ".
    out += QByteArray::number(number) + " 1\n" +
           QByteArray::number(static_cast<qlonglong>(offset)).rightJustified(10, '0') +
           " 00000 n \n";
  }
  const QRegularExpressionMatch info_match = info.match(dictionary);
  // /Size stays as it was because only existing numbers are defined again. /Prev leads to the old
  // table, where readers find every object this update does not replace.
  out += "trailer\n<< /Size " + size_match.captured(1).toLatin1() + " /Root " +
         root_match.captured(1).toLatin1() +
         (info_match.hasMatch() ? " /Info " + info_match.captured(1).toLatin1() : QByteArray()) +
         " /Prev " + trailer.captured(2).toLatin1() + " >>\nstartxref\n" +
         QByteArray::number(static_cast<qlonglong>(xref)) + "\n%%EOF\n";
  return out;
}

}  // namespace fumidori

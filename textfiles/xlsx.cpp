#include <zip.h>

#include <QDate>
#include <QHash>
#include <QTime>
#include <QStringList>
#include <QXmlStreamReader>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "textfiles/xlsx.h"

namespace fumidori {

namespace {

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

QString damaged(const QString& why) {
  return QStringLiteral("Excelファイルを読み取れませんでした（") + why + QStringLiteral("）。");
}

// What the parts read so far have inflated to and how many rows with a value they hold, against
// the workbook's limits.
struct Budget {
  qint64 bytes = 0;
  int rows = 0;
};

// Whether the XML declares a DTD before its first element: entities have no place in a workbook,
// and refusing them bounds what a part can expand to.
bool has_dtd(const QByteArray& data) {
  QXmlStreamReader xml(data);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.tokenType() == QXmlStreamReader::DTD) return true;
    if (xml.isStartElement() || xml.hasError()) return false;
  }
  return false;
}

// One entry of the archive, refusing anything that would inflate past the limits.
std::optional<QByteArray> read_entry(zip_t* archive, const QString& name, Budget& budget) {
  const QByteArray native = name.toUtf8();
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive, native.constData(), ZIP_FL_ENC_GUESS, &stat) != 0) return std::nullopt;
  const auto too_large = [&] {
    return RosterFileError(damaged(QStringLiteral("「") + name + QStringLiteral("」が大きすぎます")));
  };
  if ((stat.valid & ZIP_STAT_SIZE) &&
      (stat.size > static_cast<zip_uint64_t>(MAX_XLSX_ENTRY_BYTES) ||
       budget.bytes + static_cast<qint64>(stat.size) > MAX_XLSX_TOTAL_BYTES)) {
    throw too_large();
  }
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen(archive, native.constData(), 0),
                                                          &zip_fclose);
  if (!file)
    throw RosterFileError(damaged(QStringLiteral("「") + name + QStringLiteral("」を開けません")));
  QByteArray data;
  char buffer[65536];
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0)
      throw RosterFileError(
          damaged(QStringLiteral("「") + name + QStringLiteral("」が壊れています")));
    if (n == 0) break;
    // The size in the directory may lie; count what really comes out.
    if (data.size() + n > MAX_XLSX_ENTRY_BYTES || budget.bytes + data.size() + n > MAX_XLSX_TOTAL_BYTES)
      throw too_large();
    data.append(buffer, static_cast<qsizetype>(n));
  }
  budget.bytes += data.size();
  if (has_dtd(data)) {
    throw RosterFileError(damaged(QStringLiteral("「") + name +
                                  QStringLiteral("」にExcelのファイルにはない宣言（DTD）があります")));
  }
  return data;
}

void check_xml(const QXmlStreamReader& xml, const QString& part) {
  if (xml.hasError()) {
    throw RosterFileError(
        damaged(part + QStringLiteral(" の内容が正しくありません: ") + xml.errorString()));
  }
}

// Text of an <si> or <is>: every <t>, also inside rich-text runs <r>, but not the furigana of
// <rPh>.
QString rich_text(QXmlStreamReader& xml) {
  const QString end_name = xml.name().toString();
  QString text;
  int phonetic = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (xml.name() == QLatin1String("rPh")) ++phonetic;
      if (xml.name() == QLatin1String("t") && phonetic == 0) {
        text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
      }
    } else if (xml.isEndElement()) {
      if (xml.name() == QLatin1String("rPh")) --phonetic;
      if (xml.name() == end_name) break;
    }
  }
  return text;
}

QStringList read_shared_strings(const QByteArray& data) {
  QStringList strings;
  QXmlStreamReader xml(data);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("si")) strings << rich_text(xml);
  }
  check_xml(xml, QStringLiteral("sharedStrings.xml"));
  return strings;
}

// "/xl/worksheets/sheet1.xml" or "worksheets/sheet1.xml" (relative to xl/) to an entry name.
QString resolve_target(const QString& target) {
  QStringList parts;
  const QString full =
      target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
  for (const QString& part : full.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) {
      if (!parts.isEmpty()) parts.removeLast();
    } else if (part != QLatin1String(".")) {
      parts << part;
    }
  }
  return parts.join(QLatin1Char('/'));
}

struct SheetEntry {
  QString name;
  QString entry;
};

// The workbook's sheets in their order, and the one shown when it was saved (workbookView's
// activeTab indexes <sheets>).
std::pair<QList<SheetEntry>, int> sheet_entries(zip_t* archive, Budget& budget) {
  const auto workbook = read_entry(archive, QStringLiteral("xl/workbook.xml"), budget);
  if (!workbook) throw RosterFileError(damaged(QStringLiteral("Excelのブックではありません")));
  int active = 0;
  QStringList sheet_ids;
  QStringList names;
  QXmlStreamReader xml(*workbook);
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("workbookView")) {
      bool ok = false;
      const int tab = xml.attributes().value(QLatin1String("activeTab")).toInt(&ok);
      if (ok) active = tab;
    } else if (xml.name() == QLatin1String("sheet")) {
      QString id;
      for (const QXmlStreamAttribute& a : xml.attributes()) {
        if (a.name() == QLatin1String("id"))
          id = a.value().toString();  // r:id, whatever the prefix
      }
      sheet_ids << id;
      names << xml.attributes().value(QLatin1String("name")).toString();
    }
  }
  check_xml(xml, QStringLiteral("workbook.xml"));
  if (active < 0 || active >= sheet_ids.size()) {
    throw RosterFileError(damaged(QStringLiteral("表示中のシートが見つかりません")));
  }

  const auto rels = read_entry(archive, QStringLiteral("xl/_rels/workbook.xml.rels"), budget);
  if (!rels) throw RosterFileError(damaged(QStringLiteral("シートの一覧がありません")));
  QHash<QString, QString> targets;
  QXmlStreamReader rel(*rels);
  while (!rel.atEnd()) {
    rel.readNext();
    if (rel.isStartElement() && rel.name() == QLatin1String("Relationship")) {
      targets.insert(rel.attributes().value(QLatin1String("Id")).toString(),
                     resolve_target(rel.attributes().value(QLatin1String("Target")).toString()));
    }
  }
  check_xml(rel, QStringLiteral("workbook.xml.rels"));
  QList<SheetEntry> sheets;
  for (qsizetype i = 0; i < sheet_ids.size(); ++i) {
    if (!targets.contains(sheet_ids[i])) {
      throw RosterFileError(damaged(QStringLiteral("シートが見つかりません")));
    }
    sheets.append({names[i], targets.value(sheet_ids[i])});
  }
  return {sheets, active};
}

// "BC12" → column 54 (from 0) and row 12; false for anything else.
bool parse_reference(QStringView ref, int* column, int* row) {
  qsizetype i = 0;
  long long col = 0;
  while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
    col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
    if (col > 16384) return false;
    ++i;
  }
  if (i == 0 || i == ref.size()) return false;
  bool ok = false;
  const int r = ref.mid(i).toInt(&ok);
  if (!ok || r < 1 || r > 1048576) return false;
  *column = static_cast<int>(col - 1);
  *row = r;
  return true;
}

Cell number_cell(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return Cell::of_text(text);
  return Cell::of_number(value);
}

// Whether a number format shows a date or a time: Excel's built-in ones by number, a format of
// the workbook's own by its codes (quoted text, colours and conditions aside).
bool is_date_format(int id, const QString& code) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
      (id >= 50 && id <= 58))
    return true;
  if (code.isEmpty() || code.contains(QLatin1String("General"))) return false;
  // Read without regular expressions: workbooks are read off the window's thread, and Qt's
  // per-thread stack for them broke the Windows build's exit (a crash or a hang, seen under Wine).
  bool quoted = false;
  int bracket = 0;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar c = code[i];
    if (c == u'\\') {
      ++i;  // an escaped character is literal text
      continue;
    }
    if (c == u'"') quoted = !quoted;
    if (quoted) continue;
    if (c == u'[') ++bracket;
    if (c == u']' && bracket > 0) --bracket;
    if (bracket > 0) continue;
    if (QStringView(u"yYdDhHsSegm年月日時分秒").contains(c)) return true;
  }
  return false;
}

// For each cell style (s="N"), whether it shows its number as a date.
std::vector<bool> date_styles(const QByteArray& styles) {
  QHash<int, QString> codes;
  std::vector<bool> dates;
  QXmlStreamReader xml(styles);
  bool in_cell_xfs = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) in_cell_xfs = false;
    if (!xml.isStartElement()) continue;
    const auto attributes = xml.attributes();
    if (xml.name() == QLatin1String("numFmt")) {
      codes.insert(attributes.value(QLatin1String("numFmtId")).toInt(),
                   attributes.value(QLatin1String("formatCode")).toString());
    } else if (xml.name() == QLatin1String("cellXfs")) {
      in_cell_xfs = true;
    } else if (xml.name() == QLatin1String("xf") && in_cell_xfs) {
      const int id = attributes.value(QLatin1String("numFmtId")).toInt();
      dates.push_back(is_date_format(id, codes.value(id)));
    }
  }
  return dates;  // a broken styles part shows no dates; the values are read all the same
}

// A date serial as Excel shows it by default in Japan: 2026/12/16, with the time where it has one.
QString date_text(double serial) {
  const double days = std::floor(serial);
  if (days < 0 || days > 2958465) return {};  // past 9999-12-31
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
  const auto seconds = static_cast<int>(std::lround((serial - days) * 86400.0));
  QString text = date.toString(QStringLiteral("yyyy/M/d"));
  if (seconds > 0 && seconds < 86400)
    text += QTime(0, 0).addSecs(seconds).toString(QStringLiteral(" H:mm"));
  return text;
}

}  // namespace

namespace {

Archive open_archive(const QByteArray& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(
      bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
  if (source == nullptr) throw RosterFileError(damaged(QStringLiteral("ファイルを読み込めません")));
  zip_t* opened = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (opened == nullptr) {
    zip_source_free(source);
    zip_error_fini(&error);
    throw RosterFileError(damaged(QStringLiteral("xlsx 形式のファイルではありません")));
  }
  zip_error_fini(&error);
  return Archive(opened, &zip_discard);
}

QStringList shared_strings_of(zip_t* archive, Budget& budget) {
  if (const auto strings = read_entry(archive, QStringLiteral("xl/sharedStrings.xml"), budget)) {
    return read_shared_strings(*strings);
  }
  return {};
}

std::vector<bool> date_styles_of(zip_t* archive, Budget& budget) {
  if (const auto styles = read_entry(archive, QStringLiteral("xl/styles.xml"), budget))
    return date_styles(*styles);
  return {};
}

struct Shared {
  QStringList strings;
  std::vector<bool> date_styles;
};

Shared shared_parts_of(zip_t* archive, Budget& budget) {
  return {shared_strings_of(archive, budget), date_styles_of(archive, budget)};
}

QList<RosterRow> read_sheet(zip_t* archive, const QString& sheet_entry, const Shared& shared,
                            Budget& budget) {
  const auto sheet = read_entry(archive, sheet_entry, budget);
  if (!sheet) throw RosterFileError(damaged(QStringLiteral("シートが見つかりません")));
  // Rows by number; only rows with a value get one, so that rows of nothing cost nothing.
  std::map<int, RosterRow> rows;
  int max_column = -1;
  int row_number = 0;
  QXmlStreamReader xml(*sheet);
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("row")) {
      bool ok = false;
      const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
      row_number = ok && r >= 1 && r <= 1048576 ? r : row_number + 1;
      continue;
    }
    if (xml.name() != QLatin1String("c")) continue;

    // Cells are placed by their own reference; one without a reference follows the previous cell.
    int ref_column = 0;
    int ref_row = 0;
    const int current_row = std::max(row_number, 1);
    const bool placed =
        parse_reference(xml.attributes().value(QLatin1String("r")), &ref_column, &ref_row);
    const int at_row = placed ? ref_row : current_row;
    const auto existing = rows.find(at_row);
    const int column =
        placed ? ref_column
               : (existing == rows.end() || existing->second.cells.empty()
                      ? 0
                      : existing->second.cells.rbegin()->first + 1);
    const QString type = xml.attributes().value(QLatin1String("t")).toString();
    bool style_ok = false;
    const int style = xml.attributes().value(QLatin1String("s")).toInt(&style_ok);

    QString value;
    bool has_value = false;
    bool formula = false;
    Cell cell;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isEndElement() && xml.name() == QLatin1String("c")) break;
      if (!xml.isStartElement()) continue;
      if (xml.name() == QLatin1String("v")) {
        value = xml.readElementText();
        has_value = true;
      } else if (xml.name() == QLatin1String("f")) {
        formula = true;
      } else if (xml.name() == QLatin1String("is")) {
        cell = Cell::of_text(rich_text(xml));
      }
    }
    if (type == QLatin1String("inlineStr")) {
      // already read
    } else if (!has_value || (formula && value.isEmpty())) {
      // A cell with only a style, or a formula without a stored result (openpyxl writes an
      // empty <v/> for it).
      cell = Cell{};
      cell.unreadable = formula;
    } else if (type == QLatin1String("s")) {
      bool ok = false;
      const int index = value.toInt(&ok);
      if (!ok || index < 0 || index >= shared.strings.size()) {
        throw RosterFileError(damaged(QStringLiteral("文字列の参照が正しくありません")));
      }
      cell = Cell::of_text(shared.strings[index]);
    } else if (type == QLatin1String("b")) {
      cell = Cell::of_boolean(value.trimmed() == QLatin1String("1"));
    } else if (type == QLatin1String("str") || type == QLatin1String("e") ||
               type == QLatin1String("d")) {
      cell = Cell::of_text(value);
    } else {
      cell = number_cell(value);
      if (cell.kind == Cell::Kind::Number && style_ok && style >= 0 &&
          static_cast<size_t>(style) < shared.date_styles.size() && shared.date_styles[style])
        cell.text = date_text(cell.number);
    }
    if (cell.kind == Cell::Kind::Empty && !cell.unreadable) continue;
    if (existing == rows.end() && ++budget.rows > MAX_XLSX_ROWS) {
      throw RosterFileError(damaged(
          QStringLiteral("値のある行が多すぎます（%L1 行まで）").arg(MAX_XLSX_ROWS)));
    }
    rows[at_row].cells[column] = cell;
    max_column = std::max(max_column, column);
  }
  check_xml(xml, sheet_entry);

  QList<RosterRow> result;
  if (rows.empty() || max_column < 0) return result;
  // Like a spreadsheet library: every row from row 1 reaches the sheet's last used column. Rows
  // that hold nothing would be skipped anyway; only the first row matters for the headings.
  const int width = max_column + 1;
  if (rows.begin()->first != 1) rows[1];
  for (auto& [number, row] : rows) {
    row.length = width;
    row.number = number;
    result.append(std::move(row));
  }
  return result;
}

}  // namespace

QList<RosterRow> read_xlsx(const QByteArray& bytes) {
  const Archive archive = open_archive(bytes);
  Budget budget;
  const auto [sheets, active] = sheet_entries(archive.get(), budget);
  const Shared shared = shared_parts_of(archive.get(), budget);
  return read_sheet(archive.get(), sheets[active].entry, shared, budget);
}

QList<XlsxSheet> read_xlsx_sheets(const QByteArray& bytes,
                                  const std::function<void(int, int)>& progress) {
  const Archive archive = open_archive(bytes);
  Budget budget;
  const auto [sheets, active] = sheet_entries(archive.get(), budget);
  const Shared shared = shared_parts_of(archive.get(), budget);
  QList<XlsxSheet> read;
  for (const SheetEntry& sheet : sheets) {
    read.append({sheet.name, read_sheet(archive.get(), sheet.entry, shared, budget)});
    if (progress) progress(static_cast<int>(read.size()), static_cast<int>(sheets.size()));
  }
  return read;
}

}  // namespace fumidori

#include <zip.h>

#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>
#include <cmath>
#include <memory>

#include "textfiles/xlsx.h"

namespace fumidori {

namespace {

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

QString damaged(const QString& why) {
  return QStringLiteral("Excelファイルを読み取れませんでした（") + why + QStringLiteral("）。");
}

// One entry of the archive, refusing anything that would inflate past the limit.
std::optional<QByteArray> read_entry(zip_t* archive, const QString& name) {
  const QByteArray native = name.toUtf8();
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive, native.constData(), ZIP_FL_ENC_GUESS, &stat) != 0) return std::nullopt;
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > static_cast<zip_uint64_t>(MAX_XLSX_ENTRY_BYTES)) {
    throw RosterFileError(
        damaged(QStringLiteral("「") + name + QStringLiteral("」が大きすぎます")));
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
    if (data.size() + n > MAX_XLSX_ENTRY_BYTES) {
      throw RosterFileError(
          damaged(QStringLiteral("「") + name + QStringLiteral("」が大きすぎます")));
    }
    data.append(buffer, static_cast<qsizetype>(n));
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
std::pair<QList<SheetEntry>, int> sheet_entries(zip_t* archive) {
  const auto workbook = read_entry(archive, QStringLiteral("xl/workbook.xml"));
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

  const auto rels = read_entry(archive, QStringLiteral("xl/_rels/workbook.xml.rels"));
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

QStringList shared_strings_of(zip_t* archive) {
  if (const auto strings = read_entry(archive, QStringLiteral("xl/sharedStrings.xml"))) {
    return read_shared_strings(*strings);
  }
  return {};
}

QList<RosterRow> read_sheet(zip_t* archive, const QString& sheet_entry, const QStringList& shared) {
  const auto sheet = read_entry(archive, sheet_entry);
  if (!sheet) throw RosterFileError(damaged(QStringLiteral("シートが見つかりません")));
  std::map<int, RosterRow> rows;  // by row number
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
      rows[row_number];
      continue;
    }
    if (xml.name() != QLatin1String("c")) continue;

    // Cells are placed by their own reference; one without a reference follows the previous cell.
    int ref_column = 0;
    int ref_row = 0;
    const int current_row = std::max(row_number, 1);
    const bool placed =
        parse_reference(xml.attributes().value(QLatin1String("r")), &ref_column, &ref_row);
    RosterRow& target = rows[placed ? ref_row : current_row];
    const int column =
        placed ? ref_column : (target.cells.empty() ? 0 : target.cells.rbegin()->first + 1);
    const QString type = xml.attributes().value(QLatin1String("t")).toString();

    QString value;
    bool has_value = false;
    Cell cell;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isEndElement() && xml.name() == QLatin1String("c")) break;
      if (!xml.isStartElement()) continue;
      if (xml.name() == QLatin1String("v")) {
        value = xml.readElementText();
        has_value = true;
      } else if (xml.name() == QLatin1String("is")) {
        cell = Cell::of_text(rich_text(xml));
      }
    }
    if (type == QLatin1String("inlineStr")) {
      // already read
    } else if (!has_value) {
      cell = Cell{};  // a formula without a stored result, or a cell with only a style
    } else if (type == QLatin1String("s")) {
      bool ok = false;
      const int index = value.toInt(&ok);
      if (!ok || index < 0 || index >= shared.size()) {
        throw RosterFileError(damaged(QStringLiteral("文字列の参照が正しくありません")));
      }
      cell = Cell::of_text(shared[index]);
    } else if (type == QLatin1String("b")) {
      cell = Cell::of_boolean(value.trimmed() == QLatin1String("1"));
    } else if (type == QLatin1String("str") || type == QLatin1String("e") ||
               type == QLatin1String("d")) {
      cell = Cell::of_text(value);
    } else {
      cell = number_cell(value);
    }
    if (cell.kind != Cell::Kind::Empty) target.cells[column] = cell;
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
  const auto [sheets, active] = sheet_entries(archive.get());
  return read_sheet(archive.get(), sheets[active].entry, shared_strings_of(archive.get()));
}

QList<XlsxSheet> read_xlsx_sheets(const QByteArray& bytes) {
  const Archive archive = open_archive(bytes);
  const auto [sheets, active] = sheet_entries(archive.get());
  const QStringList shared = shared_strings_of(archive.get());
  QList<XlsxSheet> read;
  for (const SheetEntry& sheet : sheets) {
    read.append({sheet.name, read_sheet(archive.get(), sheet.entry, shared)});
  }
  return read;
}

}  // namespace fumidori

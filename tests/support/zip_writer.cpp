/*
 * Builds zip archives in memory and, on top of them, the XML parts of a small workbook.
 * workbook_of writes the workbook part and its relationships, puts them in front of the sheets and
 * passes the list to zip_of, which has libzip write into a memory buffer and then reads the
 * finished bytes back. Sheet names and sheet XML go in just as given, with no escaping.
 */
#include "support/zip_writer.h"

#include <zip.h>

#include <stdexcept>

namespace fumidori::test {

QByteArray zip_of(const QList<QPair<QString, QByteArray>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) throw std::runtime_error("zip buffer");
  // The archive takes over one reference to the buffer and zip_close drops it. This extra one
  // keeps the buffer alive to be read back, until zip_source_free below.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip open");
  for (const auto& [name, data] : entries) {
    // With 0 as the last argument libzip neither copies nor frees the data: it reads the caller's
    // bytes during zip_close, so the entries must live until then.
    zip_source_t* entry = zip_source_buffer(archive, data.constData(),
                                            static_cast<zip_uint64_t>(data.size()), 0);
    if (entry == nullptr ||
        zip_file_add(archive, name.toUtf8().constData(), entry, ZIP_FL_ENC_UTF_8) < 0)
      throw std::runtime_error("zip add");
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip close");
  QByteArray bytes;
  if (zip_source_open(buffer) == 0) {
    char chunk[65536];
    zip_int64_t n = 0;
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
      bytes.append(chunk, static_cast<qsizetype>(n));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return bytes;
}

QByteArray workbook_of(const QList<QPair<QString, QByteArray>>& sheets, const QByteArray& styles,
                       bool same_part) {
  QByteArray workbook =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
  QByteArray rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  QList<QPair<QString, QByteArray>> entries;
  for (qsizetype i = 0; i < sheets.size(); ++i) {
    const QByteArray n = QByteArray::number(i + 1);
    const QByteArray part = same_part ? QByteArray("1") : n;
    workbook += "<sheet name=\"" + sheets[i].first.toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" +
                n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "worksheet\" Target=\"worksheets/sheet" +
            part + ".xml\"/>";
    // With same_part every relationship points at sheet1.xml, so that part is added once, with the
    // first sheet's XML. The XML of later sheets is then left out.
    if (!same_part || i == 0)
      entries.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(QString::fromLatin1(part)),
                      sheets[i].second});
  }
  workbook += "</sheets></workbook>";
  rels += "</Relationships>";
  entries.prepend({QStringLiteral("xl/_rels/workbook.xml.rels"), rels});
  entries.prepend({QStringLiteral("xl/workbook.xml"), workbook});
  if (!styles.isEmpty()) entries.append({QStringLiteral("xl/styles.xml"), styles});
  return zip_of(entries);
}

}  // namespace fumidori::test

// CSV files: decoding (UTF-8, Shift_JIS, CP932), splitting as Python's csv module splits, and
// writing for Excel. Rosters, phrase files and wording-rule files are all read here.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "textfiles/cells.h"

namespace fumidori {

// Python's csv module refuses longer fields; so does this reader.
inline constexpr qsizetype MAX_CSV_FIELD = 131072;

// The whole file decoded by the first of UTF-8 (a byte-order mark skipped), Shift_JIS and CP932
// that decodes every byte; nothing when none does.
std::optional<QString> decode_roster_text(const QByteArray& bytes);

// The whole file as UTF-8 by the first of UTF-8 (a byte-order mark skipped), Shift_JIS and CP932
// that decodes every byte, or with `windows_first` of UTF-8, CP932 and Shift_JIS.
std::optional<QByteArray> decode_text_utf8(const QByteArray& bytes, bool windows_first = false);

// Receives a CSV file field by field and row by row, so a reader keeps only what it needs.
class CsvSink {
 public:
  virtual ~CsvSink() = default;
  virtual void field(int column, const QByteArray& utf8) = 0;
  virtual void end_row(int length) = 0;
  // Set once the rest of the file need not be read.
  virtual bool stop() const { return false; }
};

// Python's csv reader with its default dialect over UTF-8 text. Throws RosterFileError for a field
// longer than MAX_CSV_FIELD.
void split_csv(const QByteArray& utf8, CsvSink& sink);

// CSV rows split the way Python's csv module splits them (a quote in the middle of a field is kept
// as text, a blank line is an empty row); nothing when the text decodes in no encoding. Throws
// RosterFileError for a field longer than a CSV reader accepts.
std::optional<QList<RosterRow>> read_csv(const QByteArray& bytes);

// A table for Excel: UTF-8 with a byte-order mark, fields quoted where they must be, CRLF lines. A
// field that a spreadsheet would take for a formula (it begins with = + - @, a tab or a carriage
// return) is written after an apostrophe, which read_list_file takes off again.
QByteArray csv_for_excel(const QList<QStringList>& rows);

// One row of a shared list file.
struct ListRow {
  qsizetype number = 0;  // the row's place in the file; the heading row is 1
  int length = 0;        // how many fields the row has
  QStringList fields;    // its first fields, as many as there are headings; NUL characters dropped
};

// Reads a shared list file (phrases, wording rules) row by row without keeping it: CSV as rosters
// are split, decoded as UTF-8, CP932 (what Windows writes) or Shift_JIS. The first row must be
// `headings`; `row` gets each later row that is not blank. `what` names the kind of file in the
// messages ("表記ルール", "文例集"). Past `max_rows` such rows the reading stops. Returns why the
// file cannot be read, or nothing.
QString read_list_file(const QByteArray& bytes, const QStringList& headings, const QString& what,
                       int max_rows, const std::function<void(const ListRow&)>& row);

// The completion box's note on rows that came twice in one file; empty when none did.
QString repeated_in_file_text(int repeated);

// The characters where Windows' code page and Shift_JIS decode one byte pair differently (～ and
// 〜, － and −, ∥ and ‖, ￠ and ¢, ￡ and £, ￢ and ¬), written one way, for telling whether two
// texts are the same.
QString fold_code_page_variants(QString text);

}  // namespace fumidori

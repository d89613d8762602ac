// Stock phrases a grade team can share: the library written to and read from CSV files with the
// columns 校種, 教科・領域, 文例.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "store/data_file.h"

namespace fumidori {

struct Phrase {
  QString school_type;
  QString subject;
  QString text;
  bool operator==(const Phrase&) const = default;
};

inline const QStringList PHRASE_CSV_HEADINGS = {
    QStringLiteral("校種"), QStringLiteral("教科・領域"), QStringLiteral("文例")};

// The library's phrases of one school type, or of all, in registration order.
QList<Phrase> load_phrases(const DataFile& data, const std::optional<QString>& school_type);

// UTF-8 with a byte-order mark (so Excel opens it), the heading row, one phrase per row.
QByteArray phrases_to_csv(const QList<Phrase>& phrases);

struct PhrasesFromCsv {
  QList<Phrase> phrases;
  QString problem;  // why nothing can be added; empty when the file is good
};
// The most phrases one file may bring: a school's collection, not a dictionary.
inline constexpr int MAX_PHRASES_PER_FILE = 30000;

// Read as a shared list file (read_list_file). A row whose school type is not one of the two, or
// whose subject is not in that school type's list, makes the whole file refused, naming the rows.
PhrasesFromCsv phrases_from_csv(const QByteArray& bytes);

struct PhraseImport {
  int added = 0;
  int existing = 0;  // already in the library (same school type, subject and text)
  int repeated = 0;  // the same phrase a second time in the file
};
// Adds the phrases the library does not have yet, in one transaction. Texts that differ only in
// how a code page wrote ～ or − count as the same.
PhraseImport add_phrases(const DataFile& data, const QList<Phrase>& phrases);

}  // namespace fumidori

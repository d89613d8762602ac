/*
 * Moves phrases between the templates table and CSV bytes. Reading a CSV checks each row and
 * yields either the whole list or a problem text, without touching the database; adding is a
 * separate step that takes such a list and skips what the table already has. Duplicates are judged
 * by a key that ignores code page variants, while the text is stored as it came.
 */
#include "templates/phrase_files.h"

#include <QSet>

#include "domain/domain.h"
#include "domain/first_of.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "textfiles/csv.h"

namespace fumidori {

QList<Phrase> load_phrases(const DataFile& data, const std::optional<QString>& school_type) {
  Connection db(data);
  Statement st = db.prepare(
      school_type ? QStringLiteral("SELECT school_type, subject_name, template_text FROM templates "
                                   "WHERE school_type = ? ORDER BY id")
                  : QStringLiteral("SELECT school_type, subject_name, template_text FROM templates "
                                   "ORDER BY id"));
  // Only the query with a school type has a placeholder, so the bind follows the same condition as
  // the choice of SQL.
  if (school_type) st.bind(1, *school_type);
  QList<Phrase> phrases;
  while (st.step()) phrases.append({st.text(0), st.text(1), st.text(2)});
  return phrases;
}

namespace {

// Rows named in a message: the first ten, then how many more.
struct RowNumbers {
  FirstOf rows{10, QStringLiteral("行")};
  void add(qsizetype row) { rows.add(QStringLiteral("%1行目").arg(row)); }
  bool isEmpty() const { return rows.isEmpty(); }
  QString text() const { return rows.items().join(QStringLiteral("、")); }
};

// The same phrase, however the code page wrote its wave dash or minus.
QString phrase_key(const QString& school_type, const QString& subject, const QString& text) {
  // The separator keeps the field borders in the key: without it "ab" + "c" and "a" + "bc" would
  // count as the same phrase.
  return school_type + QChar(0x1F) + subject + QChar(0x1F) + fold_code_page_variants(text);
}

}  // namespace

QByteArray phrases_to_csv(const QList<Phrase>& phrases) {
  QList<QStringList> rows{PHRASE_CSV_HEADINGS};
  for (const Phrase& p : phrases) rows.append({p.school_type, p.subject, p.text});
  return csv_for_excel(rows);
}

PhrasesFromCsv phrases_from_csv(const QByteArray& bytes) {
  PhrasesFromCsv result;
  RowNumbers malformed, wrong_type, wrong_subject;
  const QString problem =
      read_list_file(bytes, PHRASE_CSV_HEADINGS, QStringLiteral("文例集"), MAX_PHRASES_PER_FILE,
                     [&](const ListRow& row) {
                       // value() gives empty text for a field that is not there, so a short row
                       // gets as far as the length check below.
                       const QString type = strip(row.fields.value(0));
                       const QString subject = strip(row.fields.value(1));
                       const QString text = strip(row.fields.value(2));
                       // A row is reported once, under the first test it fails: with two fields
                       // and an unknown school type it is only malformed. The subject is looked up
                       // last because its list depends on a valid type.
                       if (row.length != 3 || text.isEmpty()) {
                         malformed.add(row.number);
                       } else if (type != SCHOOL_ELEMENTARY && type != SCHOOL_JUNIOR_HIGH) {
                         wrong_type.add(row.number);
                       } else if (!subjects_for(type).contains(subject)) {
                         wrong_subject.add(row.number);
                       } else {
                         result.phrases.append({type, subject, text});
                       }
                     });
  // Rows taken before the reader gave up are dropped, and the row lists are left out of the
  // message.
  if (!problem.isEmpty()) {
    result.problem = problem;
    result.phrases.clear();
    return result;
  }
  QStringList problems;
  if (!malformed.isEmpty()) {
    problems << QStringLiteral("「校種,教科・領域,文例」の3つの項目になっていない行: ") +
                    malformed.text();
  }
  if (!wrong_type.isEmpty()) {
    problems << QStringLiteral("校種が「小学校」「中学校」でない行: ") + wrong_type.text();
  }
  if (!wrong_subject.isEmpty()) {
    problems << QStringLiteral("教科・領域がその校種の一覧にない行: ") + wrong_subject.text();
  }
  // All or nothing: one bad row among 500 returns no phrases, but the message covers the three
  // kinds of fault together.
  if (!problems.isEmpty()) {
    result.problem = problems.join(QLatin1Char('\n'));
    result.phrases.clear();
  }
  return result;
}

PhraseImport add_phrases(const DataFile& data, const QList<Phrase>& phrases) {
  Connection db(data, Connection::Mode::Write);
  // What the library has, looked up in memory: a collection of thousands is one pass.
  QSet<QString> known;
  {
    Statement all = db.prepare(
        QStringLiteral("SELECT school_type, subject_name, template_text FROM templates"));
    while (all.step()) known.insert(phrase_key(all.text(0), all.text(1), all.text(2)));
  }
  QSet<QString> in_file;
  Statement insert = db.prepare(QStringLiteral(
      "INSERT INTO templates (school_type, subject_name, template_text) VALUES (?, ?, ?)"));
  PhraseImport result;
  for (const Phrase& p : phrases) {
    const QString key = phrase_key(p.school_type, p.subject, p.text);
    // The library is checked first. With A stored and a file of A, A, B, B, the result is two
    // existing, one added and one repeated.
    if (known.contains(key)) {
      ++result.existing;
      continue;
    }
    if (in_file.contains(key)) {
      ++result.repeated;
      continue;
    }
    in_file.insert(key);
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    insert.reset();
    insert.bind(1, p.school_type).bind(2, p.subject).bind(3, p.text);
    insert.run();
    ++result.added;
  }
  // One commit for the whole list, reached only when no insert has thrown.
  db.commit();
  return result;
}

}  // namespace fumidori

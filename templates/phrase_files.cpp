#include "templates/phrase_files.h"

#include <QSet>

#include "app/shared.h"
#include "roster/roster_file.h"
#include "store/connection.h"

namespace fumidori {

QList<Phrase> load_phrases(const std::optional<QString>& school_type) {
  Connection db(DB_FILE);
  Statement st = db.prepare(
      school_type ? QStringLiteral("SELECT school_type, subject_name, template_text FROM templates "
                                   "WHERE school_type = ? ORDER BY id")
                  : QStringLiteral("SELECT school_type, subject_name, template_text FROM templates "
                                   "ORDER BY id"));
  if (school_type) st.bind(1, *school_type);
  QList<Phrase> phrases;
  while (st.step()) phrases.append({st.text(0), st.text(1), st.text(2)});
  return phrases;
}

namespace {

QString rows_text(const QList<qsizetype>& rows) {
  QStringList numbers;
  for (qsizetype row : rows) numbers << QStringLiteral("%1行目").arg(row);
  if (numbers.size() > 10) {
    const auto more = numbers.size() - 10;
    numbers = numbers.mid(0, 10);
    numbers << QStringLiteral("ほか %1 行").arg(more);
  }
  return numbers.join(QStringLiteral("、"));
}

}  // namespace

QByteArray phrases_to_csv(const QList<Phrase>& phrases) {
  QList<QStringList> rows{PHRASE_CSV_HEADINGS};
  for (const Phrase& p : phrases) rows.append({p.school_type, p.subject, p.text});
  return csv_for_excel(rows);
}

PhrasesFromCsv phrases_from_csv(const QByteArray& bytes) {
  PhrasesFromCsv result;
  const CsvTable table =
      read_csv_with_headings(bytes, PHRASE_CSV_HEADINGS, QStringLiteral("文例集"));
  if (!table.problem.isEmpty()) {
    result.problem = table.problem;
    return result;
  }
  const auto text_at = [](const RosterRow& row, int column) { return strip(row.at(column).text); };
  QList<qsizetype> malformed, wrong_type, wrong_subject;
  for (qsizetype i = 0; i < table.rows.size(); ++i) {
    const RosterRow& row = table.rows[i];
    const qsizetype line = i + 2;
    bool blank = true;
    for (int c = 0; c < row.length; ++c) blank = blank && text_at(row, c).isEmpty();
    if (blank) continue;
    const QString type = text_at(row, 0);
    const QString subject = text_at(row, 1);
    const QString text = text_at(row, 2);
    if (row.length != 3 || text.isEmpty()) {
      malformed << line;
    } else if (type != SCHOOL_ELEMENTARY && type != SCHOOL_JUNIOR_HIGH) {
      wrong_type << line;
    } else if (!subjects_for(type).contains(subject)) {
      wrong_subject << line;
    } else {
      result.phrases.append({type, subject, text});
    }
  }
  QStringList problems;
  if (!malformed.isEmpty()) {
    problems << QStringLiteral("「校種,教科・領域,文例」の3つの項目になっていない行: ") +
                    rows_text(malformed);
  }
  if (!wrong_type.isEmpty()) {
    problems << QStringLiteral("校種が「小学校」「中学校」でない行: ") + rows_text(wrong_type);
  }
  if (!wrong_subject.isEmpty()) {
    problems << QStringLiteral("教科・領域がその校種の一覧にない行: ") + rows_text(wrong_subject);
  }
  if (!problems.isEmpty()) {
    result.problem = problems.join(QLatin1Char('\n'));
    result.phrases.clear();
  }
  return result;
}

PhraseImport add_phrases(const QList<Phrase>& phrases) {
  Connection db(DB_FILE, Connection::Mode::Write);
  Statement find = db.prepare(QStringLiteral(
      "SELECT 1 FROM templates WHERE school_type = ? AND subject_name = ? AND template_text = ?"));
  Statement insert = db.prepare(QStringLiteral(
      "INSERT INTO templates (school_type, subject_name, template_text) VALUES (?, ?, ?)"));
  PhraseImport result;
  for (const Phrase& p : phrases) {
    find.reset();
    find.bind(1, p.school_type).bind(2, p.subject).bind(3, p.text);
    if (find.step()) {
      ++result.existing;
      continue;
    }
    find.reset();
    insert.reset();
    insert.bind(1, p.school_type).bind(2, p.subject).bind(3, p.text);
    insert.run();
    ++result.added;
  }
  db.commit();
  return result;
}

}  // namespace fumidori

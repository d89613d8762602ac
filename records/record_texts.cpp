/*
 * Keeps one text per student, school year and record field in the data file, and prepares the
 * drafts, checks and exports around it. Term remarks come in through feeding_remarks,
 * propose_record_text turns them into a draft, and save_record_text stores what is settled on. The
 * export reads the stored texts back and lines them up with the roster. The field names from
 * record_fields are at once the database key and the workbook's column headings, so renaming one
 * cuts off the texts already saved under it.
 */
#include "records/record_texts.h"

#include "domain/domain.h"
#include "language/morphology.h"
#include "roster/roster.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_file.h"

namespace fumidori {

namespace {

// The upsert in save_record_text names these same three primary key columns as its conflict
// target. SQLite rejects that statement if the two differ, so change them together.
const char* const RECORD_TABLE =
    "CREATE TABLE IF NOT EXISTS record_texts ("
    "student_id INTEGER NOT NULL, "
    "school_year INTEGER NOT NULL, "
    "field TEXT NOT NULL, "
    "text TEXT NOT NULL, "
    "updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (student_id, school_year, field), "
    "FOREIGN KEY (student_id) REFERENCES students (id) ON DELETE CASCADE)";

}  // namespace

QList<RecordField> record_fields(const QString& school_type) {
  const QString general = QStringLiteral("総合所見及び指導上参考となる諸事項");
  const QString inquiry = QStringLiteral("総合的な学習の時間の記録");
  const QString moral = QStringLiteral("特別の教科 道徳");
  if (school_type == SCHOOL_JUNIOR_HIGH) {
    return {{general,
             {QStringLiteral("総合所見（生活・行動面）"),
              QStringLiteral("特別活動（係・生徒会・行事）"), QStringLiteral("部活動の記録")}},
            {inquiry, {QStringLiteral("総合的な学習の時間")}},
            {moral, {QStringLiteral("道徳")}}};
  }
  // Any school type other than junior high gets this set.
  return {{general, {QStringLiteral("総合所見"), QStringLiteral("特別活動")}},
          {inquiry, {QStringLiteral("総合的な学習の時間")}},
          {moral, {QStringLiteral("道徳")}},
          {QStringLiteral("外国語活動の記録"), {QStringLiteral("外国語（活動）")}}};
}

// The outer loop over terms and the inner one over subjects give the result its order. One
// prepared statement serves every pair, so it is reset before each new binding.
QList<FeedingRemark> feeding_remarks(const DataFile& data, std::int64_t student_id,
                                     const RecordField& field) {
  Connection db(data);
  // The first record of a key is the one that counts, as everywhere.
  Statement st = db.prepare(
      QStringLiteral("SELECT final_text FROM shoken_records WHERE student_id = ? AND term = ? AND "
                     "subject_name = ? ORDER BY id LIMIT 1"));
  QList<FeedingRemark> remarks;
  for (const QString& term : TERMS) {
    for (const QString& subject : field.subjects) {
      st.reset();
      st.bind(1, student_id).bind(2, term).bind(3, subject);
      // No row and a NULL text are treated alike. When the first record is blank, a later
      // duplicate is not tried, since the query stops at the lowest id.
      if (!st.step() || st.is_null(0)) continue;
      const QString text = strip(st.text(0));
      if (!text.isEmpty()) remarks.append({term, subject, text});
    }
  }
  return remarks;
}

std::optional<QString> load_record_text(const DataFile& data, std::int64_t student_id,
                                        int school_year, const QString& field) {
  Connection db(data);
  // Until the first save there is no table, and preparing the query would fail. A text saved as
  // empty still comes back as an empty string, distinct from nullopt.
  if (!db.has_table(QStringLiteral("record_texts"))) return std::nullopt;
  Statement st = db.prepare(QStringLiteral(
      "SELECT text FROM record_texts WHERE student_id = ? AND school_year = ? AND field = ?"));
  st.bind(1, student_id).bind(2, school_year).bind(3, field);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

// The inner block ends the connection's life after the commit, so the copy is requested only once
// the new text is in the data file.
void save_record_text(const DataFile& data, std::int64_t student_id, int school_year,
                      const QString& field, const QString& text) {
  {
    Connection db(data, Connection::Mode::Write);
    db.execute(QString::fromLatin1(RECORD_TABLE));
    // The column default fills updated_at only on insert, so the update branch sets it itself.
    db.prepare(QStringLiteral("INSERT INTO record_texts (student_id, school_year, field, text) "
                              "VALUES (?, ?, ?, ?) ON CONFLICT (student_id, school_year, field) "
                              "DO UPDATE SET text = excluded.text, "
                              "updated_at = CURRENT_TIMESTAMP"))
        .bind(1, student_id)
        .bind(2, school_year)
        .bind(3, field)
        .bind(4, text)
        .run();
    db.commit();
  }
  BackupQueue::instance().request(data, QStringLiteral("save"));
}

RecordStyle record_style_from(const QString& stored) {
  if (stored == QLatin1String("da")) return RecordStyle::Da;
  if (stored == QLatin1String("keep")) return RecordStyle::Keep;
  return RecordStyle::Dearu;
}

QString record_style_value(RecordStyle style) {
  switch (style) {
    case RecordStyle::Da:
      return QStringLiteral("da");
    case RecordStyle::Keep:
      return QStringLiteral("keep");
    case RecordStyle::Dearu:
      break;
  }
  return QStringLiteral("dearu");
}

// Keep also maps to Dearu here, but the callers that convert text return before asking when the
// style is Keep.
PlainEnding plain_ending_of(RecordStyle style) {
  return style == RecordStyle::Da ? PlainEnding::Da : PlainEnding::Dearu;
}

QString propose_record_text(const QList<FeedingRemark>& remarks, RecordStyle style) {
  QStringList lines;
  for (const FeedingRemark& remark : remarks) lines << remark.text;
  // A line break ends a sentence for the converter, so a remark without a closing 。 does not run
  // into the next one.
  const QString joined = lines.join(QLatin1Char('\n'));
  if (style == RecordStyle::Keep) return joined;
  return to_plain_style(joined, plain_ending_of(style)).text;
}

// Runs the conversion again and compares: a sentence it would change is still polite. Text already
// in the other plain ending is not reported, because only polite words are converted.
QList<SentenceToCheck> sentences_to_check(const QString& text, RecordStyle style) {
  QList<SentenceToCheck> found;
  if (style == RecordStyle::Keep) return found;
  qsizetype at = 0;
  for (const StyledSentence& s : to_plain_style(text, plain_ending_of(style)).sentences) {
    // Despite its name this is a length, without the final line break, while at moves on by the
    // full sentence. A first sentence of 4 characters plus a line break gives start 0 and length
    // 4, and the next starts at 5.
    const qsizetype end =
        s.written.endsWith(QLatin1Char('\n')) ? s.written.size() - 1 : s.written.size();
    if (!s.marked.isEmpty()) {
      found.append({at, end, s.marked});
    } else if (s.text != s.written) {
      found.append({at, end, QStringLiteral("です・ます調のままです")});
    }
    at += s.written.size();
  }
  return found;
}

// Students without a counted text are absent from the result rather than present with 0. Texts
// that are empty or only spaces do not count.
QHash<std::int64_t, int> saved_record_fields(const DataFile& data, std::int64_t class_id,
                                             int school_year) {
  Connection db(data);
  QHash<std::int64_t, int> saved;
  if (!db.has_table(QStringLiteral("record_texts"))) return saved;
  Statement st = db.prepare(QStringLiteral(
      "SELECT r.student_id, count(*) FROM record_texts r JOIN students s ON s.id = r.student_id "
      "WHERE s.class_id = ? AND r.school_year = ? AND trim(r.text) <> '' GROUP BY r.student_id"));
  st.bind(1, class_id).bind(2, school_year);
  while (st.step()) saved.insert(st.integer(0), static_cast<int>(st.integer(1)));
  return saved;
}

ExportClass load_record_export(const DataFile& data, const ClassRow& row, int school_year) {
  ExportClass c{row.class_name, row.school_type, row.teacher_name, {}, {}};
  const QList<RecordField> fields = record_fields(row.school_type);
  for (const RecordField& field : fields) c.columns << field.name;
  const QList<StudentRow> students = load_students(data, row.id);
  // Student id to field name to text, filled by one query for the whole class instead of one per
  // student.
  QHash<std::int64_t, QHash<QString, QByteArray>> texts;
  {
    Connection db(data);
    if (db.has_table(QStringLiteral("record_texts"))) {
      Statement st = db.prepare(QStringLiteral(
          "SELECT r.student_id, r.field, r.text FROM record_texts r JOIN students s ON s.id = "
          "r.student_id WHERE s.class_id = ? AND r.school_year = ?"));
      st.bind(1, row.id).bind(2, school_year);
      while (st.step()) texts[st.integer(0)].insert(st.text(1), st.text(2).toUtf8());
    }
  }
  for (const StudentRow& s : students) {
    ExportStudent student{s.attendance_number, s.student_name, {}};
    const auto kept = texts.value(s.id);
    for (const RecordField& field : fields) {
      const auto found = kept.constFind(field.name);
      // Each student gets one entry per field, in column order, so the remarks stay aligned with
      // c.columns. A field never saved is nullopt, and one saved as empty is an empty value.
      student.remarks << (found == kept.cend() ? std::nullopt : std::optional(*found));
    }
    c.students << student;
  }
  return c;
}

// The callback hands over the class on its first call and nullopt afterwards, which ends the
// sequence. The flag lives outside the lambda so that it lasts between calls.
ExportResult write_record_workbook(const QString& path, int school_year,
                                   const ExportClass& school_class) {
  bool given = false;
  return write_workbook(path, QStringLiteral("指導要録 文案一覧 (%1年度)").arg(school_year),
                        [&]() -> std::optional<ExportClass> {
                          if (given) return std::nullopt;
                          given = true;
                          return school_class;
                        });
}

QString as_points(const QString& text) {
  QStringList points;
  for (const QString& sentence : sentences_of(text)) {
    const QString point = strip(sentence);
    if (point.isEmpty()) continue;
    // A mark already there is kept, so applying this twice does not double it. "A。B。" becomes
    // "・A。" and "・B。" on two lines.
    points << (point.startsWith(u'・') ? point : QStringLiteral("・") + point);
  }
  return points.join(QLatin1Char('\n'));
}

}  // namespace fumidori

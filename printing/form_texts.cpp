/*
 * Gathers the texts to print for each student of a class, one per field of the form and in the
 * form's field order. The class, its students, their remarks and their record texts are loaded
 * first, the last two into hashes, so filling the sheets needs no further queries. An unknown
 * class or one without students gives an empty list.
 */
#include "printing/form_texts.h"

#include <QHash>
#include <algorithm>

#include "domain/domain.h"
#include "roster/roster.h"
#include "store/connection.h"

namespace fumidori {

namespace {

// A key of the class's remarks or record texts: student, then one or two names.
QString key(std::int64_t student_id, const QString& first, const QString& second = {}) {
  // The separator keeps names apart: without it "ab" with "c" and "a" with "bc" would share a key.
  // With one name the trailing separator stays, the same when storing as when looking up.
  return QString::number(student_id) + QChar(0x1F) + first + QChar(0x1F) + second;
}

// Lets class_sheets skip a query whose result no field would show.
bool has_content(const PrintForm& form, FieldContent content) {
  return std::any_of(form.fields.cbegin(), form.fields.cend(),
                     [content](const FormField& f) { return f.content == content; });
}

}  // namespace

QList<StudentSheet> class_sheets(const DataFile& data, const PrintForm& form, std::int64_t class_id,
                                 int school_year) {
  Connection db(data);
  QString class_name, teacher;
  {
    Statement st =
        db.prepare(QStringLiteral("SELECT class_name, teacher_name FROM classes WHERE id = ?"));
    st.bind(1, class_id);
    if (!st.step()) return {};
    class_name = st.text(0);
    teacher = st.text(1);
  }
  QList<StudentSheet> sheets;
  {
    Statement st = db.prepare(
        QStringLiteral(
            "SELECT id, attendance_number, student_name FROM students WHERE class_id = ? ") +
        QLatin1String(STUDENT_ORDER));
    st.bind(1, class_id);
    while (st.step()) sheets.append({st.integer(0), st.text(2), st.text(1), {}});
  }
  if (sheets.isEmpty()) return sheets;

  // The whole class's remarks at once; the first record of a key is the one that counts, as
  // everywhere.
  QHash<QString, QString> remarks;
  if (has_content(form, FieldContent::Remark)) {
    Statement st = db.prepare(QStringLiteral(
        "SELECT r.student_id, r.term, r.subject_name, r.final_text FROM shoken_records r "
        "JOIN students s ON s.id = r.student_id WHERE s.class_id = ? ORDER BY r.id"));
    st.bind(1, class_id);
    while (st.step()) {
      const QString k = key(st.integer(0), st.text(1), st.text(2));
      // Rows come in id order, and the contains test is needed because insert would replace an
      // earlier entry. A null text is kept as empty and still claims its key, so a later record
      // doesn't take its place.
      if (!remarks.contains(k)) remarks.insert(k, st.is_null(3) ? QString() : strip(st.text(3)));
    }
  }
  QHash<QString, QString> records;
  // A data file without this table simply leaves the record fields empty.
  if (has_content(form, FieldContent::RecordText) && db.has_table(QStringLiteral("record_texts"))) {
    Statement st = db.prepare(QStringLiteral(
        "SELECT t.student_id, t.field, t.text FROM record_texts t JOIN students s ON "
        "s.id = t.student_id WHERE s.class_id = ? AND t.school_year = ?"));
    st.bind(1, class_id).bind(2, school_year);
    while (st.step()) records.insert(key(st.integer(0), st.text(1)), strip(st.text(2)));
  }

  const QString year = year_label(school_year);
  for (StudentSheet& sheet : sheets) {
    sheet.texts.reserve(form.fields.size());
    for (const FormField& field : form.fields) {
      // Each case appends exactly one text, so texts[i] belongs to fields[i]. A new content kind
      // without a case here would shift every text after it onto the wrong field.
      switch (field.content) {
        case FieldContent::StudentName:
          sheet.texts << sheet.name;
          break;
        case FieldContent::GradeClass:
          sheet.texts << class_name;
          break;
        case FieldContent::AttendanceNumber:
          sheet.texts << sheet.attendance_number;
          break;
        case FieldContent::TeacherName:
          sheet.texts << teacher;
          break;
        case FieldContent::SchoolYear:
          sheet.texts << year;
          break;
        case FieldContent::Remark:
          // Term comes before subject, the same order as when the hash was filled. A student
          // without a matching remark gets an empty text, which keeps the place.
          sheet.texts << remarks.value(key(sheet.student_id, field.term, field.subject));
          break;
        case FieldContent::RecordText:
          sheet.texts << records.value(key(sheet.student_id, field.record_field));
          break;
        case FieldContent::FixedText:
          sheet.texts << field.text;
          break;
      }
    }
  }
  return sheets;
}

}  // namespace fumidori

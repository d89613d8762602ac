/*
 * Reads and writes the classes and students of a data file. Each function that touches the file
 * opens a connection of its own, so two calls are two separate pieces of work. The writing ones
 * open it in Write mode and commit as their last step, which an exception or an unknown student id
 * keeps them from reaching.
 */
#include "roster/roster.h"

#include "domain/domain.h"
#include "roster/roster_file.h"
#include "store/connection.h"
#include "store/data_file.h"

namespace fumidori {

// School type 小学校, class 1年1組 and teacher 〇〇 give "[小学校] 1年1組 (〇〇先生)".
QString class_display_entry(const ClassRow& row) {
  return QStringLiteral("[") + row.school_type + QStringLiteral("] ") + row.class_name +
         QStringLiteral(" (") + row.teacher_name + QStringLiteral("先生)");
}

QList<ClassRow> load_classes(const DataFile& data) {
  Connection db(data);
  Statement st = db.prepare(
      QStringLiteral("SELECT id, class_name, school_type, teacher_name FROM classes ORDER BY id"));
  // The row's members are filled by position, so the columns of the SELECT and the members of
  // ClassRow must keep the same order. Columns count from 0, bound values from 1.
  QList<ClassRow> rows;
  while (st.step()) rows.append({st.integer(0), st.text(1), st.text(2), st.text(3)});
  return rows;
}

void insert_class(const DataFile& data, const QString& class_name, const QString& school_type,
                  const QString& teacher_name) {
  Connection db(data, Connection::Mode::Write);
  db.prepare(QStringLiteral(
                 "INSERT INTO classes (class_name, school_type, teacher_name) VALUES (?, ?, ?)"))
      .bind(1, class_name)
      .bind(2, school_type)
      .bind(3, teacher_name)
      .run();
  db.commit();
}

QList<StudentRow> load_students(const DataFile& data, std::int64_t class_id) {
  Connection db(data);
  // The space after the placeholder keeps it apart from the fixed ordering text that is appended.
  // The class id is bound, not written into the SQL.
  Statement st = db.prepare(
      QStringLiteral(
          "SELECT id, attendance_number, student_name FROM students WHERE class_id = ? ") +
      QLatin1String(STUDENT_ORDER));
  st.bind(1, class_id);
  QList<StudentRow> rows;
  while (st.step()) rows.append({st.integer(0), st.text(1), st.text(2)});
  return rows;
}

void insert_student(const DataFile& data, std::int64_t class_id, long long attendance_number,
                    const QString& name) {
  Connection db(data, Connection::Mode::Write);
  db
      .prepare(QStringLiteral(
          "INSERT INTO students (class_id, attendance_number, student_name) VALUES (?, ?, ?)"))
      .bind(1, class_id)
      .bind(2, static_cast<std::int64_t>(attendance_number))
      .bind(3, name)
      .run();
  db.commit();
}

// One connection and one commit cover the whole list, unlike repeated calls of insert_student,
// which commit one by one. If a row fails with an exception, the commit is not reached.
void insert_students(const DataFile& data, std::int64_t class_id,
                     const QList<RosterStudent>& students) {
  Connection db(data, Connection::Mode::Write);
  Statement insert = db.prepare(QStringLiteral(
      "INSERT INTO students (class_id, attendance_number, student_name) VALUES (?, ?, ?)"));
  for (const RosterStudent& s : students) {
    // The statement is prepared once and used again for each student; it has to be reset after a
    // run before it takes new values.
    insert.reset();
    insert.bind(1, class_id)
        .bind(2, static_cast<std::int64_t>(s.attendance_number))
        .bind(3, s.name);
    insert.run();
  }
  db.commit();
}

bool update_student(const DataFile& data, std::int64_t student_id, long long attendance_number,
                    const QString& name) {
  Connection db(data, Connection::Mode::Write);
  db.prepare(
        QStringLiteral("UPDATE students SET attendance_number = ?, student_name = ? WHERE id = ?"))
      .bind(1, static_cast<std::int64_t>(attendance_number))
      .bind(2, name)
      .bind(3, student_id)
      .run();
  // No row changed means that no student has this id; the caller learns it from the result, not
  // from an exception.
  if (db.changes() == 0) return false;
  db.commit();
  return true;
}

bool delete_student(const DataFile& data, std::int64_t student_id) {
  Connection db(data, Connection::Mode::Write);
  // The cascade does this too; saying it keeps a file whose foreign keys were declared otherwise
  // clean.
  db.prepare(QStringLiteral("DELETE FROM shoken_records WHERE student_id = ?"))
      .bind(1, student_id)
      .run();
  // The student goes after the records, so a foreign key without a cascade finds none still
  // pointing to the row.
  db.prepare(QStringLiteral("DELETE FROM students WHERE id = ?")).bind(1, student_id).run();
  // Asked right after the second DELETE, so the answer is about the student and not about the
  // records: a student without any remarks still counts as deleted.
  if (db.changes() == 0) return false;
  db.commit();
  return true;
}

}  // namespace fumidori

/*
 * Reads and writes remarks and derives a class's progress from them. Each store function opens its
 * own connection, and writing goes through a lookup, then an update or insert, then a commit.
 * Where several records share a key, reading, saving and the class list all settle on the lowest
 * id, so they agree on which record counts. The progress functions work on plain values and do not
 * touch the store.
 */
#include "editing/remarks.h"

#include "domain/domain.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_file.h"

namespace fumidori {

namespace {

const char* const FIND_REMARK =
    "SELECT final_text FROM shoken_records WHERE student_id = ? AND term = ? AND subject_name = ? "
    "ORDER BY id LIMIT 1";

}  // namespace

std::optional<QString> find_remark(const DataFile& data, const RemarkKey& key) {
  Connection db(data);
  Statement st = db.prepare(QString::fromLatin1(FIND_REMARK));
  st.bind(1, key.student_id).bind(2, key.term).bind(3, key.subject_name);
  // A NULL final_text is treated like a missing record, while an empty string is returned as a
  // remark.
  if (!st.step() || st.is_null(0)) return std::nullopt;
  return st.text(0);
}

void save_remark(const DataFile& data, const RemarkKey& key, const QString& text) {
  Connection db(data, Connection::Mode::Write);
  // The lookup uses the same key and order as FIND_REMARK, so the record updated is the one
  // find_remark reads. Changing one order without the other would make a saved text seem lost when
  // a key has duplicates.
  Statement find = db.prepare(QStringLiteral(
      "SELECT id FROM shoken_records WHERE student_id = ? AND term = ? AND subject_name = ? "
      "ORDER BY id LIMIT 1"));
  find.bind(1, key.student_id).bind(2, key.term).bind(3, key.subject_name);
  if (find.step()) {
    const std::int64_t id = find.integer(0);
    db.prepare(QStringLiteral("UPDATE shoken_records SET final_text = ?, "
                              "updated_at = CURRENT_TIMESTAMP WHERE id = ?"))
        .bind(1, text)
        .bind(2, id)
        .run();
    // Exactly one row must have changed; otherwise the exception leaves before the commit.
    if (db.changes() != 1) throw StoreError(QStringLiteral("the remark record vanished"));
  } else {
    db.prepare(QStringLiteral("INSERT INTO shoken_records (student_id, term, subject_name, "
                              "final_text) VALUES (?, ?, ?, ?)"))
        .bind(1, key.student_id)
        .bind(2, key.term)
        .bind(3, key.subject_name)
        .bind(4, text)
        .run();
  }
  db.commit();
}

void save_remark_and_copy(const DataFile& data, const RemarkKey& key, const QString& text) {
  // The save comes first because it returns after its commit, so the copy is requested for data
  // that already holds the new text. An exception here skips the request.
  save_remark(data, key, text);
  BackupQueue::instance().request(data, QStringLiteral("save"));
}

// Blanks include the full-width space U+3000, so a remark made of those alone is not done.
bool is_done(const std::optional<QString>& remark) {
  return remark.has_value() && !strip(*remark).isEmpty();
}

QList<StudentStatus> load_student_status(const DataFile& data, std::int64_t class_id,
                                         const QString& term, const QString& subject_name) {
  Connection db(data);
  // The subquery keeps one row per student: NULL when there is no record, the lowest id when there
  // are several. A plain join would drop or repeat students.
  Statement st = db.prepare(
      QStringLiteral("SELECT s.id, s.attendance_number, s.student_name, "
                     "(SELECT r.final_text FROM shoken_records r WHERE r.student_id = s.id "
                     "AND r.term = ? AND r.subject_name = ? ORDER BY r.id LIMIT 1) "
                     "FROM students s WHERE s.class_id = ? ") +
      QLatin1String(STUDENT_ORDER));
  // Binding follows the order of the question marks in the SQL text, so the subquery's term and
  // subject come before the class id.
  st.bind(1, term).bind(2, subject_name).bind(3, class_id);
  QList<StudentStatus> rows;
  while (st.step()) {
    std::optional<QString> remark;
    if (!st.is_null(3)) remark = st.text(3);
    rows.append(
        {{st.integer(0), st.text(1), st.text(2)}, is_done(remark), remark.value_or(QString())});
  }
  return rows;
}

int progress_percent(int done, int total) {
  // Guards the division below, which has no meaning for an empty class.
  if (total <= 0) return 0;
  // The cast drops the fraction, so 2 of 3 gives 66, and 100 is not reached by rounding up.
  return static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

QString progress_text(int done, int total) {
  if (total <= 0) return QStringLiteral("進捗: 0/0 (0%)");
  return QStringLiteral("進捗: %1/%2人 (%3%)")
      .arg(done)
      .arg(total)
      .arg(progress_percent(done, total));
}

QString student_entry(const StudentStatus& status) {
  return (status.done ? QStringLiteral("🟢") : QStringLiteral("🔴")) + QLatin1Char(' ') +
         status.student.attendance_number + QStringLiteral("番 : ") + status.student.student_name;
}

}  // namespace fumidori

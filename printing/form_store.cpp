/*
 * Keeps print forms as rows of one table, each holding the form's JSON text beside a copy of its
 * name. Saving serializes the form, makes the table if needed, updates or inserts, and commits;
 * listing sends each row's text back through form_from_json. Writes open a Write connection and
 * end with a commit.
 */
#include "printing/form_store.h"

#include <QTimeZone>

#include "printing/form_file.h"
#include "store/connection.h"

namespace fumidori {

namespace {

// AUTOINCREMENT keeps SQLite from giving a deleted row's id to a new one, so saving under an
// outdated id can't overwrite a different form.
const char* const FORMS_TABLE =
    "CREATE TABLE IF NOT EXISTS print_forms ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "name TEXT NOT NULL, "
    "form_json TEXT NOT NULL, "
    "updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)";

const QString TABLE = QStringLiteral("print_forms");

}  // namespace

QList<StoredForm> stored_forms(const DataFile& data) {
  Connection db(data);
  QList<StoredForm> forms;
  if (!db.has_table(TABLE)) return forms;
  Statement st = db.prepare(
      QStringLiteral("SELECT id, name, form_json, updated_at FROM print_forms ORDER BY name, id"));
  while (st.step()) {
    StoredForm stored;
    stored.id = st.integer(0);
    stored.name = st.text(1);
    stored.updated_at = QDateTime::fromString(st.text(3), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The stored text is UTC but was parsed as local time. This relabels the same clock reading
    // without shifting it.
    stored.updated_at.setTimeZone(QTimeZone::utc());
    // A background beside the file was taken inside when it was read: a kept form needs no folder.
    FormRead read = form_from_json(st.utf8(2).toByteArray());
    stored.form = std::move(read.form);
    stored.error = std::move(read.error);
    forms.append(std::move(stored));
  }
  return forms;
}

std::int64_t save_form(const DataFile& data, const PrintForm& form, std::int64_t id) {
  const QString json = QString::fromUtf8(form_to_json(form));
  Connection db(data, Connection::Mode::Write);
  db.execute(QString::fromLatin1(FORMS_TABLE));
  if (id != 0) {
    db.prepare(QStringLiteral("UPDATE print_forms SET name = ?, form_json = ?, "
                              "updated_at = CURRENT_TIMESTAMP WHERE id = ?"))
        .bind(1, form.name)
        .bind(2, json)
        .bind(3, id)
        .run();
    // Zero changes mean that the row is gone, so control falls through to the insert and the
    // caller gets a different id back.
    if (db.changes() == 1) {
      db.commit();
      return id;
    }
  }
  db.prepare(QStringLiteral("INSERT INTO print_forms (name, form_json) VALUES (?, ?)"))
      .bind(1, form.name)
      .bind(2, json)
      .run();
  const std::int64_t added = db.last_insert_id();
  db.commit();
  return added;
}

void delete_form(const DataFile& data, std::int64_t id) {
  Connection db(data, Connection::Mode::Write);
  if (!db.has_table(TABLE)) return;
  // An id that no longer exists matches nothing and is not an error.
  db.prepare(QStringLiteral("DELETE FROM print_forms WHERE id = ?")).bind(1, id).run();
  db.commit();
}

}  // namespace fumidori

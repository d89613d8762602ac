/*
 * Looks up and stores stock phrases in the templates table and builds the address of the web
 * search. Each database call opens its own connection, and only the insert asks for write mode and
 * commits.
 */
#include "templates/templates.h"

#include "domain/domain.h"
#include "store/connection.h"
#include "store/data_file.h"

namespace fumidori {

QStringList find_templates(const DataFile& data, const QString& school_type, const QString& subject,
                           const QString& search_word) {
  Connection db(data);
  QStringList phrases;
  // A search word widens the lookup to all subjects of the school type; subject is then not used.
  if (!search_word.isEmpty()) {
    Statement st = db.prepare(QStringLiteral(
        "SELECT template_text FROM templates WHERE school_type = ? AND template_text LIKE ? "
        "ORDER BY id"));
    // The word is bound rather than pasted into the SQL, so a quote in it is plain text to search
    // for.
    st.bind(1, school_type).bind(2, QStringLiteral("%") + search_word + QStringLiteral("%"));
    while (st.step()) phrases << st.text(0);
  } else {
    Statement st =
        db.prepare(QStringLiteral("SELECT template_text FROM templates WHERE school_type = ? AND "
                                  "subject_name = ? ORDER BY id"));
    st.bind(1, school_type).bind(2, subject);
    while (st.step()) phrases << st.text(0);
  }
  return phrases;
}

void insert_template(const DataFile& data, const QString& school_type, const QString& subject,
                     const QString& text) {
  Connection db(data, Connection::Mode::Write);
  // The text is const, so a copy is made from which NUL characters are removed before it is
  // stored.
  db
      .prepare(QStringLiteral(
          "INSERT INTO templates (school_type, subject_name, template_text) VALUES (?, ?, ?)"))
      .bind(1, school_type)
      .bind(2, subject)
      .bind(3, QString(text).remove(QChar(0)))
      .run();
  db.commit();
}

QUrl web_templates_url() {
  // "通知表 所見 文例", percent-encoded as UTF-8 and joined by "+".
  return QUrl(
      WEB_SEARCH_SITE + QStringLiteral("/search?q=%E9%80%9A%E7%9F%A5%E8%A1%A8+%E6%89%80%E8%A6%8B+"
                                       "%E6%96%87%E4%BE%8B"),
      QUrl::StrictMode);
}

}  // namespace fumidori

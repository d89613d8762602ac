/*
 * Closes a school year in separate steps: year_summary counts what will go, write_closing_copy
 * sets the whole database aside, and begin_next_year empties the data file and raises its year.
 * begin_next_year does not look for the copy itself, so a caller must run write_closing_copy first
 * and stop when it returns a reason. The other functions find those copies again by file name and
 * read remarks and record texts out of them. Writing and deleting a copy answer with an optional
 * text, empty on success, while most database trouble elsewhere travels as a StoreError.
 */
#include "years/school_year.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "assistant/name_masking.h"
#include "store/backups.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/database.h"
#include "store/files.h"

namespace fumidori {

namespace {

// year_copy_path, year_in_name and the filter in list_year_copies all build on these two parts, so
// copies named otherwise are not found.
const QString COPY_PREFIX = QStringLiteral("shoken_data_v9_");
const QString COPY_SUFFIX = QStringLiteral("年度.db");

// For queries whose first column is a number; no row at all counts as 0.
int count(Connection& db, const QString& sql) {
  Statement st = db.prepare(sql);
  return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

// NULL, empty and space-only texts count as no remark. SQLite's trim takes off spaces only, so a
// text of nothing but line breaks still passes.
const QString WITH_TEXT = QStringLiteral("trim(coalesce(final_text, '')) <> ''");

// The year a copy's name gives, when its config row is missing.
std::optional<int> year_in_name(const QString& name) {
  if (!name.startsWith(COPY_PREFIX) || !name.endsWith(COPY_SUFFIX)) return std::nullopt;
  bool ok = false;
  // Everything between prefix and suffix must be one number: "2024" gives 2024, while "2024a" or
  // nothing gives no year.
  const int year =
      name.mid(COPY_PREFIX.size(), name.size() - COPY_PREFIX.size() - COPY_SUFFIX.size())
          .toInt(&ok);
  return ok ? std::optional<int>(year) : std::nullopt;
}

QString failure_text(const StoreError& e) {
  return e.reason() + QStringLiteral("\n詳細: ") + e.message();
}

// Adds the owner's write bit and keeps the other permissions. Needed before a copy is replaced or
// deleted, which Windows refuses for a read-only file.
void make_writable(const QString& path) {
  QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
}

}  // namespace

bool holds_remarks(const DataFile& data) {
  Connection db(data);
  return count(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM shoken_records WHERE ") +
                       WITH_TEXT + QStringLiteral(")")) != 0;
}

QString year_folder(const DataFile& data) {
  return data.folder() + QLatin1Char('/') + YEAR_FOLDER_NAME;
}

QString year_copy_path(const DataFile& data, int year) {
  return year_folder(data) + QLatin1Char('/') + COPY_PREFIX + QString::number(year) + COPY_SUFFIX;
}

QString next_class_name(const QString& name) {
  // The first number before 年: ASCII or full-width digits.
  static const QRegularExpression grade(QStringLiteral("([0-9]+|[０-９]+)年"));
  const QRegularExpressionMatch m = grade.match(name);
  if (!m.hasMatch()) return name;
  QString digits = m.captured(1);
  // A match holds one kind of digit only, so the first character speaks for the whole run.
  const bool wide = digits.front().unicode() >= 0xFF10;
  if (wide) {
    // Full-width digits follow each other from 0xFF10 as ASCII ones do from '0', so a fixed offset
    // converts them for toInt, and the sum goes back the same way.
    for (QChar& c : digits) c = QChar(c.unicode() - 0xFF10 + '0');
  }
  QString next = QString::number(digits.toInt() + 1);
  if (wide) {
    for (QChar& c : next) c = QChar(c.unicode() - '0' + 0xFF10);
  }
  // Only the digits are swapped, and the number may grow longer: 9年2組 becomes 10年2組.
  return name.left(m.capturedStart(1)) + next + name.mid(m.capturedEnd(1));
}

YearSummary year_summary(const DataFile& data, int year) {
  Connection db(data);
  YearSummary s;
  s.year = year;
  s.classes = count(db, QStringLiteral("SELECT count(*) FROM classes"));
  s.students = count(db, QStringLiteral("SELECT count(*) FROM students"));
  s.remarks = count(db, QStringLiteral("SELECT count(*) FROM shoken_records WHERE ") + WITH_TEXT);
  // This table and the next two may be absent; asking first leaves the count at 0 where the query
  // would fail.
  if (db.has_table(QStringLiteral("record_texts")))
    s.record_texts = count(db, QStringLiteral("SELECT count(*) FROM record_texts"));
  if (db.has_table(QStringLiteral("review_suggestions")))
    s.suggestions = count(db, QStringLiteral("SELECT count(*) FROM review_suggestions"));
  if (db.has_table(QStringLiteral("student_notes")))
    s.notes = count(db, QStringLiteral("SELECT count(*) FROM student_notes"));
  return s;
}

std::optional<QString> write_closing_copy(const DataFile& data, int year) {
  const QString folder = year_folder(data);
  if (!QDir().mkpath(folder)) {
    return QStringLiteral("フォルダ「") + YEAR_FOLDER_NAME + QStringLiteral("」を作れません。");
  }
  const QString target = year_copy_path(data, year);
  // The copy grows under a reserved name beside the target, so an earlier copy of the year keeps
  // its place until the new one has passed its checks. From here on each step runs only while
  // `failure` is empty.
  const ReservedFile partial = reserve_beside(target, QStringLiteral(".partial"));
  if (partial.path.isEmpty()) return partial.failure;
  std::optional<QString> failure;
  try {
    copy_database(data.path(), partial.path, true, true);
  } catch (const StoreError& e) {
    failure = failure_text(e);
  }
  if (!failure) failure = flush_file(partial.path);
  if (!failure) {
    try {
      // SQLite answers a sound file with the single row "ok". The connection ends with this block,
      // before the rename, because Windows can refuse to rename an open file.
      Connection check(partial.path, Connection::Mode::ReadOnly);
      Statement st = check.prepare(QStringLiteral("PRAGMA integrity_check"));
      if (!st.step() || st.text(0) != QLatin1String("ok")) {
        failure = QStringLiteral("控えを確かめたところ、壊れていました。");
      }
    } catch (const StoreError& e) {
      failure = failure_text(e);
    }
  }
  if (!failure && QFileInfo::exists(target)) make_writable(target);
  if (!failure) failure = durable_rename(partial.path, target);
  if (failure) {
    QFile::remove(partial.path);
    return failure;
  }
  // setPermissions replaces the whole set, so naming ReadOwner alone takes the write permission
  // away.
  if (!QFile::setPermissions(target, QFileDevice::ReadOwner)) {
    return QStringLiteral("控えを読み取り専用にできませんでした。");
  }
  return std::nullopt;
}

void begin_next_year(const DataFile& data, int year, const QList<ClassChoice>& choices) {
  Connection db(data, Connection::Mode::Write);
  // Checked before the first DELETE, on the connection that writes: closing 2024 when the file
  // already says 2025 throws here with nothing removed.
  if (school_year_in(db) != year) {
    throw StoreError(QStringLiteral("the data file is no longer in the year being closed"));
  }
  db.execute(QStringLiteral("DELETE FROM shoken_records"));
  if (db.has_table(QStringLiteral("record_texts")))
    db.execute(QStringLiteral("DELETE FROM record_texts"));
  if (db.has_table(QStringLiteral("review_suggestions")))
    db.execute(QStringLiteral("DELETE FROM review_suggestions"));
  if (db.has_table(QStringLiteral("student_notes")))
    db.execute(QStringLiteral("DELETE FROM student_notes"));

  // The ids are collected first, so no SELECT is still walking through classes while the loop
  // below renames and deletes its rows.
  QList<std::int64_t> classes;
  {
    Statement st = db.prepare(QStringLiteral("SELECT id FROM classes"));
    while (st.step()) classes << st.integer(0);
  }
  // Prepared once and used again for each class; SQLite needs a reset before a statement that has
  // run can be bound anew.
  Statement rename = db.prepare(QStringLiteral("UPDATE classes SET class_name = ? WHERE id = ?"));
  Statement drop_students = db.prepare(QStringLiteral("DELETE FROM students WHERE class_id = ?"));
  Statement drop_class = db.prepare(QStringLiteral("DELETE FROM classes WHERE id = ?"));
  for (const std::int64_t id : classes) {
    const auto choice = std::find_if(choices.begin(), choices.end(),
                                     [id](const ClassChoice& c) { return c.class_id == id; });
    // A class missing from `choices` falls through to the removal below, just like one with
    // carry_over false.
    if (choice != choices.end() && choice->carry_over) {
      const QString name = strip(choice->new_name);
      // A name left blank keeps the class under its present name.
      if (!name.isEmpty()) {
        rename.reset();
        rename.bind(1, name).bind(2, id).run();
      }
      continue;
    }
    // Students go before their class: they are found by class_id and would otherwise stay behind
    // without one.
    drop_students.reset();
    drop_students.bind(1, id).run();
    drop_class.reset();
    drop_class.bind(1, id).run();
  }
  set_school_year_in(db, year + 1);
  db.commit();
}

QList<YearCopy> list_year_copies(const DataFile& data) {
  QList<YearCopy> copies;
  const QDir folder(year_folder(data));
  for (const QString& name :
       folder.entryList({COPY_PREFIX + QStringLiteral("*") + COPY_SUFFIX}, QDir::Files)) {
    YearCopy copy;
    copy.path = folder.filePath(name);
    // The year in the name comes first, so that a copy that cannot be opened still has one; a year
    // stored in the file then overrides it.
    copy.year = year_in_name(name).value_or(0);
    try {
      Connection db(DataFile::read_only_copy(copy.path));
      if (const auto year = school_year_in(db)) copy.year = *year;
      copy.classes = count(db, QStringLiteral("SELECT count(*) FROM classes"));
      copy.remarks =
          count(db, QStringLiteral("SELECT count(*) FROM shoken_records WHERE ") + WITH_TEXT);
    } catch (const StoreError& e) {
      copy.problem = failure_text(e);
    }
    // Dropped only when it opens well but neither name nor content gives a year. An unreadable
    // copy stays, with its problem to show.
    if (copy.year != 0 || !copy.problem.isEmpty()) copies << copy;
  }
  std::sort(copies.begin(), copies.end(),
            [](const YearCopy& a, const YearCopy& b) { return a.year > b.year; });
  return copies;
}

std::optional<QString> delete_year_copy(const QString& path) {
  make_writable(path);
  QFile file(path);
  // Also false when the file is already gone, so the caller gets a reason then too.
  if (!file.remove()) {
    // Keeps its mark when it stays.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    return file_failure_reason(file);
  }
  flush_folder(QFileInfo(path).absolutePath());
  return std::nullopt;
}

QList<PastRemark> past_remarks(const DataFile& copy, std::int64_t student_id) {
  Connection db(copy);
  Statement st = db.prepare(
      QStringLiteral(
          "SELECT term, subject_name, final_text FROM shoken_records WHERE student_id = ? AND ") +
      WITH_TEXT + QStringLiteral(" ORDER BY id"));
  st.bind(1, student_id);
  QList<PastRemark> remarks;
  while (st.step()) remarks << PastRemark{st.text(0), st.text(1), st.text(2)};
  // By term; within a term, in the order they were first written.
  const auto rank = [](const PastRemark& r) {
    // A term not in TERMS ranks behind all known ones instead of being lost.
    const auto term = TERMS.indexOf(r.term);
    return term < 0 ? TERMS.size() : term;
  };
  std::stable_sort(remarks.begin(), remarks.end(),
                   [&](const PastRemark& a, const PastRemark& b) { return rank(a) < rank(b); });
  return remarks;
}

QList<std::pair<QString, QString>> past_record_texts(const DataFile& copy,
                                                     std::int64_t student_id) {
  Connection db(copy);
  QList<std::pair<QString, QString>> texts;
  // A copy without this table has no record texts, which is an empty answer and not an error.
  if (!db.has_table(QStringLiteral("record_texts"))) return texts;
  Statement st = db.prepare(QStringLiteral(
      "SELECT field, text FROM record_texts WHERE student_id = ? AND trim(text) <> '' "
      "ORDER BY rowid"));
  st.bind(1, student_id);
  while (st.step()) texts.append({st.text(0), st.text(1)});
  return texts;
}

std::optional<EarlierRemark> earlier_year_remark(const DataFile& data, int year,
                                                 const StudentRow& student, std::int64_t class_id,
                                                 const QString& subject) {
  // For 2025 this looks for the copy named 2024; the year in the file name alone decides.
  const QString path = year_copy_path(data, year - 1);
  if (!QFileInfo::exists(path)) return std::nullopt;
  try {
    Connection db(DataFile::read_only_copy(path));
    Statement who = db.prepare(
        QStringLiteral("SELECT student_name FROM students WHERE id = ? AND class_id = ?"));
    who.bind(1, student.id).bind(2, class_id);
    // Id, class and name must all agree, so an id that belongs to another child by now shows
    // nothing.
    if (!who.step() || !same_name(who.text(0), student.student_name)) return std::nullopt;
    Statement st = db.prepare(
        QStringLiteral(
            "SELECT final_text FROM shoken_records WHERE student_id = ? AND term = ? AND "
            "subject_name = ? AND ") +
        WITH_TEXT + QStringLiteral(" ORDER BY id LIMIT 1"));
    // Only the last term is looked up, as the latest word on the student in that year.
    st.bind(1, student.id).bind(2, TERMS.last()).bind(3, subject);
    if (!st.step()) return std::nullopt;
    return EarlierRemark{year - 1, st.text(0)};
  } catch (const StoreError&) {
    // Only a reference beside the editor: a copy that cannot be read shows nothing.
    return std::nullopt;
  }
}

}  // namespace fumidori

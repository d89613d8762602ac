/*
 * Closes a school year and reads the closed ones back. The step has two halves, called in order:
 * write_closing_copy puts a checked, read-only copy into the year folder, then begin_next_year
 * empties and renames inside the data file, which holds the removed rows no longer. File names tie
 * the rest together: year_copy_path builds them, year_in_name takes them apart, and both the
 * numbering of new copies and the lookup of a year's newest copy go through that pair. The readers
 * at the end take a copy's path or DataFile and change nothing in it.
 */
#include "years/school_year.h"

#include <QCryptographicHash>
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

const QString COPY_PREFIX = QStringLiteral("shoken_data_v9_");
const QString COPY_SUFFIX = QStringLiteral("年度.db");

int count(Connection& db, const QString& sql) {
  Statement st = db.prepare(sql);
  return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

// A null final_text, an empty one and one of spaces alone all count as no remark; the counts, the
// past remarks and the earlier-year lookup share this condition so that they agree.
const QString WITH_TEXT = QStringLiteral("trim(coalesce(final_text, '')) <> ''");

// "shoken_data_v9_2026年度.db" is a year's first copy, "shoken_data_v9_2026年度_2.db" the second:
// the year a copy's name gives (when its config row is missing) and which copy of it it is.
std::optional<std::pair<int, int>> year_in_name(const QString& name) {
  // "shoken_data_v9_2026年度_2.db" leaves the middle "2026年度_2" (the 3 is the length of ".db"): 年度
  // stands at 4, the year is 2026 and the rest "_2" gives copy 2. With an empty rest it is copy 1,
  // so "_1" is refused: a first copy has just one spelling.
  if (!name.startsWith(COPY_PREFIX) || !name.endsWith(QStringLiteral(".db"))) return std::nullopt;
  const QString middle = name.mid(COPY_PREFIX.size(), name.size() - COPY_PREFIX.size() - 3);
  const qsizetype mark = middle.indexOf(QStringLiteral("年度"));
  if (mark != 4) return std::nullopt;
  bool ok = false;
  const int year = middle.left(4).toInt(&ok);
  if (!ok) return std::nullopt;
  const QString rest = middle.mid(mark + 2);
  if (rest.isEmpty()) return std::pair{year, 1};
  if (!rest.startsWith(QLatin1Char('_'))) return std::nullopt;
  const int number = rest.mid(1).toInt(&ok);
  if (!ok || number < 2) return std::nullopt;
  return std::pair{year, number};
}

// Every row of every table, hashed: two copies that hold the same rows are one state of the file.
QByteArray content_digest(const QString& path) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  Connection db(path, Connection::Mode::ReadOnly);
  QStringList tables;
  {
    // Sorted by name, so the order in which the tables were created does not change the digest;
    // SQLite's own sqlite_ tables are left out.
    Statement names = db.prepare(QStringLiteral(
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY name"));
    while (names.step()) tables << names.text(0);
  }
  for (const QString& table : tables) {
    hash.addData(table.toUtf8());
    // The separators after table names, values and rows keep the boundaries in the hash: without
    // them the values "ab", "c" and "a", "bc" would give the same digest.
    hash.addData(QByteArrayView("\x1d", 1));
    QString quoted = table;
    // A double quote inside a quoted SQL name is written twice.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    Statement rows = db.prepare(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(quoted));
    while (rows.step()) {
      for (int c = 0; c < rows.column_count(); ++c) {
        // A null gets a two-byte mark of its own, so that it differs from an empty text, which
        // adds no bytes.
        hash.addData(rows.is_null(c) ? QByteArray("\x00N", 2) : rows.text(c).toUtf8());
        hash.addData(QByteArrayView("\x1f", 1));
      }
      hash.addData(QByteArrayView("\x1e", 1));
    }
  }
  return hash.result();
}

QString failure_text(const StoreError& e) {
  return e.reason() + QStringLiteral("\n詳細: ") + e.message();
}

// Adds the owner's write permission to those the file has. Needed before a removal, since Windows
// refuses to delete a file marked read-only.
void make_writable(const QString& path) {
  QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
}

}  // namespace

bool holds_remarks(const DataFile& data) {
  Connection db(data);
  // EXISTS stops at the first remark with text, so a full count is not needed.
  return count(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM shoken_records WHERE ") +
                       WITH_TEXT + QStringLiteral(")")) != 0;
}

QString year_folder(const DataFile& data) {
  return data.folder() + QLatin1Char('/') + YEAR_FOLDER_NAME;
}

QString year_copy_path(const DataFile& data, int year, int number) {
  return year_folder(data) + QLatin1Char('/') + COPY_PREFIX + QString::number(year) +
         (number > 1 ? QStringLiteral("年度_%1.db").arg(number) : COPY_SUFFIX);
}

QStringList year_copy_paths(const DataFile& data, int year) {
  QList<std::pair<int, QString>> found;
  // Hidden ones too: a file system may keep the hidden mark the copy's reserved name (".~…")
  // had before it was renamed.
  const QDir folder(year_folder(data));
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
    const auto in_name = year_in_name(name);
    if (in_name && in_name->first == year) found.append({in_name->second, folder.filePath(name)});
  }
  // Sorts by the number, not by the name: as text, "_10" would come before "_2". Callers take
  // last() as the newest copy, so this order must hold.
  std::sort(found.begin(), found.end());
  QStringList paths;
  for (const auto& [number, path] : found) paths << path;
  return paths;
}

void remove_year_copy_leftovers(const DataFile& data) {
  QDir folder(year_folder(data));
  // The names begin with a dot, which makes them hidden on Unix-like systems: without QDir::Hidden
  // they would not be listed there.
  for (const QString& name :
       folder.entryList({QStringLiteral(".~*.partial")}, QDir::Files | QDir::Hidden)) {
    // The copy may have been stopped after it was marked read-only but before its rename.
    make_writable(folder.filePath(name));
    folder.remove(name);
  }
}

QString next_class_name(const QString& name) {
  // The first number before 年: ASCII or full-width digits.
  static const QRegularExpression grade(QStringLiteral("([0-9]+|[０-９]+)年"));
  const QRegularExpressionMatch m = grade.match(name);
  if (!m.hasMatch()) return name;
  QString digits = m.captured(1);
  // The pattern takes digits of one kind per match, so the first digit tells for the whole number.
  const bool wide = digits.front().unicode() >= 0xFF10;
  if (wide) {
    // Full-width digits lie in a row from U+FF10, as ASCII ones do from '0': "４" (U+FF14) becomes
    // "4", is counted up to 5 and goes back as "５" below.
    for (QChar& c : digits) c = QChar(c.unicode() - 0xFF10 + '0');
  }
  QString next = QString::number(digits.toInt() + 1);
  if (wide) {
    for (QChar& c : next) c = QChar(c.unicode() - '0' + 0xFF10);
  }
  // Only the digits are exchanged, and the number may grow longer: "9年2組" becomes "10年2組".
  return name.left(m.capturedStart(1)) + next + name.mid(m.capturedEnd(1));
}

YearSummary year_summary(const DataFile& data, int year) {
  Connection db(data);
  YearSummary s;
  s.year = year;
  s.classes = count(db, QStringLiteral("SELECT count(*) FROM classes"));
  s.students = count(db, QStringLiteral("SELECT count(*) FROM students"));
  s.remarks = count(db, QStringLiteral("SELECT count(*) FROM shoken_records WHERE ") + WITH_TEXT);
  // The three tables from here on may be absent from a file; their counts then stay at the
  // struct's 0 instead of the query throwing.
  if (db.has_table(QStringLiteral("record_texts")))
    s.record_texts = count(db, QStringLiteral("SELECT count(*) FROM record_texts"));
  if (db.has_table(QStringLiteral("review_suggestions")))
    s.suggestions = count(db, QStringLiteral("SELECT count(*) FROM review_suggestions"));
  if (db.has_table(QStringLiteral("student_notes")))
    s.notes = count(db, QStringLiteral("SELECT count(*) FROM student_notes"));
  return s;
}

// Works on a reserved file beside the target and gives it the year's name last, so a stop at any
// point leaves no half-made copy under that name. The first failure is kept in `failure`, and each
// later step runs only while there is none.
std::optional<QString> write_closing_copy(const DataFile& data, int year, QString* written) {
  const QString folder = year_folder(data);
  if (!QDir().mkpath(folder)) {
    return QStringLiteral("フォルダ「") + YEAR_FOLDER_NAME + QStringLiteral("」を作れません。");
  }
  // A year's copy is never replaced: a later step of the same year (after a restore, say) goes
  // beside it under the next number.
  const QStringList earlier = year_copy_paths(data, year);
  int number = 1;
  // Counts on from the highest number present, not from how many copies there are: with copies 1
  // and 3 left in the folder, the new one is 4, and last() stays the newest.
  if (!earlier.isEmpty()) number = year_in_name(QFileInfo(earlier.last()).fileName())->second + 1;
  const QString target = year_copy_path(data, year, number);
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
      Connection check(partial.path, Connection::Mode::ReadOnly);
      Statement st = check.prepare(QStringLiteral("PRAGMA integrity_check"));
      // integrity_check answers a sound database with the single row "ok"; otherwise its rows
      // describe the damage.
      if (!st.step() || st.text(0) != QLatin1String("ok")) {
        failure = QStringLiteral("控えを確かめたところ、壊れていました。");
      }
    } catch (const StoreError& e) {
      failure = failure_text(e);
    }
  }
  // A step tried again after it failed past its copy holds what that copy holds: the earlier
  // copy stays the year's copy and no second one is made.
  if (!failure && !earlier.isEmpty()) {
    try {
      // The digest is taken from the finished copy and not from the data file, so both sides of
      // the comparison are closing copies.
      const QByteArray now = content_digest(partial.path);
      for (const QString& path : earlier) {
        if (content_digest(path) != now) continue;
        // The new file is not yet marked read-only here, so it is removed without make_writable.
        // The caller gets the earlier copy's path as the one that holds the file now.
        QFile::remove(partial.path);
        if (written) *written = path;
        return std::nullopt;
      }
    } catch (const StoreError&) {
      // An earlier copy that cannot be read is not this state of the file: the new one goes beside.
    }
  }
  // Read-only before it gets its name, so that no copy under a year's name is ever writable.
  if (!failure && !QFile::setPermissions(partial.path, QFileDevice::ReadOwner)) {
    failure = QStringLiteral("控えを読み取り専用にできませんでした。");
  }
  if (!failure) failure = durable_rename(partial.path, target);
  if (failure) {
    // The failure may have come after the read-only mark was set, which could block the removal.
    make_writable(partial.path);
    QFile::remove(partial.path);
    return failure;
  }
  if (written) *written = target;
  return std::nullopt;
}

// All changes go through one writing connection and count only with the commit at the end: an
// exception on the way leaves the file in the old year with all its rows.
void begin_next_year(const DataFile& data, int year, const QList<ClassChoice>& choices) {
  Connection db(data, Connection::Mode::Write);
  // Checked on the connection that does the deleting. If the step were run a second time for the
  // same year, the file would already hold year + 1 and the new year's rows would be spared.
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

  QList<std::int64_t> classes;
  {
    // The ids are collected before the loop, so that no SELECT is still walking through classes
    // while its rows are renamed and deleted.
    Statement st = db.prepare(QStringLiteral("SELECT id FROM classes"));
    while (st.step()) classes << st.integer(0);
  }
  Statement rename = db.prepare(QStringLiteral("UPDATE classes SET class_name = ? WHERE id = ?"));
  Statement drop_students = db.prepare(QStringLiteral("DELETE FROM students WHERE class_id = ?"));
  Statement drop_class = db.prepare(QStringLiteral("DELETE FROM classes WHERE id = ?"));
  for (const std::int64_t id : classes) {
    const auto choice = std::find_if(choices.begin(), choices.end(),
                                     [id](const ClassChoice& c) { return c.class_id == id; });
    // A class carried over keeps its id and its student rows, and earlier_year_remark finds the
    // same student in last year's copy by those ids. A blank new name leaves the old one in place.
    if (choice != choices.end() && choice->carry_over) {
      const QString name = strip(choice->new_name);
      if (!name.isEmpty()) {
        // The statement is used once per class, and SQLite takes new values only after a reset.
        rename.reset();
        rename.bind(1, name).bind(2, id).run();
      }
      continue;
    }
    // Students go before their class, so that at no moment does a student row point to a class
    // that is gone.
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
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
    const auto in_name = year_in_name(name);
    if (!in_name) continue;
    YearCopy copy;
    copy.path = folder.filePath(name);
    copy.year = in_name->first;
    copy.number = in_name->second;
    try {
      Connection db(DataFile::read_only_copy(copy.path));
      // The year stored in the copy wins over the one in its name; the name's year stands in when
      // the copy has none or cannot be read.
      if (const auto year = school_year_in(db)) copy.year = *year;
      copy.classes = count(db, QStringLiteral("SELECT count(*) FROM classes"));
      copy.remarks =
          count(db, QStringLiteral("SELECT count(*) FROM shoken_records WHERE ") + WITH_TEXT);
    } catch (const StoreError& e) {
      // An unreadable copy stays in the list with its reason, so that the user sees it and can
      // still delete it.
      copy.problem = failure_text(e);
    }
    if (copy.year != 0 || !copy.problem.isEmpty()) copies << copy;
  }
  std::sort(copies.begin(), copies.end(), [](const YearCopy& a, const YearCopy& b) {
    // Within a year the higher number comes first, so the newest copy of the newest year is at the
    // top. This is the reverse of year_copy_paths, which puts the newest last.
    return a.year != b.year ? a.year > b.year : a.number > b.number;
  });
  return copies;
}

// The read-only mark has to come off first, and it is put back if the file stays, so that a failed
// deletion does not leave a writable copy.
std::optional<QString> delete_year_copy(const QString& path) {
  make_writable(path);
  QFile file(path);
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
    // A term not in TERMS gets the rank TERMS.size(), one past the last known term, and so sorts
    // to the end instead of being dropped.
    const auto term = TERMS.indexOf(r.term);
    return term < 0 ? TERMS.size() : term;
  };
  // Must be a stable sort: remarks of the same term keep the id order of the query.
  std::stable_sort(remarks.begin(), remarks.end(),
                   [&](const PastRemark& a, const PastRemark& b) { return rank(a) < rank(b); });
  return remarks;
}

QList<std::pair<QString, QString>> past_record_texts(const DataFile& copy,
                                                     std::int64_t student_id) {
  Connection db(copy);
  QList<std::pair<QString, QString>> texts;
  // A copy without this table simply has no record texts; querying it would throw.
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
  // The newest copy of the year before: the state the year was closed in last.
  const QStringList copies = year_copy_paths(data, year - 1);
  // For year 2027 these are the copies of 2026. The list runs from first to newest, hence last()
  // below.
  if (copies.isEmpty()) return std::nullopt;
  const QString& path = copies.last();
  try {
    Connection db(DataFile::read_only_copy(path));
    Statement who = db.prepare(
        QStringLiteral("SELECT student_name FROM students WHERE id = ? AND class_id = ?"));
    who.bind(1, student.id).bind(2, class_id);
    // The ids alone do not prove that this is the same child, so the name must match too. For a
    // class that was not carried over, the lookup ends here with nothing.
    if (!who.step() || !same_name(who.text(0), student.student_name)) return std::nullopt;
    Statement st = db.prepare(
        QStringLiteral(
            "SELECT final_text FROM shoken_records WHERE student_id = ? AND term = ? AND "
            "subject_name = ? AND ") +
        WITH_TEXT + QStringLiteral(" ORDER BY id LIMIT 1"));
    // TERMS.last() is the term the year ended with, the state closest to the present one.
    st.bind(1, student.id).bind(2, TERMS.last()).bind(3, subject);
    if (!st.step()) return std::nullopt;
    return EarlierRemark{year - 1, st.text(0)};
  } catch (const StoreError&) {
    // Only a reference beside the editor: a copy that cannot be read shows nothing.
    return std::nullopt;
  }
}

}  // namespace fumidori

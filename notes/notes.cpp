/*
 * Keeps dated notes about students in the student_notes table and turns them into memos, class
 * counts and workbooks. The writing paths add_note and keep_read_notes create the table, while the
 * others take a missing table as no notes. Import runs in two steps: read_notes matches a file's
 * rows against a NotesRoster without touching the database, so it can run on another thread and be
 * stopped, and keep_read_notes then stores the result. The workbook export uses the headings and
 * sheet names that read_notes looks for, so an exported file can be read back.
 */
#include "notes/notes.h"

#include <xlsxwriter.h>

#include <QSet>
#include <algorithm>

#include "assistant/name_masking.h"
#include "domain/first_of.h"
#include "export/workbook.h"
#include "export/workbook_file.h"
#include "roster/roster.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "textfiles/cells.h"
#include "textfiles/csv.h"
#include "textfiles/xlsx.h"

namespace fumidori {

namespace {

// noted_on holds ISO text (2026-07-03), so comparing and sorting it as text follows the calendar.
// IF NOT EXISTS makes make_table harmless to repeat, but also means that an edit here does not
// reach tables that already exist.
const char* const NOTES_TABLE =
    "CREATE TABLE IF NOT EXISTS student_notes ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "student_id INTEGER NOT NULL, "
    "noted_on TEXT NOT NULL, "
    "subject_name TEXT NOT NULL, "
    "note_text TEXT NOT NULL, "
    "tag TEXT NOT NULL DEFAULT '', "
    "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
    "FOREIGN KEY (student_id) REFERENCES students (id) ON DELETE CASCADE)";
// Holds all the columns of student_notes that class_note_counts reads, with subjects grouped
// within a student; changing the column order would cost that query its ready-made grouping.
const char* const NOTES_INDEX =
    "CREATE INDEX IF NOT EXISTS idx_student_notes_student ON student_notes (student_id, "
    "subject_name, "
    "noted_on)";

const QString TABLE = QStringLiteral("student_notes");

void make_table(Connection& db) {
  db.execute(QString::fromLatin1(NOTES_TABLE));
  db.execute(QString::fromLatin1(NOTES_INDEX));
}

QString iso(const QDate& day) { return day.toString(Qt::ISODate); }

// The same note, however a code page wrote its wave dash.
QString note_key(std::int64_t student_id, const QDate& day, const QString& text) {
  // U+001F separates the parts so that they cannot run together. Subject and tag are not in the
  // key: the same words for the same student and day count as one note, whatever subject they are
  // filed under.
  return QString::number(student_id) + QChar(0x1F) + iso(day) + QChar(0x1F) +
         fold_code_page_variants(strip(text));
}

// A day as a cell or a file shows it: 2026/7/3, 2026-07-03, 2026年7月3日 (full-width digits too),
// or a workbook's date number.
std::optional<QDate> parse_day(const Cell& cell) {
  if (cell.kind == Cell::Kind::Number && cell.text.isEmpty()) {
    // The range runs up to 31 December 9999, Excel's last date. Counting from 30 December 1899,
    // 46206 is 3 July 2026; the cast drops a time of day, so 46206.5 is the same day.
    if (cell.number < 1 || cell.number > 2958465) return std::nullopt;
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(cell.number));
  }
  // Read by hand rather than with a regular expression: this runs on the reading thread, and on
  // Windows a thread that used one could not end cleanly.
  const QString text = cell.text.normalized(QString::NormalizationForm_KC);
  // The lambdas below share this position and move it forward. A failed number() does not put it
  // back, which is fine because each caller then gives up.
  qsizetype at = 0;
  const auto blanks = [&] {
    while (at < text.size() && text[at].isSpace()) ++at;
  };
  // Takes at most `most` digits and leaves the rest. For the day in "2026/7/315" it takes 31, and
  // the leftover 5 makes the end test below refuse the text.
  const auto number = [&](int fewest, int most) -> std::optional<int> {
    const qsizetype from = at;
    while (at < text.size() && at - from < most && text[at] >= u'0' && text[at] <= u'9') ++at;
    if (at - from < fewest) return std::nullopt;
    return text.mid(from, at - from).toInt();
  };
  // Steps over one character if it is among the marks, otherwise stays put. Year and month need
  // their mark, but the 日 after the day may be missing.
  const auto mark = [&](QStringView marks) {
    if (at >= text.size() || !marks.contains(text[at])) return false;
    ++at;
    return true;
  };
  blanks();
  const auto year = number(4, 4);
  blanks();
  // Each mark is tested on its own, so mixed forms such as "2026年7/3" pass, while "20260703" fails
  // here for want of a mark after the year.
  if (!year || !mark(u"/-.年")) return std::nullopt;
  blanks();
  const auto month = number(1, 2);
  blanks();
  if (!month || !mark(u"/-.月")) return std::nullopt;
  blanks();
  const auto day_of_month = number(1, 2);
  if (!day_of_month) return std::nullopt;
  blanks();
  mark(u"日");
  // The day ends the text or a blank follows it ("2026/7/3 12:00" is that day).
  if (at < text.size() && !text[at].isSpace() && !text[at - 1].isSpace()) return std::nullopt;
  // QDate rejects days the calendar lacks, such as 30 February.
  const QDate day(*year, *month, *day_of_month);
  return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

// The rows named in the box: the first twenty, then how many more.
class NotPlaced {
 public:
  // Holds a reference to the caller's list, which stays untouched until finish() is called.
  explicit NotPlaced(QStringList& out) : out_(out) {}
  void finish() { out_ = rows_.items(); }
  void add(const QString& where, const QString& why) {
    rows_.add(where + QStringLiteral(": ") + why);
  }

 private:
  QStringList& out_;
  FirstOf rows_{20, QStringLiteral("行")};
};

struct Incoming {
  QString where;
  Cell day, number, name, subject, memo;
  std::optional<std::int64_t> class_id;  // the sheet's class; any class when none
};

}  // namespace

QStringList note_subjects(const QString& school_type) {
  return QStringList(subjects_for(school_type)) << NOTE_SCHOOL_LIFE;
}

// School life counts for each school type. The NOTE_LIFE_BEFORE subject counts only where the
// school type does not teach it as a subject of its own.
bool is_daily_life_note(const QString& subject, const QString& school_type) {
  if (subject == NOTE_SCHOOL_LIFE) return true;
  return subject == NOTE_LIFE_BEFORE && !subjects_for(school_type).contains(NOTE_LIFE_BEFORE);
}

std::pair<QString, QString> split_tag(const QString& typed) {
  // The tag is what follows "#" or "＃" after the last blank, up to the end; after a blank only, so
  // C# in the middle of a word is no tag. By hand, as the reading thread calls it (see parse_day).
  const QString text = strip(typed);
  const auto sharp = [](QChar c) { return c == u'#' || c == u'＃'; };
  // Walks back from the end to the nearest blank or sharp. In "よく発表した #意欲" it stops at 8, with the
  // sharp at 7 and the blank at 6, giving the text left of 6 and the tag from 8 on.
  qsizetype begin = text.size();
  while (begin > 0 && !text[begin - 1].isSpace() && !sharp(text[begin - 1])) --begin;
  // No tag when nothing follows the sharp or no blank stands before it. As the text is already
  // stripped, a blank there means that words precede it, so a line of only "#意欲" stays whole and
  // the text cannot become empty.
  if (begin == text.size() || begin < 2 || !sharp(text[begin - 1]) || !text[begin - 2].isSpace())
    return {text, {}};
  return {strip(text.left(begin - 2)), text.mid(begin)};
}

// Empty for an invalid day or one of another school year. The month limits must agree with
// term_days, since memos select by this function and class counts by that one.
QString term_of_day(const QDate& day, int school_year) {
  if (!day.isValid() || school_year_of(day) != school_year) return {};
  if (day.month() >= 4 && day.month() <= 8) return TERMS.value(0);
  if (day.month() >= 9) return TERMS.value(1);
  return TERMS.value(2);
}

// First and last day, both included. The last term lies in the next calendar year: for 2026 it
// runs from 1 January to 31 March 2027. A term that is not in the list gets the first term's days.
std::pair<QDate, QDate> term_days(const QString& term, int school_year) {
  if (term == TERMS.value(1)) return {QDate(school_year, 9, 1), QDate(school_year, 12, 31)};
  if (term == TERMS.value(2)) {
    return {QDate(school_year + 1, 1, 1), QDate(school_year + 1, 3, 31)};
  }
  return {QDate(school_year, 4, 1), QDate(school_year, 8, 31)};
}

// January to March belong to the following calendar year: month 2, day 15 of school year 2026 is
// 15 February 2027. A day that does not exist comes back as an invalid QDate.
QDate day_in_school_year(int month, int day, int school_year) {
  return QDate(month >= 4 ? school_year : school_year + 1, month, day);
}

QList<Note> load_notes(const DataFile& data, std::int64_t student_id) {
  Connection db(data);
  QList<Note> notes;
  if (!db.has_table(TABLE)) return notes;
  // Newest first, with the id deciding between notes of one day. notes_for_memo relies on this
  // order when it walks the list backwards.
  Statement st = db.prepare(QStringLiteral(
      "SELECT id, noted_on, subject_name, note_text, tag FROM student_notes WHERE student_id = ? "
      "ORDER BY noted_on DESC, id DESC"));
  st.bind(1, student_id);
  while (st.step()) {
    notes << Note{st.integer(0), student_id, QDate::fromString(st.text(1), Qt::ISODate),
                  st.text(2),    st.text(3), st.text(4)};
  }
  return notes;
}

std::int64_t add_note(const DataFile& data, const Note& note) {
  Connection db(data, Connection::Mode::Write);
  // Made in the same connection and before the insert, so the first note ever added finds its
  // table.
  make_table(db);
  db.prepare(QStringLiteral("INSERT INTO student_notes (student_id, noted_on, subject_name, "
                            "note_text, tag) VALUES (?, ?, ?, ?, ?)"))
      .bind(1, note.student_id)
      .bind(2, iso(note.day))
      .bind(3, note.subject)
      .bind(4, note.text)
      .bind(5, note.tag)
      .run();
  // Read straight after the insert, before another statement could change it.
  const std::int64_t id = db.last_insert_id();
  db.commit();
  return id;
}

// Changes all but the student, whom the statement leaves alone. Returns false when the table or
// the id no longer exists, so the caller can tell that nothing was saved.
bool update_note(const DataFile& data, const Note& note) {
  Connection db(data, Connection::Mode::Write);
  if (!db.has_table(TABLE)) return false;
  db.prepare(QStringLiteral("UPDATE student_notes SET noted_on = ?, subject_name = ?, note_text = "
                            "?, tag = ? WHERE id = ?"))
      .bind(1, iso(note.day))
      .bind(2, note.subject)
      .bind(3, note.text)
      .bind(4, note.tag)
      .bind(5, note.id)
      .run();
  const bool changed = db.changes() == 1;
  db.commit();
  return changed;
}

void delete_note(const DataFile& data, std::int64_t note_id) {
  Connection db(data, Connection::Mode::Write);
  if (!db.has_table(TABLE)) return;
  db.prepare(QStringLiteral("DELETE FROM student_notes WHERE id = ?")).bind(1, note_id).run();
  db.commit();
}

QString notes_for_memo(const QList<Note>& notes, const MemoOf& of) {
  // A subject beginning with 総合所見 also takes in the daily-life notes; other subjects get only
  // notes filed under exactly their name.
  const bool with_life = of.subject.startsWith(QStringLiteral("総合所見"));
  QStringList lines;
  // Oldest first: the memo tells the term in order.
  for (auto it = notes.crbegin(); it != notes.crend(); ++it) {
    if (term_of_day(it->day, of.school_year) != of.term) continue;
    if (it->subject != of.subject &&
        !(with_life && is_daily_life_note(it->subject, of.school_type)))
      continue;
    // Each note becomes one entry such as "7/3 " followed by its text; the tag is left out.
    lines << QStringLiteral("%1/%2 ").arg(it->day.month()).arg(it->day.day()) + it->text;
  }
  return lines.join(QLatin1Char('\n'));
}

QList<NoteCount> class_note_counts(const DataFile& data, std::int64_t class_id, int school_year,
                                   const QString& term) {
  QList<NoteCount> counts;
  QHash<std::int64_t, qsizetype> at;
  // Each student is entered with zero first, because the join below yields no row for someone
  // without notes. The position is the index in the roster, kept for breaking ties after sorting.
  for (const StudentRow& s : load_students(data, class_id)) {
    at.insert(s.id, counts.size());
    counts << NoteCount{s, 0, {}, static_cast<int>(counts.size())};
  }
  Connection db(data);
  if (db.has_table(TABLE)) {
    // ISO days compare as text: the term's days of this year only, as the memo takes them.
    const auto [first, last] = term_days(term, school_year);
    // Student by student in the class's index order, each one's notes in the notes index's order:
    // grouped as they come, with no sort.
    Statement st = db.prepare(QStringLiteral(
        "SELECT s.id, n.subject_name, count(*) FROM students s JOIN student_notes n ON "
        "n.student_id = s.id WHERE s.class_id = ? AND n.noted_on BETWEEN ? AND ? "
        "GROUP BY s.id, n.subject_name"));
    st.bind(1, class_id).bind(2, iso(first)).bind(3, iso(last));
    while (st.step()) {
      const auto found = at.constFind(st.integer(0));
      // The roster came from an earlier read, so a student it does not hold is passed over.
      if (found == at.cend()) continue;
      NoteCount& c = counts[*found];
      const int n = static_cast<int>(st.integer(2));
      c.by_subject[st.text(1)] += n;
      c.total += n;
    }
  }
  // Whom to watch first: fewest notes, then the roster's order.
  order_fewest_first(counts, {});
  return counts;
}

// An empty subject sorts by the total. A subject a student has no notes for counts as zero, which
// puts that student in front.
void order_fewest_first(QList<NoteCount>& counts, const QString& subject) {
  const auto count = [&subject](const NoteCount& n) {
    return subject.isEmpty() ? n.total : n.by_subject.value(subject);
  };
  std::sort(counts.begin(), counts.end(), [&count](const NoteCount& a, const NoteCount& b) {
    // Positions differ within a class, so students with equal counts still have a fixed order even
    // though std::sort is not stable.
    return std::pair(count(a), a.position) < std::pair(count(b), b.position);
  });
}

ExportResult write_notes_workbook(const DataFile& data, const QString& path) {
  const QList<ClassRow> classes = load_classes(data);
  WorkbookFile file(path);
  if (!file.failure().isEmpty()) return ExportResult::failed(file.failure());
  lxw_workbook* wb = file.book();
  lxw_format* header = heading_format(wb);
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "yyyy/mm/dd");
  format_set_align(date, LXW_ALIGN_VERTICAL_TOP);
  lxw_format* plain = workbook_add_format(wb);
  format_set_align(plain, LXW_ALIGN_VERTICAL_TOP);
  lxw_format* memo = workbook_add_format(wb);
  format_set_text_wrap(memo);
  format_set_align(memo, LXW_ALIGN_VERTICAL_TOP);

  Connection db(data);
  const bool has_notes = db.has_table(TABLE);
  SheetNamer namer;
  lxw_error refused = LXW_NO_ERROR;
  // Keeps the first error only. Writing goes on, and the one test after the loops decides whether
  // the file is given up.
  const auto check = [&](lxw_error result) {
    if (refused == LXW_NO_ERROR) refused = result;
  };
  for (const ClassRow& c : classes) {
    // read_notes runs the same namer over the classes in load_classes order to find a sheet's
    // class again. Naming sheets differently here would break that link.
    lxw_worksheet* ws = workbook_add_worksheet(wb, namer.next(c.class_name).toUtf8().constData());
    if (ws == nullptr) {
      file.abandon();
      return ExportResult::failed(QStringLiteral("シートを作れませんでした。"));
    }
    worksheet_set_column(ws, 0, 0, 12, nullptr);
    worksheet_set_column(ws, 1, 1, 6, nullptr);
    worksheet_set_column(ws, 2, 2, 16, nullptr);
    worksheet_set_column(ws, 3, 3, 14, nullptr);
    worksheet_set_column(ws, 4, 4, 70, nullptr);
    for (int i = 0; i < NOTE_HEADINGS.size(); ++i) {
      check(worksheet_write_string(ws, 0, static_cast<lxw_col_t>(i),
                                   NOTE_HEADINGS[i].toUtf8().constData(), header));
    }
    // The headings are already in place, so without notes each class still gets a sheet to fill
    // in.
    if (!has_notes) continue;
    Statement st = db.prepare(QStringLiteral(
        "SELECT n.noted_on, s.attendance_number, s.student_name, n.subject_name, n.note_text, "
        "n.tag FROM student_notes n JOIN students s ON s.id = n.student_id WHERE s.class_id = ? "
        "ORDER BY s.attendance_number, s.id, n.noted_on, n.id"));
    st.bind(1, c.id);
    lxw_row_t row = 1;
    while (st.step()) {
      const QDate day = QDate::fromString(st.text(0), Qt::ISODate);
      // A stored day that is no ISO date is written as it stands instead of being lost.
      if (day.isValid()) {
        lxw_datetime when{day.year(), day.month(), day.day(), 0, 0, 0};
        check(worksheet_write_datetime(ws, row, 0, &when, date));
      } else {
        check(worksheet_write_string(ws, row, 0, st.text(0).toUtf8().constData(), plain));
      }
      bool numeric = false;
      // Numbers that read as such become numeric cells; others, such as ones with letters, stay
      // text.
      const double number = st.text(1).toDouble(&numeric);
      if (numeric) {
        check(worksheet_write_number(ws, row, 1, number, plain));
      } else {
        check(worksheet_write_string(ws, row, 1, st.text(1).toUtf8().constData(), plain));
      }
      check(worksheet_write_string(ws, row, 2, st.text(2).toUtf8().constData(), plain));
      check(worksheet_write_string(ws, row, 3, st.text(3).toUtf8().constData(), plain));
      QString text = st.text(4);
      // The tag goes back behind a blank and a sharp, the form split_tag takes apart on import.
      if (!st.text(5).isEmpty()) text += QStringLiteral(" #") + st.text(5);
      // Always a string: a note that begins with = stays the teacher's words, not a formula.
      check(worksheet_write_string(ws, row, 4, text.toUtf8().constData(), memo));
      ++row;
    }
  }
  // A workbook needs at least one sheet, so without classes there is one that holds just the
  // headings.
  if (classes.isEmpty()) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    for (int i = 0; ws != nullptr && i < NOTE_HEADINGS.size(); ++i) {
      check(worksheet_write_string(ws, 0, static_cast<lxw_col_t>(i),
                                   NOTE_HEADINGS[i].toUtf8().constData(), header));
    }
  }
  if (refused != LXW_NO_ERROR) {
    file.abandon();
    return ExportResult::failed(QStringLiteral("Excelファイルを作成できませんでした。\n詳細: ") +
                                lxw_reason(refused));
  }
  const QString failure = file.finish();
  if (!failure.isEmpty()) return ExportResult::failed(failure);
  return {true, {}, {}};
}

// Loads all that read_notes needs from the database, so that the reading itself uses no
// connection.
NotesRoster notes_roster(const DataFile& data) {
  NotesRoster roster;
  roster.classes = load_classes(data);
  for (const ClassRow& c : roster.classes) roster.students.insert(c.id, load_students(data, c.id));
  return roster;
}

NotesRead read_notes(const NotesRoster& roster, const QByteArray& bytes, bool xlsx, int school_year,
                     const std::atomic<bool>& stop) {
  NotesRead result;
  const QList<ClassRow>& classes = roster.classes;
  QHash<std::int64_t, QString> school_types;
  // Folded because Excel treats sheet names that differ only in case as the same.
  QHash<QString, std::int64_t> class_of_sheet;  // case-folded sheet name
  SheetNamer namer;
  for (const ClassRow& c : classes) {
    school_types.insert(c.id, c.school_type);
    class_of_sheet.insert(namer.next(c.class_name).toCaseFolded(), c.id);
  }

  QList<Incoming> rows;
  const auto too_many = [&] {
    result.problem =
        QStringLiteral("行が多すぎます（%1行まで読み込めます）。").arg(MAX_NOTES_PER_FILE);
  };
  if (xlsx) {
    QList<XlsxSheet> sheets;
    try {
      sheets = read_xlsx_sheets(bytes);
    } catch (const RosterFileError& e) {
      result.problem = e.message();
      return result;
    }
    bool any_table = false;
    for (const XlsxSheet& sheet : sheets) {
      const QString sheet_label = QStringLiteral("シート「") + sheet.name + QStringLiteral("」");
      if (sheet.rows.isEmpty()) continue;
      const RosterRow& first = sheet.rows.front();
      bool headed = true;
      for (int i = 0; i < NOTE_HEADINGS.size(); ++i) {
        // All headings must stand in the first row in their fixed order; the columns below are
        // then taken by position.
        headed = headed && strip(cell_text(first.at(i))) == NOTE_HEADINGS[i];
      }
      if (!headed) continue;
      any_table = true;
      // A sheet named after no class is still read; its rows are then looked up in all classes.
      const auto named = class_of_sheet.constFind(sheet.name.toCaseFolded());
      for (qsizetype r = 1; r < sheet.rows.size(); ++r) {
        const RosterRow& row = sheet.rows[r];
        // Tested before adding, so exactly MAX_NOTES_PER_FILE rows pass and one more refuses the
        // whole file.
        if (rows.size() >= MAX_NOTES_PER_FILE) {
          too_many();
          return result;
        }
        Incoming in{sheet_label + QStringLiteral(" %1行目").arg(row.number),
                    row.at(0),
                    row.at(1),
                    row.at(2),
                    row.at(3),
                    row.at(4),
                    std::nullopt};
        if (named != class_of_sheet.cend()) in.class_id = *named;
        rows << in;
      }
    }
    if (!any_table) {
      result.problem = QStringLiteral("所見のタネの表が見つかりません（1行目に「") +
                       NOTE_HEADINGS.join(QStringLiteral("、")) +
                       QStringLiteral("」の見出しがあるシートがありません）。");
      return result;
    }
  } else {
    int read = 0;
    // The reader may pass one row more than allowed, so that `read` can exceed the limit and the
    // file is refused instead of being cut short.
    const QString problem =
        read_list_file(bytes, NOTE_HEADINGS, QStringLiteral("所見のタネ"), MAX_NOTES_PER_FILE + 1,
                       [&](const ListRow& row) {
                         // Counted before it is dropped, as the test after the call depends on the
                         // count.
                         if (++read > MAX_NOTES_PER_FILE || stop.load()) return;
                         rows << Incoming{QStringLiteral("%1行目").arg(row.number),
                                          Cell::of_text(row.fields.value(0)),
                                          Cell::of_text(row.fields.value(1)),
                                          Cell::of_text(row.fields.value(2)),
                                          Cell::of_text(row.fields.value(3)),
                                          Cell::of_text(row.fields.value(4)),
                                          std::nullopt};
                       });
    if (!problem.isEmpty()) {
      result.problem = problem;
      return result;
    }
    if (read > MAX_NOTES_PER_FILE) {
      too_many();
      return result;
    }
  }

  NotPlaced not_placed(result.not_placed);
  for (const Incoming& in : rows) {
    // After a stop the result holds only some of the notes, an empty not_placed and no problem, so
    // the caller must know from its own flag that it is incomplete.
    if (stop.load()) return result;
    const QString memo_text = strip(cell_text(in.memo));
    const QString name = strip(cell_text(in.name));
    // A row with only a number or a subject filled in counts as blank and is passed over without a
    // report.
    if (memo_text.isEmpty() && name.isEmpty() && cell_text(in.day).isEmpty()) continue;
    const auto day = parse_day(in.day);
    if (!day) {
      not_placed.add(in.where, QStringLiteral("日付が読めません"));
      continue;
    }
    // Last year's notes would otherwise count, and fill memos, in this year's terms.
    if (school_year_of(*day) != school_year) {
      not_placed.add(in.where, QStringLiteral("この年度の日付ではありません"));
      continue;
    }
    if (memo_text.isEmpty()) {
      not_placed.add(in.where, QStringLiteral("メモが空です"));
      continue;
    }
    // Counted in code points, so a rare kanji that takes two QChars counts once. The tag is still
    // part of the text here.
    if (count_code_points(memo_text) > MAX_NOTE_LENGTH) {
      not_placed.add(in.where, QStringLiteral("メモが長すぎます（%1字まで）").arg(MAX_NOTE_LENGTH));
      continue;
    }
    const QString number = cell_text(in.number);
    std::optional<StudentRow> found;
    std::int64_t found_class = 0;
    // The search does not stop at the first match: two students with the same number and name must
    // show up as ambiguous, not be settled by roster order.
    int matches = 0;
    for (const ClassRow& c : classes) {
      if (in.class_id && *in.class_id != c.id) continue;
      for (const StudentRow& s : roster.students.value(c.id)) {
        if (!same_student(s.attendance_number, s.student_name, number, name)) continue;
        ++matches;
        found = s;
        found_class = c.id;
      }
    }
    if (matches != 1) {
      not_placed.add(in.where, matches == 0
                                   ? QStringLiteral("番号と氏名に合う児童・生徒がいません")
                                   : QStringLiteral("番号と氏名に合う児童・生徒が複数います"));
      continue;
    }
    const QString subject = strip(cell_text(in.subject));
    // The subjects depend on the school type of the class where the student was found, so this
    // test has to follow the match.
    if (!note_subjects(school_types.value(found_class)).contains(subject)) {
      not_placed.add(in.where, QStringLiteral("教科「") + subject +
                                   QStringLiteral("」はこのクラスの教科にありません"));
      continue;
    }
    const auto [text, tag] = split_tag(memo_text);
    // Id 0 stands for a note not stored yet; the table assigns the real one on insert.
    result.notes << Note{0, found->id, *day, subject, text, tag};
  }
  not_placed.finish();
  return result;
}

NoteImport keep_read_notes(const DataFile& data, const NotesRead& read) {
  NoteImport result;
  result.not_placed = read.not_placed;
  result.problem = read.problem;
  // A file with a problem is refused as a whole, before the database is opened for writing.
  if (!read.problem.isEmpty()) return result;
  Connection db(data, Connection::Mode::Write);
  make_table(db);
  // Keys of the notes already stored, so that importing the same file twice adds nothing the
  // second time.
  QSet<QString> known;
  {
    Statement all =
        db.prepare(QStringLiteral("SELECT student_id, noted_on, note_text FROM student_notes"));
    while (all.step()) {
      known.insert(
          note_key(all.integer(0), QDate::fromString(all.text(1), Qt::ISODate), all.text(2)));
    }
  }
  Statement insert = db.prepare(QStringLiteral(
      "INSERT INTO student_notes (student_id, noted_on, subject_name, note_text, tag) VALUES (?, "
      "?, ?, ?, ?)"));
  for (const Note& note : read.notes) {
    const QString key = note_key(note.student_id, note.day, note.text);
    if (known.contains(key)) {
      ++result.existing;
      continue;
    }
    // Added at once, so a row repeated within the file is counted as existing too.
    known.insert(key);
    // SQLite accepts new bindings only after a statement that has run is reset.
    insert.reset();
    insert.bind(1, note.student_id)
        .bind(2, iso(note.day))
        .bind(3, note.subject)
        .bind(4, note.text)
        .bind(5, note.tag);
    insert.run();
    ++result.added;
  }
  // One commit for the whole import, so the notes are kept together and not row by row.
  db.commit();
  return result;
}

NoteImport import_notes(const DataFile& data, const QByteArray& bytes, bool xlsx, int school_year) {
  // Here both steps run one after the other on the caller's thread, so the flag stays false.
  const std::atomic<bool> never(false);
  return keep_read_notes(data, read_notes(notes_roster(data), bytes, xlsx, school_year, never));
}

}  // namespace fumidori

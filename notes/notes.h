// 所見のタネ: short notes a teacher keeps on a student through the term (the day it happened, the
// subject or 学校生活, what was seen, a tag), the class's count of them, the memo they fill, and
// the notes' own workbook and file read-in.
#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <optional>

#include "domain/domain.h"

namespace fumidori {

class DataFile;
struct ExportResult;

// The subject of a note about the student's daily life rather than a lesson: no subject's name,
// so in 小学校 it stays apart from the lessons of 生活.
inline const QString NOTE_SCHOOL_LIFE = QStringLiteral("学校生活");
// What daily-life notes were called before; kept rows keep it. Where 生活 is a subject (小学校)
// such a note is read as a note of that subject.
inline const QString NOTE_LIFE_BEFORE = QStringLiteral("生活");

struct Note {
  std::int64_t id = 0;
  std::int64_t student_id = 0;
  QDate day;
  QString subject;
  QString text;
  QString tag;  // empty when it has none
};

// The subjects a note may have: the school type's list, then 学校生活.
QStringList note_subjects(const QString& school_type);
// A note about daily life, for the memo of 総合所見 (総合所見（生活・行動面）).
bool is_daily_life_note(const QString& subject, const QString& school_type);
// A tag written at the end of a note ("逆上がりができた #体育"): the text without it and the tag.
std::pair<QString, QString> split_tag(const QString& typed);
// The term a day falls in inside `school_year` (1 April to 31 March): April to August 1学期,
// September to December 2学期, January to March 3学期; empty for a day of another year.
QString term_of_day(const QDate& day, int school_year);
// The first and the last day of a term in `school_year`.
std::pair<QDate, QDate> term_days(const QString& term, int school_year);
// A day given as month and day (the field shows no year) in `school_year`: April to December in
// its first calendar year, January to March in the second. Invalid for 2/29 of a year without it.
QDate day_in_school_year(int month, int day, int school_year);

// The student's notes, newest first. Throws StoreError.
QList<Note> load_notes(const DataFile& data, std::int64_t student_id);
// Keeps a new note (its table is made the first time) and returns its id. Throws StoreError.
std::int64_t add_note(const DataFile& data, const Note& note);
// Changes the note's day, subject, text and tag; false when it is gone. Throws StoreError.
bool update_note(const DataFile& data, const Note& note);
// Throws StoreError.
void delete_note(const DataFile& data, std::int64_t note_id);

// Where a memo is made: the school year, the term, the subject and the class's school type.
struct MemoOf {
  int school_year = 0;
  QString term;
  QString subject;
  QString school_type;
};
// The notes of the student in the term for the subject, oldest first, one per line with its day
// ("7/3 逆上がりができた。"); daily-life notes too for 総合所見 (and 総合所見（生活・行動面）).
QString notes_for_memo(const QList<Note>& notes, const MemoOf& of);

// A class's students with how many notes each has in a term of `school_year`, per subject,
// fewest first (then by number).
struct NoteCount {
  StudentRow student;
  int total = 0;
  QHash<QString, int> by_subject;
  int position = 0;  // in the roster's order
};
QList<NoteCount> class_note_counts(const DataFile& data, std::int64_t class_id, int school_year,
                                   const QString& term);
// Fewest notes of `subject` first (of all subjects when it is empty), then the roster's order.
void order_fewest_first(QList<NoteCount>& counts, const QString& subject);

// The notes of every class, a sheet per class (日付, 番号, 氏名, 教科, メモ; a tag at the memo's
// end as "#タグ"), written as safely as the term workbook. Throws StoreError.
inline const QStringList NOTE_HEADINGS = {QStringLiteral("日付"), QStringLiteral("番号"),
                                          QStringLiteral("氏名"), QStringLiteral("教科"),
                                          QStringLiteral("メモ")};
ExportResult write_notes_workbook(const DataFile& data, const QString& path);

// A notes file read back: the workbook above or a CSV file of the same columns (UTF-8 or CP932).
inline constexpr qint64 MAX_NOTES_FILE_BYTES = 16LL * 1024 * 1024;
inline constexpr int MAX_NOTES_PER_FILE = 50'000;
inline constexpr int MAX_NOTE_LENGTH = 2'000;
struct NoteImport {
  int added = 0;
  int existing = 0;  // already kept (the same day, student and text)
  QStringList not_placed;  // "シート「4年1組」 5行目: 番号と氏名に合う児童・生徒がいません"
  QString problem;  // why the file cannot be read at all; nothing was added
};
// The classes and students a file's rows are placed among; read before the file is.
struct NotesRoster {
  QList<ClassRow> classes;
  QHash<std::int64_t, QList<StudentRow>> students;
};
NotesRoster notes_roster(const DataFile& data);
// A file read and its rows placed, nothing kept yet.
struct NotesRead {
  QList<Note> notes;
  QStringList not_placed;
  QString problem;
};
// Places each row by number and name (folded as the name masking folds names) in the class the
// sheet is named after, or in any class for a CSV file or a sheet of another name; a day outside
// `school_year` is not placed. `xlsx` tells the kind of file. Touches no data file, so it can run
// off the window's thread; returns early (with part of the rows) once `stop` is set.
NotesRead read_notes(const NotesRoster& roster, const QByteArray& bytes, bool xlsx, int school_year,
                     const std::atomic<bool>& stop);
// Keeps the read notes not there yet in one transaction. Throws StoreError.
NoteImport keep_read_notes(const DataFile& data, const NotesRead& read);
// The two above, one after the other. Throws StoreError.
NoteImport import_notes(const DataFile& data, const QByteArray& bytes, bool xlsx, int school_year);

}  // namespace fumidori

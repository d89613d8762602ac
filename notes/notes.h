// 所見のタネ: short notes a teacher keeps on a student through the term (the day it happened, the
// subject or 生活, what was seen, a tag), the class's count of them, the memo they fill, and the
// notes' own workbook and file read-in.
#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "domain/domain.h"

namespace fumidori {

class DataFile;
struct ExportResult;

// The subject of a note about the student's daily life rather than a lesson.
inline const QString NOTE_LIFE = QStringLiteral("生活");

struct Note {
  std::int64_t id = 0;
  std::int64_t student_id = 0;
  QDate day;
  QString subject;
  QString text;
  QString tag;  // empty when it has none
};

// The subjects a note may have: the school type's list, then 生活 where the list lacks it.
QStringList note_subjects(const QString& school_type);
// A tag written at the end of a note ("逆上がりができた #体育"): the text without it and the tag.
std::pair<QString, QString> split_tag(const QString& typed);
// The term a day falls in: April to August 1学期, September to December 2学期, January to March
// 3学期.
QString term_of_day(const QDate& day);

// The student's notes, newest first. Throws StoreError.
QList<Note> load_notes(const DataFile& data, std::int64_t student_id);
// Keeps a new note (its table is made the first time) and returns its id. Throws StoreError.
std::int64_t add_note(const DataFile& data, const Note& note);
// Changes the note's day, subject, text and tag; false when it is gone. Throws StoreError.
bool update_note(const DataFile& data, const Note& note);
// Throws StoreError.
void delete_note(const DataFile& data, std::int64_t note_id);

// The notes of the student in `term` for `subject`, oldest first, one per line with its day
// ("7/3 逆上がりができた。"); 生活 notes too for 総合所見 (and 総合所見（生活・行動面）).
QString notes_for_memo(const QList<Note>& notes, const QString& term, const QString& subject);

// A class's students with how many notes each has in a term, per subject, fewest first (then by
// number).
struct NoteCount {
  StudentRow student;
  int total = 0;
  QHash<QString, int> by_subject;
};
QList<NoteCount> class_note_counts(const DataFile& data, std::int64_t class_id,
                                   const QString& term);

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
// Places each row by number and name (folded as the name masking folds names) in the class the
// sheet is named after, or in any class for a CSV file or a sheet of another name, and keeps the
// notes not there yet in one transaction. `xlsx` tells the kind of file. Throws StoreError.
NoteImport import_notes(const DataFile& data, const QByteArray& bytes, bool xlsx);

}  // namespace fumidori

// The year's record texts (指導要録): per student, school year and record field, the text the
// teacher settles on, and the term remarks that feed each field.
#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "domain/domain.h"
#include "export/workbook.h"
#include "records/plain_style.h"

namespace fumidori {

class DataFile;

struct RecordField {
  QString name;          // 総合所見及び指導上参考となる諸事項 …
  QStringList subjects;  // the subjects whose remarks feed it, in the school type's order
};

// The record fields of a school type: 総合所見 (fed by 総合所見 and the behaviour and life
// subjects), 総合的な学習の時間, 道徳, and in elementary school 外国語活動.
QList<RecordField> record_fields(const QString& school_type);

struct FeedingRemark {
  QString term;
  QString subject;
  QString text;
};
// The remarks of terms 1–3 that feed `field`, by term and then the field's subject order; empty
// remarks are left out. Throws StoreError.
QList<FeedingRemark> feeding_remarks(const DataFile& data, std::int64_t student_id,
                                     const RecordField& field);

// The text kept for a student, school year and field, if any. Throws StoreError.
std::optional<QString> load_record_text(const DataFile& data, std::int64_t student_id,
                                        int school_year, const QString& field);
// Keeps the text (the table is made the first time, so older data files keep working), then asks
// the copies' queue for its "save" copy. Throws StoreError.
void save_record_text(const DataFile& data, std::int64_t student_id, int school_year,
                      const QString& field, const QString& text);

// How the record is written, a settings row (RECORD_STYLE_KEY): plain with である, plain with だ,
// or the report card's polite style kept (schools that write the record in it).
enum class RecordStyle { Dearu, Da, Keep };
inline const QString RECORD_STYLE_KEY = QStringLiteral("record_style");
// The row's value and back; anything else reads as である.
RecordStyle record_style_from(const QString& stored);
QString record_style_value(RecordStyle style);
PlainEnding plain_ending_of(RecordStyle style);

// The text a field starts from: its remarks one per line, in the record's style (the polite
// style kept as it is). Throws MorphologyError.
QString propose_record_text(const QList<FeedingRemark>& remarks, RecordStyle style);

// A sentence of a record text the teacher should look at: one the conversion leaves as written
// (why), or one still in polite style.
struct SentenceToCheck {
  qsizetype start = 0;
  qsizetype length = 0;
  QString reason;
};
// None when the polite style is kept. Throws MorphologyError.
QList<SentenceToCheck> sentences_to_check(const QString& text, RecordStyle style);

// The frames of the record's fields per school type, set by the school (each board's form
// differs), kept like the report card's frames in their own settings row.
inline const QString RECORD_FRAMES_KEY = QStringLiteral("record_frames");

// For each student of the class, how many fields hold a saved text for the year. Throws
// StoreError.
QHash<std::int64_t, int> saved_record_fields(const DataFile& data, std::int64_t class_id,
                                             int school_year);

// The class's saved record texts, a row per student and a column per field, for the workbook.
// Throws StoreError.
ExportClass load_record_export(const DataFile& data, const ClassRow& row, int school_year);
// "📘 要録Excel出力": the workbook of one class, written as safely as the term's.
ExportResult write_record_workbook(const QString& path, int school_year,
                                   const ExportClass& school_class);

// "箇条書きにする": one point per sentence, each line starting with "・".
QString as_points(const QString& text);

}  // namespace fumidori

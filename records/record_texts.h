// The year's record texts (指導要録): per student, school year and record field, the text the
// teacher settles on, and the term remarks that feed each field.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace fumidori {

class DataFile;

struct RecordField {
  QString name;          // 総合所見及び指導上参考となる諸事項 …
  QStringList subjects;  // the subjects whose remarks feed it, in the school type's order
};

// The record fields of a school type: 総合所見 (fed by 総合所見 and the behaviour and life
// subjects), 総合的な学習の時間, 道徳, and in elementary school 外国語活動.
QList<RecordField> record_fields(const QString& school_type);

// The school year a day falls in: April to March, named by the year it starts.
int school_year_of(const QDate& day);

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

// "箇条書きにする": one point per sentence, each line starting with "・".
QString as_points(const QString& text);

}  // namespace fumidori

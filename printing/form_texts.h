// What each field of a form prints for each student of a class: the texts the drawing lays out.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "printing/form.h"
#include "store/data_file.h"

namespace fumidori {

struct StudentSheet {
  std::int64_t student_id = 0;
  QString name;
  QString attendance_number;  // as stored
  QStringList texts;          // one per field, in the form's order
};

// One sheet per student of the class in roster order. A remark field prints the stored remark of
// its subject and term, a 要録 field the text kept for `school_year`, 年度 "2026年度", 学年・組
// the class's name, 担任名 its teacher; remarks and 要録 texts without blanks at either end, an
// empty text where nothing is kept. Read through one connection in a handful of queries. A class
// that is gone gives no sheets. Throws StoreError.
QList<StudentSheet> class_sheets(const DataFile& data, const PrintForm& form, std::int64_t class_id,
                                 int school_year);

}  // namespace fumidori

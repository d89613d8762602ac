// The two forms the program ships in examples/, made here so that the files never drift from
// what the program reads: an elementary A4 card and a junior-high A3 card folded in two.
#pragma once

#include <QString>

#include "printing/form.h"

namespace fumidori {

// A4 portrait: 年度, 学年・組, 出席番号, 氏名, 担任名, and a remark box per subject and term for
// the elementary list (its 14 subjects, 総合所見 the last, in a taller row).
PrintForm elementary_a4_example();
// A3 landscape, two A4 halves: the inner half holds the junior-high subjects' remarks per term,
// the cover the header (the name spread across its box, 均等割付) and 総合所見 per term written
// vertically (縦書き). 50 fields.
PrintForm junior_high_a3_example();

// The names of the files in examples/.
inline const QString ELEMENTARY_EXAMPLE_FILE = QStringLiteral("小学校A4_通知表.fumidori-form.json");
inline const QString JUNIOR_HIGH_EXAMPLE_FILE =
    QStringLiteral("中学校A3二つ折り_通知表.fumidori-form.json");

}  // namespace fumidori

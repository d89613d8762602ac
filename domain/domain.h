// What every part of the program shares: term names, school types, subject lists and the text
// conventions (stripping, counting, attendance numbers). No widgets, no files.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace fumidori {

inline const QStringList TERMS = {QStringLiteral("1学期"), QStringLiteral("2学期"),
                                  QStringLiteral("3学期")};

inline const QString SCHOOL_ELEMENTARY = QStringLiteral("小学校");
inline const QString SCHOOL_JUNIOR_HIGH = QStringLiteral("中学校");

inline const QStringList ELEMENTARY_SUBJECTS = {
    QStringLiteral("国語"),     QStringLiteral("社会"),
    QStringLiteral("算数"),     QStringLiteral("理科"),
    QStringLiteral("生活"),     QStringLiteral("音楽"),
    QStringLiteral("図画工作"), QStringLiteral("家庭"),
    QStringLiteral("体育"),     QStringLiteral("外国語（活動）"),
    QStringLiteral("道徳"),     QStringLiteral("総合的な学習の時間"),
    QStringLiteral("特別活動"), QStringLiteral("総合所見"),
};

inline const QStringList JUNIOR_HIGH_SUBJECTS = {
    QStringLiteral("道徳"),
    QStringLiteral("総合的な学習の時間"),
    QStringLiteral("特別活動（係・生徒会・行事）"),
    QStringLiteral("部活動の記録"),
    QStringLiteral("総合所見（生活・行動面）"),
};

// A class as registered, and one of its students.
struct ClassRow {
  std::int64_t id = 0;
  QString class_name;
  QString school_type;
  QString teacher_name;
};

struct StudentRow {
  std::int64_t id = 0;
  QString attendance_number;  // as stored; older files may hold text here
  QString student_name;
};

// The school year a day falls in: April to March, named by the year it starts (1 April 2026 to
// 31 March 2027 is 2026).
int school_year_of(const QDate& day);
// "2026年度"
QString year_label(int year);

// "3番 山田 花子": how lists and questions name a student.
QString student_label(const StudentRow& student);

// "小学校" picks the elementary list; every other value, the junior-high list.
const QStringList& subjects_for(const QString& school_type);

// White space removed at both ends, white space as Unicode defines it (U+3000 included).
QString strip(QStringView text);
// A file name proposed to the teacher: the characters Windows refuses in a name (\\ / : * ? " < >
// |) become "_".
QString file_name_of(const QString& wanted);

// Number of Unicode code points (QString::size() counts UTF-16 units).
qsizetype count_code_points(QStringView text);
// Takes half the width of a full-width character on paper and in frames: below the CJK ranges,
// and the half-width katakana.
inline bool is_half_width(char32_t c) { return c < 0x1100 || (c >= 0xFF61 && c <= 0xFF9F); }

// An optional sign and decimal digits (any Unicode decimal digit) inside surrounding white space.
std::optional<long long> parse_attendance_number(QStringView text);

}  // namespace fumidori

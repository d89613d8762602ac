/*
 * Shared text and date rules, written as functions that keep no state. Stripping, counting and
 * number parsing work on UCS-4 code points, so a surrogate pair is handled as one character. The
 * attendance number parser strips its input first and reports a failure as nullopt.
 */
#include "domain/domain.h"

#include <QChar>
#include <algorithm>
#include <limits>

namespace fumidori {

const QStringList& subjects_for(const QString& school_type) {
  return school_type == SCHOOL_ELEMENTARY ? ELEMENTARY_SUBJECTS : JUNIOR_HIGH_SUBJECTS;
}

QString student_label(const StudentRow& student) {
  return student.attendance_number + QStringLiteral("番 ") + student.student_name;
}

namespace {

// Unicode White_Space (QChar::isSpace covers all of it, U+3000 and U+0085 included).
bool is_white_space(char32_t cp) { return QChar::isSpace(cp); }

}  // namespace

QString strip(QStringView text) {
  const QList<uint> cps = text.toUcs4();
  qsizetype begin = 0;
  qsizetype end = cps.size();
  while (begin < end && is_white_space(cps[begin])) ++begin;
  while (end > begin && is_white_space(cps[end - 1])) --end;
  // For blank text the first loop stops at end, so the length here is 0 and the result is empty.
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()) + begin, end - begin);
}

qsizetype count_code_points(QStringView text) { return text.toUcs4().size(); }

std::optional<long long> parse_attendance_number(QStringView text) {
  const QString s = strip(text);
  const QList<uint> cps = s.toUcs4();
  qsizetype i = 0;
  bool negative = false;
  if (i < cps.size() && (cps[i] == '+' || cps[i] == '-')) {
    negative = cps[i] == '-';
    ++i;
  }
  // Blank text and a sign on its own both end here.
  if (i == cps.size()) return std::nullopt;
  long long value = 0;
  for (; i < cps.size(); ++i) {
    const char32_t cp = cps[i];
    if (QChar::category(cp) != QChar::Number_DecimalDigit) return std::nullopt;
    const int digit = QChar::digitValue(cp);
    if (digit < 0) return std::nullopt;
    // Tested before the multiplication, so value * 10 + digit cannot overflow. The sign is applied
    // last, so the lowest long long, whose magnitude is one above the maximum, is refused as well.
    if (value > (std::numeric_limits<long long>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

QString file_name_of(const QString& wanted) {
  QString name = wanted;
  for (QChar& ch : name) {
    // One character replaces one, so the length stays the same: a:b becomes a_b.
    if (QStringLiteral("\\/:*?\"<>|").contains(ch)) ch = QLatin1Char('_');
  }
  return name;
}

// January to March belong to the year before: 31 March 2026 gives 2025 and 1 April 2026 gives
// 2026.
int school_year_of(const QDate& day) { return day.month() >= 4 ? day.year() : day.year() - 1; }

QString year_label(int year) { return QString::number(year) + QStringLiteral("年度"); }

}  // namespace fumidori

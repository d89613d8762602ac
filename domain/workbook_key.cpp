/*
 * Turns a row's key into one line of text and back, and words the messages about rows and texts
 * that come from a workbook. Reading accepts three layouts, told apart by their number of parts;
 * the longer two are cut down to the four parts of the shortest, so that one set of checks at the
 * end serves them all. Whatever fails a check gives no key at all, not a partly filled one.
 */
#include "domain/workbook_key.h"

#include <QUrl>
#include <algorithm>

#include "domain/domain.h"
#include "domain/first_of.h"

namespace fumidori {

namespace {

const QString KEY_MARK = QStringLiteral("key2");
// The workbooks for another teacher wrote this mark, with the same fields, before the review
// round's key had them too.
const QString SHARE_MARK = QStringLiteral("share1");

// Percent-encoding leaves only ASCII, so Latin-1 loses nothing, and a "|" inside a text becomes
// "%7C" and cannot be taken for a separator.
QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }
QString decoded(const QString& text) { return QUrl::fromPercentEncoding(text.toLatin1()); }

// No regular expressions here: keys are read off the window's thread (see textfiles/xlsx.cpp).
bool is_hex(const QString& text, qsizetype size) {
  return text.size() == size && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
           return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
         });
}

// Empty text, other characters, a number too large for 64 bits, zero and negatives all give
// nothing.
std::optional<std::int64_t> positive(const QString& text) {
  bool ok = false;
  const std::int64_t value = text.toLongLong(&ok);
  if (!ok || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

QString workbook_key_text(const WorkbookKey& key) {
  return QStringList{KEY_MARK,
                     key.file_id,
                     QString::number(key.school_year),
                     QString::number(key.class_id),
                     QString::number(key.student_id),
                     encoded(key.term),
                     encoded(key.subject),
                     key.fingerprint,
                     encoded(key.writer)}
      .join(QLatin1Char('|'));
}

std::optional<WorkbookKey> read_workbook_key(const QString& text) {
  // Empty parts are kept, so a key without a writer, which ends in "|", still counts nine.
  QStringList parts = text.trimmed().split(QLatin1Char('|'));
  WorkbookKey key;
  if (parts.size() == 9 && (parts[0] == KEY_MARK || parts[0] == SHARE_MARK)) {
    const auto year = positive(parts[2]);
    const auto class_id = positive(parts[3]);
    // The year's upper bound is tested before the cast to int below, which therefore cannot lose
    // digits.
    if (!is_hex(parts[1], 16) || !year || *year > 9999 || !class_id) return std::nullopt;
    key.file_id = parts[1];
    key.school_year = static_cast<int>(*year);
    key.class_id = *class_id;
    key.writer = decoded(parts[8]);
    // Student, term, subject and fingerprint, as in the shortest form. Decoding comes after the
    // split, so a decoded "|" does no harm; the older forms' texts are taken as they stand.
    parts = {parts[4], decoded(parts[5]), decoded(parts[6]), parts[7]};
  } else if (parts.size() == 6) {
    // The review round's key before the year: file, class, student, term, subject, fingerprint.
    const auto class_id = positive(parts[1]);
    if (!is_hex(parts[0], 16) || !class_id) return std::nullopt;
    key.file_id = parts.takeFirst();
    key.class_id = *class_id;
    // The file id is already gone, so this drops the class and leaves the student first.
    parts.removeFirst();
    key.older = true;
  } else if (parts.size() == 4) {
    // Its first form: student, term, subject, fingerprint.
    key.older = true;
  } else {
    return std::nullopt;
  }
  const auto student = positive(parts[0]);
  // Shared by all three forms; parts has exactly four entries here, so the indexes are in range.
  if (!student || parts[1].isEmpty() || parts[2].isEmpty() || parts[3].size() != 8)
    return std::nullopt;
  key.student_id = *student;
  key.term = parts[1];
  key.subject = parts[2];
  key.fingerprint = parts[3];
  return key;
}

QString outside_text_problem(const QString& what, const QString& text) {
  // Exactly 5,000 code points still pass. A text that breaks both rules is reported for its length
  // only.
  if (count_code_points(text) > MAX_OUTSIDE_TEXT)
    return what + QStringLiteral("が長すぎます（%L1字まで）").arg(MAX_OUTSIDE_TEXT);
  // A carriage return is a control character here too, so a text with CR LF line ends is refused.
  const bool control = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
    return c.category() == QChar::Other_Control && c != u'\n' && c != u'\t';
  });
  if (control)
    return what + QStringLiteral("に制御文字（改行とタブのほかの見えない文字）が入っています");
  return {};
}

// With 23 rows, 20 are listed and "ほか 3 件" follows; no rows give an empty string.
QString first_rows_of(const QStringList& rows) {
  FirstOf first;
  first.add(rows);
  return first.bulleted();
}

}  // namespace fumidori

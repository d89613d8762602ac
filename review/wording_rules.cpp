/*
 * Turns wording rules into JSON for the settings and CSV for sharing, reads both back, checks a
 * text against the rules and merges one list into another. The two readers differ in strictness:
 * rules_from_json skips a bad entry and keeps the rest, while rules_from_csv gives up the whole
 * file.
 */
#include "review/wording_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

#include "domain/domain.h"
#include "textfiles/csv.h"

namespace fumidori {

QString rules_to_json(const QList<WordingRule>& rules) {
  QJsonArray array;
  for (const WordingRule& rule : rules) array.append(QJsonArray{rule.expression, rule.suggestion});
  return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<WordingRule> rules_from_json(const QString& json) {
  QList<WordingRule> rules;
  // Text that is not valid JSON, or not an array, gives an empty array here and so an empty list,
  // without an error.
  const QJsonArray array = QJsonDocument::fromJson(json.toUtf8()).array();
  for (const QJsonValue& value : array) {
    const QJsonArray pair = value.toArray();
    if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString()) continue;
    // A NUL kept by an older version would keep its rule from ever matching.
    const QString expression = pair[0].toString().remove(QChar(0));
    // Tested after the NULs are removed, so an expression made up of nothing else is dropped too.
    // An empty suggestion is kept.
    if (expression.isEmpty()) continue;
    rules.append({expression, pair[1].toString().remove(QChar(0))});
  }
  return rules;
}

namespace {

// Whether the expression stands somewhere in the text other than inside its own suggestion (頑張 in
// 頑張り抜く, once the teacher has followed the rule).
bool stands_outside_suggestion(const QString& text, const WordingRule& rule) {
  // Searching on from k + 1 also finds overlapping places. For 頑張 with 頑張り抜く this holds just 0;
  // for a suggestion without the expression it stays empty, and any occurrence in the text counts.
  QList<qsizetype> inner;  // where the expression stands inside the suggestion
  for (qsizetype k = rule.suggestion.indexOf(rule.expression); k >= 0;
       k = rule.suggestion.indexOf(rule.expression, k + 1)) {
    inner << k;
  }
  for (qsizetype at = text.indexOf(rule.expression); at >= 0;
       at = text.indexOf(rule.expression, at + 1)) {
    // Lines the suggestion up with the text so that its inner expression falls on `at`. In
    // よく頑張り抜く, `at` is 2 and k is 0, and the text from 2 starts with the suggestion: covered. In
    // よく頑張る it does not, so the rule is reported. `at >= k` keeps the start from being negative.
    const bool covered = std::any_of(inner.begin(), inner.end(), [&](qsizetype k) {
      return at >= k && QStringView(text).mid(at - k).startsWith(rule.suggestion);
    });
    if (!covered) return true;
  }
  return false;
}

}  // namespace

QStringList wording_rule_items(const QString& text, const QList<WordingRule>& rules) {
  QStringList items;
  for (const WordingRule& rule : rules) {
    // An empty expression would be found at the start of any text, so it is ruled out first.
    if (!rule.expression.isEmpty() && stands_outside_suggestion(text, rule)) {
      items << QStringLiteral("「") + rule.expression + QStringLiteral("」➔ 変換案: ") +
                   rule.suggestion;
    }
  }
  return items;
}

QByteArray rules_to_csv(const QList<WordingRule>& rules) {
  QList<QStringList> rows{WORDING_CSV_HEADINGS};
  for (const WordingRule& rule : rules) rows.append({rule.expression, rule.suggestion});
  return csv_for_excel(rows);
}

RulesFromCsv rules_from_csv(const QByteArray& bytes) {
  RulesFromCsv result;
  const QString unreadable = read_list_file(
      bytes, WORDING_CSV_HEADINGS, QStringLiteral("表記ルール"), MAX_RULES_PER_FILE,
      [&](const ListRow& row) {
        // Rows after the first bad one are passed over, so the message names the earliest.
        if (!result.problem.isEmpty()) return;
        const QString expression = strip(row.fields.value(0));
        if (row.length != 2 || expression.isEmpty()) {
          result.problem = QStringLiteral("%1行目が「表現,言い換え」の2つの項目になっていません。")
                               .arg(row.number);
          return;
        }
        result.rules.append({expression, strip(row.fields.value(1))});
      });
  if (!unreadable.isEmpty()) result.problem = unreadable;
  // A caller gets either the whole list or a problem, not the rows read before the fault.
  if (!result.problem.isEmpty()) result.rules.clear();
  return result;
}

// Rules already in `current` win, even when the added one has another suggestion. With A in the
// list, adding A, B, B counts 1 existing, 1 added and 1 repeated. The folded key is for comparing;
// the rule is stored as it was written.
RuleMerge merge_rules(QList<WordingRule>& current, const QList<WordingRule>& added) {
  QSet<QString> known;
  for (const WordingRule& rule : current) known.insert(fold_code_page_variants(rule.expression));
  QSet<QString> in_file;
  RuleMerge merge;
  for (const WordingRule& rule : added) {
    const QString key = fold_code_page_variants(rule.expression);
    if (known.contains(key)) {
      ++merge.existing;
    } else if (in_file.contains(key)) {
      ++merge.repeated;
    } else {
      in_file.insert(key);
      current.append(rule);
      ++merge.added;
    }
  }
  return merge;
}

}  // namespace fumidori

#include "review/wording_rules.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "app/shared.h"
#include "roster/roster_file.h"

namespace fumidori {

QString rules_to_json(const QList<WordingRule>& rules) {
  QJsonArray array;
  for (const WordingRule& rule : rules) array.append(QJsonArray{rule.expression, rule.suggestion});
  return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<WordingRule> rules_from_json(const QString& json) {
  QList<WordingRule> rules;
  const QJsonArray array = QJsonDocument::fromJson(json.toUtf8()).array();
  for (const QJsonValue& value : array) {
    const QJsonArray pair = value.toArray();
    if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString()) continue;
    if (pair[0].toString().isEmpty()) continue;
    rules.append({pair[0].toString(), pair[1].toString()});
  }
  return rules;
}

QStringList wording_rule_items(const QString& text, const QList<WordingRule>& rules) {
  QStringList items;
  for (const WordingRule& rule : rules) {
    if (!rule.expression.isEmpty() && text.contains(rule.expression)) {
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
  const CsvTable table =
      read_csv_with_headings(bytes, WORDING_CSV_HEADINGS, QStringLiteral("表記ルール"));
  if (!table.problem.isEmpty()) {
    result.problem = table.problem;
    return result;
  }
  const auto text_at = [](const RosterRow& row, int column) { return strip(row.at(column).text); };
  for (qsizetype i = 0; i < table.rows.size(); ++i) {
    const RosterRow& row = table.rows[i];
    if (row.length == 0 || (row.length == 1 && text_at(row, 0).isEmpty())) continue;
    if (row.length != 2 || text_at(row, 0).isEmpty()) {
      result.problem =
          QStringLiteral("%1行目が「表現,言い換え」の2つの項目になっていません。").arg(i + 2);
      result.rules.clear();
      return result;
    }
    result.rules.append({text_at(row, 0), text_at(row, 1)});
  }
  return result;
}

int merge_rules(QList<WordingRule>& current, const QList<WordingRule>& added) {
  int count = 0;
  for (const WordingRule& rule : added) {
    const bool known = std::any_of(current.begin(), current.end(), [&](const WordingRule& r) {
      return r.expression == rule.expression;
    });
    if (known) continue;
    current.append(rule);
    ++count;
  }
  return count;
}

}  // namespace fumidori

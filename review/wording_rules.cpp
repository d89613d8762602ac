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

namespace {

QString csv_field(const QString& text) {
  if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
      !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
    return text;
  }
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

QByteArray rules_to_csv(const QList<WordingRule>& rules) {
  QString text = WORDING_CSV_HEADINGS.join(QLatin1Char(',')) + QStringLiteral("\r\n");
  for (const WordingRule& rule : rules) {
    text += csv_field(rule.expression) + QLatin1Char(',') + csv_field(rule.suggestion) +
            QStringLiteral("\r\n");
  }
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

RulesFromCsv rules_from_csv(const QByteArray& bytes) {
  RulesFromCsv result;
  std::optional<QList<RosterRow>> rows;
  try {
    rows = read_csv(bytes);
  } catch (const RosterFileError& e) {
    result.problem = e.message();
    return result;
  }
  if (!rows) {
    result.problem = QStringLiteral(
        "文字コードを読み取れませんでした。UTF-8 で保存したCSVファイルを"
        "選んでください。");
    return result;
  }
  const auto text_at = [](const RosterRow& row, int column) { return strip(row.at(column).text); };
  if (rows->isEmpty() || rows->first().length < 2 ||
      text_at(rows->first(), 0) != WORDING_CSV_HEADINGS[0] ||
      text_at(rows->first(), 1) != WORDING_CSV_HEADINGS[1]) {
    result.problem = QStringLiteral(
        "1行目が見出し「表現,言い換え」ではありません。表記ルールの"
        "CSVファイルか確かめてください。");
    return result;
  }
  for (qsizetype i = 1; i < rows->size(); ++i) {
    const RosterRow& row = (*rows)[i];
    if (row.length == 0 || (row.length == 1 && text_at(row, 0).isEmpty())) continue;
    if (row.length != 2 || text_at(row, 0).isEmpty()) {
      result.problem =
          QStringLiteral("%1行目が「表現,言い換え」の2つの項目になっていません。").arg(i + 1);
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

// The school's own wording rules (子供 → 子ども, してくれました → しました): pairs of an expression
// and the wording the school uses instead, checked live like the built-in expressions.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace fumidori {

struct WordingRule {
  QString expression;
  QString suggestion;
  bool operator==(const WordingRule&) const = default;
};

// The settings row that keeps them (a JSON array of [expression, suggestion]); older versions of
// the program ignore it.
inline const QString WORDING_RULES_KEY = QStringLiteral("wording_rules");

QString rules_to_json(const QList<WordingRule>& rules);
// Rows that are not pairs of text are skipped.
QList<WordingRule> rules_from_json(const QString& json);

// "「expression」➔ 変換案: suggestion" for every rule whose expression is in the text, in order.
QStringList wording_rule_items(const QString& text, const QList<WordingRule>& rules);

// The heading row of the shared CSV file.
inline const QStringList WORDING_CSV_HEADINGS = {QStringLiteral("表現"),
                                                 QStringLiteral("言い換え")};

// UTF-8 with a byte-order mark (so Excel opens it), the heading row, then one rule per row.
QByteArray rules_to_csv(const QList<WordingRule>& rules);

struct RulesFromCsv {
  QList<WordingRule> rules;
  QString problem;  // why the file cannot be read; empty when it can
};
// The most rules one file may bring; every rule is checked at each keystroke.
inline constexpr int MAX_RULES_PER_FILE = 2000;

// Reads such a file (read_list_file): the heading row first, then two fields per row (blank rows
// skipped).
RulesFromCsv rules_from_csv(const QByteArray& bytes);

struct RuleMerge {
  int added = 0;
  int existing = 0;  // the expression was in the list already
  int repeated = 0;  // the same expression a second time in the file
};
// `current` with the rules of `added` that it does not have yet (the same expression, however the
// code page wrote ～ or −).
RuleMerge merge_rules(QList<WordingRule>& current, const QList<WordingRule>& added);

}  // namespace fumidori

// The live checks of the remark editor: the character count against the target range and the list
// of expressions that do not belong in a report card.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace fumidori {

struct NgWord {
  QString expression;
  QString rewording;
};

// Tested in this order; "できない" and "できない。" are both reported for a text holding the
// latter.
extern const QList<NgWord> NG_WORDS;

// "「expression」➔ 変換案: rewording" for every listed expression found in the text, in list order.
QStringList ng_word_items(const QString& text);

struct CheckLine {
  QString text;
  QString foreground;
  QString background;
};

inline const QString NG_INITIAL_TEXT =
    QStringLiteral(" Check: 配慮表現の問題は見つかりませんでした。");
inline const QString NG_CLEAN_TEXT =
    QStringLiteral(" Check: 配慮表現・表現上の懸念は見つかりませんでした。");

struct WordingRule;

// The check line for a text (already stripped): the listed expressions, then the school's own
// wording rules, in the same format.
CheckLine ng_check_line(const QString& text, const QList<WordingRule>& rules = {});

// The count line for a text (already stripped) against the range, bounds included.
CheckLine char_count_line(const QString& text, int min_len, int max_len);

// "2学期" → "1学期", "3学期" → "2学期"; "1学期" (or anything else) has none.
std::optional<QString> previous_term(const QString& term);

// What the previous-term area shows for the term and the remark found there (if any).
QString previous_term_text(const QString& term, const std::optional<QString>& previous_remark);

}  // namespace fumidori

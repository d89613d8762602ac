/*
 * Turns a remark into the lines shown beside the editor: a wording check, a character count and
 * the previous term's remark. The wording check joins hits from the built-in list with those from
 * the school's rules, and the presence of a hit decides both message and colours. The functions
 * read constant tables and their arguments and keep no state between calls.
 */
#include "editing/checks.h"

#include "domain/domain.h"
#include "review/wording_rules.h"

namespace fumidori {

const QList<NgWord> NG_WORDS = {
    {QStringLiteral("できない"), QStringLiteral("〜に伸びしろが見られます / 〜に向けて練習中です")},
    {QStringLiteral("できない。"), QStringLiteral("〜に取り組んでいる最中です")},
    {QStringLiteral("短気"), QStringLiteral("情熱的 / 自分の考えをしっかり持っている")},
    {QStringLiteral("落ち着きがない"), QStringLiteral("エネルギーに溢れている / 好奇心旺盛な")},
    {QStringLiteral("雑"), QStringLiteral("大らか / 伸び伸びとした")},
    {QStringLiteral("遅い"), QStringLiteral("慎重で丁寧な / 自分のペースで確実に進める")},
    {QStringLiteral("友達が少ない"), QStringLiteral("特定のお友達と深く誠心誠意付き合う")},
    {QStringLiteral("頑固"), QStringLiteral("意志が強く自分の考えを大切にする")},
    {QStringLiteral("飽きやすい"), QStringLiteral("切り替えが早く多彩なことに興味を示す")},
};

QStringList ng_word_items(const QString& text) {
  QStringList items;
  for (const NgWord& word : NG_WORDS) {
    // A plain substring test: an expression inside a longer word counts, and one that occurs
    // several times still gives one item.
    if (text.contains(word.expression)) {
      items << QStringLiteral("「") + word.expression + QStringLiteral("」➔ 変換案: ") +
                   word.rewording;
    }
  }
  return items;
}

CheckLine ng_check_line(const QString& text, const QList<WordingRule>& rules) {
  // Built-in hits come first, and one hit from either source is enough for the warning.
  const QStringList items = ng_word_items(text) + wording_rule_items(text, rules);
  if (items.isEmpty()) return {NG_CLEAN_TEXT, QStringLiteral("#27AE60"), QStringLiteral("#E8F8F5")};
  return {QStringLiteral(" ⚠️ 配慮表現の警告: ") + items.join(QStringLiteral(" / ")),
          QStringLiteral("#E74C3C"), QStringLiteral("#FDEDEC")};
}

CheckLine char_count_line(const QString& text, int min_len, int max_len) {
  // Counts code points, so a character stored as a surrogate pair counts once. With a range of 150
  // to 250, both 150 and 250 are green and 251 is red.
  const qsizetype count = count_code_points(text);
  const bool in_range = count >= min_len && count <= max_len;
  return {QStringLiteral("現在の文字数: %1 文字 (設定範囲: %2 〜 %3 文字)")
              .arg(count)
              .arg(min_len)
              .arg(max_len),
          in_range ? QStringLiteral("#27AE60") : QStringLiteral("#E74C3C"),
          QStringLiteral("white")};
}

// Relies on TERMS being in calendar order, since the predecessor is the entry one index lower.
std::optional<QString> previous_term(const QString& term) {
  if (term == TERMS[1]) return TERMS[0];
  if (term == TERMS[2]) return TERMS[1];
  return std::nullopt;
}

QString previous_term_text(const QString& term, const std::optional<QString>& previous_remark) {
  const auto previous = previous_term(term);
  if (!previous) return QStringLiteral("※ 現在1学期のため、前学期の所見データはありません。");
  // A missing remark and an empty one lead to the same notice below. A remark of blanks alone is
  // still shown, because nothing is stripped here.
  if (previous_remark && !previous_remark->isEmpty()) {
    return QStringLiteral("【") + *previous + QStringLiteral(" の所見内容】\n\n") +
           *previous_remark;
  }
  return QStringLiteral("※ ") + *previous +
         QStringLiteral(" の所見は未入力または登録されていません。");
}

}  // namespace fumidori

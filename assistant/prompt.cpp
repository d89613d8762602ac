/*
 * Turns one PromptInput into the text sent to the model. build_prompt() first cleans up the two
 * inputs that are not used as given, subject and ending, then splices the values into a fixed list
 * of lines, and at last indents and joins them. It reads nothing but its argument and one
 * constant, so the same input gives the same text. Lengths and memo go in unchecked; the caller
 * has to refuse an empty memo beforehand.
 */
#include "assistant/prompt.h"

#include <QStringList>

namespace fumidori {

namespace {

// Without it the model tends to turn 〔本人〕 into 本人さん or a made-up name.
const QString STAND_IN_RULE = QStringLiteral(
    "〔本人〕〔児童A〕のように〔〕で囲んだ語は名前の代わりです。書き換えたり〔〕を外したりせず、"
    "そのまま使ってください。");

}  // namespace

QString build_prompt(const PromptInput& in) {
  const QString subject = in.subject.isEmpty() ? QStringLiteral("各教科・領域") : in.subject;
  QString ending = in.ending;
  // The mark belongs to the drop-down label: "〜ができました。(標準)" goes to the model as "〜ができました。". The
  // brackets here must be the same characters as in TONE_CHOICES, or the mark would stay in the
  // sentence.
  ending.remove(QStringLiteral("(標準)"));
  const QString min = QString::number(in.min_len);
  const QString max = QString::number(in.max_len);

  // The place of a line in this list matters, since the loop below finds the blank ones by number.
  // A line added or removed here shifts those numbers.
  const QStringList lines = {
      QString(),
      QStringLiteral("あなたは、日本の") + in.school_type +
          QStringLiteral("で担任を務める、極めて経験豊富で温かい視点を持ったベテラン教師（AIアシス"
                         "タント）です。"),
      QStringLiteral("提出された「事実・様子・学習の取り組み」メモをもとに、通知表（") + in.term +
          QStringLiteral("）に掲載する所見文を【") + min + QStringLiteral("文字以上、") + max +
          QStringLiteral("文字以下】の範囲内で作成してください。"),
      QString(),
      QStringLiteral("【作成における原則】"),
      QStringLiteral("1. "
                     "保護者や本人が読んだときに、自分の頑張りや成長が伝わり嬉しくなるような「肯定"
                     "的なトーン」で記述してください。"),
      QStringLiteral("2. "
                     "「〜ができない」「短気」などの不適切な表現は避け、成長の可能性を感じさせる表"
                     "現に変換してください。"),
      QStringLiteral("3. ") + in.school_type +
          QStringLiteral("の所見として自然で適切な敬語表現を使用してください。"),
      QString(),
      QStringLiteral("■ 校種: ") + in.school_type,
      QStringLiteral("■ 対象学期: ") + in.term,
      QStringLiteral("■ 教科・領域: ") + subject,
      QStringLiteral("■ 事実・様子のメモ: ") + in.memo,
      QString(),
      QStringLiteral("【出力フォーマット】"),
      QStringLiteral("文末は必ず「") + ending +
          QStringLiteral("」とし、挨拶や解説は含めず、所見本文のみを出力してください。文字数（") +
          min + QStringLiteral("〜") + max + QStringLiteral("文字）を厳守してください。") +
          (in.has_stand_ins ? STAND_IN_RULE : QString()),
      QString(),
  };
  // Lines 1, 4, 9 and 14 are empty; every other line, the last included, starts with eight spaces.
  const QString indent(8, QLatin1Char(' '));
  QStringList out;
  for (int i = 0; i < lines.size(); ++i) {
    const int number = i + 1;
    const bool empty = number == 1 || number == 4 || number == 9 || number == 14;
    // For i = 3 the number is 4 and the line goes out empty; for i = 16 it is 17, so the last line
    // is eight spaces. A memo of several lines is one entry here: its first line gets the indent
    // and the others stay as typed.
    out << (empty ? QString() : indent + lines[i]);
  }
  return out.join(QLatin1Char('\n'));
}

}  // namespace fumidori

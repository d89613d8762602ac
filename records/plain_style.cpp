#include "records/plain_style.h"

#include <QHash>
#include <QStringList>
#include <optional>

namespace fumidori {

namespace {

bool is(const Morpheme& m, const char* pos, const char* base = nullptr) {
  return m.pos == QString::fromUtf8(pos) && (base == nullptr || m.base == QString::fromUtf8(base));
}

// The polite auxiliaries.
bool is_masu(const Morpheme& m) { return is(m, "助動詞", "ます"); }
bool is_desu(const Morpheme& m) { return is(m, "助動詞", "です"); }

// How a ワ行 verb takes た: 言った, but 問うた, 乞うた. The dictionary lists most of these verbs
// under both sound changes, so the type the analyser reports for 問い or 思い is no evidence;
// the verb decides, and a verb read either way (訪う: とうた or おとなった) is left to the teacher.
enum class WaPast { Tsu, U, Unsure };
WaPast wa_past(const Morpheme& m) {
  static const QStringList u_past = {QStringLiteral("問う"), QStringLiteral("請う"),
                                     QStringLiteral("乞う"), QStringLiteral("恋う"),
                                     QStringLiteral("とう"), QStringLiteral("こう")};
  static const QStringList either = {QStringLiteral("訪う"), QStringLiteral("厭う"),
                                     QStringLiteral("いとう")};
  const bool u_reading = m.type == QStringLiteral("五段・ワ行ウ音便");
  if (u_past.contains(m.base)) return u_reading ? WaPast::U : WaPast::Unsure;
  if (either.contains(m.base) || u_reading) return WaPast::Unsure;
  return WaPast::Tsu;
}

bool past_is_unsure(const Morpheme& m) {
  return m.type.startsWith(QStringLiteral("五段・ワ行")) && wa_past(m) == WaPast::Unsure;
}

// A verb's stem for た (書い, 泳い, 読ん …) and whether it takes だ; nullopt for a conjugation the
// rules do not cover. `m` is the verb in its 連用形.
std::optional<std::pair<QString, bool>> ta_form(const Morpheme& m) {
  const QString& s = m.surface;
  if (s.isEmpty()) return std::nullopt;
  const QString stem = s.left(s.size() - 1);
  const QString& t = m.type;
  const auto last = [&](const char* expected) { return s.endsWith(QString::fromUtf8(expected)); };
  if (t.startsWith(QStringLiteral("一段")) || t.startsWith(QStringLiteral("カ変")) ||
      t.startsWith(QStringLiteral("サ変"))) {
    return std::pair{s, false};
  }
  if (t == QStringLiteral("五段・カ行イ音便") && last("き"))
    return std::pair{stem + QStringLiteral("い"), false};
  if (t == QStringLiteral("五段・カ行促音便") && last("き"))
    return std::pair{stem + QStringLiteral("っ"), false};
  if (t == QStringLiteral("五段・ガ行") && last("ぎ"))
    return std::pair{stem + QStringLiteral("い"), true};
  if (t == QStringLiteral("五段・サ行") && last("し")) return std::pair{s, false};
  if (t == QStringLiteral("五段・タ行") && last("ち"))
    return std::pair{stem + QStringLiteral("っ"), false};
  if (t == QStringLiteral("五段・ナ行") && last("に"))
    return std::pair{stem + QStringLiteral("ん"), true};
  if (t == QStringLiteral("五段・バ行") && last("び"))
    return std::pair{stem + QStringLiteral("ん"), true};
  if (t == QStringLiteral("五段・マ行") && last("み"))
    return std::pair{stem + QStringLiteral("ん"), true};
  if (t.startsWith(QStringLiteral("五段・ラ行")) && last("り"))
    return std::pair{stem + QStringLiteral("っ"), false};
  if (t.startsWith(QStringLiteral("五段・ワ行")) && last("い")) {
    switch (wa_past(m)) {
      case WaPast::Tsu:
        return std::pair{stem + QStringLiteral("っ"), false};
      case WaPast::U:
        return std::pair{stem + QStringLiteral("う"), false};
      case WaPast::Unsure:
        break;
    }
  }
  return std::nullopt;
}

// A verb's stem for ない (書か, でき, し …); `m` is the verb in its 連用形.
std::optional<QString> nai_stem(const Morpheme& m) {
  const QString& s = m.surface;
  const QString& t = m.type;
  if (m.base == QStringLiteral("ある") || m.base == QStringLiteral("有る"))
    return QString();  // ありません is ない, not あらない
  if (t.startsWith(QStringLiteral("一段")) || t.startsWith(QStringLiteral("サ変"))) return s;
  if (t == QStringLiteral("カ変・来ル")) return s;  // 来 (こ) is written the same
  if (t == QStringLiteral("カ変・クル")) return QStringLiteral("こ");
  if (!t.startsWith(QStringLiteral("五段")) || s.isEmpty()) return std::nullopt;
  static const QHash<QChar, QChar> a_row = {{u'き', u'か'}, {u'ぎ', u'が'}, {u'し', u'さ'},
                                            {u'ち', u'た'}, {u'に', u'な'}, {u'び', u'ば'},
                                            {u'み', u'ま'}, {u'り', u'ら'}, {u'い', u'わ'}};
  const auto found = a_row.find(s.back());
  if (found == a_row.end()) return std::nullopt;
  return s.left(s.size() - 1) + *found;
}

// The plain verb a humble one stands for before ます (しております is している, 成長してまいりました
// is 成長してきた, 担当いたしました is 担当した), in its 連用形; the verb itself otherwise.
Morpheme plain_verb(const Morpheme& m) {
  Morpheme v = m;
  const QString& base = m.base;
  if (base == QStringLiteral("おる") || base == QStringLiteral("居る")) {
    v.surface = QStringLiteral("い");
    v.type = QStringLiteral("一段");
    v.base = QStringLiteral("いる");
  } else if (base == QStringLiteral("いたす") || base == QStringLiteral("致す")) {
    v.surface = QStringLiteral("し");
    v.type = QStringLiteral("サ変・スル");
    v.base = QStringLiteral("する");
  } else if ((base == QStringLiteral("まいる") || base == QStringLiteral("参る")) &&
             m.pos_detail == QStringLiteral("非自立")) {
    v.surface = QStringLiteral("き");
    v.type = QStringLiteral("カ変・クル");
    v.base = QStringLiteral("くる");
  }
  return v;
}

// Honorific and humble verbs with no one plain form the rules could choose honestly.
bool is_keigo(const Morpheme& m) {
  static const QStringList verbs = {
      QStringLiteral("ござる"),   QStringLiteral("御座る"),   QStringLiteral("いらっしゃる"),
      QStringLiteral("なさる"),   QStringLiteral("おっしゃる"), QStringLiteral("申す"),
      QStringLiteral("申し上げる"), QStringLiteral("存じる"),   QStringLiteral("存ずる"),
      QStringLiteral("召し上がる"), QStringLiteral("伺う")};
  if (!is(m, "動詞")) return false;
  // 参ります alone is 行く or 来る; after て (成長してまいりました) it is くる
  if (m.base == QStringLiteral("まいる") || m.base == QStringLiteral("参る"))
    return m.pos_detail != QStringLiteral("非自立");
  return verbs.contains(m.base);
}

bool is_final_particle(const Morpheme& m) {
  return m.pos == QStringLiteral("助詞") && m.pos_detail.contains(QStringLiteral("終助詞"));
}

// ね, よ, か … after です・ます speak to the child or ask something, which a record does not:
// right after the polite ending (頑張りましたね、と), or ending a polite sentence (上手ですからね).
QString reason_for_final_particles(const QList<Morpheme>& words, const QList<bool>& quoted) {
  const qsizetype n = words.size();
  bool polite = false;
  qsizetype last = -1;  // the last word that is no punctuation
  for (qsizetype i = 0; i < n; ++i) {
    if (!quoted[i] && (is_masu(words[i]) || is_desu(words[i]))) polite = true;
    if (words[i].pos != QStringLiteral("記号")) last = i;
  }
  if (!polite) return {};
  for (qsizetype i = 0; i < n; ++i) {
    if (quoted[i] || !is_final_particle(words[i])) continue;
    qsizetype end = i;
    while (end + 1 < n && !quoted[end + 1] && is_final_particle(words[end + 1])) ++end;
    bool after_polite = false;
    for (qsizetype k = i - 1; k >= 0 && !quoted[k] && is(words[k], "助動詞"); --k)
      after_polite = after_polite || is_masu(words[k]) || is_desu(words[k]);
    if (after_polite || end == last) {
      QString particles;
      for (qsizetype k = i; k <= end; ++k) particles += words[k].surface;
      return (particles.contains(u'か') ? QStringLiteral("「〜%1」は問いかけです")
                                        : QStringLiteral("「〜%1」は話しかける言い方です"))
          .arg(particles);
    }
    i = end;
  }
  return {};
}

// Why a sentence is left as written, or empty.
QString reason_to_mark(const QList<Morpheme>& words) {
  const QList<bool> quoted = quoted_words(words);
  for (qsizetype i = 0; i < words.size(); ++i) {
    const Morpheme& m = words[i];
    if (quoted[i]) continue;
    if (is(m, "動詞") && i + 2 < words.size() && is_masu(words[i + 1]) &&
        words[i + 1].form == QStringLiteral("連用形") && is(words[i + 2], "助動詞", "た") &&
        past_is_unsure(m))
      return QStringLiteral("「%1」の過去形は自動で直せません").arg(m.base);
    if (is_masu(m) && m.form.startsWith(QStringLiteral("未然ウ接続")))
      return QStringLiteral("「〜ましょう」は呼びかけです");
    if (is(m, "動詞", "くださる")) return QStringLiteral("「〜てください」はお願いです");
    if (is(m, "動詞", "いただく") || is(m, "動詞", "頂く"))
      return QStringLiteral("敬語（いただく）が入っています");
    if (m.base == QStringLiteral("家庭") && i > 0 && words[i - 1].surface == QStringLiteral("ご"))
      return QStringLiteral("家庭への言葉（ご家庭）が入っています");
    if (m.surface == QStringLiteral("方") && i > 0 &&
        words[i - 1].surface == QStringLiteral("の") && i > 1 &&
        words[i - 2].surface.endsWith(QStringLiteral("うち")))
      return QStringLiteral("家庭への言葉（おうちの方）が入っています");
    if (is(m, "動詞", "思う") && i + 1 < words.size() && is_masu(words[i + 1]))
      return QStringLiteral("「〜と思います」は担任の気持ちです");
    if (m.pos_detail2 == QStringLiteral("人名") && m.pos_detail == QStringLiteral("接尾") &&
        i + 1 < words.size() &&
        (words[i + 1].surface == QStringLiteral("は") ||
         words[i + 1].surface == QStringLiteral("が")))
      return QStringLiteral("「〜さん」「〜くん」が主語になっています");
  }
  return reason_for_final_particles(words, quoted);
}

// The sentence's words in plain style; nullopt when a polite word could not be converted.
std::optional<QString> plain(const QList<Morpheme>& w, PlainEnding ending) {
  const QString copula =
      ending == PlainEnding::Dearu ? QStringLiteral("である") : QStringLiteral("だ");
  const QString copula_past =
      ending == PlainEnding::Dearu ? QStringLiteral("であった") : QStringLiteral("だった");
  const QString copula_guess =
      ending == PlainEnding::Dearu ? QStringLiteral("であろう") : QStringLiteral("だろう");
  QString out;
  const qsizetype n = w.size();
  const QList<bool> quoted = quoted_words(w);
  const auto at = [&](qsizetype k) -> const Morpheme* { return k < n ? &w[k] : nullptr; };
  for (qsizetype i = 0; i < n; ++i) {
    if (quoted[i]) {
      out += w[i].surface;
      continue;
    }
    const Morpheme& m = w[i];
    const Morpheme* next = at(i + 1);
    // A verb with ます after it.
    if (is(m, "動詞") && next && is_masu(*next)) {
      if (is_keigo(m)) return std::nullopt;
      const Morpheme v = plain_verb(m);
      const Morpheme* third = at(i + 2);
      // 〜ました → 〜た (書いた, 読んだ, した …); 〜ましたら → 〜たら
      if (next->form == QStringLiteral("連用形") && third && is(*third, "助動詞", "た")) {
        // た or たら as written; だ or だら after 読ん, 泳い …
        const auto past = [&](bool voiced) {
          return voiced ? QStringLiteral("だ") + third->surface.mid(1) : third->surface;
        };
        // 〜てくれました / 〜てあげました → 〜た: the verb before て takes た itself.
        if ((m.base == QStringLiteral("くれる") || m.base == QStringLiteral("あげる")) && i >= 2 &&
            is(w[i - 1], "助詞") &&
            (w[i - 1].surface == QStringLiteral("て") ||
             w[i - 1].surface == QStringLiteral("で")) &&
            out.endsWith(w[i - 1].surface)) {
          out.chop(w[i - 1].surface.size());
          out += past(w[i - 1].surface == QStringLiteral("で"));
          i += 2;
          continue;
        }
        const auto ta = ta_form(v);
        if (!ta) return std::nullopt;
        out += ta->first + past(ta->second);
        i += 2;
        continue;
      }
      // 〜ません(でした) → 〜ない / 〜なかった
      if (next->form == QStringLiteral("未然形") && third &&
          third->surface == QStringLiteral("ん")) {
        const auto stem = nai_stem(v);
        if (!stem) return std::nullopt;
        const Morpheme* fourth = at(i + 3);
        const Morpheme* fifth = at(i + 4);
        if (fourth && is_desu(*fourth) && fifth && is(*fifth, "助動詞", "た")) {
          out += *stem + QStringLiteral("なかった");
          i += 4;
        } else {
          out += *stem + QStringLiteral("ない");
          i += 2;
        }
        continue;
      }
      // 〜ます → the verb's dictionary form
      if (next->form == QStringLiteral("基本形")) {
        out += v.base;
        i += 1;
        continue;
      }
      return std::nullopt;
    }
    if (is_masu(m)) return std::nullopt;  // a ます the rules above did not take
    if (is_desu(m)) {
      const Morpheme* previous = i > 0 ? &w[i - 1] : nullptr;
      // 形容詞, and the auxiliaries that conjugate like one (ない, たい, らしい) or end a past
      const bool after_adjective =
          previous && (is(*previous, "形容詞") ||
                       (is(*previous, "助動詞") &&
                        (previous->type.startsWith(QStringLiteral("形容詞")) ||
                         previous->type == QStringLiteral("特殊・ナイ") ||
                         previous->type == QStringLiteral("特殊・タイ") ||
                         previous->base == QStringLiteral("た"))));
      // でしょう → であろう
      if (m.form.startsWith(QStringLiteral("未然")) && next &&
          next->surface == QStringLiteral("う")) {
        out += copula_guess;
        i += 1;
        continue;
      }
      // でした → であった (楽しかったでした is not written)
      if (m.form.startsWith(QStringLiteral("連用")) && next && is(*next, "助動詞", "た")) {
        if (after_adjective) return std::nullopt;
        out += copula_past.chopped(1) + next->surface;  // であったら for でしたら
        i += 1;
        continue;
      }
      // です → である; after an adjective (楽しいです, 楽しかったです) it simply goes
      if (m.form == QStringLiteral("基本形")) {
        if (!after_adjective) out += copula;
        continue;
      }
      return std::nullopt;
    }
    out += m.surface;
  }
  return out;
}

}  // namespace

int PlainStyleResult::marked() const {
  int count = 0;
  for (const StyledSentence& s : sentences) count += s.marked.isEmpty() ? 0 : 1;
  return count;
}

PlainStyleResult to_plain_style(const QString& remark, PlainEnding ending) {
  PlainStyleResult result;
  for (const QString& sentence : sentences_of(remark)) {
    // The analyser reads the words; the line break and blanks around them stay as written.
    const QString body = sentence.trimmed();
    const QString lead = sentence.left(sentence.indexOf(body.isEmpty() ? sentence : body));
    const QString tail = sentence.mid(lead.size() + body.size());
    if (body.isEmpty()) {
      result.sentences.append({sentence, sentence, {}});
      result.text += sentence;
      continue;
    }
    const QList<Morpheme> words = analyse(body);
    StyledSentence styled{sentence, sentence, reason_to_mark(words)};
    if (styled.marked.isEmpty()) {
      if (const auto converted = plain(words, ending)) {
        styled.text = lead + *converted + tail;
      } else {
        styled.marked = QStringLiteral("この文末は自動で直せません");
      }
    }
    result.sentences.append(styled);
    result.text += styled.text;
  }
  return result;
}

}  // namespace fumidori

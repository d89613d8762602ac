/*
 * Checks one pupil's remark, or a class's remarks together, for wording slips and returns each as
 * a finding with a message and a start offset. A remark is cut into sentences that the analyser
 * splits into words; the style, ending and ら抜き checks read those words, while the redundancy,
 * negative, length and digit checks read the raw text and work without the analyser. Start offsets
 * are positions in the whole remark, so sentence lengths are added up even where a sentence yields
 * nothing. The name check sits in between, since it takes the words when there are any and still
 * runs without them. The lists and verb readings that are costly to build are kept in
 * function-local statics shared by later calls.
 */
#include "review/proofreading.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <mutex>

#include "domain/domain.h"

namespace fumidori {

namespace {

// With `detail` left null any subclass passes. The literals are read as UTF-8, so this source must
// stay in that encoding or no comparison would match.
bool is(const Morpheme& m, const char* pos, const char* detail = nullptr) {
  return m.pos == QString::fromUtf8(pos) &&
         (detail == nullptr || m.pos_detail == QString::fromUtf8(detail));
}

// A sentence quoted in a finding: its first characters.
QString quoted(const QString& sentence) {
  // A text of 12 units is shown whole; one of 13 becomes its first 11 and …, so the quotation
  // never exceeds 12 between the brackets.
  const QString body = strip(sentence);
  return QStringLiteral("「") + (body.size() > 12 ? body.left(11) + QStringLiteral("…") : body) +
         QStringLiteral("」");
}

// None marks a sentence that takes no side, and the style check passes over it.
enum class Style { None, Polite, Plain };

struct Ending {
  Style style = Style::None;
  QString tail;  // the auxiliaries after the last content word: ました, ている, である …
};

// How a sentence ends: the words after its last content word (auxiliaries, dependent verbs, the
// conjunctive て), with ます or です polite; a verb, an adjective or another auxiliary at the end
// is plain; a noun (体言止め) or a quotation is neither.
Ending ending_of(const QList<Morpheme>& words) {
  // What a child said, quoted, is no ending of the teacher's.
  QList<Morpheme> w;
  // The flags run parallel to `words`, one per word. Inside this function the list hides the
  // function quoted().
  const QList<bool> quoted = quoted_words(words);
  for (qsizetype i = 0; i < words.size(); ++i) {
    if (!quoted[i]) w << words[i];
  }
  // Closing marks and sentence-final particles are left out from the back, so 頑張りましたね。 ends like
  // 頑張りました。 and gets the same tail.
  qsizetype end = w.size();
  while (end > 0 && (is(w[end - 1], "記号") || is(w[end - 1], "助詞", "終助詞"))) --end;
  // An empty sentence, or one made up of quoted words and marks, has the style None and an empty
  // tail.
  if (end == 0) return {};
  // Walks back over auxiliaries and dependent words until a content word stops it. For 頑張り／まし／た it
  // stops at 頑張り and the tail is ました; a sentence ending in a bare verb or a noun has start equal
  // to end and an empty tail.
  qsizetype start = end;
  while (start > 0) {
    const Morpheme& m = w[start - 1];
    const bool tail = is(m, "助動詞") || is(m, "動詞", "非自立") || is(m, "動詞", "接尾") ||
                      is(m, "形容詞", "非自立") || is(m, "助詞", "接続助詞");
    if (!tail) break;
    --start;
  }
  Ending ending;
  bool polite = false;
  // Politeness is looked for in the whole tail, not just its last word: in まし／た the last word is
  // た, and only the ます before it shows the style.
  for (qsizetype i = start; i < end; ++i) {
    ending.tail += w[i].surface;
    if (is(w[i], "助動詞") &&
        (w[i].base == QStringLiteral("ます") || w[i].base == QStringLiteral("です")))
      polite = true;
    // ください asks politely: no plain ending
    if (is(w[i], "動詞") &&
        (w[i].base == QStringLiteral("くださる") || w[i].base == QStringLiteral("下さる")))
      polite = true;
  }
  // Must be read from end - 1, which exists because end is not 0 here. It may be the content word
  // itself when the tail is empty. A sentence left hanging on て ends in a particle and so keeps
  // the style None, though its tail is filled.
  const Morpheme& last = w[end - 1];
  if (polite) {
    ending.style = Style::Polite;
  } else if (is(last, "動詞") || is(last, "形容詞") || is(last, "助動詞")) {
    ending.style = Style::Plain;
  }
  return ending;
}

// Whether a verb's dictionary form is of the one-row or ka-row conjugation (見る, 来る), whose
// potential takes られる; read once per verb.
bool takes_rareru(const QString& dictionary_form) {
  // The mutex guards the shared table, which lives as long as the program and gets one entry per
  // verb asked about.
  static std::mutex mutex;
  static QHash<QString, bool> known;
  {
    // The lock is held for the lookup alone and released before the analysis, so a slow analysis
    // does not block other threads. Two threads may then analyse the same verb; both store the
    // same answer.
    const std::lock_guard lock(mutex);
    const auto found = known.constFind(dictionary_form);
    if (found != known.cend()) return *found;
  }
  // If this throws, nothing is stored and the next call for the verb tries again. A form the
  // analyser splits into several words counts as not taking られる.
  const QList<Morpheme> words = analyse(dictionary_form);
  const bool result = words.size() == 1 && is(words[0], "動詞") &&
                      (words[0].type.startsWith(QStringLiteral("一段")) ||
                       words[0].type.startsWith(QStringLiteral("カ変")));
  const std::lock_guard lock(mutex);
  known.insert(dictionary_form, result);
  return result;
}

// One wordy expression and the wording shown as its replacement; a ／ in `better` separates
// alternatives.
struct Phrase {
  QRegularExpression pattern;
  QString better;
};

const QList<Phrase>& redundant_list() {
  // Built on the first call and then reused, so the patterns are not set up again for each remark.
  // Initialisation of a local static is thread-safe in C++.
  static const QList<Phrase> list = [] {
    // The left column holds regular expressions, so a literal metacharacter in a new row needs
    // escaping. The bounded gaps keep a pair close together and within one clause: 約30分ほど matches,
    // while a 、 or a blank between 約 and ほど prevents it.
    const std::pair<const char*, const char*> rows[] = {
        {"一番最初", "最初"},
        {"一番最後", "最後"},
        {"一番ベスト", "ベスト"},
        {"今現在", "現在"},
        {"まず最初に", "まず／最初に"},
        {"まずはじめに", "まず／はじめに"},
        {"まず初めに", "まず／初めに"},
        {"(後|あと)で後悔", "後悔"},
        {"各[^、。，．\\s]{1,6}(ごと|毎に)", "各〜／〜ごと"},
        {"約[^、。，．\\s]{1,8}(ほど|程|くらい|ぐらい)", "約〜／〜ほど"},
        {"違和感を感じ", "違和感を覚え"},
        {"必ず必須", "必須"},
        {"過半数を超え", "過半数を占め"},
        {"頭痛が痛", "頭が痛"},
        {"はっきり明言", "明言"},
        {"前もって予(約|告)", "予約／予告"},
        {"元旦の朝", "元旦"},
        {"返事を返", "返事をし"},
        {"被害を被", "被害を受け"},
        {"まだ未", "未〜"},
        {"第[0-9０-９一二三四五六七八九十]+回目", "第〜回／〜回目"},
        {"炎天下の下", "炎天下"},
        {"互いに協力し合", "互いに協力し／協力し合"},
        {"お互いに助け合", "助け合"},
        {"従来から", "従来"},
        {"挙式を挙げ", "式を挙げ"},
    };
    QList<Phrase> built;
    for (const auto& [pattern, better] : rows) {
      built.append({QRegularExpression(QString::fromUtf8(pattern)), QString::fromUtf8(better)});
    }
    return built;
  }();
  return list;
}

}  // namespace

QList<ReadSentence> read_sentences(const QString& remark) {
  QList<ReadSentence> read;
  // The offset is right only while the pieces from sentences_of, joined in order, give back the
  // remark. Blank pieces are not analysed, but their length still counts, or later sentences would
  // start too early.
  qsizetype at = 0;
  for (const QString& sentence : sentences_of(remark)) {
    // Only the analyser gets the trimmed text. The stored sentence keeps its blanks, so users of
    // the words must skip the leading ones to find a word's place.
    const QString body = sentence.trimmed();
    if (!body.isEmpty()) read.append({sentence, at, analyse(body)});
    at += sentence.size();
  }
  return read;
}

namespace {

// A half-open range [begin, end) in the remark, in QString units.
struct WordSpan {
  qsizetype begin = 0;
  qsizetype end = 0;
  bool person = false;  // the analyser reads a person's name
};

// Where each word of the read sentences stands in the remark.
std::vector<WordSpan> word_spans(const QString& remark, const QList<ReadSentence>& read) {
  std::vector<WordSpan> spans;
  for (const ReadSentence& s : read) {
    // Finding the trimmed text inside the sentence gives the number of leading blanks: 1 for a
    // sentence that starts with one full-width space.
    qsizetype at = s.start + s.text.indexOf(s.text.trimmed());
    for (const Morpheme& m : s.words) {
      // Each search starts where the last word ended, so a word that occurs twice gets two
      // different places and blanks between words are stepped over. A word that is not found
      // leaves the position unchanged.
      const qsizetype found = m.surface.isEmpty() ? -1 : remark.indexOf(m.surface, at);
      if (found < 0) continue;
      spans.push_back({found, found + m.surface.size(),
                       m.pos_detail == QStringLiteral("固有名詞") &&
                           m.pos_detail2 == QStringLiteral("人名")});
      at = found + m.surface.size();
    }
  }
  return spans;
}

// Whether the analyser reads [b, e) as a name: a word read as a person's name inside it, and no
// word reaching out of it (翔 in 飛翔 is not one).
bool read_as_name(const std::vector<WordSpan>& spans, qsizetype b, qsizetype e) {
  // With no spans, as when the analysis failed, the answer is false.
  bool person = false;
  for (const WordSpan& w : spans) {
    // Words that only touch the range do not overlap it, because the ends are exclusive.
    if (w.end <= b || w.begin >= e) continue;
    if (w.begin < b || w.end > e) return false;
    person = person || w.person;
  }
  return person;
}

}  // namespace

QList<ProofFinding> other_student_names(const QString& remark, const QList<PersonName>& roster,
                                        std::int64_t student_id,
                                        const QList<ReadSentence>& read) {
  QStringList names;
  // An index into `names`, which has the same order as the roster. It stays -1 when the student is
  // not on the roster, and then no match is excluded as the student's own.
  int self = -1;
  for (const PersonName& person : roster) {
    if (person.student_id == student_id) self = static_cast<int>(names.size());
    names << person.name;
  }
  // A name of one or two characters is everyday words too (光, 空, 花, 林): an accusation only
  // where it stands as a name.
  const std::vector<WordSpan> spans = word_spans(remark, read);
  // Cheapest grounds first: the whole name or an honorific after it is enough by itself. The
  // analyser's reading counts only together with what follows the name, and without analysed words
  // this last ground drops out.
  const ShortFormRule stands = [&](qsizetype b, qsizetype e, bool whole) {
    return whole || followed_by_honorific(remark, e) ||
           (read_as_name(spans, b, e) && followed_as_name(remark, e));
  };
  QList<ProofFinding> found;
  // Each written form is reported once, at its first accepted place; another form of the same name
  // gets a finding of its own.
  QStringList reported;
  for (const NameMatch& match : find_names(remark, names, stands)) {
    if (std::find(match.owners.begin(), match.owners.end(), self) != match.owners.end()) continue;
    const QString written = remark.mid(match.begin, match.end - match.begin);
    if (reported.contains(written)) continue;
    reported << written;
    // Several pupils can share the form, for example a family name, so all its owners are listed
    // in one message.
    QStringList whose;
    for (const int owner : match.owners) whose << strip(names[owner]);
    found.append({ProofFinding::Kind::OtherName,
                  QStringLiteral("「%1」はほかの児童・生徒（%2）の名前です")
                      .arg(written, whose.join(QStringLiteral("・"))),
                  match.begin});
  }
  return found;
}

QList<ProofFinding> mixed_styles(const QList<ReadSentence>& sentences) {
  // The pointers lead into `sentences`, which must not change while they are in use.
  QList<const ReadSentence*> polite;
  QList<const ReadSentence*> plain;
  for (const ReadSentence& s : sentences) {
    const Style style = ending_of(s.words).style;
    if (style == Style::Polite) polite << &s;
    if (style == Style::Plain) plain << &s;
  }
  if (polite.isEmpty() || plain.isEmpty()) return {};
  // The fewer are the ones to change.
  const ReadSentence* odd = plain.size() <= polite.size() ? plain.first() : polite.first();
  return {
      {ProofFinding::Kind::MixedStyle,
       QStringLiteral("です・ます調とだ・である調が混じっています（%1）").arg(quoted(odd->text)),
       odd->start}};
}

QList<ProofFinding> repeated_endings(const QList<ReadSentence>& sentences) {
  QList<ProofFinding> found;
  qsizetype i = 0;
  // Takes one run of equal tails at a time. With tails ました, ました, ました, ています the first run has j - i
  // = 3 and is reported once, then the search goes on at the fourth sentence.
  while (i < sentences.size()) {
    const QString tail = ending_of(sentences[i].words).tail;
    qsizetype j = i + 1;
    // An empty tail never forms a run, so several sentences ending in nouns or bare verbs are not
    // reported.
    while (!tail.isEmpty() && j < sentences.size() && ending_of(sentences[j].words).tail == tail)
      ++j;
    if (j - i >= 3) {
      const QString body = strip(sentences[i].text);
      // The mark is taken from the first sentence of the run; the comparison itself ignores marks.
      const QString mark = body.endsWith(u'。') ? QStringLiteral("。") : QString();
      found.append({ProofFinding::Kind::RepeatedEnding,
                    QStringLiteral("文末「〜%1%2」が%3回続いています").arg(tail, mark).arg(j - i),
                    sentences[i].start});
    }
    i = j;
  }
  return found;
}

QList<ProofFinding> ra_nuki(const QList<ReadSentence>& sentences) {
  QList<ProofFinding> found;
  for (const ReadSentence& s : sentences) {
    // The analyser reads the sentence without the blanks around it.
    qsizetype at = s.start + s.text.indexOf(s.text.trimmed());
    for (qsizetype i = 0; i < s.words.size(); ++i) {
      const Morpheme& m = s.words[i];
      // The position moves on before any `continue`, so words that are passed over still count
      // towards the place of later ones.
      const qsizetype here = at;
      at += m.surface.size();
      if (!is(m, "動詞")) continue;
      QString wrong;
      QString right;
      // 食べ + れる: a one-row or ka-row verb with the potential suffix of the five-row verbs.
      if (i + 1 < s.words.size() && is(s.words[i + 1], "動詞", "接尾") &&
          s.words[i + 1].base == QStringLiteral("れる") &&
          m.form.startsWith(QStringLiteral("未然")) &&
          (m.type.startsWith(QStringLiteral("一段")) ||
           m.type.startsWith(QStringLiteral("カ変")))) {
        // Both forms are given in the dictionary form, whatever the inflection in the text: 食べ
        // followed by れ (base れる) is shown as 食べれる with 食べられる.
        wrong = m.surface + QStringLiteral("れる");
        right = m.surface + QStringLiteral("られる");
      } else if (is(m, "動詞", "自立") && m.type == QStringLiteral("一段") &&
                 m.base.endsWith(QStringLiteral("れる")) && m.base.size() > 2) {
        // 見れる, 来れる: the dictionary has them as words; 帰れる (of 帰る, five-row) is right.
        const QString verb = m.base.chopped(2) + QStringLiteral("る");
        if (!takes_rareru(verb)) continue;
        wrong = m.base;
        right = m.base.chopped(2) + QStringLiteral("られる");
      } else {
        continue;
      }
      found.append({ProofFinding::Kind::RaNuki,
                    QStringLiteral("「%1」はら抜き言葉です（%2）").arg(wrong, right), here});
    }
  }
  return found;
}

QList<ProofFinding> redundant_phrases(const QString& remark) {
  QList<ProofFinding> found;
  for (const Phrase& phrase : redundant_list()) {
    // Only the first place of each pattern is reported, even if the phrase occurs again.
    const QRegularExpressionMatch match = phrase.pattern.match(remark);
    if (!match.hasMatch()) continue;
    found.append(
        {ProofFinding::Kind::Redundant,
         QStringLiteral("「%1」は重ねた言い方です（%2）").arg(match.captured(), phrase.better),
         match.capturedStart()});
  }
  // The findings come in the order of the list and are put in text order here. The sort is stable,
  // so two that start at the same place keep the order of the list.
  std::stable_sort(found.begin(), found.end(),
                   [](const ProofFinding& a, const ProofFinding& b) { return a.start < b.start; });
  return found;
}

QList<ProofFinding> double_negatives(const QString& remark) {
  static const QRegularExpression pattern(QStringLiteral(
      "(ない|なく)(こと|わけ|訳)?(は|も|で[はも])(ない|ありません|なかった|ありませんでした)"));
  static const QRegularExpression cannot_say(
      QStringLiteral("ないとは(言え|いえ)(ない|ません|なかった)"));
  QList<ProofFinding> found;
  // Shared by both patterns, so the two kinds get the same message; the matched text completes the
  // 〜.
  const auto add = [&](const QRegularExpressionMatch& match) {
    found.append({ProofFinding::Kind::DoubleNegative,
                  QStringLiteral("「〜%1」は二重否定です（言い切ると伝わりやすくなります）")
                      .arg(match.captured()),
                  match.capturedStart()});
  };
  auto it = pattern.globalMatch(remark);
  while (it.hasNext()) {
    // Group 2 is empty when no こと, わけ or 訳 stands between. なくはない passes because group 1 is なく, and
    // ないことはない because group 2 is こと.
    const QRegularExpressionMatch match = it.next();
    // なく + は/も + ない, or ない + こと/わけ + は/も/では + ない; not ないで (without) alone.
    if (match.captured(1) == QStringLiteral("ない") && match.captured(2).isEmpty()) continue;
    add(match);
  }
  it = cannot_say.globalMatch(remark);
  while (it.hasNext()) add(it.next());
  // The second pattern's matches were appended after all of the first's, so they have to be merged
  // into text order.
  std::stable_sort(found.begin(), found.end(),
                   [](const ProofFinding& a, const ProofFinding& b) { return a.start < b.start; });
  return found;
}

QList<ProofFinding> long_sentences(const QString& remark) {
  QList<ProofFinding> found;
  qsizetype at = 0;
  for (const QString& sentence : sentences_of(remark)) {
    const QString body = strip(sentence);
    // Counted in code points, so a rare kanji stored as two QString units is one character. The
    // offset `at` is counted in units instead, as positions in the remark are.
    const qsizetype length = count_code_points(body);
    const qsizetype commas = body.count(u'、') + body.count(u'，');
    // A sentence gets at most one finding, and length goes first: 81 characters with five commas
    // is reported for its length alone. Exactly 80 is still accepted, whereas the comma limit is
    // reached at 4.
    if (length > LONG_SENTENCE) {
      found.append({ProofFinding::Kind::LongSentence,
                    QStringLiteral("%1の1文が%2字あります（%3字までに）")
                        .arg(quoted(body))
                        .arg(length)
                        .arg(LONG_SENTENCE),
                    at});
    } else if (commas >= MANY_COMMAS) {
      found.append({ProofFinding::Kind::LongSentence,
                    QStringLiteral("%1の1文に「、」が%2つあります").arg(quoted(body)).arg(commas),
                    at});
    }
    at += sentence.size();
  }
  return found;
}

QList<ProofFinding> mixed_digits(const QString& remark) {
  // The first place of each width, with -1 for not seen. Later digits do not overwrite it, so the
  // message quotes the first of each.
  qsizetype half = -1;
  qsizetype full = -1;
  for (qsizetype i = 0; i < remark.size(); ++i) {
    const QChar c = remark[i];
    if (half < 0 && c >= u'0' && c <= u'9') half = i;
    if (full < 0 && c >= u'０' && c <= u'９') full = i;
  }
  if (half < 0 || full < 0) return {};
  return {{ProofFinding::Kind::MixedDigits,
           QStringLiteral("半角と全角の数字が混じっています（%1 と %2）")
               .arg(remark[half])
               .arg(remark[full]),
           std::min(half, full)}};
}

Proofreading proofread(const QString& remark, const QList<PersonName>& roster,
                       std::int64_t student_id) {
  Proofreading result;
  // Stays empty when the analysis throws, and the name check below then works without words.
  QList<ReadSentence> sentences;
  try {
    sentences = read_sentences(remark);
  } catch (const MorphologyError& e) {
    result.analysed = false;
    result.dictionary_problem = e.reason();
  }
  // Outside the condition on purpose: it needs no dictionary for full names or names with an
  // honorific. Its place before the others puts its findings at the head of the list.
  result.findings = other_student_names(remark, roster, student_id, sentences);
  if (result.analysed) {
    result.findings += mixed_styles(sentences);
    result.findings += repeated_endings(sentences);
    // This check analyses further verbs on its own, so it can fail even after the sentences were
    // read. The style and ending findings already added are then kept, though `analysed` becomes
    // false.
    try {
      result.findings += ra_nuki(sentences);
    } catch (const MorphologyError& e) {
      result.analysed = false;
      result.dictionary_problem = e.reason();
    }
  }
  result.findings += redundant_phrases(remark);
  result.findings += double_negatives(remark);
  result.findings += long_sentences(remark);
  result.findings += mixed_digits(remark);
  return result;
}

// Keeps the order of the findings as given and does not sort them.
QString proofreading_line(const QList<ProofFinding>& findings) {
  if (findings.isEmpty()) return {};
  QStringList items;
  for (const ProofFinding& f : findings) items << f.text;
  return QStringLiteral("✍ 校閲: ") + items.join(QStringLiteral(" / "));
}

// Many entries are stems, so that one row covers the inflected forms: 取り組 is found in 取り組む and in
// 取り組み. In a new row neither spelling may be contained in the other, or one use would count for
// both.
const QList<VariantPair> VARIANT_SPELLINGS = {
    {QStringLiteral("子ども"), QStringLiteral("子供")},
    {QStringLiteral("友だち"), QStringLiteral("友達")},
    {QStringLiteral("一人ひとり"), QStringLiteral("一人一人")},
    {QStringLiteral("取り組"), QStringLiteral("取組")},
    {QStringLiteral("頑張"), QStringLiteral("がんば")},
    {QStringLiteral("様々"), QStringLiteral("さまざま")},
    {QStringLiteral("色々"), QStringLiteral("いろいろ")},
    {QStringLiteral("全て"), QStringLiteral("すべて")},
    {QStringLiteral("素晴らし"), QStringLiteral("すばらし")},
    {QStringLiteral("丁寧"), QStringLiteral("ていねい")},
    {QStringLiteral("沢山"), QStringLiteral("たくさん")},
    {QStringLiteral("一生懸命"), QStringLiteral("いっしょうけんめい")},
    {QStringLiteral("下さ"), QStringLiteral("くださ")},
    {QStringLiteral("分か"), QStringLiteral("わか")},
};

QList<VariantUse> variant_spellings(const QStringList& remarks, const QList<VariantPair>& pairs) {
  QList<VariantUse> used;
  for (const VariantPair& pair : pairs) {
    // An empty string is found at every position of a text, so a half-filled pair would seem to be
    // in use.
    if (pair.first.isEmpty() || pair.second.isEmpty()) continue;
    VariantUse use{pair, 0, 0};
    for (const QString& remark : remarks) {
      use.first_count += static_cast<int>(remark.count(pair.first));
      use.second_count += static_cast<int>(remark.count(pair.second));
    }
    // The counts are summed over all remarks, so the two spellings need not meet in one text: 子ども
    // twice in one remark and 子供 once in another gives 2 and 1.
    if (use.first_count > 0 && use.second_count > 0) used.append(use);
  }
  return used;
}

ClassProofreading proofread_class(const QList<OtherRemark>& remarks,
                                  const QList<PersonName>& roster,
                                  const QList<VariantPair>& pairs) {
  ClassProofreading result;
  QStringList texts;
  for (const OtherRemark& remark : remarks) {
    texts << remark.text;
    // Each remark is checked against its own student, so the same roster serves all of them. A
    // remark without findings adds no row.
    const Proofreading found = proofread(remark.text, roster, remark.student_id);
    // One failed analysis makes the result false for the class, and a later success does not reset
    // it; the remaining remarks are still checked.
    result.analysed = result.analysed && found.analysed;
    for (const ProofFinding& f : found.findings)
      result.rows.append({remark.student_id, remark.label, f});
  }
  // Needs the texts of the whole class, so it runs after the loop.
  result.variants = variant_spellings(texts, pairs);
  return result;
}

}  // namespace fumidori

// Report cards are written in polite style (です・ます調), the cumulative record (指導要録) in
// plain style (だ・である調). The conversion goes sentence by sentence over the morphological
// analyser's reading (the part of speech, conjugation type and form of each word), not by replacing
// strings; what a rule cannot convert honestly is left as written and marked for the teacher.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace fumidori {

// One word as the analyser reads it (the IPA dictionary's fields).
struct Morpheme {
  QString surface;
  QString pos;          // 品詞: 動詞, 助動詞, 名詞 …
  QString pos_detail;   // 品詞細分類1: 自立, 非自立, 固有名詞 …
  QString pos_detail2;  // 品詞細分類2: 人名 …
  QString type;         // 活用型: 五段・カ行イ音便, 一段, 特殊・マス …
  QString form;         // 活用形: 連用形, 基本形, 未然形 …
  QString base;         // 原形
};

// The analyser could not be started: the dictionary is missing or damaged. `reason` is in the
// teacher's words.
class MorphologyError : public std::runtime_error {
 public:
  explicit MorphologyError(const QString& reason)
      : std::runtime_error(reason.toStdString()), reason_(reason) {}
  const QString& reason() const { return reason_; }

 private:
  QString reason_;
};

// Reads text into words with MeCab and the IPA dictionary, opened once at the first call (never at
// start-up), from the folder platform/mecab_dictionary names. Throws MorphologyError. Safe to call
// from one thread at a time.
QList<Morpheme> analyse(const QString& text);
// Another dictionary folder from now on (empty: the platform's again); the next analysis opens it.
void use_dictionary_folder(const QString& folder);

// The plain ending of です: である (the default) or だ.
enum class PlainEnding { Dearu, Da };

struct StyledSentence {
  QString written;  // as the remark has it
  QString text;     // converted, or as written when marked
  QString marked;  // why the teacher should look at it; empty when converted or already plain
};

struct PlainStyleResult {
  QString text;
  QList<StyledSentence> sentences;
  int marked() const;
};

// The remark in plain style, sentence by sentence (a sentence ends at 。！？ or a line break, which
// are kept). Throws MorphologyError.
PlainStyleResult to_plain_style(const QString& remark, PlainEnding ending = PlainEnding::Dearu);

}  // namespace fumidori

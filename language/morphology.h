// Japanese text read into words by MeCab with the IPA dictionary: each word's part of speech,
// conjugation type and form. The dictionary is opened once, at the first reading, never at
// start-up.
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

// The text cut into its words as the analyser reads them, the blanks and line breaks between them
// as pieces of their own: together they are the text. Throws MorphologyError.
QStringList words_of(const QString& text);

// For each word, whether it stands inside 「」『』（）, the brackets included: what someone said,
// quoted, which a conversion or a check of the teacher's own sentence leaves alone.
QList<bool> quoted_words(const QList<Morpheme>& words);

// A text cut into sentences, each with its end (。！？!? or a line break) kept: together they are
// the text. A 。！？ inside 「」『』（） belongs to the quotation and ends nothing.
QStringList sentences_of(const QString& text);

}  // namespace fumidori

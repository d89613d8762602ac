// What a reviewer marks in red on a remark before it is printed, found as the teacher types:
// another child's name left in a copied remark, polite and plain style mixed, the same ending again
// and again, ら抜き言葉, redundant phrases, double negatives, over-long sentences, and half- and
// full-width digits mixed. Each check is a function of the remark alone (and the class's names);
// none calls the network.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "assistant/name_masking.h"
#include "language/morphology.h"
#include "review/look_alike.h"

namespace fumidori {

struct ProofFinding {
  enum class Kind {
    OtherName,  // shown first and in red
    MixedStyle,
    RepeatedEnding,
    RaNuki,
    Redundant,
    DoubleNegative,
    LongSentence,
    MixedDigits,
  };
  Kind kind;
  QString text;         // "「見れる」はら抜き言葉です（見られる）"
  qsizetype start = 0;  // where in the remark it is (the first place)
  bool operator==(const ProofFinding&) const = default;
};

// A sentence of the remark as the analyser read it.
struct ReadSentence {
  QString text;  // with its end (。, a line break …)
  qsizetype start = 0;
  QList<Morpheme> words;
};
// Throws MorphologyError.
QList<ReadSentence> read_sentences(const QString& remark);

// Another student's name (any written form of it, folded as the assistant's name masking folds
// them) in this student's remark; a form this student shares with another is not one. A form of
// one or two characters counts only where it stands as a name: an honorific follows, it is the
// whole name, or the analyser reads a person's name there (`read`: the remark's sentences).
QList<ProofFinding> other_student_names(const QString& remark, const QList<PersonName>& roster,
                                        std::int64_t student_id,
                                        const QList<ReadSentence>& read = {});
// です・ます and だ・である endings in one remark.
QList<ProofFinding> mixed_styles(const QList<ReadSentence>& sentences);
// The same ending three or more sentences in a row.
QList<ProofFinding> repeated_endings(const QList<ReadSentence>& sentences);
// 見れる, 来れる, 食べれる … with the right form; a five-row verb's potential (帰れる) is right.
QList<ProofFinding> ra_nuki(const QList<ReadSentence>& sentences);
// 一番最初, 今現在, まず最初に, 後で後悔, 各〜ごと, 約〜ほど …
QList<ProofFinding> redundant_phrases(const QString& remark);
// 〜ないことはない, 〜なくはない …
QList<ProofFinding> double_negatives(const QString& remark);
// A sentence over LONG_SENTENCE characters, or with MANY_COMMAS or more 、.
inline constexpr int LONG_SENTENCE = 80;
inline constexpr int MANY_COMMAS = 4;
QList<ProofFinding> long_sentences(const QString& remark);
// 1 and １ in one remark.
QList<ProofFinding> mixed_digits(const QString& remark);

struct Proofreading {
  QList<ProofFinding> findings;  // another student's name first, then by the list above
  bool analysed = true;  // false: the dictionary could not be opened; its checks were left out
  QString dictionary_problem;
};
Proofreading proofread(const QString& remark, const QList<PersonName>& roster,
                       std::int64_t student_id);

// "✍ 校閲: …／…", the findings in order; empty when there are none.
QString proofreading_line(const QList<ProofFinding>& findings);

// Two spellings of one word (子ども and 子供) that a class's remarks should not mix.
struct VariantPair {
  QString first;
  QString second;
};
extern const QList<VariantPair> VARIANT_SPELLINGS;
struct VariantUse {
  VariantPair pair;
  int first_count = 0;
  int second_count = 0;
};
// The pairs both of whose spellings the remarks use, with how often.
QList<VariantUse> variant_spellings(const QStringList& remarks, const QList<VariantPair>& pairs);

// "✍ 校閲の一覧": every finding of a class's remarks (of one term and subject), by student, and
// the variant spellings across them.
struct ClassFinding {
  std::int64_t student_id = 0;
  QString label;  // "3番 山田花子"
  ProofFinding finding;
};
struct ClassProofreading {
  QList<ClassFinding> rows;  // in the order of the remarks, each student's findings in order
  QList<VariantUse> variants;
  bool analysed = true;
};
ClassProofreading proofread_class(const QList<OtherRemark>& remarks,
                                  const QList<PersonName>& roster, const QList<VariantPair>& pairs);

}  // namespace fumidori

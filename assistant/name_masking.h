// Names never leave the machine through the assistant: before the memo is sent, every name of the
// class's roster and its teacher is replaced by a stand-in in tortoise-shell brackets ("〔本人〕",
// "〔児童A〕", "〔担任〕"), and a stand-in that comes back in the proposal is put back here to what
// the teacher wrote.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace fumidori {

struct PersonName {
  std::int64_t student_id = 0;  // 0 for the teacher
  QString name;  // as the roster writes it: "山田 花子", "山田　花子", "山田花子", "ﾀﾅｶ ｲﾁﾛｳ"
};

struct MaskedText {
  QString text;
  // Each stand-in used and what the teacher wrote there first ("花子" for 〔本人〕), to put back.
  QList<QPair<QString, QString>> names;
  // Every replaced span of the memo as written, with its stand-in, in the memo's order.
  QList<QPair<QString, QString>> replaced;
};

// A name found in a text: the span as written, its folded form, and whose it is (indexes into the
// names looked for; more than one when people share the form).
struct NameMatch {
  qsizetype begin = 0;
  qsizetype end = 0;
  QString form;
  std::vector<int> owners;
};
// Whether a form of one or two characters at [begin, end) of the text stands as a name there;
// `whole` when the form is someone's whole name (林光 of 林 光).
using ShortFormRule = std::function<bool(qsizetype begin, qsizetype end, bool whole)>;
// The names of `names` in `text`, in the text's order, matched as mask_names below describes; a
// short form where `stands` says so, when it is given.
std::vector<NameMatch> find_names(const QString& text, const QStringList& names,
                                  const ShortFormRule& stands = {});
// Whether two written names are one, folded as the masking folds them (blanks, widths, kana,
// variant kanji): 髙橋　翔 and 高橋翔.
bool same_name(const QString& a, const QString& b);
// Whether a roster's attendance number and name and those of a file from outside are one student:
// the same whole number (full-width digits and blanks allowed) and the same name, folded as above.
bool same_student(const QString& number, const QString& name, const QString& their_number,
                  const QString& their_name);
// An honorific (さん, くん, 君, ちゃん, 先生, 様, さま, 氏) at `end` of the text.
bool followed_by_honorific(const QString& text, qsizetype end);
// An honorific, a particle, punctuation, a blank or the end at `end` of the text.
bool followed_as_name(const QString& text, qsizetype end);

// Replaces the names in `memo`. The chosen student becomes "〔本人〕", the others "〔児童A〕",
// "〔児童B〕", … in roster order ("〔生徒A〕", … when `elementary` is false), the teacher
// "〔担任〕"; a form two people share becomes "〔児童1〕", "〔児童2〕", …
//
// Memo and names are compared after folding what does not change a name: blanks of any width,
// full and half width, hiragana and katakana, and common variant kanji (髙 and 高, 𠮷 and 吉, …).
// A name is matched whole (with or without its blank or ・) and by each of its parts; a roster name
// written without a blank is also tried split at every place. A form of three or more characters
// is replaced wherever it stands; a form of one or two only where it stands as a name: before an
// honorific, whatever stands before it; before a particle, punctuation, a blank or the end, when a
// line start, bullet, blank, punctuation, particle or kanji stands before it (休み時間陸と). 佐々木
// and 佐佐木 are one name. When in doubt, it is replaced: the teacher gets back what was written.
MaskedText mask_names(const QString& memo, const QList<PersonName>& students,
                      std::int64_t chosen_student, const QString& teacher, bool elementary);

struct UnmaskedText {
  QString text;
  QStringList unknown;  // stand-ins of the reply that belong to nobody, left as they were
};

// The reply with every whole stand-in of `names` (also written in full-width letters) put back.
UnmaskedText unmask_names(const QString& reply, const QList<QPair<QString, QString>>& names);

// The line the proposal ends with when it holds stand-ins that belong to nobody.
QString unknown_stand_in_notice(const QStringList& unknown);

}  // namespace fumidori

// Names never leave the machine through the assistant: before the memo is sent, every name of the
// class's roster and its teacher is replaced by a neutral stand-in ("本人", "児童A", "担任"), and a
// stand-in that comes back in the proposal is put back to the real name here.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>

namespace fumidori {

struct PersonName {
  std::int64_t student_id = 0;  // 0 for the teacher
  QString name;  // as the roster writes it: "山田 花子", "山田　花子", "山田花子"
};

struct MaskedText {
  QString text;
  // Stand-in and the real name it replaced, for putting names back into the reply.
  QList<QPair<QString, QString>> names;
};

// Replaces the names in `memo`. The chosen student becomes "本人", the others "児童A", "児童B", …
// in roster order ("生徒A", … when `elementary` is false), the teacher "担任". Each student is
// matched by the full name (with or without the blank, either width) and, when the roster writes a
// blank, by the family and the given name on their own. A form of one or two characters is
// replaced only where it stands as a name: before さん, くん, 君, ちゃん or 先生, or on its own
// between blanks or punctuation. A form shared by two people becomes "児童" (or "生徒").
MaskedText mask_names(const QString& memo, const QList<PersonName>& students,
                      std::int64_t chosen_student, const QString& teacher, bool elementary);

// The reply with each stand-in of `names` put back to its real name.
QString unmask_names(const QString& reply, const QList<QPair<QString, QString>>& names);

}  // namespace fumidori

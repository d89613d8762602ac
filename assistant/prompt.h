// The request text that turns the teacher's notes into a remark.
#pragma once

#include <QString>
#include <QStringList>

namespace fumidori {

// Ending choices of the assistant, in the order of the drop-down.
inline const QStringList TONE_CHOICES = {
    QStringLiteral("〜ができました。(標準)"),
    QStringLiteral("〜に努めました。"),
    QStringLiteral("〜が見られました。"),
    QStringLiteral("〜が素晴らしいです。"),
};

struct PromptInput {
  QString school_type;
  QString term;
  QString subject;  // empty: "各教科・領域"
  int min_len = 0;
  int max_len = 0;
  QString ending;  // as chosen; "(標準)" is dropped
  QString memo;    // stripped, sent as typed (several lines stay several lines)
  // The memo holds stand-ins for names (〔本人〕, 〔児童A〕): the model is asked to keep them.
  bool has_stand_ins = false;
};

// Seventeen lines joined by line feeds, each indented by eight spaces, with no line feed at the
// end. The student's name is not part of it.
QString build_prompt(const PromptInput& input);

}  // namespace fumidori

// Report cards are written in polite style (です・ます調), the cumulative record (指導要録) in
// plain style (だ・である調). The conversion goes sentence by sentence over the morphological
// analyser's reading (the part of speech, conjugation type and form of each word), not by replacing
// strings; what a rule cannot convert honestly is left as written and marked for the teacher.
#pragma once

#include <QList>
#include <QString>

#include "language/morphology.h"

namespace fumidori {

// The plain ending of です: である (the default) or だ.
enum class PlainEnding { Dearu, Da };

struct StyledSentence {
  QString written;  // as the remark has it
  QString text;     // converted, or as written when marked
  QString marked;   // why the teacher should look at it; empty when converted or already plain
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

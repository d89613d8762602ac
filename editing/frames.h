// The frame a report card prints a remark into: N full-width characters by M lines, and the text
// set in it the way a report-card form sets Japanese.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace fumidori {

struct Frame {
  int chars = 0;  // full-width characters a line holds
  int lines = 0;
  bool operator==(const Frame&) const = default;
};

// One line of a remark set in a frame.
struct FrameLine {
  QString text;
  double cells = 0;  // a full-width character takes 1, a half-width one 0.5
};

// Sets `text` into lines of `chars_per_line` cells. The rules (a simple form of JIS X 4051's line
// composition, as report-card forms apply it):
// - a full-width character takes one cell, a half-width one (below U+1100, and the half-width
//   katakana) half a cell; a line break starts a new line;
// - 、 and 。 (and their full-width comma and period forms ， ．) that do not fit hang at the end
// of
//   the line (ぶら下げ);
// - any other character that may not start a line (closing brackets, ・：；？！, ー, the small
// kana,
//   々 …) carries the character before it to the next line (追い出し);
// - an opening bracket 「『（【〔〈《 never ends a line: it goes to the next line.
// An empty text takes no line.
QList<FrameLine> set_in_frame(const QString& text, int chars_per_line);

// How a text fits its frame.
struct FrameFit {
  int lines = 0;            // lines the text takes
  int last_line_chars = 0;  // full-width characters on the last line (a half-width one counts half,
                            // rounded up)
  bool fits = true;
};
FrameFit fit_in_frame(const QString& text, const Frame& frame);

// "枠: 4 / 5 行（最後の行 12 / 35 字）"
QString frame_line_text(const FrameFit& fit, const Frame& frame);

// The frames set per school type and subject, kept as one settings row (FRAMES_KEY) in JSON. A
// subject without a frame is absent.
using Frames = QHash<QString, QHash<QString, Frame>>;
inline const QString FRAMES_KEY = QStringLiteral("frames");
Frames frames_from_json(const QString& json);
QString frames_to_json(const Frames& frames);
// The frame of a school type's subject; chars 0 when none is set.
Frame frame_for(const Frames& frames, const QString& school_type, const QString& subject);

}  // namespace fumidori

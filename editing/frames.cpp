#include "editing/frames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringView>
#include <cmath>
#include <deque>

#include "domain/domain.h"

namespace fumidori {

namespace {

constexpr double EPSILON = 1e-9;

double cells_of(char32_t c) { return is_half_width(c) ? 0.5 : 1.0; }

// Punctuation that may stand beyond the frame's last cell.
bool hangs(char32_t c) { return c == U'、' || c == U'。' || c == U'，' || c == U'．'; }

// May not start a line.
bool no_line_start(char32_t c) {
  static const std::u32string characters =
      U"、。，．,.）〕］｝〉》」』】〙〗〟’”)]}"
      U"・：；？！‼⁇⁈⁉:;?!"
      U"ーぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ"
      U"々〻ゝゞヽヾ〜～";
  return characters.find(c) != std::u32string::npos;
}

// Closing brackets: they may not start a line even where the 。 or 、 before them hangs.
bool closes(char32_t c) {
  static const std::u32string characters = U"）〕］｝〉》」』】〙〗〟’”)]}";
  return characters.find(c) != std::u32string::npos;
}

// May not end a line.
bool no_line_end(char32_t c) {
  static const std::u32string characters = U"「『（【〔〈《［｛〘〖〝‘“([{";
  return characters.find(c) != std::u32string::npos;
}

struct Line {
  std::u32string characters;
  double cells = 0;

  void push_back(char32_t c) {
    characters.push_back(c);
    cells += cells_of(c);
  }
  char32_t take_back() {
    const char32_t c = characters.back();
    characters.pop_back();
    cells -= cells_of(c);
    return c;
  }
};

FrameLine finished(const Line& line) {
  return {QString::fromStdU32String(line.characters), line.cells};
}

}  // namespace

QList<FrameLine> set_in_frame(const QString& text, int chars_per_line) {
  QList<FrameLine> lines;
  if (text.isEmpty()) return lines;
  const double width = std::max(1, chars_per_line);
  std::deque<char32_t> pending;
  const QList<uint> code_points = QStringView(text).toUcs4();
  for (qsizetype i = 0; i < code_points.size(); ++i) {
    // A CR LF pair is one break; a CR alone is one too.
    if (code_points[i] == U'\r') {
      if (i + 1 < code_points.size() && code_points[i + 1] == U'\n') continue;
      pending.push_back(U'\n');
      continue;
    }
    pending.push_back(code_points[i]);
  }

  Line line;
  // False right after a line was closed by hanging punctuation: a break there starts no empty line.
  bool open = true;
  while (!pending.empty()) {
    const char32_t c = pending.front();
    pending.pop_front();
    if (c == U'\n') {
      if (open) lines.append(finished(line));
      line = {};
      open = true;
      continue;
    }
    open = true;
    if (line.cells + cells_of(c) <= width + EPSILON || line.characters.empty()) {
      line.push_back(c);
      continue;
    }
    // The character does not fit on this line. 、 and 。 hang beyond its end, unless a closing
    // bracket follows them, which would then start the next line: 「やったね。」 goes forward
    // with the line's last character instead.
    const bool bracket_follows = !pending.empty() && closes(pending.front());
    if (hangs(c) && !bracket_follows) {
      line.push_back(c);
      lines.append(finished(line));
      line = {};
      open = false;
      continue;
    }
    std::deque<char32_t> carried{c};
    // A character that may not start a line takes the one before it along (and that one's own
    // predecessor while it, too, may not start a line).
    if (no_line_start(c)) {
      do {
        carried.push_front(line.take_back());
      } while (line.characters.size() > 1 && no_line_start(carried.front()));
    }
    // An opening bracket never ends a line.
    while (line.characters.size() > 1 && no_line_end(line.characters.back())) {
      carried.push_front(line.take_back());
    }
    // A line that would keep a single character, or start the next with one that may not start
    // it, cannot be broken by the rules (a pasted run of ー, say): the break stays where it fell,
    // and the punctuation hangs with what follows it. Giving up here keeps the work linear.
    if (line.characters.size() <= 1 && (line.characters.empty() || no_line_start(carried.front()))) {
      while (carried.size() > 1) {
        line.push_back(carried.front());
        carried.pop_front();
      }
      if (hangs(c)) {
        line.push_back(carried.front());
        carried.pop_front();
        while (!pending.empty() && closes(pending.front())) {
          line.push_back(pending.front());
          pending.pop_front();
        }
      }
    }
    lines.append(finished(line));
    line = {};
    open = !carried.empty();  // what hung closed the line, as above
    pending.insert(pending.begin(), carried.begin(), carried.end());
  }
  if (open) lines.append(finished(line));
  return lines;
}

FrameFit fit_in_frame(const QString& text, const Frame& frame) {
  const QList<FrameLine> lines = set_in_frame(text, frame.chars);
  FrameFit fit;
  fit.lines = static_cast<int>(lines.size());
  if (!lines.isEmpty())
    fit.last_line_chars = static_cast<int>(std::ceil(lines.last().cells - EPSILON));
  fit.fits = fit.lines <= frame.lines;
  return fit;
}

QString frame_line_text(const FrameFit& fit, const Frame& frame) {
  return QStringLiteral("枠: %1 / %2 行（最後の行 %3 / %4 字）")
      .arg(fit.lines)
      .arg(frame.lines)
      .arg(fit.last_line_chars)
      .arg(frame.chars);
}

Frames frames_from_json(const QString& json) {
  Frames frames;
  const QJsonObject root = QJsonDocument::fromJson(json.toUtf8()).object();
  for (auto school = root.begin(); school != root.end(); ++school) {
    const QJsonObject subjects = school.value().toObject();
    for (auto subject = subjects.begin(); subject != subjects.end(); ++subject) {
      const QJsonArray size = subject.value().toArray();
      const int chars = size.at(0).toInt();
      const int lines = size.at(1).toInt();
      // A row edited by hand into nonsense is no frame.
      if (chars < 1 || lines < 1 || chars > 200 || lines > 100) continue;
      frames[school.key()][subject.key()] = {chars, lines};
    }
  }
  return frames;
}

QString frames_to_json(const Frames& frames) {
  QJsonObject root;
  for (auto school = frames.begin(); school != frames.end(); ++school) {
    QJsonObject subjects;
    for (auto subject = school->begin(); subject != school->end(); ++subject) {
      subjects.insert(subject.key(), QJsonArray{subject->chars, subject->lines});
    }
    if (!subjects.isEmpty()) root.insert(school.key(), subjects);
  }
  return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

Frame frame_for(const Frames& frames, const QString& school_type, const QString& subject) {
  return frames.value(school_type).value(subject);
}

}  // namespace fumidori

// Qt's PDF writer maps each embedded glyph back to its character for search and copy from the
// font's table of characters below U+10000 only, and where two characters share a glyph (田 and
// the radical ⽥) it keeps the last: 𠮷 prints but cannot be found or copied, 田 copies as ⽥.
// The printing code knows which character it drew with which glyph; this writes that knowledge
// into the finished file as an incremental update of each font's character map.
#pragma once

#include <QByteArray>
#include <QList>
#include <utility>
#include <vector>

namespace fumidori {

// The glyphs one face drew, in the order first drawn (a subset's glyph numbers follow that
// order, after the empty glyph 0), each with the character it stands for.
struct DrawnFace {
  std::vector<std::pair<unsigned, char32_t>> glyphs;  // glyph index in the face, character
};

// The PDF with the character map of every font that matches one of `faces` written anew (a font
// matches when it has as many glyphs as the face drew and its existing map agrees with the
// face's characters); the bytes as they were when none matches or the file is not as Qt writes
// it.
QByteArray with_character_maps(const QByteArray& pdf, const QList<DrawnFace>& faces);

}  // namespace fumidori

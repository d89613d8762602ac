// The installed fonts a printed page falls back on for a character its own font lacks (𠮷, 𡈽 …).
#pragma once

#include <QStringList>

namespace fumidori {

// Japanese families in the order they are tried; those not installed are passed over.
QStringList fallback_font_families();

// Whether the colour emoji are bitmaps that each layout of a text decodes again (Noto Color Emoji
// through FreeType): then the window draws its texts with emoji once and paints them from a
// picture. Windows draws its own vector emoji and its text as it always has.
bool emoji_are_bitmaps();

}  // namespace fumidori

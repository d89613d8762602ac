#include "platform/fonts.h"

namespace fumidori {

QStringList fallback_font_families() {
  // The system's Japanese fonts; Yu Gothic has the most of the rarer kanji.
  return {QStringLiteral("Yu Gothic"), QStringLiteral("Meiryo"), QStringLiteral("MS Gothic"),
          QStringLiteral("Yu Mincho"), QStringLiteral("MS Mincho")};
}

bool emoji_are_bitmaps() { return false; }

}  // namespace fumidori

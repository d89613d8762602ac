/*
 * Lists fallback families by name, without checking whether they are installed, and always reports
 * emoji as bitmaps.
 */
#include "platform/fonts.h"

namespace fumidori {

QStringList fallback_font_families() {
  return {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAexGothic"),
          QStringLiteral("IPAGothic"), QStringLiteral("Noto Serif CJK JP"),
          QStringLiteral("IPAmjMincho")};
}

bool emoji_are_bitmaps() { return true; }

}  // namespace fumidori

// The installed fonts a printed page falls back on for a character its own font lacks (𠮷, 𡈽 …).
#pragma once

#include <QStringList>

namespace fumidori {

// Japanese families in the order they are tried; those not installed are passed over.
QStringList fallback_font_families();

}  // namespace fumidori

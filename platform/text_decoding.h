// Strict decoding of a file's bytes into UTF-8: glibc's iconv on Linux, the code pages on Windows.
#pragma once

#include <QByteArray>
#include <optional>

namespace fumidori {

// The bytes as UTF-8, read as "UTF-8", "SHIFT_JIS" or "CP932"; nothing when any byte or a sequence
// cut off at the end does not decode. `growth` is the most UTF-8 bytes one input byte can become.
std::optional<QByteArray> decode_to_utf8(const char* encoding, const QByteArray& bytes, int growth);

}  // namespace fumidori

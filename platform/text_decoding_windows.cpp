#include <windows.h>

#include <QString>
#include <vector>

#include "platform/text_decoding.h"

namespace fumidori {

// Windows has the code pages, not iconv: UTF-8 and CP932 strictly (MB_ERR_INVALID_CHARS).
// Shift_JIS is CP932 without its extension rows, with the six characters where the two tables
// differ mapped back to Shift_JIS's (〜 ‖ − ¢ £ ¬), as glibc decodes them.
std::optional<QByteArray> decode_to_utf8(const char* encoding, const QByteArray& bytes, int) {
  const QByteArray name(encoding);
  const UINT code_page = name == "UTF-8" ? CP_UTF8 : 932;
  if (name == "SHIFT_JIS") {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
      if (!lead) continue;
      // NEC special characters (row 13) and the NEC/IBM extensions exist only in CP932.
      if (b == 0x87 || b == 0xED || b == 0xEE || b >= 0xFA) return std::nullopt;
      ++i;
    }
  }
  if (bytes.isEmpty()) return QByteArray();
  const int units = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.constData(),
                                        static_cast<int>(bytes.size()), nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::vector<wchar_t> wide(static_cast<size_t>(units));
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.constData(),
                      static_cast<int>(bytes.size()), wide.data(), units);
  QString text = QString::fromWCharArray(wide.data(), units);
  if (name == "SHIFT_JIS") {
    text.replace(QChar(0xFF5E), QChar(0x301C));
    text.replace(QChar(0x2225), QChar(0x2016));
    text.replace(QChar(0xFF0D), QChar(0x2212));
    text.replace(QChar(0xFFE0), QChar(0x00A2));
    text.replace(QChar(0xFFE1), QChar(0x00A3));
    text.replace(QChar(0xFFE2), QChar(0x00AC));
  }
  return text.toUtf8();
}

}  // namespace fumidori

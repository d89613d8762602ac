#include <iconv.h>

#include <cerrno>

#include "platform/text_decoding.h"

namespace fumidori {

// Strict decoding with glibc into UTF-8: any invalid or truncated sequence fails the whole
// encoding. `growth` is the most UTF-8 bytes one input byte can become.
std::optional<QByteArray> decode_to_utf8(const char* encoding, const QByteArray& bytes,
                                         int growth) {
  iconv_t cd = iconv_open("UTF-8", encoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  QByteArray out(bytes.size() * growth + 16, Qt::Uninitialized);
  char* in_ptr = const_cast<char*>(bytes.constData());
  size_t in_left = static_cast<size_t>(bytes.size());
  char* out_ptr = out.data();
  size_t out_left = static_cast<size_t>(out.size());
  bool ok =
      iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1) && in_left == 0;
  // The final flush reports a sequence cut off at the end (EINVAL) too.
  if (ok) ok = iconv(cd, nullptr, nullptr, &out_ptr, &out_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.truncate(out.size() - static_cast<qsizetype>(out_left));
  return out;
}

}  // namespace fumidori

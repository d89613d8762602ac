// libFuzzer target: any bytes as a CSV roster.
#include <cstddef>
#include <cstdint>

#include "roster/roster_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (const auto rows = fumidori::read_csv(bytes)) fumidori::roster_students(*rows, false);
  return 0;
}

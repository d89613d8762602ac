// libFuzzer target: any bytes as an xlsx roster.
#include <cstddef>
#include <cstdint>

#include "roster/roster_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    fumidori::roster_students(fumidori::read_xlsx(bytes), true);
  } catch (const fumidori::RosterFileError&) {
  }
  return 0;
}

#!/usr/bin/env bash
# Builds the roster readers' libFuzzer targets with clang (AddressSanitizer and UBSan on) and runs each
# for the given number of seconds (default 180), starting from the fixtures in tests/data.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-180}"
build="$here/build-fuzz"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DFUMIDORI_FUZZ=ON -DFUMIDORI_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_csv fuzz_xlsx
for target in csv xlsx; do
  corpus="$build/corpus_$target"
  mkdir -p "$corpus"
  cp "$here"/tests/data/*."$target" "$corpus"/ 2>/dev/null || true
  "$build/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=262144 "$corpus"
done

#!/usr/bin/env bash
# Installs what is missing, builds the program in Release and starts it in the current directory, where
# it keeps its data file and backup folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build" -j"$(nproc 2>/dev/null || echo 2)" --target fumidori
exec "$here/build/fumidori"

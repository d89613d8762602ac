#!/usr/bin/env bash
# Tests the Windows build under Wine: the whole CTest suite of the cross build (offscreen), then the
# packaged zip started in an empty folder under Xvfb, with a screenshot in docs/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
cache="${FUMIDORI_WIN_CACHE:-$HOME/.cache/fumidori-win}"
export WINEPREFIX="$cache/wine"
export WINEDEBUG=-all
export FONTCONFIG_FILE="$cache/fonts.conf"
export PATH="/usr/lib/wine:$PATH"

"$here/build.sh" all

say() { printf '\n== %s\n' "$*" >&2; }

# A drive the system reports as a network drive, for the place check's real seam.
mkdir -p "$cache/network-drive"
ln -sfn "$cache/network-drive" "$WINEPREFIX/dosdevices/y:"
wine64 reg add 'HKLM\Software\Wine\Drives' /v 'y:' /d network /f >/dev/null 2>&1
# That Wine server has no display: the suite's programs must start one of their own under Xvfb.
timeout 60 wineserver -w || wineserver -k
export FUMIDORI_NETWORK_FOLDER='Y:\'

say "Running the test suite under Wine"
# Wine wants a display even for programs that draw nothing; Qt itself uses the offscreen platform.
if ! xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$repo/build-windows" --output-on-failure --timeout 1800; then
  # What the failing programs reported (their console output does not come through Wine).
  for results in "$repo"/build-windows/tests/*-results.txt; do
    if grep -aq '^FAIL!' "$results"; then
      say "$(basename "$results")"
      grep -a -A4 '^FAIL!' "$results" >&2
    elif ! grep -aq '^Totals:' "$results"; then
      # Stopped before its end (a crash or a hang): where it was.
      say "$(basename "$results") (unfinished)"
      tail -n 5 "$results" >&2
    fi
  done
  exit 1
fi

say "Starting the packaged program in an empty folder"
version="$(sed -n 's/^project(fumidori VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")"
name="Fumidori-$version-win64"
run="$(mktemp -d)/所見 実行"
mkdir -p "$run"
(cd "$run" && unzip -q "$repo/dist/$name.zip")
app="$run/$name"
display_log="$(mktemp)"
Xvfb :97 -screen 0 1280x960x24 >"$display_log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
sleep 2
(cd "$app" && DISPLAY=:97 exec /usr/lib/wine/wine64 fumidori.exe) >/dev/null 2>&1 &
disown  # stopped with the Wine server at the end, without a "Killed" line
for _ in $(seq 1 60); do
  [ -f "$app/shoken_data_v9.db" ] && ls "$app/backup/"shoken_v9_startup_*.db >/dev/null 2>&1 && break
  sleep 1
done
sleep 8
test -f "$app/shoken_data_v9.db" || { echo "no data file was created" >&2; exit 1; }
ls "$app/backup/"shoken_v9_startup_*.db >/dev/null || { echo "no start-up backup" >&2; exit 1; }
DISPLAY=:97 xwd -root -silent | convert xwd:- "$repo/docs/screenshot-windows.png"
DISPLAY=:97 xwininfo -root -tree | grep -q "Fumidori" || { echo "the window did not appear" >&2; exit 1; }
say "The packaged program started: data file, start-up backup and window are there (docs/screenshot-windows.png)"

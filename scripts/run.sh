#!/usr/bin/env bash
# Runs the program (x86_64 build under 64-bit Wine) with the simulated reader library beside it
# and the reader's default scenario, a feeder of blank T5577 tags.
# With a usable X display: opens the program's window there and returns when it is closed.
# Without one: runs headless on Xvfb inside a Wine virtual desktop and shows a short production
# run through the real window (connect, "Write EM4001 Format", T55X7, "Continuous" + "Increase ID",
# ten fed tags), prints the message list's counter lines and the screenshot's path.
# KORVEL_RUN_BUILD names another build folder of the win64 preset (default build/win64).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null
. scripts/env.sh
build=${KORVEL_RUN_BUILD:-build/win64}

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Quiet when all goes well; the build's own words when it does not.
{ cmake --preset win64 -B "$build" && cmake --build "$build" -j2 --target KorvelEM4305 KorvelRD korvel-e2e; } \
  >"$log" 2>&1 || { cat "$log"; exit 1; }
bin=$build/bin

if [ -n "${DISPLAY:-}" ] && xwd -root -silent >/dev/null 2>&1; then
  echo "run: $bin/KorvelEM4305.exe on $DISPLAY"
  cd "$bin"
  WINEPREFIX=$KORVEL_PREFIX_X11 exec "$WINE64" KorvelEM4305.exe
fi

echo "run: no usable X display; headless demonstration on Xvfb"
status=0
bash tests/e2e/run-e2e.sh "$bin/korvel-e2e.exe" "$bin" out demo >"$log" 2>&1 || status=$?
sed -n -e 's/^message list: //p' -e 's/^screenshot /screenshot: /p' "$log"
if [ $status -ne 0 ]; then
  cat "$log"
  exit $status
fi

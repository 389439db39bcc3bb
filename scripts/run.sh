#!/usr/bin/env bash
# Runs the program (x86_64 build under 64-bit Wine) with the simulated reader library beside it
# and the reader's default scenario, a feeder of blank T5577 tags.
# With a usable X display: opens the program's window there and returns when it is closed.
# Without one: runs headless on Xvfb inside a Wine virtual desktop and shows a short production
# run through the real window (connect, "Write EM4001 Format", T55X7, "Continuous" + "Increase ID",
# ten fed tags), prints the message list's counter lines and the screenshot's path.
# Beside it runs the line's production overview (KorvelOverview.exe, under Wine too) over the
# program's records: the command prints the page's address; headless, it also saves the page
# as a screenshot (out/demo-overview.png) after the demonstration.
# KORVEL_RUN_BUILD names another build folder of the win64 preset (default build/win64).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null
. scripts/env.sh
build=${KORVEL_RUN_BUILD:-build/win64}

log=$(mktemp)
overview=
trap 'rm -f "$log" "$log.overview"; [ -z "$overview" ] || kill "$overview" 2>/dev/null' EXIT
windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
# Quiet when all goes well; the build's own words when it does not.
{ cmake --preset win64 -B "$build" && cmake --build "$build" -j2 --target KorvelEM4305 KorvelOverview KorvelRD korvel-e2e; } \
  >"$log" 2>&1 || { cat "$log"; exit 1; }
bin=$build/bin

port=${KORVEL_OVERVIEW_PORT:-8026}
# Serves the production overview over a records folder until the command ends.
start_overview() {
  local records
  records=$(windows_path "$(realpath -m "$1")")
  (cd "$bin" && WINEPREFIX=$KORVEL_PREFIX_NULL exec "$WINE64" KorvelOverview.exe --records "$records" --port "$port") \
    >"$log.overview" 2>&1 </dev/null &
  overview=$!
  for _ in $(seq 100); do
    curl -sf "http://127.0.0.1:$port/api/overview" | grep -q '"loaded":true' && break
    sleep 0.2
  done
  echo "overview: http://127.0.0.1:$port/ (the line's production overview over $1)"
}

if [ -n "${DISPLAY:-}" ] && xwd -root -silent >/dev/null 2>&1; then
  echo "run: $bin/KorvelEM4305.exe on $DISPLAY"
  start_overview "$bin/records"
  cd "$bin"
  WINEPREFIX=$KORVEL_PREFIX_X11 "$WINE64" KorvelEM4305.exe
  exit
fi

echo "run: no usable X display; headless demonstration on Xvfb"
status=0
bash tests/e2e/run-e2e.sh "$bin/korvel-e2e.exe" "$bin" out demo >"$log" 2>&1 || status=$?
sed -n -e 's/^message list: //p' -e 's/^screenshot /screenshot: /p' "$log"
if [ $status -ne 0 ]; then
  cat "$log"
  exit $status
fi
start_overview out/demo-records
if command -v chromium >/dev/null; then
  profile=$(mktemp -d)
  timeout 60 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$profile" \
    --virtual-time-budget=4000 --hide-scrollbars --window-size=1280,900 --screenshot=out/demo-overview.png \
    "http://127.0.0.1:$port/" >/dev/null 2>&1 && echo "screenshot: out/demo-overview.png"
  rm -rf "$profile"
fi

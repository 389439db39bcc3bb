#!/usr/bin/env bash
# Runs one whole-program scenario: the UI driver under 64-bit Wine, inside a Wine virtual
# desktop (caption bars drawn, no per-window cost) on a private Xvfb display.
# usage: run-e2e.sh <korvel-e2e.exe> <bin folder> <out folder> <scenario>
# Prints the scenario's log and exits 0 when the scenario passed. The screen is 1280x1024 unless
# KORVEL_E2E_SCREEN gives another size (WIDTHxHEIGHT).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/env.sh"
if [ $# -ne 4 ]; then
  echo "usage: $0 <korvel-e2e.exe> <bin folder> <out folder> <scenario>" >&2
  exit 2
fi
screen=${KORVEL_E2E_SCREEN:-1280x1024}
if [ -z "${KORVEL_E2E_ON_XVFB:-}" ]; then
  # A run that has not ended within the limit is stuck in Wine or Xvfb (a scenario's own waits
  # fail within seconds): it is ended with the prefix's Wine processes and run once more, aloud.
  limit=${KORVEL_E2E_LIMIT:-100}
  for attempt in 1 2; do
    KORVEL_E2E_ON_XVFB=1 timeout -k 5 "$limit" xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$@"
    rc=$?
    [ $rc -eq 124 ] || [ $rc -eq 137 ] || exit $rc
    echo "e2e: $4 had not ended after $limit s (attempt $attempt); its log so far:"
    cat "$3/$4.log" 2>/dev/null
    WINEPREFIX=$KORVEL_PREFIX_X11 "$WINESERVER64" -k </dev/null >/dev/null 2>&1
  done
  exit 1
fi
driver=$(realpath "$1") bin=$(realpath "$2") out=$3 scenario=$4
mkdir -p "$out"
out=$(cd "$out" && pwd)
windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

export WINEPREFIX=$KORVEL_PREFIX_X11
result=$(mktemp)
trap 'rm -f "$result"' EXIT
rm -f "$out/$scenario.log" "$out/$scenario"-*.request

# Screenshots: the driver leaves "<picture>.request" holding the main window's geometry and
# waits for the request to go; Wine's own screen reads come back black.
take_pictures() {
  while :; do
    for request in "$out/$scenario"-*.request; do
      [ -e "$request" ] || continue
      import -window root -crop "$(cat "$request")" +repage "${request%.request}.png" 2>/dev/null
      rm -f "$request"
    done
    sleep 0.1
  done
}
take_pictures &
photographer=$!
# Wine's helper processes inherit the standard streams; keep them off the caller's pipes.
"$WINE64" explorer "/desktop=korvel-$scenario-$$,$screen" \
  "$(windows_path "$driver")" "$scenario" "$(windows_path "$bin")" "$(windows_path "$out")" \
  "$(windows_path "$result")" >/dev/null 2>&1 </dev/null
kill "$photographer"
cat "$out/$scenario.log" 2>/dev/null || echo "e2e: the driver wrote no log ($out/$scenario.log)"
[ "$(cat "$result")" = pass ]

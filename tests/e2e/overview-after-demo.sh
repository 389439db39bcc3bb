#!/usr/bin/env bash
# The production overview over a ledger a whole-program run wrote: the demonstration's series
# (ten fed tags, "Continuous" + "Increase ID", through the real window), then the Windows
# overview under Wine over its records, opened in the distribution's Chromium, headless. The
# page must show the station, its stop and its count as the journal holds them, and the run's
# export must list the journal's counted identities in the order counted. Saves the page.
#   overview-after-demo.sh <korvel-e2e.exe> <bin folder> <out folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/env.sh"
driver=$1 bin=$2 out=$3
chromium=$(command -v chromium || true)
[ -n "$chromium" ] || { echo "overview-after-demo: chromium is not installed (scripts/setup.sh installs it)"; exit 77; }
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "overview-after-demo: $*"; exit 1; }

bash "$here/run-e2e.sh" "$driver" "$bin" "$out" demo >"$work/demo.log" 2>&1 || { cat "$work/demo.log"; fail "the demonstration failed"; }
records=$(realpath "$out/demo-records")
journal=$(ls "$records"/production-*.csv) || fail "the demonstration wrote no journal in $records"
counted=$(awk -F, '$17 == "counted" {print $6}' "$journal")
computer=$(awk -F, 'NR == 2 {print $2}' "$journal")
expect_count=$(echo "$counted" | grep -c .)
[ "$expect_count" -eq 10 ] || fail "the journal holds $expect_count counted tags, not 10"

port=$(( (RANDOM % 2000) + 45000 ))
(cd "$bin" && WINEPREFIX=$KORVEL_PREFIX_NULL exec "$WINE64" KorvelOverview.exe --records "Z:${records//\//\\}" --port "$port") \
  >"$work/overview.log" 2>&1 </dev/null &
server=$!
page="http://127.0.0.1:$port/"
for _ in $(seq 100); do
  curl -sf "${page}api/overview" | grep -q '"loaded":true' && break
  sleep 0.2
done

dom=$(timeout 60 "$chromium" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$work/profile" \
  --virtual-time-budget=4000 --dump-dom "${page}#identity=$(echo "$counted" | tail -n1)" 2>/dev/null)
grep -qE "data-station=\"$computer/COM3\".*data-state=\"stopped\".*class=\"number tags-in-run\">10<" <<<"$dom" ||
  { echo "$dom" | head -c 4000; cat "$work/overview.log"; fail "the page does not show $computer/COM3 stopped with 10 tags"; }
grep -q 'id="tags-today">10<' <<<"$dom" || fail "the page does not show 10 tags today"
grep -qE "<td>counted</td><td>$(echo "$counted" | tail -n1)</td>" <<<"$dom" || fail "the search does not find the last tag counted"

# The first column: each identity written as a text cell, ="...".
exported=$(curl -sf "${page}api/export?computer=$computer&port=COM3&run=1" | tail -n +2 | tr -d '\r' | sed 's/^"=""\([0-9A-F]*\)""".*/\1/')
[ "$exported" = "$counted" ] || fail "the export holds $(echo $exported) where the journal counted $(echo $counted)"

rm -f "$out/overview-after-demo.png"
timeout 60 "$chromium" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$work/profile-shot" \
  --virtual-time-budget=4000 --hide-scrollbars --window-size=1280,900 --screenshot="$out/overview-after-demo.png" \
  "$page" >/dev/null 2>&1
[ -s "$out/overview-after-demo.png" ] || fail "no screenshot"
echo "overview-after-demo: $computer/COM3 stopped with 10 tags, the export as the journal; screenshot $out/overview-after-demo.png"

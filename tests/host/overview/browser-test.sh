#!/usr/bin/env bash
# The overview's page in a real browser: the distribution's Chromium, headless, opens the page
# served over a records folder of four stations' journals, and the page must show what the
# journals hold; the shipment export must list the list's counted identities in list order.
# Saves the page as a screenshot.
#   browser-test.sh <KorvelOverview> <output folder>
set -euo pipefail
overview=$1
out=$2
chromium=$(command -v chromium || true)
[ -n "$chromium" ] || { echo "browser-test: chromium is not installed (scripts/setup.sh installs it)"; exit 77; }
work=$(mktemp -d)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$out" "$work/records"

# One journal row of <computer> <port>: UTC time (HH:MM:SS on 2026-12-17), row kind, run,
# identity, list entry, note; the stations' clocks are at UTC+8.
list='order 清单.txt'
row() {
  local computer=$1 port=$2 time=$3 kind=$4 run=$5 identity=${6:-} entry=${7:-} note=${8:-}
  local file="$work/records/production-2026-12-17-$computer-$port.csv" listFile='' line=''
  [ -f "$file" ] || printf 'Time (UTC),Computer,Port,Page,Chip,Identity (hex),Country code,National code,Counter,List entry,List file,Run,Program version,Chip serial,List line,Local time,Row,Note\r\n' > "$file"
  [ -z "$entry" ] || { listFile=$list; line=$((entry + 2)); }
  local hour=$((10#${time:0:2} + 8))
  printf '2026-12-17T%s.000Z,%s,%s,Write EM4001 Format,T55X7,%s,,,,%s,%s,%s,1.0.1,,%s,2026-12-17T%02d%s.000+08:00,%s,%s\r\n' \
    "$time" "$computer" "$port" "$identity" "$entry" "$listFile" "$run" "$line" "$hour" "${time:2}" "$kind" "$note" >> "$file"
}
# A list run of six entries, counted out of order across the hour, finished.
row STATION-A COM3 08:00:00 'run start' 1
minute=0
for entry in 3 1 2 6 4 5; do
  minute=$((minute + 1))
  row STATION-A COM3 "08:0$minute:00" reserved 1 "020000000$entry" "$entry"
  row STATION-A COM3 "08:0$minute:10" counted 1 "020000000$entry" "$entry"
done
row STATION-A COM3 08:09:00 'run stop' 1 '' '' finish
# An increasing run still writing.
row STATION-A COM4 10:20:00 'run start' 2
for n in 1 2 3 4; do
  row STATION-A COM4 "10:2$n:00" reserved 2 "010000000$n"
  row STATION-A COM4 "10:2$n:05" counted 2 "010000000$n"
done
# A run stopped by a record failure after a tag set aside.
row STATION-B COM3 09:00:00 'run start' 1
row STATION-B COM3 09:00:01 counted 1 0300000001
row STATION-B COM3 09:00:02 counted 1 0300000002
row STATION-B COM3 09:00:03 'written not verified' 1 0300000003
row STATION-B COM3 09:00:04 'run stop' 1 '' '' 'record failure'
# A station silent for an hour in its run.
row STATION-C COM5 09:30:00 'run start' 3
row STATION-C COM5 09:30:01 counted 3 0400000001

port=$(( (RANDOM % 2000) + 41000 ))
"$overview" --records "$work/records" --port "$port" --at 2026-12-17T10:30 > "$work/server.log" 2>&1 &
server=$!
page="http://127.0.0.1:$port/"
for _ in $(seq 50); do
  curl -sf "${page}api/overview" | grep -q '"loaded":true' && break
  sleep 0.1
done

browse() {
  timeout 60 "$chromium" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$work/profile-$1" \
    --virtual-time-budget=4000 "${@:2}" 2>>"$work/chromium.log"
}
failures=0
expect() { # <what> <pattern> <text>
  if ! grep -qE -- "$2" <<<"$3"; then
    echo "browser-test: the page does not show $1 (looked for: $2)"
    failures=$((failures + 1))
  fi
}

dom=$(browse dom --dump-dom "${page}#identity=0200000003")
expect 'the finished list run' 'data-station="STATION-A/COM3".*data-state="finished".*class="number tags-in-run">6<' "$dom"
expect 'the running station' 'data-station="STATION-A/COM4".*data-state="running".*class="number tags-in-run">4<' "$dom"
expect 'the record failure' 'data-station="STATION-B/COM3".*data-state="record failure"' "$dom"
expect 'the silent station' 'data-station="STATION-C/COM5".*data-state="silent"' "$dom"
expect "the line's tags today" 'id="tags-today">13<' "$dom"
expect "the line's tags this hour" 'id="tags-this-hour">4<' "$dom"
expect 'the tag set aside' 'id="set-aside">1<' "$dom"
expect 'the list run' "data-list=\"$list\".*class=\"number list-counted\">6<" "$dom"
expect 'the search of a list identity' '<td>reserved</td><td>0200000003</td>.*<td>counted</td><td>0200000003</td>' "$dom"
expect "the export's link" 'id="export-csv" href="api/export\?list=order' "$dom"

# The export against the journals: the list's counted identities in list order.
expected=$(cat "$work"/records/*.csv | awk -F, -v list="$list" '$17 == "counted" && $11 == list {print $10, $6}' |
  sort -n | awk '{print $2}')
csv=$(curl -sf "${page}api/export?list=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$list")")
if [ "$(head -c 3 <<<"$csv" | od -An -tx1 | tr -d ' ')" != efbbbf ]; then
  echo "browser-test: the export has no byte-order mark"; failures=$((failures + 1))
fi
# The first column: each identity written as a text cell, ="...".
exported=$(tail -n +2 <<<"$csv" | tr -d '\r' | sed 's/^"=""\([0-9A-F]*\)""".*/\1/')
if [ "$exported" != "$expected" ]; then
  echo "browser-test: the export holds"; echo "$exported"; echo "where the journals hold"; echo "$expected"
  failures=$((failures + 1))
fi

rm -f "$out/overview.png"
browse shot --hide-scrollbars --window-size=1280,1000 --screenshot="$out/overview.png" "$page" >/dev/null
[ -s "$out/overview.png" ] || { echo "browser-test: no screenshot"; failures=$((failures + 1)); }
if ((failures)); then
  echo "--- the page as the browser built it"; echo "$dom" | head -c 6000; echo
  echo "--- the server"; cat "$work/server.log"
  exit 1
fi
echo "browser-test: the page shows the journals' stations, line, list run and search; the export matches; screenshot $out/overview.png"

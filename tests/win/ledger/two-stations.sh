#!/usr/bin/env bash
# Two station processes under Wine on the test server's ledger at once, both from the same
# start, then the check of what each wrote and counted against the table.
#   two-stations.sh <win_ledger_station.exe> [tags-per-station]
set -uo pipefail
station=$1
tags=${2:-400}
root=$(cd "$(dirname "$0")/../../.." && pwd)
[ -n "${KORVEL_TEST_ODBC:-}" ] || { echo "KORVEL_TEST_ODBC names no database: skipped"; exit 77; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
# A start of this run's own, below which and far above which no other run issues identities.
start=$(printf '%04X000000' $(( (RANDOM % 0xFFFE) + 1 )))
"$root/scripts/wine-run" "$station" run "$start" "$tags" 0 first.txt &
first=$!
"$root/scripts/wine-run" "$station" run "$start" "$tags" 1 second.txt &
second=$!
wait $first && wait $second || { echo "a station ended with a failure"; exit 1; }
"$root/scripts/wine-run" "$station" check "$start" "$tags" first.txt second.txt

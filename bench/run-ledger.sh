#!/usr/bin/env bash
# Builds the shared database ledger's run without sanitizers (the Release build of the soak)
# and runs it against a throw-away PostgreSQL server of its own, stopped at the end: four
# stations at 25 000 tags each with connections dropped at random, then four stations against
# replies lost by a relay, a hung server and a constraint that refuses (2 000 tags each, one run
# per fault), then the ledger's round trips per tag next to a tag's cycle.
#   bash bench/run-ledger.sh [tags-per-station] [build-dir] [tags-per-fault-run]
#   (default 25000, build/bench-release, 2000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tags=${1:-25000}
build=${2:-$root/build/bench-release}
fault_tags=${3:-2000}

cmake -S "$root" -B "$build" -G Ninja -DKORVEL_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target ledger_stations_run >/dev/null
export KORVEL_PG_STATE=$build/pg-cluster.env
trap 'bash "$root/scripts/pg-cluster.sh" stop' EXIT
KORVEL_TEST_ODBC=$(bash "$root/scripts/pg-cluster.sh" start)
export KORVEL_TEST_ODBC
"$build/bin/ledger_stations_run" "$tags"
"$build/bin/ledger_stations_run" faults "$fault_tags"
"$build/bin/ledger_stations_run" bench

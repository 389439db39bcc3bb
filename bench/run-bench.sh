#!/usr/bin/env bash
# Builds the batch benchmark without sanitizers (they distort both time and instruction
# counts), prints its timings, then the program's own instructions per tag under callgrind.
#   bash bench/run-bench.sh [build-dir]      (default build/bench-release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench-release}
tags=10000

cmake -S "$root" -B "$build" -G Ninja -DKORVEL_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target batch_bench >/dev/null
"$build/bin/batch_bench" "$tags" 30 1000000

if ! command -v valgrind >/dev/null; then
    echo "valgrind is not installed (apt-get install valgrind): no instruction counts"
    exit 0
fi
profile=$(mktemp)
trap 'rm -f "$profile"' EXIT
# Collect inside the engine's tick only; the reader calls are the ReaderCall* pass-throughs.
valgrind --tool=callgrind --callgrind-out-file="$profile" "--toggle-collect=CBatchEngine::Tick(*" \
    "$build/bin/batch_bench" "$tags" 0 0 >/dev/null 2>&1
callgrind_annotate --inclusive=yes --threshold=100 "$profile" 2>/dev/null | tr -d , | awk -v tags="$tags" '
    /CBatchEngine::Tick\(/ { ticks = $1 }
    /ReaderCall/ { reader += $1 }
    END {
        printf "instructions per tag (instant reader calls): engine and gate %.0f, reader calls %.0f\n",
               (ticks - reader) / tags, reader / tags
    }'

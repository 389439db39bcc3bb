#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang's libFuzzer with address and undefined-behaviour
# checks) in build/fuzz, then runs each one over its seeds in tests/fuzz/corpus/<target> and
# for the given seconds more (default 60). Arguments after the seconds go to every target
# (for example -runs=10000000). Inputs found go to build/fuzz/corpus/<target>, a failing input
# to build/fuzz/artifacts/ with the target's log beside it. Fails when any target fails.
#   bash scripts/fuzz.sh [seconds per target] [libFuzzer options...]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true
build=build/fuzz

cmake -S tests/fuzz -B $build -G Ninja >/dev/null || exit 1
cmake --build $build -j"$(nproc)" >/dev/null || { cmake --build $build -j1; exit 1; }

mkdir -p $build/artifacts
failed=0
for seeds in tests/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  found=$build/corpus/$target
  log=$build/artifacts/$target.log
  mkdir -p "$found"
  if "$build/fuzz_$target" "$found" "$seeds" -max_total_time="$seconds" -max_len=512 -timeout=25 -print_final_stats=1 \
       -artifact_prefix="$build/artifacts/$target-" "$@" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $target: ${runs:-?} runs, no failure"
  else
    echo "fuzz $target: FAILED (log $log)"
    grep -E 'ERROR|property broken|SUMMARY|Test unit written' "$log" | head -5
    failed=1
  fi
done
exit $failed

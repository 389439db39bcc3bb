#!/usr/bin/env bash
# Runs one whole-program scenario several times over, as a soak of what a single run shows by
# chance (two stations at once, say), and ends with "N passed, N failed".
# usage: repeat-e2e.sh <korvel-e2e.exe> <bin folder> <out folder> <scenario> [runs=10]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 4 ]; then
  echo "usage: $0 <korvel-e2e.exe> <bin folder> <out folder> <scenario> [runs]" >&2
  exit 2
fi
runs=${5:-10}
passed=0 failed=0
# Each run's log is kept beside the scenario's as <scenario>-run<n>.log.
for run in $(seq "$runs"); do
  log=$3/$4-run$run.log
  if bash "$here/run-e2e.sh" "$1" "$2" "$3" "$4" >"$log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
  echo "run $run: $(tail -n1 "$log")"
done
echo "$4, $runs runs: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

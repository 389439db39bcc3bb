#!/usr/bin/env bash
# Builds the soak without sanitizers (a Release build of its own) and runs it: each
# identity kind on each chip type over 100 000 tags, with the last-tag check and without,
# then locking every tag on the chips that can be locked; "locking" runs the locking series alone.
#   bash bench/run-soak.sh [locking] [tags-per-combination] [build-dir]   (default 100000, build/bench-release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=()
if [[ ${1:-} == locking ]]; then
  mode=(locking)
  shift
fi
tags=${1:-100000}
build=${2:-$root/build/bench-release}

cmake -S "$root" -B "$build" -G Ninja -DKORVEL_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target batch_soak_run >/dev/null
"$build/bin/batch_soak_run" "${mode[@]}" "$tags"

#!/usr/bin/env bash
# Takes the operator's guide's pictures anew from the running program with the simulated
# reader (x86_64 build under Wine, headless on Xvfb): each of the eight pages in use, saved
# as docs/guide/<page>.png. Run it after a change that shows on a page, and commit the pictures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null
. scripts/env.sh
log=$(mktemp)
out=$(mktemp -d)
trap 'rm -rf "$log" "$out"' EXIT
{ cmake --preset win64 && cmake --build --preset win64 -j2 --target KorvelEM4305 KorvelRD korvel-e2e; } \
  >"$log" 2>&1 || { cat "$log"; exit 1; }
bash tests/e2e/run-e2e.sh build/win64/bin/korvel-e2e.exe build/win64/bin "$out" guide >"$log" 2>&1 \
  || { cat "$log"; exit 1; }
mkdir -p docs/guide
for picture in "$out"/guide-*.png; do
  name=${picture##*/guide-}
  cp "$picture" "docs/guide/$name"
  echo "guide-pictures: docs/guide/$name"
done

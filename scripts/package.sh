#!/usr/bin/env bash
# Builds the Windows release into dist/ (or the folder given): for x86 and x64 an installer
# (KorvelEM4305-<version>-<arch>.msi) and a zip of the same files to unpack and run. Both hold
# the program, the line's production overview (KorvelOverview.exe), the program's settings file with every setting explained, the operator's guide in English
# and in Chinese, the database administrator's scripts for a shared ledger and, kept apart in demo/, the simulated reader library with its scenario and a
# note. The x86 package is the one for the reader maker's 32-bit library. The maker's library is
# not shipped.
# usage: package.sh [output folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null
dist=$(realpath -m "${1:-dist}")
version=$(sed -n 's/^project(KorvelEM4305 VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package: no version in CMakeLists.txt's project()" >&2; exit 1; }

log=$(mktemp)
stage=$(mktemp -d)
trap 'rm -rf "$log" "$stage"' EXIT
for preset in win64 win32; do
  { cmake --preset $preset && cmake --build --preset $preset -j2 --target KorvelEM4305 KorvelOverview KorvelRD; } \
    >"$log" 2>&1 || { cat "$log"; exit 1; }
done
/usr/bin/python3 scripts/guide-html.py docs/guide.md "$stage/Guide.html" "KorvelEM4305 $version: operator's guide" >/dev/null
/usr/bin/python3 scripts/guide-html.py docs/guide.zh-CN.md "$stage/Guide.zh-CN.html" "KorvelEM4305 $version 操作指南" zh-CN >/dev/null

mkdir -p "$dist"
for arch in x86 x64; do
  bin=build/$([ $arch = x64 ] && echo win64 || echo win32)/bin
  name=KorvelEM4305-$version-$arch
  folder=$stage/$name
  mkdir -p "$folder/demo"
  cp "$bin/KorvelEM4305.exe" "$bin/KorvelOverview.exe" release/KorvelEM4305.ini "$stage/Guide.html" "$stage/Guide.zh-CN.html" \
    release/ledger-postgresql.sql release/ledger-sqlserver.sql "$folder/"
  cp "$bin/KorvelRD.Dll" release/demo/KorvelRD.scenario release/demo/README.txt "$folder/demo/"
  # Without their debugging sections the binaries shrink to less than half.
  "$([ $arch = x64 ] && echo x86_64 || echo i686)-w64-mingw32-strip" -s "$folder/KorvelEM4305.exe" "$folder/KorvelOverview.exe" "$folder/demo/KorvelRD.Dll"
  # Windows line ends for the text files an operator opens in Notepad.
  sed -i 's/$/\r/' "$folder/KorvelEM4305.ini" "$folder/demo/README.txt" "$folder"/ledger-*.sql
  rm -f "$dist/$name.zip" "$dist/$name.msi"
  (cd "$stage" && zip -qr -X "$dist/$name.zip" "$name")
  bash scripts/make-msi.sh "$folder" $arch "$version" "$dist/$name.msi"
done
ls -l "$dist"/KorvelEM4305-"$version"-*.{msi,zip} | awk '{print "package:", $NF, $5, "bytes"}'

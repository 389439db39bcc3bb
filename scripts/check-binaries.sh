#!/usr/bin/env bash
# Every Windows binary is built for its architecture and imports only Windows' own DLLs, and
# the simulated reader exports exactly the 33 entry points by their plain names.
# usage: check-binaries.sh                     the win64 and win32 builds' bin folders
#        check-binaries.sh <win64|win32> <dir>  the binaries anywhere under <dir> (a release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
allowed='^(kernel32|user32|gdi32|comctl32|comdlg32|shell32|shlwapi|advapi32|ole32|oleaut32|uxtheme|msvcrt|version|ws2_32|msimg32|odbc32)\.dll$'
status=0

check_folder() {
  local arch=$1 folder=$2 objdump format bin bad
  objdump=$([ "$arch" = win64 ] && echo x86_64-w64-mingw32-objdump || echo i686-w64-mingw32-objdump)
  format=$([ "$arch" = win64 ] && echo pei-x86-64 || echo pei-i386)
  local binaries=()
  mapfile -t binaries < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
  ((${#binaries[@]})) || { echo "check-binaries: no binaries in $folder"; status=1; return; }
  for bin in "${binaries[@]}"; do
    if ! "$objdump" -f "$bin" | grep -q "file format $format\$"; then
      echo "check-binaries: $bin is not $format"
      status=1
    fi
    bad=$("$objdump" -p "$bin" | awk '/DLL Name:/ {print tolower($3)}' | grep -Ev "$allowed" || true)
    if [ -n "$bad" ]; then
      echo "check-binaries: $bin imports non-system DLLs: $bad"
      status=1
    fi
    [ "$(basename "$bin")" = KorvelRD.Dll ] || continue
    expected=$(grep -E '^\s+[A-Za-z_0-9]+' "$root/simulator/KorvelRD.def" | awk '{print $1}' | sort)
    actual=$("$objdump" -p "$bin" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^[ \t]*\[/ {print $NF} on && /^$/ {on=0}' | sort)
    if [ "$expected" != "$actual" ] || [ "$(echo "$actual" | wc -l)" -ne 33 ]; then
      echo "check-binaries: $bin exports differ from simulator/KorvelRD.def"
      diff <(echo "$expected") <(echo "$actual") || true
      status=1
    fi
  done
}

if [ $# -eq 2 ]; then
  check_folder "$1" "$2"
  [ $status -eq 0 ] && echo "check-binaries: $1 binaries in $2 as expected"
else
  for arch in win64 win32; do
    check_folder $arch "$root/build/$arch/bin"
  done
  [ $status -eq 0 ] && echo "check-binaries: imports and exports as expected (win64, win32)"
fi
exit $status

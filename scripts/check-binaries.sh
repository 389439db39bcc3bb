#!/usr/bin/env bash
# Every Windows binary imports only Windows' own DLLs, and the simulated reader exports
# exactly the 33 entry points by their plain names, for both architectures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
allowed='^(kernel32|user32|gdi32|comctl32|comdlg32|shell32|shlwapi|advapi32|ole32|oleaut32|uxtheme|msvcrt|version|ws2_32|msimg32)\.dll$'
status=0
for arch in win64 win32; do
  objdump=$([ $arch = win64 ] && echo x86_64-w64-mingw32-objdump || echo i686-w64-mingw32-objdump)
  shopt -s nullglob nocaseglob
  binaries=("$root"/build/$arch/bin/*.exe "$root"/build/$arch/bin/*.dll)
  shopt -u nocaseglob
  ((${#binaries[@]})) || { echo "check-binaries: no binaries in build/$arch/bin"; status=1; continue; }
  for bin in "${binaries[@]}"; do
    bad=$("$objdump" -p "$bin" | awk '/DLL Name:/ {print tolower($3)}' | grep -Ev "$allowed" || true)
    if [ -n "$bad" ]; then
      echo "check-binaries: $arch/$(basename "$bin") imports non-system DLLs: $bad"
      status=1
    fi
  done
  dll="$root/build/$arch/bin/KorvelRD.Dll"
  if [ -f "$dll" ]; then
    expected=$(grep -E '^\s+[A-Za-z_0-9]+' "$root/simulator/KorvelRD.def" | awk '{print $1}' | sort)
    actual=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^[ \t]*\[/ {print $NF} on && /^$/ {on=0}' | sort)
    if [ "$expected" != "$actual" ] || [ "$(echo "$actual" | wc -l)" -ne 33 ]; then
      echo "check-binaries: $arch/KorvelRD.Dll exports differ from simulator/KorvelRD.def"
      diff <(echo "$expected") <(echo "$actual") || true
      status=1
    fi
  fi
done
[ $status -eq 0 ] && echo "check-binaries: imports and exports as expected (win64, win32)"
exit $status

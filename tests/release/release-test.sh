#!/usr/bin/env bash
# Tests of the Windows release that scripts/package.sh builds, under 64-bit Wine.
# usage: release-test.sh <dist folder> <version> <korvel-e2e.exe> <out folder> <check>
#   contents  both architectures: the zip and the installer hold the same expected files, the
#             version everywhere, binaries of their architecture importing only Windows' DLLs
#   msi       the x64 installer in a copy of the x11 Wine prefix: silent install with its
#             uninstall entry's folder and size, the program started from Program Files with the
#             simulated reader beside it, the x86 installer refused meanwhile, an upgrade by a
#             newer installer, and a silent uninstall that leaves only the operator's files
#   zip       the x64 zip unpacked into a folder with non-ASCII characters, started likewise
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/scripts/env.sh"
if [ $# -ne 5 ]; then
  echo "usage: $0 <dist folder> <version> <korvel-e2e.exe> <out folder> <contents|msi|zip>" >&2
  exit 2
fi
dist=$(realpath "$1") version=$2 driver=$(realpath "$3") out=$4 check=$5
files='Guide.html
Guide.zh-CN.html
KorvelEM4305.exe
KorvelEM4305.ini
KorvelOverview.exe
demo/KorvelRD.Dll
demo/KorvelRD.scenario
demo/README.txt
ledger-postgresql.sql
ledger-sqlserver.sql'
work=$(mktemp -d)
trap 'cleanup' EXIT
cleanup() {
  if [ "${KORVEL_WINE_ROOT:-}" = "$work/wine" ]; then
    "$WINESERVER64" -k 2>/dev/null || true
    "$WINESERVER64" -w 2>/dev/null || true
  fi
  rm -rf "$work"
}
fail() { echo "release-test $check: $*"; exit 1; }
expect() { [ "$2" = "$3" ] || fail "$1: expected \"$2\", seen \"$3\""; }
files_under() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }
windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
# Wine's helper processes inherit the standard streams: its output goes through a file.
wine_quiet() { "$WINE64" "$@" >"$work/wine.out" 2>&1 </dev/null; }
seconds_since() { echo "$(( ($(date +%s%N) - $1) / 1000000 ))" | sed 's/\(...\)$/.\1/'; }
unpack() { unzip -q "$dist/KorvelEM4305-$version-$1.zip" -d "$2"; echo "$2/KorvelEM4305-$version-$1"; }

check_contents() {
  local arch=$1 name=KorvelEM4305-$version-$1 preset folder extracted
  preset=$([ "$arch" = x64 ] && echo win64 || echo win32)
  folder=$(unpack "$arch" "$work/zip-$arch")
  expect "$name.zip: files" "$files" "$(files_under "$folder")"
  expect "$name.zip: top folder" "$name" "$(unzip -Z1 "$dist/$name.zip" | cut -d/ -f1 | sort -u)"
  msiextract -C "$work/msi-$arch" "$dist/$name.msi" >/dev/null
  extracted=$(find "$work/msi-$arch" -type d -name KorvelEM4305)
  # The installer adds the marker that makes its copy keep the records in ProgramData.
  diff -r -x KorvelEM4305.installed "$folder" "$extracted" >/dev/null || fail "$name.msi: its files differ from the zip's"
  [ -f "$extracted/KorvelEM4305.installed" ] || fail "$name.msi: no KorvelEM4305.installed marker"
  expect "$name.msi: install folder" "INSTALLDIR $([ "$arch" = x64 ] && echo ProgramFiles64Folder || echo ProgramFilesFolder) KorvelEM4305" \
    "$(msiinfo export "$dist/$name.msi" Directory | tr -d '\r' | awk -F'\t' '$1 == "INSTALLDIR" {print $1, $2, $3}')"
  expect "$name.msi: product version" "$version" \
    "$(msiinfo export "$dist/$name.msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductVersion" {print $2}')"
  expect "$name.msi: platform" "$([ "$arch" = x64 ] && echo x64 || echo Intel);1033" \
    "$(msiinfo suminfo "$dist/$name.msi" | sed -n 's/^Template: //p')"
  expect "$name.msi: the overview's shortcut" '--open' \
    "$(msiinfo export "$dist/$name.msi" Shortcut | tr -d '\r' | awk -F'\t' '$1 == "OverviewShortcut" {print $6}')"
  for field in FileVersion ProductVersion; do
    expect "$name: KorvelEM4305.exe's $field" "$version" \
      "$(strings -el "$folder/KorvelEM4305.exe" | grep -x -A1 "$field" | sed -n 2p)"
  done
  bash "$root/scripts/check-binaries.sh" "$preset" "$folder" >/dev/null || bash "$root/scripts/check-binaries.sh" "$preset" "$folder"
  for guide in Guide.html Guide.zh-CN.html; do
    grep -q 'load KorvelRD.dll fial!' "$folder/$guide" || fail "$name: $guide does not say what a missing library looks like"
    expect "$name: pictures in $guide" 9 "$(grep -o 'src="data:image/png' "$folder/$guide" | wc -l)"
  done
  # The Chinese guide is written in Chinese: most of its letters outside tags are Han characters.
  expect "$name: Guide.zh-CN.html's language" zh-CN "$(sed -n 's/^<html lang="\([^"]*\)">$/\1/p' "$folder/Guide.zh-CN.html")"
  han_share=$(/usr/bin/python3 -c 'import re,sys; t=re.sub(r"<[^>]*>|data:[^\"]*","",open(sys.argv[1],encoding="utf-8").read()); h=len(re.findall(r"[\u4e00-\u9fff]",t)); l=len(re.findall(r"[A-Za-z]",t)); print(100*h//max(h+l//5,1))' "$folder/Guide.zh-CN.html")
  [ "$han_share" -ge 50 ] || fail "$name: Guide.zh-CN.html is not mainly Chinese ($han_share % of its words)"
  echo "release-test contents: $name.zip and $name.msi hold the same $(echo "$files" | wc -l) files, version $version"
}

# Starts the released program in its folder with the simulated reader copied beside it, as
# the demo note tells the operator, and connects.
start_released() {
  cp "$1/demo/KorvelRD.Dll" "$1/demo/KorvelRD.scenario" "$1/"
  bash "$root/tests/e2e/run-e2e.sh" "$driver" "$1" "$out" released-program >"$work/e2e.log" 2>&1 \
    || { cat "$work/e2e.log"; fail "the released program in $1 did not start and connect"; }
  sed -n 's/^\(main window shown.*\)/release-test: \1/p' "$work/e2e.log"
}

# A Wine prefix of its own, copied from the x11 one: installs never touch the shared prefix.
private_prefix() {
  mkdir -p "$work/wine"
  cp -a "$KORVEL_PREFIX_X11" "$work/wine/x11"
  export KORVEL_WINE_ROOT=$work/wine
  . "$root/scripts/env.sh"
  export WINEPREFIX=$KORVEL_PREFIX_X11
}

uninstall_entries() {
  wine_quiet reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s
  tr -d '\r' <"$work/wine.out" | awk '/^HKEY/ {key=$0} /DisplayName/ && /KorvelEM4305 \(x64\)/ {print key}'
}
display_version() {
  wine_quiet reg query "$1" /v DisplayVersion
  tr -d '\r' <"$work/wine.out" | awk '/DisplayVersion/ {print $3}'
}
shortcuts() { find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/*' -name 'KorvelEM4305 (x64)*.lnk' -printf '%f\n' | sort; }
uninstall_value() {
  wine_quiet reg query "$1" /v "$2"
  tr -d '\r' <"$work/wine.out" | awk -v name="$2" '$1 == name {sub(/^ *[^ ]+ +[^ ]+ +/, ""); print}'
}

msiexec_timed() {
  local start
  start=$(date +%s%N)
  wine_quiet msiexec "$1" "$(windows_path "$2")" /qn || { cat "$work/wine.out"; fail "msiexec $1 $2 failed"; }
  echo "release-test: msiexec $1 $(basename "$2"): $(seconds_since "$start") s"
}

check_msi() {
  local msi=$dist/KorvelEM4305-$version-x64.msi installed entry newer folder size
  private_prefix
  installed=$WINEPREFIX/drive_c/Program\ Files/KorvelEM4305
  msiexec_timed /i "$msi"
  expect "installed files" "$(printf '%s\nKorvelEM4305.installed' "$files" | sort)" "$(files_under "$installed")"
  entry=$(uninstall_entries)
  [ -n "$entry" ] || fail "no Add/Remove Programs entry \"KorvelEM4305 (x64)\" after the install"
  expect "Add/Remove Programs entry's version" "$version" "$(display_version "$entry")"
  expect "Start-menu shortcuts after the install" "$(printf 'KorvelEM4305 (x64) Guide (Chinese).lnk\nKorvelEM4305 (x64) Guide.lnk\nKorvelEM4305 (x64) Production overview.lnk\nKorvelEM4305 (x64).lnk')" "$(shortcuts)"
  expect "Add/Remove Programs entry's folder" 'C:\Program Files\KorvelEM4305\' "$(uninstall_value "$entry" InstallLocation)"
  # Windows shows the size as EstimatedSize; Wine's installer leaves that 0 and keeps it as Size.
  size=$(uninstall_value "$entry" EstimatedSize)
  [ "$((${size:-0}))" -gt 0 ] || size=$(uninstall_value "$entry" Size)
  [ "$((${size:-0}))" -gt 0 ] || fail "the Add/Remove Programs entry has no size"
  start_released "$installed"

  # The other architecture's installer refuses while this one is installed.
  wine_quiet msiexec /i "$(windows_path "$dist/KorvelEM4305-$version-x86.msi")" /qn \
    && fail "the x86 installer installed beside the x64 program"
  [ ! -e "$WINEPREFIX/drive_c/Program Files (x86)/KorvelEM4305" ] || fail "the refused x86 installer left files"

  # The operator's own settings survive the upgrade; the program's files are replaced in place.
  echo '; changed by the operator' >>"$installed/KorvelEM4305.ini"
  newer=$(echo "$version" | awk -F. '{print $1 "." $2 "." $3 + 1}')
  folder=$(unpack x64 "$work/newer")
  bash "$root/scripts/make-msi.sh" "$folder" x64 "$newer" "$work/KorvelEM4305-$newer-x64.msi"
  msiexec_timed /i "$work/KorvelEM4305-$newer-x64.msi"
  entry=$(uninstall_entries)
  expect "Add/Remove Programs entries after the upgrade" 1 "$(echo "$entry" | grep -c .)"
  expect "Add/Remove Programs entry's version after the upgrade" "$newer" "$(display_version "$entry")"
  grep -q 'changed by the operator' "$installed/KorvelEM4305.ini" || fail "the upgrade replaced the operator's settings"
  expect "files after the upgrade" \
    "$(printf '%s\nKorvelEM4305.installed\nKorvelRD.Dll\nKorvelRD.scenario\nKorvelRD.trace' "$files" | sort)" \
    "$(files_under "$installed")"

  msiexec_timed /x "$work/KorvelEM4305-$newer-x64.msi"
  expect "Add/Remove Programs entry after the uninstall" "" "$(uninstall_entries)"
  expect "Start-menu shortcut after the uninstall" "" "$(shortcuts)"
  # Left: the settings the operator changed and the simulated reader the operator copied in.
  expect "files left after the uninstall" "$(printf 'KorvelEM4305.ini\nKorvelRD.Dll\nKorvelRD.scenario\nKorvelRD.trace')" \
    "$(files_under "$installed")"
  echo "release-test msi: installed, started, upgraded to $newer and removed"
}

# Starts the released overview in its folder, with its records folder beside it, and asks for
# its figures.
start_overview() {
  local port=$(( (RANDOM % 2000) + 43000 )) server answer=
  mkdir -p "$1/records"
  (cd "$1" && WINEPREFIX=${WINEPREFIX:-$KORVEL_PREFIX_NULL} exec "$WINE64" KorvelOverview.exe --port "$port") \
    >"$work/overview.out" 2>&1 </dev/null &
  server=$!
  for _ in $(seq 100); do
    answer=$(curl -sf "http://127.0.0.1:$port/api/overview" || true)
    [ -z "$answer" ] || break
    sleep 0.2
  done
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  grep -q '"readable":true' <<<"$answer" || { cat "$work/overview.out"; fail "the released overview in $1 did not answer: $answer"; }
  echo "release-test: the overview answered from $1"
}

check_zip() {
  local folder
  folder=$(unpack x64 "$work/工厂 Prüfung")
  start_released "$folder"
  start_overview "$folder"
  echo "release-test zip: started from $folder"
}

case $check in
  contents) check_contents x86; check_contents x64 ;;
  msi) check_msi ;;
  zip) check_zip ;;
  *) fail "unknown check" ;;
esac

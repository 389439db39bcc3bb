#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine needs to build and test, then makes the Wine prefixes.
# Idempotent: a second run checks and returns in about a second.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"

packages=(
  cmake ninja-build ccache g++ googletest clang-14 libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine64 xvfb xauth x11-apps imagemagick fonts-wqy-microhei
  # The release: installers, zips and the guide's HTML.
  wixl msitools zip unzip python3-markdown
  # The database ledger's tests: a throw-away PostgreSQL server reached through ODBC.
  postgresql odbc-postgresql unixodbc unixodbc-dev
  # The production overview: its HTTP and JSON libraries, the HTTP library's source for the
  # Windows builds, and the browser its page is tested in.
  libcpp-httplib-dev nlohmann-json3-dev dpkg-dev chromium curl
  # The records folder's index: the embedded database's source is made into one file with tcl.
  tcl make
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Unpacks a source package of the distribution into a temporary folder ($work/<package>-<version>)
# through a private list of source archives, leaving the machine's own lists as they are.
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
fetch_source() {
  local package=$1
  printf 'deb-src http://deb.debian.org/debian bookworm main\ndeb-src http://deb.debian.org/debian-security bookworm-security main\n' \
    > "$work/sources.list"
  mkdir -p "$work/lists/partial"
  local apt_source=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
                    -o "Dir::State::Lists=$work/lists")
  [ -f "$work/lists/.updated" ] || { apt-get "${apt_source[@]}" update -qq && touch "$work/lists/.updated"; }
  (cd "$work" && apt-get "${apt_source[@]}" source -qq "$package" >/dev/null 2>&1)
}

# The distribution builds the HTTP library for Linux alone, splitting its header from a shared
# library; the Windows builds compile the same version from its source, kept in the cache.
httplib_header=$KORVEL_HTTPLIB_SOURCE/httplib.h
if [ ! -f "$httplib_header" ]; then
  echo "setup: fetching the HTTP library's source for the Windows builds"
  fetch_source "cpp-httplib=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)"
  mkdir -p "$KORVEL_HTTPLIB_SOURCE"
  cp "$work"/cpp-httplib-*/httplib.h "$httplib_header"
fi

# The records folder's index is an embedded database built into the program from its source,
# the archive's version made into its one-file form, the same on Linux and both Windows builds.
sqlite_source=$KORVEL_SQLITE_SOURCE/sqlite3.c
if [ ! -f "$sqlite_source" ]; then
  echo "setup: fetching the embedded database's source"
  fetch_source sqlite3
  mkdir -p "$work/sqlite-build"
  (cd "$work/sqlite-build" && "$work"/sqlite3-*/configure --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
  mkdir -p "$KORVEL_SQLITE_SOURCE"
  cp "$work/sqlite-build/sqlite3.c" "$work/sqlite-build/sqlite3.h" "$KORVEL_SQLITE_SOURCE/"
fi

stamp_version=1
make_prefix() {
  local prefix=$1 driver=$2
  [ "$(cat "$prefix/.korvel-ready" 2>/dev/null)" = "$stamp_version" ] && return 0
  echo "setup: making the Wine prefix $prefix"
  rm -rf "$prefix"
  mkdir -p "$prefix"
  WINEPREFIX=$prefix "$WINE64" wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX=$prefix "$WINESERVER64" -w
  # Chinese texts of the dialogs ask for these faces; map them to the installed CJK font.
  for face in 宋体 新宋体 SimSun NSimSun; do
    WINEPREFIX=$prefix "$WINE64" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
  done
  if [ "$driver" = null ]; then
    WINEPREFIX=$prefix "$WINE64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  fi
  WINEPREFIX=$prefix "$WINESERVER64" -w
  echo "$stamp_version" > "$prefix/.korvel-ready"
}
make_prefix "$KORVEL_PREFIX_NULL" null
make_prefix "$KORVEL_PREFIX_X11" x11
echo "setup: ready"

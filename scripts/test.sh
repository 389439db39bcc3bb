#!/usr/bin/env bash
# The whole test run: set-up, the three builds, the binary checks, then every test
# (host first, the fuzz targets, then the Windows tests under Wine). Ends with ctest's summary.
# The database ledger's tests reach a throw-away PostgreSQL server, started here and stopped
# at the end whatever happens.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh || exit 1
. scripts/env.sh

# The compiler cache keeps a second run, in this clone or another, from compiling again what
# has not changed: paths are taken relative to the clone, and the build folder's path is left
# out of the key (only a debugger's idea of where the sources were depends on it).
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1

for preset in host win64 win32; do
  echo "== build $preset"
  cmake --preset $preset >/dev/null || exit 1
  cmake --build --preset $preset -j"$(nproc)" || exit 1
done
bash scripts/check-binaries.sh || exit 1

echo "== database server for the ledger tests"
trap 'bash scripts/pg-cluster.sh stop' EXIT
trap 'exit 130' INT TERM
KORVEL_TEST_ODBC=$(bash scripts/pg-cluster.sh start) || exit 1
export KORVEL_TEST_ODBC

echo "== host tests"
ctest --preset host -j"$(nproc)" --timeout 300
host=$?
echo "== fuzz targets (each over its seeds, then 3 seconds)"
bash scripts/fuzz.sh 3
fuzz=$?
echo "== Windows tests (x86_64 under Wine)"
# One Wine server per prefix for all the Windows tests: it saves a start per test program,
# and no program starts while a server ends. Stopped when the tests are done.
for prefix in "$KORVEL_PREFIX_NULL" "$KORVEL_PREFIX_X11"; do
  WINEPREFIX=$prefix "$WINESERVER64" -p </dev/null >/dev/null 2>&1 || true
done
ctest --preset win64 -j"$(nproc)" --timeout 300
win=$?
for prefix in "$KORVEL_PREFIX_NULL" "$KORVEL_PREFIX_X11"; do
  WINEPREFIX=$prefix "$WINESERVER64" -k </dev/null >/dev/null 2>&1 || true
done
exit $(( host || fuzz || win ))

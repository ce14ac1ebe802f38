#!/usr/bin/env bash
# The Windows leg of the tests: cross-builds with MinGW-w64 in build-win/,
# runs the whole suite under wine (the server's suites on a test server that
# wine reaches over TCP), the smoke test of the program, and a Windows
# station beside a Linux one (build/) on one server.
# Skipped, with a message, when MinGW-w64, wine or the tools that make
# SQLite's amalgamation and libpq are not installed.
set -euo pipefail
cd "$(dirname "$0")/.."

wine64=$(command -v /usr/lib/wine/wine64 wine64 2>/dev/null | head -1 || true)
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [ -z "$wine64" ]; then
  echo "Windows leg skipped: MinGW-w64 (g++-mingw-w64-x86-64-posix) or wine (wine64) is not installed."
  exit 0
fi
if ! command -v dpkg-source >/dev/null || ! command -v tclsh >/dev/null || ! command -v make >/dev/null; then
  echo "Windows leg skipped: making SQLite and libpq for Windows needs dpkg-dev, tcl and make."
  exit 0
fi

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 2 ] && jobs=2  # the machines are shared
start=$(date +%s)
cmake --preset windows
cmake --build build-win -j "$jobs"

# Make the wine prefix once, before the tests run side by side.
prefix=$PWD/build-win/wineprefix
if [ ! -f "$prefix/system.reg" ]; then
  WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEPREFIX=$prefix "$wine64" wineboot --init >/dev/null 2>&1 || true
  WINEPREFIX=$prefix "$(dirname "$wine64")/wineserver" -w 2>/dev/null || true
fi

# One wine server for the whole leg: left to itself it exits a few seconds
# after its last client, and a test starting in that moment loses its
# connection ("recvmsg: Connection reset by peer").
# Its services (started by the first program) are started here, away from
# ctest's pipes, which they would otherwise hold open and keep a test from
# ending.
wineserver="$(dirname "$wine64")/wineserver"
WINEPREFIX=$prefix "$wineserver" -p
trap 'WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true' EXIT
WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEPREFIX=$prefix "$wine64" wineboot </dev/null >/dev/null 2>&1 || true

ctest --test-dir build-win --output-on-failure --timeout 300 -j "$jobs"
scripts/smoke-win.sh build-win

# The mixed stations, with the Linux build's end-to-end tests.
if [ -f build/build.ninja ]; then
  cmake --build build -j "$jobs" --target program_screen_test exptypes recutil
  info=$PWD/build-win/stations-server.info
  trap 'scripts/pg-server.sh stop "$info"; WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true' EXIT
  scripts/pg-server.sh start "$info" tcp
  EXPTYPES_WINDOWS_BUILD=$PWD/build-win EXPTYPES_WINE=$wine64 EXPTYPES_WINDOWS_SERVER=$(head -n 1 "$info") \
    build/tests/e2e/program_screen_test --gtest_filter='Windows/*'
else
  echo "Windows and Linux stations together skipped: the Linux build (build/) is not there."
fi
echo "Windows leg took $(( $(date +%s) - start )) s."

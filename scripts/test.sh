#!/usr/bin/env bash
# Checks the sources' layout, builds everything and runs every test: once in
# the normal build, once more under AddressSanitizer and UBSan, where any
# finding fails the run; then a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

# The layout of the sources, first: it takes a second.
scripts/check-format.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEXPTYPES_TESTS=ON
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEXPTYPES_SANITIZE=ON -DEXPTYPES_TESTS=ON
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Every fuzz target for a short run from its seeds, two at a time; a finding
# fails the run (scripts/fuzz.sh runs them for longer).
scripts/fuzz.sh smoke "${FUZZ_SMOKE_SECONDS:-30}"

# Windows leg: the MinGW-w64 cross-build in build-win/, every test under
# wine, then the program itself under wine in tmux.
scripts/test-windows.sh

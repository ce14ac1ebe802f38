#!/usr/bin/env bash
# Checks that every C and C++ file git tracks is laid out as .clang-format
# says; with --fix, lays them out so.
#   scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
# One version for everyone: another lays a few constructs out differently.
format=clang-format-14
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [[ ${1:-} == --fix ]]; then
  "$format" -i "${files[@]}"
elif ! "$format" --dry-run --Werror "${files[@]}"; then
  echo "scripts/check-format.sh: the files above are not laid out as .clang-format says;" \
       "scripts/check-format.sh --fix lays them out" >&2
  exit 1
fi

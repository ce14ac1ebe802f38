#!/usr/bin/env bash
# Builds the fuzz targets (clang-14 with libFuzzer, AddressSanitizer and
# UBSan, in build-fuzz/) and runs them.
#   scripts/fuzz.sh list                 names of the targets
#   scripts/fuzz.sh TARGET [LIMIT [FLAGS]]  one target; LIMIT is seconds
#                                        ("600s") or a number of runs
#                                        ("10000000"), default 60s; FLAGS go
#                                        to libFuzzer ("-max_total_time=900")
#   scripts/fuzz.sh all [LIMIT]          every target, one after another
#   scripts/fuzz.sh smoke [SECONDS]      every target for SECONDS (30), two at
#                                        a time; fails on any finding
#   scripts/fuzz.sh plateau MINUTES [TARGET...]
#                                        every target (or those named) for
#                                        MINUTES, two at a time (FUZZ_AT_ONCE
#                                        sets how many); a table of runs,
#                                        inputs a second, coverage, and
#                                        whether the coverage still grew in
#                                        the second half; each target's
#                                        stamped log is left in
#                                        build-fuzz/plateau/TARGET
#   scripts/fuzz.sh alone TARGET [COUNT] up to COUNT (20) of the target's
#                                        inputs, each twice in a row, in one
#                                        process in turn and backwards, then
#                                        each in a process of its own: every
#                                        run of an input must leave the same
#                                        screen and files
# Each target starts from its seeds in fuzz/corpus/TARGET (kept in the
# repository, never written) and keeps what it finds new in
# build-fuzz/corpus/TARGET. A finding (crash, sanitizer report, hang over
# 10 s, more than 512 MB in one allocation or 2 GB in all) stops the run,
# fails the command and leaves its input in build-fuzz/findings/TARGET/: add
# it to fuzz/corpus/TARGET once it is fixed.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build-fuzz
targets=(settings language form regions help dictionary record_file calc_state browse_file work_table
         terminal_input console_records)

usage() { sed -n '2,32p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 1 ] || usage

build_targets() {
  if ! command -v clang++-14 >/dev/null; then
    echo "The fuzz targets need clang-14 and libclang-rt-14-dev (scripts/deps.sh test installs them)." >&2
    exit 1
  fi
  CC=clang-14 CXX=clang++-14 cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DEXPTYPES_TESTS=OFF -DEXPTYPES_FUZZ=ON >/dev/null
  cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-2}" >/dev/null
}

# run_target NAME LIMIT LOG [FLAGS...]: one run of a target; its status is
# the run's.
run_target() {
  local name=$1 limit=$2 log=$3
  shift 3
  local seeds=$repo/fuzz/corpus/$name corpus=$build/corpus/$name findings=$build/findings/$name/
  mkdir -p "$corpus" "$findings"
  local bound
  case $limit in
    *s) bound=(-max_total_time="${limit%s}") ;;
    *) bound=(-runs="$limit") ;;
  esac
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz/fuzz_$name" "${bound[@]}" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
      -max_len=20000 -print_final_stats=1 -artifact_prefix="$findings" "$@" "$corpus" "$seeds" >"$log" 2>&1
}

# stamp: each line of the input after the seconds since the start.
stamp() {
  local start=$SECONDS line
  while IFS= read -r line; do printf '%d %s\n' $((SECONDS - start)) "$line"; done
}

# plateau_row NAME LOG SECONDS: the table's row for a stamped log.
plateau_row() {
  local name=$1 log=$2 seconds=$3
  local runs cov half
  runs=$(grep -E ' stat::number_of_executed_units' "$log" | awk '{print $3}')
  cov=$(grep -oE '^[0-9]+ #[0-9]+.* cov: [0-9]+' "$log" | tail -1 | awk '{print $NF}')
  half=$(grep -oE '^[0-9]+ #[0-9]+.* cov: [0-9]+' "$log" | awk -v h=$((seconds / 2)) '$1 <= h {c = $NF} END {print c + 0}')
  printf '%-16s %10s %8s %6s %6s %s\n' "$name" "${runs:-0}" $(( ${runs:-0} / seconds )) "${cov:-0}" "$half" \
    "$([ "${cov:-0}" -gt "$half" ] && echo yes || echo no)"
}

# digests FILE...: "input digest" for every run of each input, each twice
# in a row in one process.
digests() {
  EXPTYPES_FUZZ_DIGEST=1 ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/fuzz_$name" -runs=2 \
    -artifact_prefix="$build/findings/$name/" "$@" 2>&1 | awk '/^Running: /{f = $2} /^fuzz digest: /{print f, $3}'
}

case $1 in
  list) printf '%s\n' "${targets[@]}" ;;
  alone)
    [ $# -ge 2 ] && printf '%s\n' "${targets[@]}" | grep -qx "$2" || usage
    build_targets
    name=$2
    mkdir -p "$build/findings/$name"
    mapfile -t inputs < <(find "$repo/fuzz/corpus/$name" "$build/corpus/$name" -type f 2>/dev/null | sort | head -n "${3:-20}")
    [ ${#inputs[@]} -gt 0 ] || { echo "$name: no inputs" >&2; exit 1; }
    logs=$(mktemp -d)
    trap 'rm -rf "$logs"' EXIT
    digests "${inputs[@]}" > "$logs/runs"
    backwards=()
    for ((i = ${#inputs[@]} - 1; i >= 0; i--)); do backwards+=("${inputs[i]}"); done
    digests "${backwards[@]}" >> "$logs/runs"
    for f in "${inputs[@]}"; do digests "$f" >> "$logs/runs"; done
    if [ ! -s "$logs/runs" ]; then
      echo "$name keeps no state between inputs: nothing to compare"
      exit 0
    fi
    differ=$(sort -u "$logs/runs" | awk '{n[$1]++} END {for (f in n) if (n[f] > 1) print f}')
    if [ -n "$differ" ]; then
      echo "$name: these inputs leave something else after other inputs:" >&2
      echo "$differ" >&2
      exit 1
    fi
    echo "$name: ${#inputs[@]} inputs, $(wc -l < "$logs/runs") runs, each input left the same screen and files every time"
    ;;
  plateau)
    [ $# -ge 2 ] || usage
    if [ $# -gt 2 ]; then
      for t in "${@:3}"; do printf '%s\n' "${targets[@]}" | grep -qx "$t" || usage; done
      targets=("${@:3}")
    fi
    build_targets
    seconds=$(( $2 * 60 ))
    # Kept after the run: when each target's coverage last grew is in its log.
    logs=$build/plateau
    mkdir -p "$logs"
    printf '%-16s %10s %8s %6s %6s %s\n' target runs "runs/s" cov "half" "grew in the second half"
    failed=()
    at_once=${FUZZ_AT_ONCE:-2}
    for ((i = 0; i < ${#targets[@]}; i += at_once)); do
      pids=()
      for t in "${targets[@]:i:at_once}"; do
        (run_target "$t" "${seconds}s" /dev/stdout | stamp > "$logs/$t"; exit "${PIPESTATUS[0]}") &
        pids+=("$!:$t")
      done
      for p in "${pids[@]}"; do
        wait "${p%%:*}" || failed+=("${p#*:}")
        plateau_row "${p#*:}" "$logs/${p#*:}" "$seconds"
      done
    done
    if [ ${#failed[@]} -gt 0 ]; then
      echo "findings in: ${failed[*]} (inputs in $build/findings/)" >&2
      exit 1
    fi
    ;;
  all)
    build_targets
    for t in "${targets[@]}"; do echo "== $t"; run_target "$t" "${2:-60s}" /dev/stdout; done
    ;;
  smoke)
    build_targets
    seconds=${2:-30}
    logs=$(mktemp -d)
    trap 'rm -rf "$logs"' EXIT
    failed=()
    # Two at a time: the machine's two cores.
    for ((i = 0; i < ${#targets[@]}; i += 2)); do
      pids=()
      for t in "${targets[@]:i:2}"; do
        run_target "$t" "${seconds}s" "$logs/$t" &
        pids+=("$!:$t")
      done
      for p in "${pids[@]}"; do
        if wait "${p%%:*}"; then
          echo "fuzz ${p#*:}: $(grep -E '^stat::number_of_executed_units' "$logs/${p#*:}" | awk '{print $2}') runs, no finding"
        else
          failed+=("${p#*:}")
          echo "fuzz ${p#*:}: FINDING" >&2
          tail -60 "$logs/${p#*:}" >&2
        fi
      done
    done
    if [ ${#failed[@]} -gt 0 ]; then
      echo "Fuzz smoke run failed: ${failed[*]} (inputs in $build/findings/)" >&2
      exit 1
    fi
    ;;
  *)
    printf '%s\n' "${targets[@]}" | grep -qx "$1" || usage
    build_targets
    name=$1 limit=${2:-60s}
    shift $(($# < 2 ? $# : 2))
    run_target "$name" "$limit" /dev/stdout "$@"
    ;;
esac

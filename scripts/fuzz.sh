#!/usr/bin/env bash
# Fuzzes the engine with libFuzzer (clang-14, AddressSanitizer and
# UndefinedBehaviorSanitizer), in its own build directory build/fuzz, or in
# $TARN_FUZZ_BUILD_DIR: a build configured with -DTARN_FUZZ=ON already (the
# test command's sanitizer build, whose objects the fuzz targets share).
#
#   scripts/fuzz.sh <target> <seconds> [libFuzzer options...]
#                                        fuzz one target (lexer, parser,
#                                        machine, expander, estimate, desktop,
#                                        wasm_layer, probe, reports, set)
#   scripts/fuzz.sh --all <seconds>      build every target and fuzz them all at
#                                        once from their seeds alone; fails
#                                        when any one fails (the test command)
#   scripts/fuzz.sh --build              build every target, run nothing
#
# A run starts from the target's committed seeds (fuzz/seeds/<target>) with
# its dictionary, and fails on any crash, sanitizer report, leak, input that
# runs longer than 10 s, or memory above 2 GB. New inputs the fuzzer finds go
# to build/fuzz/corpus/<target> (kept from run to run; --all starts afresh in
# build/fuzz/fresh-corpus), a failing input to
# build/fuzz/artifacts/<target>/, the log to build/fuzz/logs/<target>.log;
# nothing of that is committed.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(lexer parser machine expander estimate desktop wasm_layer probe reports set)
build_dir=${TARN_FUZZ_BUILD_DIR:-build/fuzz}

usage() {
  echo "usage: scripts/fuzz.sh <$(IFS='|'; echo "${targets[*]}")> <seconds> [libFuzzer options] | --all <seconds> | --build" >&2
  exit 2
}

dictionary_of() {
  case "$1" in
    machine) echo fuzz/dict/machine.dict ;;
    desktop) echo fuzz/dict/desktop.dict ;;
    *) echo fuzz/dict/nc.dict ;;
  esac
}

build() {
  if [[ -n "${TARN_FUZZ_BUILD_DIR:-}" ]]; then
    cmake --build "$build_dir" -j "${FUZZ_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "$@"
    return
  fi
  local launcher=()
  command -v ccache >/dev/null 2>&1 \
    && launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_SLOPPINESS=pch_defines,time_macros;ccache")
  cmake -S . -B "$build_dir" -G Ninja "${launcher[@]}" -DTARN_FUZZ=ON -DTARN_WERROR=ON -DTARN_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" >/dev/null
  cmake --build "$build_dir" -j "${FUZZ_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "$@"
}

# Runs one target for the given seconds; the log goes to its file, and the
# exit status is the fuzzer's (non-zero on any failure).
run() {
  local target=$1 seconds=$2 corpus=$3
  shift 3
  local artifacts=$build_dir/artifacts/$target
  mkdir -p "$corpus" "$artifacts" "$build_dir/logs"
  # The first corpus directory receives new inputs; the seeds stay as committed.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build_dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=2048 -dict="$(dictionary_of "$target")" -artifact_prefix="$artifacts/" \
      -print_final_stats=1 "$@" "$corpus" "fuzz/seeds/$target" >"$build_dir/logs/$target.log" 2>&1
}

report() {
  local target=$1 status=$2 log=$build_dir/logs/$1.log
  if [[ $status -eq 0 ]]; then
    echo "fuzz $target: ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs)" >&2
  else
    echo "fuzz $target: FAILED (exit $status); the end of $log:" >&2
    tail -n 60 "$log" >&2
  fi
}

[[ $# -ge 1 ]] || usage
command -v clang++-14 >/dev/null 2>&1 || ./scripts/setup.sh

case "$1" in
  --build)
    build fuzzers
    ;;
  --all)
    [[ $# -eq 2 ]] || usage
    build fuzzers
    # Side by side: one core each.
    declare -A pids=()
    for target in "${targets[@]}"; do
      # A fresh corpus each time, so every such run starts from the seeds alone.
      rm -rf "$build_dir/fresh-corpus/$target"
      run "$target" "$2" "$build_dir/fresh-corpus/$target" &
      pids[$target]=$!
    done
    failed=0
    for target in "${targets[@]}"; do
      status=0
      wait "${pids[$target]}" || status=$?
      report "$target" "$status"
      (( status == 0 )) || failed=1
    done
    exit "$failed"
    ;;
  *)
    [[ $# -ge 2 ]] || usage
    [[ " ${targets[*]} " == *" $1 "* ]] || usage
    build "fuzz_$1"
    status=0
    run "$1" "$2" "$build_dir/corpus/$1" "${@:3}" || status=$?
    report "$1" "$status"
    exit "$status"
    ;;
esac

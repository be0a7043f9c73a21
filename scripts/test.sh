#!/usr/bin/env bash
# Builds everything and runs every test:
#   1. the engine for wasm32-wasi (clang-14, unity sources), whose self-check
#      joins the suite;
#   2. one clang-14 build under AddressSanitizer and UndefinedBehaviorSanitizer
#      (unity sources) whose libraries a fuzz target aims at carry libFuzzer's
#      coverage hooks too: the whole suite runs on it, but for the page checks
#      in chromium, the node checks of web/'s modules and the tests labelled
#      "slow" (they run in step 4);
#   3. every libFuzzer target of that build for 20 seconds over its seeds
#      (scripts/fuzz.sh);
#   4. the whole suite with g++, warnings as errors, optimised, every source
#      of the libraries and programs compiled on its own with no precompiled
#      header, so that a source that does not include what it uses fails
#      (ends with CTest's summary), but for the outside readers run in step 2;
#      the benchmarks are built too, except under CI.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

# Every stage's wall time, printed at the end of the run (also when a stage
# fails), so a change shows what it costs.
stage_names=()
stage_seconds=()
stage_started=0
run_started=$(date +%s)
stage() {
  stage_end
  stage_names+=("$1")
  stage_started=$(date +%s)
  echo "== $1" >&2
}
stage_end() {
  if ((stage_started)); then
    stage_seconds+=($(( $(date +%s) - stage_started )))
    stage_started=0
  fi
}
print_stage_times() {
  local status=$?
  stage_end
  {
    echo "== stage times (${jobs} cores)"
    for i in "${!stage_seconds[@]}"; do
      printf '%6d s  %s\n' "${stage_seconds[$i]}" "${stage_names[$i]}"
    done
    printf '%6d s  total\n' $(( $(date +%s) - run_started ))
  } >&2
  exit "$status"
}
trap print_stage_times EXIT

# A compiler cache where one is installed; without it (or with an empty
# cache) the builds only take longer. ccache keeps the objects of sources
# compiled with a precompiled header only with this sloppiness.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_SLOPPINESS=pch_defines,time_macros;ccache")
fi
# The desktop's stores hold the same site in the sanitizer and the optimised
# build (and the window tests' store once more): each file of it is
# compressed once, for all of them.
asset_cache=("-DTARN_ASSET_CACHE_DIR=$PWD/build/asset-cache")

stage "WebAssembly build (wasm32-wasi)"
# Unity sources: every source is compiled on its own in the optimised build.
cmake -S . -B build/wasm -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake "${launcher[@]}" \
  -DTARN_WASM=ON -DTARN_UNITY=ON -DTARN_WERROR=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/wasm -j "$jobs"

stage "AddressSanitizer + UndefinedBehaviorSanitizer build (clang-14, with the libFuzzer targets)"
# Unity sources: this build is compiled from scratch on a fresh machine.
# The test programs that only the checks labelled "slow" run are left out
# (TARN_SLOW_CHECKS=OFF): those checks run in the optimised build.
cmake -S . -B build/sanitize -G Ninja "${launcher[@]}" "${asset_cache[@]}" -DCMAKE_CXX_COMPILER=clang++-14 -DTARN_SANITIZE=ON \
  -DTARN_FUZZ=ON -DTARN_UNITY=ON -DTARN_WERROR=ON -DTARN_BENCH=OFF -DTARN_SLOW_CHECKS=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" >/dev/null
cmake --build build/sanitize -j "$jobs"
stage "AddressSanitizer + UndefinedBehaviorSanitizer suite"
# The page checks in chromium and the node checks of web/'s modules exercise
# only the scripts of web/ (and the WebAssembly engine), no code of this
# build; they run once, against the optimised build that carries the engine.
# The tests labelled "slow" repeat, many times over, code the others run here
# too (whole fits, end to end): they run once, in the optimised build, where
# they take a fraction of the time.
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build/sanitize -j "$jobs" --output-on-failure -LE slow \
  -E '^web-(browser\..*|machine-browser|estimate-browser|modules)$'

stage "libFuzzer targets (20 s each)"
TARN_FUZZ_BUILD_DIR=build/sanitize ./scripts/fuzz.sh --all 20

stage "g++ optimised build"
# The libraries and programs file by file with nothing included for them (a
# source that uses a header it does not include fails here), the test
# executables as unity sources.
# The programs that only the outside readers' checks run are left out
# (TARN_READER_CHECKS=OFF): those checks ran against the sanitizer build.
# Under CI the benchmarks are left out: nothing there runs them, and building
# them is half a minute of a two-core run; a developer's test run builds them
# for build/host/bench/.
bench=ON
[[ "${CI:-}" == true ]] && bench=OFF
cmake -S . -B build/host -G Ninja "${launcher[@]}" "${asset_cache[@]}" -DTARN_WERROR=ON -DTARN_UNITY_TESTS=ON \
  -DTARN_READER_CHECKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DTARN_WASM_BUILD_DIR="$PWD/build/wasm" -DTARN_BENCH="$bench" >/dev/null
cmake --build build/host -j "$jobs"
stage "g++ optimised suite"
# The outside readers (browser, tidy, LibreOffice) already ran against the
# sanitizer build; the optimised build runs everything else but the bound of
# the window's start over, a check by hand of several minutes.
ctest --test-dir build/host -j "$jobs" --output-on-failure -LE consumers -E '^desktop-window-start-over-bound$'

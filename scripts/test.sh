#!/usr/bin/env bash
# Builds everything and runs every test:
#   1. the engine for wasm32-wasi (clang-14), whose self-check joins the suite;
#   2. the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer,
#      but for the page checks in chromium (they run in step 4);
#   3. every libFuzzer target for 20 seconds over its seeds (scripts/fuzz.sh);
#   4. the whole suite with g++, warnings as errors, optimised (ends with CTest's
#      summary), but for the whole fits and the outside readers run in step 2.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

echo "== WebAssembly build (wasm32-wasi)" >&2
cmake -S . -B build/wasm -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake \
  -DTARN_WASM=ON -DTARN_WERROR=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/wasm -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer" >&2
cmake -S . -B build/asan -G Ninja -DTARN_SANITIZE=ON -DTARN_WERROR=ON -DTARN_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" >/dev/null
cmake --build build/asan -j "$jobs"
# The page checks in chromium exercise only the scripts of web/; they run once,
# against the optimised build that carries the WebAssembly engine.
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build/asan -j "$jobs" --output-on-failure \
  -E '^web-(browser|machine-browser)$'

echo "== libFuzzer targets, 20 s each" >&2
./scripts/fuzz.sh --all 20

echo "== g++ build" >&2
cmake -S . -B build/host -G Ninja -DTARN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DTARN_WASM_BUILD_DIR="$PWD/build/wasm" >/dev/null
cmake --build build/host -j "$jobs"
# The whole fits and the outside readers (browser, tidy, LibreOffice) already
# ran against the sanitizer build; the optimised build runs everything else.
ctest --test-dir build/host -j "$jobs" --output-on-failure -LE 'slow|consumers'

#!/usr/bin/env bash
# Builds tarn and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/host -j "$(nproc 2>/dev/null || echo 2)" --target tarn
./build/host/apps/tarn-cli/tarn estimate samples/pocket.nc

#!/usr/bin/env bash
# Configures and builds a Release build (assertions on) in build/ (or $QVR_BUILD_DIR).
# Extra arguments are passed to cmake at configure time.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh"
build=${QVR_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"

#!/usr/bin/env bash
# Builds and runs every test. With --sanitize it also builds and runs the suite
# under AddressSanitizer with UndefinedBehaviorSanitizer, and under ThreadSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
run() {
  local dir=$1; shift
  QVR_BUILD_DIR=$dir "$here/scripts/build.sh" "$@"
  ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --timeout 600
}
run "${QVR_BUILD_DIR:-$here/build}"
if [ "${1:-}" = "--sanitize" ]; then
  run "$here/build-asan" -DQVR_SANITIZE=address -DQVR_BUILD_BENCH=OFF
  TSAN_OPTIONS="halt_on_error=1" run "$here/build-tsan" -DQVR_SANITIZE=thread -DQVR_BUILD_BENCH=OFF
fi

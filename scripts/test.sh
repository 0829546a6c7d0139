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

# The avx512 and avx512m members once more, on emulated AVX-512 intrinsics
# (QVR_EMULATE_AVX512), so that they run on processors without AVX-512 too: only
# the test binaries whose tests call per-path members are built and run.
emulated() {
  local dir=$here/build-emu
  local bins=() labels
  mapfile -t bins < <(grep -rlE 'QVR_REQUIRE_PATH|path_supported' --include='*.cpp' --exclude='probe_*' "$here/tests" |
    sed -e "s|^$here/tests/||" -e 's|/[^/]*$||' | grep -v -e '^common$' -e '\.cpp$' | sort -u | tr '/' '_' | sed 's/^/test_/')
  [ ${#bins[@]} -gt 0 ] || return 0
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVR_EMULATE_AVX512=ON -DQVR_BUILD_BENCH=OFF >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target "${bins[@]}"
  labels="^($(IFS='|'; echo "${bins[*]}"))\$"
  ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --timeout 600 -L "$labels"
}
emulated
if [ "${1:-}" = "--sanitize" ]; then
  run "$here/build-asan" -DQVR_SANITIZE=address -DQVR_BUILD_BENCH=OFF
  TSAN_OPTIONS="halt_on_error=1" run "$here/build-tsan" -DQVR_SANITIZE=thread -DQVR_BUILD_BENCH=OFF
fi

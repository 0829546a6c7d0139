#!/usr/bin/env bash
# Builds and runs every test. With --sanitize it also builds and runs the suite
# under AddressSanitizer with UndefinedBehaviorSanitizer, and under ThreadSanitizer.
# The build goes to build/ (or $QVR_BUILD_DIR); the emulated AVX-512 build and the
# sanitizer builds go to the same name with -emu, -asan and -tsan appended.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QVR_BUILD_DIR:-$here/build}
run() {
  local dir=$1; shift
  QVR_BUILD_DIR=$dir "$here/scripts/build.sh" "$@"
  ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --timeout 600
}
run "$build"

# Whether this processor runs the avx512 members natively (the five feature
# flags that path needs, as the kernel reports them).
native_avx512() {
  local flags
  flags=" $(grep -m1 '^flags' /proc/cpuinfo 2>/dev/null | cut -d: -f2) "
  for f in avx512f avx512cd avx512bw avx512dq avx512vl; do
    [[ $flags == *" $f "* ]] || return 1
  done
}

# The avx512 and avx512m members once more, on emulated AVX-512 intrinsics
# (QVR_EMULATE_AVX512), so that they run on processors without AVX-512 too:
# only the test binaries labelled per_path (those whose tests call per-path
# members, see tests/CMakeLists.txt) are built and run. Where the processor
# runs AVX-512 itself, the run above has covered those members already
# (QVR_EMULATED=1 runs the emulated build all the same).
emulated() {
  local dir=$build-emu
  if [ "${QVR_EMULATED:-}" != 1 ] && native_avx512; then
    echo "test.sh: this processor runs AVX-512; no emulated build"
    return 0
  fi
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVR_EMULATE_AVX512=ON -DQVR_BUILD_BENCH=OFF >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target qvr_per_path_tests
  ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --timeout 600 -L '^per_path$'
}
emulated
if [ "${1:-}" = "--sanitize" ]; then
  run "$build-asan" -DQVR_SANITIZE=address -DQVR_BUILD_BENCH=OFF
  TSAN_OPTIONS="halt_on_error=1" run "$build-tsan" -DQVR_SANITIZE=thread -DQVR_BUILD_BENCH=OFF
fi

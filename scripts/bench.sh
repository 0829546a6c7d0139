#!/usr/bin/env bash
# Builds and runs every benchmark program (or those named as arguments, e.g. level1).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/build.sh"
build=${QVR_BUILD_DIR:-$here/build}
if [ $# -gt 0 ]; then progs=("$@"); else progs=($(cd "$build/bench" && ls bench_* | sed 's/^bench_//')); fi
for p in "${progs[@]}"; do "$build/bench/bench_$p" --benchmark_min_time=0.2; done

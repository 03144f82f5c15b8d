#!/bin/bash
# The native benchmarks: builds a plain Release tree (no sanitizers) in build/release and runs
# our reader and update sequence against StormLib on the same archives (nothing under Wine).
# They print figures; nothing here passes or fails on speed.
#   TP_BENCH_REPS   repetitions per benchmark (default 7)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${TP_JOBS:-2}"
reps="${TP_BENCH_REPS:-7}"

cmake --preset release >/dev/null
cmake --build build/release -j "$jobs" --target read_bench update_bench
mkdir -p build/release/bench-data
build/release/bin/read_bench build/release/bench-data/read_bench.mpq "$reps"
build/release/bin/update_bench build/release/bench-data/read_bench.mpq "$reps"

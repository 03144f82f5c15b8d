#!/bin/bash
# The run benchmarks, under Wine with a virtual display: the real program from the click on
# "开始修改" to its closing box against the same archive work from a plain program that logs
# nothing (run_bench), what the pieces of a log append cost (log_box_bench), and our update
# sequence natively and under Wine on the same archive (sequence_bench). They print figures;
# nothing here passes or fails on speed.
#   TP_BENCH_REPS   repetitions per benchmark (default 5; the figures are medians)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${TP_JOBS:-2}"
reps="${TP_BENCH_REPS:-5}"

cmake --preset win32 >/dev/null
cmake --build build/win32 -j "$jobs" --target run_bench log_box_bench sequence_bench
cmake --preset release >/dev/null
cmake --build build/release -j "$jobs" --target sequence_bench mpqtool

# The generated patch archive of about 100 MB and 3000 members, with its kelmo.mpq.
data="$root/build/win32/bench-data"
if [ ! -f "$data/samples/War3Patch.mpq" ] || [ ! -f "$data/samples/kelmo.mpq" ]; then
    mkdir -p "$data"
    build/release/bin/mpqtool make-samples "$data/samples" 7 --size 100 --count 3000
fi

source scripts/wine-env.sh
tp_use_tree win32
trap tp_stop_env EXIT
tp_start_display
tp_start_wine
samples="$(winepath -w "$data/samples")"

echo "== our update sequence, natively"
native="$(build/release/bin/sequence_bench "$data/samples" "$reps")"
echo "$native"
echo "== the same, under Wine"
wined="$(wine build/win32/bin/sequence_bench.exe "$samples" "$reps" | tr -d '\r')"
echo "$wined"
paste <(echo "$native" | grep '^whole-ms') <(echo "$wined" | grep '^whole-ms') |
    awk '{ printf "Wine/native: first run %.2f, second run %.2f\n", $5 / $2, $6 / $3 }'
# The sequences above leave hundreds of megabytes to be written back; on the disk before
# the next figures, not during them.
sync
echo "== the log box's appends under Wine"
wine build/win32/bin/log_box_bench.exe "$reps"
sync
echo "== the program's run under Wine against the plain archive work"
wine build/win32/bin/run_bench.exe "$samples" "$reps"

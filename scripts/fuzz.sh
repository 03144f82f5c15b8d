#!/bin/bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build/fuzz and runs each one
# for a bounded time. Any crash, leak, timeout or sanitizer finding fails the run.
#   TP_FUZZ_SECONDS   time for the archive fuzzer (default 60); other targets get a quarter.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${TP_FUZZ_SECONDS:-60}"
jobs="${TP_JOBS:-$(nproc)}"

cmake --preset fuzz >/dev/null
# grep reads to the end (no -q): an early exit would fail ninja with SIGPIPE under pipefail.
if ! ninja -C build/fuzz -t targets all 2>/dev/null | grep '^fuzzers:' >/dev/null; then
    echo "no fuzz targets yet"
    exit 0
fi
cmake --build build/fuzz --target fuzzers -j "$jobs"

# Seeds: the archives the interop tests make, when those tests exist.
seeds="build/fuzz/seeds"
mkdir -p "$seeds"
if [ -x build/native/bin/mpq_interop_tests ]; then
    mkdir -p "$seeds/fuzz_mpq_archive"
    TP_FUZZ_SEEDS="$root/$seeds/fuzz_mpq_archive" build/native/bin/mpq_interop_tests \
        --gtest_brief=1 >/dev/null 2>&1 || true
fi

# The texture decoder's seeds: a JPEG-coded texture from its test, the sample's palettized ones.
if [ -x build/native/bin/blp_tests ] && [ -x build/native/bin/mpqtool ]; then
    mkdir -p "$seeds/fuzz_blp"
    TP_FUZZ_SEEDS="$root/$seeds/fuzz_blp" build/native/bin/blp_tests \
        --gtest_filter='Blp.*' --gtest_brief=1 >/dev/null 2>&1 || true
    build/native/bin/mpqtool make-samples "$seeds/fuzz_blp.samples" 1 >/dev/null 2>&1 &&
        find "$seeds/fuzz_blp.samples/theme" -name '*.blp' -exec cp {} "$seeds/fuzz_blp/" \;
    rm -rf "$seeds/fuzz_blp.samples"
fi
# The model check's seeds: the sample theme's models.
if [ -x build/native/bin/mpqtool ]; then
    mkdir -p "$seeds/fuzz_mdx"
    build/native/bin/mpqtool make-samples "$seeds/fuzz_mdx.samples" 1 >/dev/null 2>&1 &&
        find "$seeds/fuzz_mdx.samples/theme" -name '*.mdx' -exec cp {} "$seeds/fuzz_mdx/" \;
    rm -rf "$seeds/fuzz_mdx.samples"
fi

status=0
for fuzzer in build/fuzz/bin/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name="$(basename "$fuzzer")"
    t=$(( seconds / 4 ))
    [ "$name" = fuzz_mpq_archive ] && t=$seconds
    [ "$t" -ge 1 ] || t=1
    corpus="build/fuzz/corpus/$name"
    mkdir -p "$corpus" "$seeds/$name" "build/fuzz/findings/$name"
    # The updater starts from the same archives; its runs write files, so inputs stay small.
    extra=()
    max_len=1048576
    if [ "$name" = fuzz_mpq_update ]; then
        mkdir -p "$seeds/fuzz_mpq_archive"
        extra=("$seeds/fuzz_mpq_archive")
        max_len=262144
    fi
    echo "-- $name for ${t}s"
    if ! "$fuzzer" "$corpus" "$seeds/$name" "${extra[@]}" -max_total_time="$t" -timeout=10 \
        -rss_limit_mb=2048 -max_len="$max_len" -print_final_stats=1 \
        -artifact_prefix="build/fuzz/findings/$name/" >"build/fuzz/$name.log" 2>&1; then
        echo "FAILED: $name found a fault; see build/fuzz/$name.log and build/fuzz/findings/$name/"
        tail -40 "build/fuzz/$name.log"
        status=1
    else
        grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "build/fuzz/$name.log" | sed 's/^/   /'
    fi
done
exit $status

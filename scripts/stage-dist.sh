#!/bin/bash
# Copies what a player gets from the Windows build tree into dist/ (and mpqtool.exe for
# theme makers), with the sample data: dist/kelmo.mpq (the companion archive beside the
# program) and dist/sample/War3Patch.mpq (a game folder to point the program at).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
rm -rf dist
mkdir -p dist
for f in ThemePatcher.exe SFmpq.dll Skin.dll mpqtool.exe; do
    if [ -f "build/win32/bin/$f" ]; then
        cp "build/win32/bin/$f" dist/
    fi
done

# The sample archives come from mpqtool make-samples with a fixed seed, so every
# staging gives the same data. Any build of mpqtool will do: native first, then
# the Windows ones under Wine.
sample_seed=1
samples="$(mktemp -d)"
trap 'rm -rf "$samples"' EXIT
made=no
if [ -f build/native/build.ninja ]; then
    cmake --build build/native --target mpqtool >/dev/null 2>&1 || true
fi
if [ -x build/native/bin/mpqtool ]; then
    build/native/bin/mpqtool make-samples "$samples" "$sample_seed" && made=yes
fi
if [ "$made" = no ]; then
    for tree in win32 win64; do
        [ -f "build/$tree/bin/mpqtool.exe" ] || continue
        if [ "$tree" = win64 ]; then wine_flag=--win64; else wine_flag=; fi
        # Wine sees the Linux file system as drive Z:.
        if scripts/wine-run $wine_flag "build/$tree/bin/mpqtool.exe" make-samples \
            "Z:${samples//\//\\}" "$sample_seed" </dev/null; then
            made=yes
            break
        fi
    done
fi
if [ "$made" = yes ]; then
    mkdir -p dist/sample
    cp "$samples/kelmo.mpq" dist/
    cp "$samples/War3Patch.mpq" dist/sample/
else
    echo "stage-dist: no mpqtool to make the sample archives with; dist/ has none" >&2
fi

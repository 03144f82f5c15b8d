#!/bin/bash
# Builds what a player gets and packs it: build/ThemePatcher.zip holds the program, its two
# libraries, mpqtool.exe for theme makers and README.txt (the README's sections for players
# and for theme makers), to be unpacked beside the player's own kelmo.mpq and skin.dat. The
# sample archives of dist/ stay out of it.
#   scripts/package.sh            set up, build build/win32, stage dist/, pack
#   TP_PACKAGE_NO_BUILD=1 ...     pack what dist/ already holds
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${TP_JOBS:-$(nproc)}"

if [ -z "${TP_PACKAGE_NO_BUILD:-}" ]; then
    ./scripts/setup.sh
    cmake --preset win32 >/dev/null
    cmake --build build/win32 -j "$jobs"
    ./scripts/stage-dist.sh
fi

program=(ThemePatcher.exe SFmpq.dll Skin.dll mpqtool.exe)
for f in "${program[@]}"; do
    if [ ! -f "dist/$f" ]; then
        if [ "$f" = mpqtool.exe ]; then
            echo "package: dist/$f is missing; theme makers would have no tool to build kelmo.mpq" >&2
        else
            echo "package: dist/$f is missing; the program would not start without it" >&2
        fi
        exit 1
    fi
done

staging="$(mktemp -d)"
trap 'rm -rf "$staging"' EXIT
mkdir "$staging/ThemePatcher"
cp "${program[@]/#/dist/}" "$staging/ThemePatcher/"
# Notepad on the players' systems reads UTF-8 when the file starts with a byte-order mark.
# The text is the README's sections for players and for theme makers, each up to the next
# section.
{
    printf '\xef\xbb\xbf'
    awk '/^## (给玩家|给主题作者)/ { on = 1; print; next } /^## / { on = 0 } on' README.md |
        sed 's/$/\r/'
} >"$staging/ThemePatcher/README.txt"
if [ "$(wc -l <"$staging/ThemePatcher/README.txt")" -lt 10 ]; then
    echo "package: README.md has no section for players" >&2
    exit 1
fi
if ! grep -q '^## 给主题作者' "$staging/ThemePatcher/README.txt"; then
    echo "package: README.md has no section for theme makers" >&2
    exit 1
fi

zip_path="$root/build/ThemePatcher.zip"
mkdir -p build
rm -f "$zip_path"
(cd "$staging" && zip -q -r -X "$zip_path" ThemePatcher)
unzip -l "$zip_path"

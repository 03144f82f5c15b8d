#!/bin/bash
# The release zip's mpqtool.exe as a theme maker gets it, under Wine: it has every command the
# native mpqtool has, passes the sample theme with check-theme, starts a theme from a game
# folder with theme-from-game, and draws the sample theme's preview.
#   scripts/check-release-tool.sh            the mpqtool.exe in build/ThemePatcher.zip
#   scripts/check-release-tool.sh --win64    build/win64's, where 32-bit programs cannot run
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
native=build/native/bin/mpqtool
work="$(mktemp -d /tmp/tp-release-tool.XXXXXX)"
trap 'rm -rf "$work"' EXIT

wine_flag=()
if [ "${1:-}" = --win64 ]; then
    wine_flag=(--win64)
    exe=build/win64/bin/mpqtool.exe
else
    unzip -q build/ThemePatcher.zip ThemePatcher/mpqtool.exe -d "$work"
    exe="$work/ThemePatcher/mpqtool.exe"
fi
tool() { scripts/wine-run "${wine_flag[@]}" "$exe" "$@" </dev/null | tr -d '\r'; }
windows() { echo "Z:${1//\//\\}"; }

commands() { awk '/^  mpqtool /{ print $2 }'; }
want="$("$native" help | commands)"
have="$(tool help | commands)"
if [ "$want" != "$have" ]; then
    echo "check-release-tool: mpqtool.exe's commands differ from the native mpqtool's:" >&2
    diff <(echo "$want") <(echo "$have") >&2 || true
    exit 1
fi

"$native" make-samples "$work/s" 1 >/dev/null
if ! tool check-theme "$(windows "$work/s/theme")" >"$work/check.txt" ||
    ! grep -q '^78 of 78 names pass, 0 fail' "$work/check.txt"; then
    echo "check-release-tool: mpqtool.exe check-theme does not pass the sample theme:" >&2
    grep -v '^ok ' "$work/check.txt" >&2 || true
    exit 1
fi
if ! tool theme-from-game "$(windows "$work/s")" "$(windows "$work/from-game")" >"$work/from.txt" ||
    [ "$(find "$work/from-game" -type f | wc -l)" -ne 78 ]; then
    echo "check-release-tool: mpqtool.exe theme-from-game did not write the 78 files:" >&2
    tail -5 "$work/from.txt" >&2 || true
    exit 1
fi
"$native" preview "$work/s/kelmo.mpq" "$work/native.png" >/dev/null
if ! tool preview "$(windows "$work/s/kelmo.mpq")" "$(windows "$work/preview.png")" >/dev/null ||
    ! cmp -s <(head -c 24 "$work/preview.png") <(head -c 24 "$work/native.png"); then
    echo "check-release-tool: mpqtool.exe preview did not draw the sample theme as the native one does" >&2
    exit 1
fi
echo "check-release-tool: mpqtool.exe has all $(echo "$have" | wc -l) commands, passes the sample theme, starts one from a game folder and draws its preview"

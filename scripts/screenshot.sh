#!/bin/bash
# Takes a picture of the program's window as a player sees it after a run: the program
# runs inside Wine's own desktop (a bare X server draws no window frames) on the sample
# data, "开始修改" is pressed from the keyboard and its closing box answered, and the
# picture is cut to the window's outer rectangle. The program speaks the language of the
# system it runs on: TP_LOCALE=zh_TW.UTF-8 or en_US.UTF-8 gives the other two.
#   scripts/screenshot.sh [BUILD_TREE] [OUTPUT_PNG]     defaults: build/win32 docs/window.png
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="$(cd "${1:-$root/build/win32}" && pwd)"
output="${2:-$root/docs/window.png}"
case "$output" in /*) ;; *) output="$PWD/$output" ;; esac

# A prefix of its own, so that ending its Wine server touches no one else's programs.
export TP_WINEPREFIX="${TP_SHOT_PREFIX:-$tree/wineprefix-shot}"
source "$root/scripts/wine-env.sh"
tp_start_display
tp_start_wine
trap 'tp_stop_env; rm -rf "$run"' EXIT

# A run folder with the sample kelmo.mpq and a remembered game folder on the prefix's drive
# C: holding the sample War3Patch.mpq and its backup (so the run shows no backup box).
run="$(mktemp -d)"
for f in ThemePatcher.exe Skin.dll SFmpq.dll; do
    [ -f "$tree/bin/$f" ] && cp "$tree/bin/$f" "$run/"
done
if [ -x "$root/build/native/bin/mpqtool" ]; then
    "$root/build/native/bin/mpqtool" make-samples "$run" 1 >/dev/null
else
    "$tp_wine" "$tree/bin/mpqtool.exe" make-samples "Z:${run//\//\\}" 1 </dev/null >/dev/null
fi
game="$WINEPREFIX/drive_c/Games/Warcraft III"
rm -rf "$game"
mkdir -p "$game"
mv "$run/War3Patch.mpq" "$game/War3Patch.mpq"
cp "$game/War3Patch.mpq" "$game/War3Patch.mpq.kelmo"
printf '[Path]\r\nPath=C:\\Games\\Warcraft III\r\n' >"$run/KelmoCon.inf"

desktop_width=800
desktop_height=600
(cd "$run" && "$tp_wine" explorer /desktop=shot,${desktop_width}x${desktop_height} \
    ThemePatcher.exe </dev/null >/dev/null 2>&1) &
# The window is centred on the desktop; wait until it has been drawn.
sleep 8
# The focus starts in the game folder box: Tab, Tab reaches "开始修改", Space presses it.
# The run ends in a box whose default button Enter answers.
xdotool key Tab Tab space
sleep 10
xdotool key Return
sleep 2
mkdir -p "$(dirname "$output")"
left=$(((desktop_width - 485) / 2))
top=$(((desktop_height - 316) / 2))
import -window root -crop "485x316+${left}+${top}" +repage "$output"
echo "saved $output"

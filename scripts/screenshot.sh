#!/bin/bash
# Takes a picture of the program's window as a player sees it: the program runs
# inside Wine's own desktop (a bare X server draws no window frames), and the
# picture is cut to the window's outer rectangle.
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

# A run folder with a remembered game folder, so the box shows what it is for.
run="$(mktemp -d)"
for f in ThemePatcher.exe Skin.dll SFmpq.dll; do
    [ -f "$tree/bin/$f" ] && cp "$tree/bin/$f" "$run/"
done
printf '[Path]\r\nPath=C:\\Games\\Warcraft III\r\n' >"$run/KelmoCon.inf"

desktop_width=800
desktop_height=600
(cd "$run" && "$tp_wine" explorer /desktop=shot,${desktop_width}x${desktop_height} \
    ThemePatcher.exe </dev/null >/dev/null 2>&1) &
# The window is centred on the desktop; wait until it has been drawn.
sleep 8
mkdir -p "$(dirname "$output")"
left=$(((desktop_width - 485) / 2))
top=$(((desktop_height - 316) / 2))
import -window root -crop "485x316+${left}+${top}" +repage "$output"
echo "saved $output"

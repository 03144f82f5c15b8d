# Sourced by the test and run commands: prepares the Wine prefix, keeps one
# wineserver alive for the whole run, and starts a virtual display when there
# is none (the window tests need one).
#   tp_use_tree win32|win64   picks the build tree, its prefix and the Wine loader
tp_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine takes each process's ANSI code page from its locale: 936 unless TP_LOCALE says
# otherwise (the tests in other system languages).
export LANG="${TP_LOCALE:-zh_CN.UTF-8}"
export LC_ALL="$LANG"

# Some kernels (some virtual machines) cannot execute 32-bit programs at all,
# and then 32-bit Wine cannot start.
tp_can_run_i386() {
    [ -e /lib/ld-linux.so.2 ] && /lib/ld-linux.so.2 --version >/dev/null 2>&1
}

tp_use_tree() {
    tp_tree="$1"
    export WINEPREFIX="${TP_WINEPREFIX:-$tp_root/build/$tp_tree/wineprefix}"
    if [ "$tp_tree" = win64 ]; then
        export WINEARCH=win64
        export WINELOADER=/usr/lib/wine/wine64
        tp_wine=/usr/lib/wine/wine64
    else
        export WINEARCH=win32
        unset WINELOADER
        tp_wine=wine
    fi
}
tp_use_tree "${tp_tree:-win32}"

tp_xvfb_pid=
tp_start_display() {
    if [ -z "${DISPLAY:-}" ]; then
        local n
        for n in 99 98 97 96 95; do
            if [ ! -e "/tmp/.X${n}-lock" ]; then
                Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
                tp_xvfb_pid=$!
                export DISPLAY=":$n"
                local i
                for i in $(seq 1 50); do
                    [ -e "/tmp/.X11-unix/X$n" ] && break
                    sleep 0.1
                done
                echo "started a virtual display (Xvfb) on $DISPLAY"
                return 0
            fi
        done
        echo "no free display number for Xvfb" >&2
        return 1
    fi
}

# Creates the prefix once. Wine's own fonts go into its Fonts folder, which is where this
# Wine looks: without marlett.ttf the title bar's close box is drawn as the letter "r".
tp_prepare_prefix() {
    mkdir -p "$(dirname "$WINEPREFIX")"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "creating the Wine prefix in $WINEPREFIX (once)"
        "$tp_wine" wineboot -i >/dev/null 2>&1 || true
        wineserver -w
    fi
    # Wine links the user's Desktop, Documents and the like to $HOME, which every prefix on
    # the machine shares. Tests put archives on the desktop (where Wine's folder browser
    # lands), so each prefix gets folders of its own: two test runs side by side, or a
    # player's real desktop, are then out of each other's way.
    local profile folder
    for profile in "$WINEPREFIX"/drive_c/users/*; do
        [ -d "$profile" ] || continue
        for folder in Desktop Documents Downloads Music Pictures Videos Templates; do
            if [ -L "$profile/$folder" ]; then
                rm -f "$profile/$folder"
                mkdir -p "$profile/$folder"
            fi
        done
    done
    if [ -d /usr/share/wine/fonts ] && [ -d "$WINEPREFIX/drive_c/windows/Fonts" ]; then
        cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    fi
}

tp_start_wine() {
    tp_prepare_prefix
    # One persistent server for the run: each test then starts in well under a second.
    wineserver -p 2>/dev/null || true
    # Start Wine's own background processes now, detached from any pipe: started by
    # the first test instead, they would inherit ctest's output pipe and keep it open.
    "$tp_wine" cmd /c exit >/dev/null 2>&1 </dev/null || true
}

tp_stop_env() {
    wineserver -k 2>/dev/null || true
    if [ -n "$tp_xvfb_pid" ]; then
        kill "$tp_xvfb_pid" 2>/dev/null || true
        wait "$tp_xvfb_pid" 2>/dev/null || true
    fi
}

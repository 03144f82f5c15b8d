#!/bin/bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Safe to run again: it only installs what is missing, so a second run takes seconds.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi

need_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
    need_i386=1
fi

packages=(
    cmake g++ make ninja-build pkg-config
    g++-mingw-w64-i686 mingw-w64-i686-dev libz-mingw-w64-dev
    zlib1g-dev libbz2-dev
    libjpeg-dev libpng-dev
    python3-pil
    googletest libgtest-dev libgmock-dev
    wine wine32:i386
    xvfb xauth x11-utils imagemagick xdotool
    locales fonts-wqy-microhei fonts-wine
    libstorm-dev smpq
    clang libclang-rt-14-dev
    zip unzip
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
: "$need_i386"

# Where the kernel cannot run 32-bit programs, 32-bit Wine cannot start: the Windows
# tests then run from a 64-bit build of the same sources under 64-bit Wine.
if ! { [ -e /lib/ld-linux.so.2 ] && /lib/ld-linux.so.2 --version >/dev/null 2>&1; }; then
    win64=(wine64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev)
    missing=()
    for p in "${win64[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "setup: this kernel cannot run 32-bit programs; installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" ||
            { $SUDO apt-get update -q && $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"; }
    fi
fi

# The program's own locale, and the three others its window is tested under (code pages
# 950, 1252 and 932 under Wine).
missing_locales=()
for loc in zh_CN zh_TW en_US ja_JP; do
    if ! locale -a 2>/dev/null | grep -qi "^$loc.utf8\$"; then
        missing_locales+=("$loc")
        if ! grep -q "^$loc.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null; then
            echo "$loc.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
        fi
    fi
done
if [ ${#missing_locales[@]} -gt 0 ]; then
    echo "setup: generating ${missing_locales[*]/%/.UTF-8}"
    $SUDO locale-gen >/dev/null
fi

# The model tests' independent reader, a Node package, in a folder of the build tree (never
# committed), installed exactly as the lockfile in tools/mdx/tests/reference says. Node
# and npm come from Debian where the machine has none.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "setup: installing nodejs npm"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends nodejs npm
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
reference="$root/build/node-reference"
lock="$root/tools/mdx/tests/reference/package-lock.json"
if ! cmp -s "$lock" "$reference/package-lock.json" 2>/dev/null ||
    [ ! -d "$reference/node_modules/mdx-m3-viewer" ]; then
    echo "setup: installing the model tests' reference reader into build/node-reference"
    rm -rf "$reference"
    mkdir -p "$reference"
    cp "$root/tools/mdx/tests/reference/package.json" "$lock" "$reference/"
    (cd "$reference" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
fi

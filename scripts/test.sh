#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: the native suite, then
# the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset default -DVIRETH_WARNINGS_AS_ERRORS=ON
cmake --build --preset default
ctest --preset default -j "$(nproc)"

# The Windows build: its static libraries are built once into a cache outside the checkout
# (scripts/windows/sysroot.sh; the longest step on a new machine), then the programs and the
# Windows suites, which run under Wine in a prefix made for this run alone, while the road test
# of vireth-installer.exe makes a prefix of its own. Every Wine output goes to /dev/null: a
# wineserver holding this script's pipe would keep a piped run from ending.
VIRETH_WINDOWS_SYSROOT=$(scripts/windows/sysroot.sh)
export VIRETH_WINDOWS_SYSROOT
(
    scratch=$(mktemp -d)
    export WINEPREFIX="$scratch/wine-prefix" WINEDEBUG=-all
    cleanup() {
        wineserver -k >/dev/null 2>&1 </dev/null || true
        wineserver -w >/dev/null 2>&1 </dev/null || true
        rm -rf "$scratch"
    }
    trap cleanup EXIT
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null
    wineserver -w >/dev/null 2>&1 </dev/null
    wineserver -p >/dev/null 2>&1 </dev/null
    # The first program started in a prefix starts Wine's own services, which inherit its
    # output; start them here, on /dev/null, rather than under a test whose pipe they would hold.
    wine cmd /c exit >/dev/null 2>&1 </dev/null
    cmake --preset windows -DVIRETH_WARNINGS_AS_ERRORS=ON
    cmake --build --preset windows
    ctest --preset windows -j "$(nproc)"
)

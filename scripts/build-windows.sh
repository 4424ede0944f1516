#!/usr/bin/env bash
# Builds the Windows programs on this Linux machine, from Debian's packages alone: installs what
# is missing, builds the static Windows libraries into a cache outside the checkout (once;
# scripts/windows/sysroot.sh), and cross-compiles build/windows/vireth-installer.exe and
# build/windows/vireth-engine.exe with mingw-w64, Release and stripped. Each is one file that
# needs only Windows' own DLLs.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
VIRETH_WINDOWS_SYSROOT=$(scripts/windows/sysroot.sh)
export VIRETH_WINDOWS_SYSROOT
cmake --preset windows
cmake --build --preset windows --target vireth-installer vireth-engine
ls -l build/windows/vireth-installer.exe build/windows/vireth-engine.exe

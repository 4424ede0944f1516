#!/usr/bin/env bash
# Installs what is missing, builds, and runs the installer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset default
cmake --build --preset default --target vireth-installer
exec build/default/vireth-installer "$@"

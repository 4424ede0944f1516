#!/usr/bin/env bash
# Runs a test program as an ordinary user, the way players run the installer. When the tests
# run as root it runs the program as the user `nobody` (VIRETH_TEST_USER names another), with a
# home folder of that user as its working directory; the Wine prefixes and game folders the
# program makes are then that user's own. When the tests already run as an ordinary user, the
# normal run is that path: nothing is added, and CTest counts the test as skipped (exit 77).
set -euo pipefail
if [[ $(id -u) -ne 0 ]]; then
    echo "Already an ordinary user ($(id -un)): the normal run covers this path."
    exit 77
fi
user=${VIRETH_TEST_USER:-nobody}
home=$(mktemp -d /tmp/vireth-user-XXXXXX)
chown "$user" "$home"
trap 'rm -rf "$home"' EXIT
cd "$home"
# runuser keeps this environment (CTest's settings included) except for what is named here.
runuser -u "$user" -- env HOME="$home" PATH="$PATH" XDG_RUNTIME_DIR= "$@"

#!/usr/bin/env bash
# Runs a test program as an ordinary user, the way players run the installer. When the tests
# run as root it runs the program as the user `nobody` (VIRETH_TEST_USER names another), with a
# home folder of that user as its working directory; the Wine prefixes and game folders the
# program makes are then that user's own. When the tests already run as an ordinary user, the
# normal run is that path: nothing is added, and CTest counts the test as skipped (exit 77).
#
# The program finds the checkout and the build tree by the absolute paths it was built with,
# and the user must be able to enter every folder on the way. A checkout under a folder that
# user cannot enter (/root, or a folder made by mktemp -d) is shown to the program, in a mount
# namespace of its own, through stand-in folders it can enter: each such folder is covered by
# an empty one that holds only the way on to the checkout, bound to the real folder below. The
# real folders are not changed, and nothing outside the namespace sees the stand-ins.
set -euo pipefail
if [[ $(id -u) -ne 0 ]]; then
    echo "Already an ordinary user ($(id -un)): the normal run covers this path."
    exit 77
fi
user=${VIRETH_TEST_USER:-nobody}
program=$(realpath "$1")
shift
checkout=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../..")

can_enter() {
    runuser -u "$user" -- test -x "$1" 2>/dev/null
}

# The first folder on the way to $1 that the user cannot enter; none when every one can be.
first_closed_folder() {
    local path=$1 folder=/ part
    local -a parts
    IFS=/ read -r -a parts <<<"${path#/}"
    for part in "${parts[@]}"; do
        folder=${folder%/}/$part
        [[ -d $folder ]] || return 0
        if ! can_enter "$folder"; then
            echo "$folder"
            return 0
        fi
    done
}

if [[ -z ${VIRETH_OPENED_WAY:-} ]] &&
    [[ -n $(first_closed_folder "$checkout") || -n $(first_closed_folder "$program") ]]; then
    if ! unshare --mount --propagation private true 2>/dev/null; then
        echo "Skipped: $user cannot enter the folders above $checkout, and no mount namespace" \
            "can be made here to show them a way in; move the checkout to a folder $user can" \
            "enter (such as /srv or /opt) to run this test."
        exit 77
    fi
    exec unshare --mount --propagation private env VIRETH_OPENED_WAY=1 \
        "${BASH_SOURCE[0]}" "$program" "$@"
fi

stand_ins=()
cleanup() {
    local index
    for ((index = ${#stand_ins[@]} - 1; index >= 0; index--)); do
        # Unmounted first: a real folder bound below must never be deleted with the stand-in.
        umount "${stand_ins[index]}" 2>/dev/null && rmdir "${stand_ins[index]}" 2>/dev/null || true
    done
    [[ -n ${home:-} ]] && rm -rf "$home"
}
trap cleanup EXIT

# Covers the closed folders on the way to $1, one after another from the top.
open_way_to() {
    local target=$1 closed next real
    while closed=$(first_closed_folder "$target") && [[ -n $closed ]]; do
        next=${target#"$closed"/}
        next=${next%%/*}
        real=$(mktemp -d /tmp/vireth-real-XXXXXX)
        stand_ins+=("$real")
        mount --bind "$closed" "$real"
        mount -t tmpfs -o mode=0755,size=1m vireth-way "$closed"
        mkdir "$closed/$next"
        mount --bind "$real/$next" "$closed/$next"
    done
}

if [[ -n ${VIRETH_OPENED_WAY:-} ]]; then
    open_way_to "$checkout"
    # A build tree outside the checkout has a way of its own, unless it shares the one made.
    [[ -d $(dirname "$program") ]] && open_way_to "$(dirname "$program")"
    if ! runuser -u "$user" -- test -r "$program" -a -x "$program"; then
        echo "Skipped: $user cannot read $program (a checkout made with a private umask?);" \
            "make the checkout readable to others to run this test."
        exit 77
    fi
fi

home=$(mktemp -d /tmp/vireth-user-XXXXXX)
chown "$user" "$home"
cd "$home"
# runuser keeps this environment (CTest's settings included) except for what is named here.
runuser -u "$user" -- env -u VIRETH_OPENED_WAY HOME="$home" PATH="$PATH" XDG_RUNTIME_DIR= \
    "$program" "$@"

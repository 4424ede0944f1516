#!/usr/bin/env bash
# CTest fixture for the test programs that run under Wine and need the local HTTPS server or
# the archive builder, both of which are Linux Python. `start DIR` starts
# test_server_launcher.py in the background, waits for its READY line and writes that line to
# DIR/ready, where the test programs read the launcher's port; `stop DIR` ends the launcher
# (the servers it started end with it, as their input closes) and removes what they left.
# The launcher's output goes to files: a process holding CTest's pipe would keep the run from
# ending.
set -euo pipefail
action=$1
folder=$2
support_dir=$(cd "$(dirname "$0")" && pwd)

stop_launcher() {
    if [[ -f "$folder/pid" ]]; then
        kill "$(cat "$folder/pid")" 2>/dev/null || true
        rm -f "$folder/pid"
    fi
}

case "$action" in
    start)
        # A launcher left from an interrupted run is replaced, not joined.
        stop_launcher
        rm -rf "$folder"
        mkdir -p "$folder/servers"
        python3 "$support_dir/test_server_launcher.py" --workdir "$folder/servers" \
            </dev/null >"$folder/launcher.out" 2>"$folder/launcher.err" &
        echo $! >"$folder/pid"
        # Python starts in well under a second; a loaded machine gets a minute.
        for _ in $(seq 600); do
            if grep -q '^READY ' "$folder/launcher.out"; then
                grep '^READY ' "$folder/launcher.out" >"$folder/ready.part"
                mv "$folder/ready.part" "$folder/ready"
                exit 0
            fi
            if ! kill -0 "$(cat "$folder/pid")" 2>/dev/null; then
                echo "the test server launcher ended before it was ready:" >&2
                cat "$folder/launcher.err" >&2
                exit 1
            fi
            sleep 0.1
        done
        echo "the test server launcher did not report its port" >&2
        stop_launcher
        exit 1
        ;;
    stop)
        stop_launcher
        rm -rf "$folder/servers" "$folder/ready"
        ;;
    *)
        echo "usage: $0 start|stop DIR" >&2
        exit 2
        ;;
esac

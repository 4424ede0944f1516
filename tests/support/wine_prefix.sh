#!/usr/bin/env bash
# CTest fixture for the native tests that need Wine: `start PREFIX` creates the prefix once (it
# is kept between runs, so only the first run pays for it) and starts its server; `stop PREFIX`
# ends the server. Every output goes to /dev/null: a server holding CTest's pipe would keep the
# run from ending.
set -euo pipefail
action=$1
export WINEPREFIX=$2 WINEDEBUG=-all
case "$action" in
    start)
        mkdir -p "$WINEPREFIX"
        if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
            wineboot -i >/dev/null 2>&1 </dev/null
            wineserver -w >/dev/null 2>&1 </dev/null
        fi
        # A server left from an interrupted run is as good as a new one.
        wineserver -p >/dev/null 2>&1 </dev/null || true
        # Wine's own services start with the first program and inherit its output: start
        # them here, on /dev/null.
        wine cmd /c exit >/dev/null 2>&1 </dev/null
        ;;
    stop)
        wineserver -k >/dev/null 2>&1 </dev/null || true
        ;;
esac

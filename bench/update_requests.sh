#!/usr/bin/env bash
# An update of 200 changed small files of an installed client, from nginx on 127.0.0.1: how many
# requests and connections it takes (nginx's access log, with $connection) and how long, for two
# builds of `vireth-engine` taking turns. The update is `vireth-engine repair URL GAME` against a
# newer archive at the address the client was installed from: it fetches, by ranges, what the
# newer client changed.
#
# usage: bench/update_requests.sh BEFORE_ENGINE [AFTER_ENGINE] [RUNS] [LAYOUT]
#   BEFORE_ENGINE  a vireth-engine built from the code to compare with
#   AFTER_ENGINE   default: this checkout's, built in the benchmark build
#   LAYOUT         near (default): 2,000 files of 4 KiB, every tenth changed; far: an unchanged
#                  file of 96 KiB after each changed one (see make_update_archives.py)
#   (archives, server and game folders live in /tmp/vireth-bench-update)
set -euo pipefail
source "$(dirname "$0")/common.sh"

BEFORE=${1:?usage: bench/update_requests.sh BEFORE_ENGINE [AFTER_ENGINE] [RUNS] [LAYOUT]}
AFTER=${2:-}
RUNS=${3:-5}
LAYOUT=${4:-near}
WORK=/tmp/vireth-bench-update
PORT=${VIRETH_BENCH_PORT:-18474}
SERVER_CORES=${VIRETH_BENCH_SERVER_CORES:-10}
CLIENT_CORES=${VIRETH_BENCH_CLIENT_CORES:-11-12}
rm -rf "$WORK/www" "$WORK/game" "$WORK/pristine-"*
mkdir -p "$WORK/www" "$WORK/logs"

if [[ -z "$AFTER" ]]; then
    build_engine
    AFTER=$ENGINE
fi

python3 "$REPO_DIR/bench/make_update_archives.py" "$WORK/old.zip" "$WORK/new.zip" 2000 200 \
    "$LAYOUT"

make_bench_certificate "$WORK"

# $connection is nginx's serial number of the connection a request came on.
cat >"$WORK/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $WORK/nginx.pid;
error_log $WORK/logs/error.log;
events { worker_connections 1024; }
http {
    log_format counted '\$connection \$status \$body_bytes_sent \$http_range';
    access_log $WORK/logs/access.log counted;
    client_body_temp_path $WORK/tmp-body;
    proxy_temp_path $WORK/tmp-proxy;
    fastcgi_temp_path $WORK/tmp-fastcgi;
    uwsgi_temp_path $WORK/tmp-uwsgi;
    scgi_temp_path $WORK/tmp-scgi;
    server {
        listen 127.0.0.1:$PORT ssl;
        ssl_certificate $WORK/server.pem;
        ssl_certificate_key $WORK/server.key;
        root $WORK/www;
    }
}
CONF

taskset -c "$SERVER_CORES" nginx -c "$WORK/nginx.conf" -p "$WORK" &
NGINX_PID=$!
trap 'kill "$NGINX_PID" 2>/dev/null; wait "$NGINX_PID" 2>/dev/null' EXIT
for _ in $(seq 50); do
    curl -s --cacert "$WORK/ca.pem" -o /dev/null "https://127.0.0.1:$PORT/" && break
    sleep 0.1
done
kill -0 "$NGINX_PID" 2>/dev/null || { echo "nginx did not start (port $PORT taken?)" >&2; exit 1; }

URL="https://127.0.0.1:$PORT/client.zip"
export SSL_CERT_FILE="$WORK/ca.pem"
# Each build installs the old client with its own install-client (its own record), once; every
# run starts from a copy of that.
cp "$WORK/old.zip" "$WORK/www/client.zip"
for side in before after; do
    engine=$BEFORE
    [[ $side == after ]] && engine=$AFTER
    mkdir -p "$WORK/pristine-$side"
    "$engine" install-client "$URL" "$WORK/pristine-$side" >/dev/null
done
cp "$WORK/new.zip" "$WORK/www/client.zip.part"
# The newer client is told by its date and ETag (nginx's: time of writing and length, and the
# two archives are as long): an hour later than the installed one.
touch -d "@$(($(stat -c %Y "$WORK/old.zip") + 3600))" "$WORK/www/client.zip.part"
mv "$WORK/www/client.zip.part" "$WORK/www/client.zip"

RESULTS="$WORK/results.txt"
: >"$RESULTS"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((run = 0; run <= RUNS; run++)); do
    for side in before after; do
        engine=$BEFORE
        [[ $side == after ]] && engine=$AFTER
        rm -rf "$WORK/game"
        cp -a "$WORK/pristine-$side" "$WORK/game"
        : >"$WORK/logs/access.log"
        kill -USR1 "$NGINX_PID"  # reopen the emptied log
        sleep 0.3
        started=$(date +%s.%N)
        taskset -c "$CLIENT_CORES" "$engine" repair "$URL" "$WORK/game" >/dev/null
        ended=$(date +%s.%N)
        sleep 0.3  # nginx writes a request's line when it has ended
        "$engine" verify "$WORK/game" >/dev/null || { echo "$side: the updated client is not whole" >&2; exit 1; }
        cmp -s "$WORK/game/data00/file00000.bin" <(unzip -p "$WORK/new.zip" data00/file00000.bin) ||
            { echo "$side: a changed file was not updated" >&2; exit 1; }
        ((run == 0)) && continue  # warm-up round, not counted
        requests=$(wc -l <"$WORK/logs/access.log")
        connections=$(cut -d' ' -f1 "$WORK/logs/access.log" | sort -u | wc -l)
        fetched=$(awk '{ sum += $3 } END { print sum + 0 }' "$WORK/logs/access.log")
        echo "$side $(python3 -c "print(${ended} - ${started})") $requests $connections $fetched" >>"$RESULTS"
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

echo "Update of 200 changed files of 2,000 ($LAYOUT layout, $(stat -c %s "$WORK/new.zip") byte archive), $RUNS runs each, taking turns"
python3 - "$RESULTS" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
median = {}
for label in ("before", "after"):
    mine = [r for r in rows if r[0] == label]
    times = [float(r[1]) for r in mine]
    median[label] = statistics.median(times)
    requests = sorted({int(r[2]) for r in mine})
    connections = sorted({int(r[3]) for r in mine})
    fetched = sorted({int(r[4]) for r in mine})
    print("  %-6s median %.3f s (%.3f-%.3f s), requests %s, connections %s, body bytes %s" % (
        label, median[label], min(times), max(times), "/".join(map(str, requests)),
        "/".join(map(str, connections)), "/".join(map(str, fetched))))
print("  ratio after/before of the medians: %.2f" % (median["after"] / median["before"]))
PY

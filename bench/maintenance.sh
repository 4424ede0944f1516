#!/usr/bin/env bash
# Keeping the installed client whole, on the 1 GiB / 5,000-file client of extract.sh, installed
# by `vireth-engine install-client` from nginx on 127.0.0.1 (which answers ranges, with an ETag):
#   - the full verify (`vireth-engine verify`, every file read and its CRC-32 compared) against
#     `cksum` over the same files, taking turns, warm file-system cache;
#   - the quick check of every start (the record read, then the presence and size of every
#     recorded file), timed inside one process (quick-check-bench), and as
#     `vireth-engine verify --quick` with hyperfine against `vireth-engine --version`;
#   - the bytes a repair of 2 damaged files of 5,000 fetches (nginx's access log), against the
#     archive's size.
#
# usage: bench/maintenance.sh [RUNS]     (archive, server and game live in
#                                         /tmp/vireth-bench-maintenance)
set -euo pipefail
source "$(dirname "$0")/common.sh"

RUNS=${1:-5}
WORK=/tmp/vireth-bench-maintenance
PORT=${VIRETH_BENCH_PORT:-18444}
GAME="$WORK/game"
mkdir -p "$WORK/www" "$WORK/logs"

build_bench_targets vireth-engine quick-check-bench
QUICK_BENCH="$BENCH_BUILD/bench/maintenance/quick-check-bench"

if [[ ! -f "$WORK/www/client.zip" ]]; then
    if [[ -f /tmp/vireth-bench-extract/archive.zip ]]; then
        cp /tmp/vireth-bench-extract/archive.zip "$WORK/www/client.zip"
    else
        echo "making a 1 GiB archive of 5,000 files..."
        python3 "$(dirname "$0")/make_bench_archive.py" "$WORK/www/client.zip.part" 5000 1073741824
        mv "$WORK/www/client.zip.part" "$WORK/www/client.zip"
    fi
    # A client needs its game at the top to be installed at all.
    python3 -c "import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'a').writestr('main.exe', \
b'MZ the bench game')" "$WORK/www/client.zip"
fi
ARCHIVE_BYTES=$(stat -c %s "$WORK/www/client.zip")

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
    -keyout "$WORK/ca.key" -out "$WORK/ca.pem" -subj "/CN=Bench Authority" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$WORK/server.key" -out "$WORK/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' >"$WORK/server.ext"
openssl x509 -req -in "$WORK/server.csr" -CA "$WORK/ca.pem" -CAkey "$WORK/ca.key" \
    -CAcreateserial -days 1 -extfile "$WORK/server.ext" -out "$WORK/server.pem" 2>/dev/null

# The access log records the body bytes of every answer, to count what the repair fetched.
cat >"$WORK/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $WORK/nginx.pid;
error_log $WORK/logs/error.log;
events { worker_connections 64; }
http {
    log_format sent '\$status \$body_bytes_sent \$http_range';
    access_log $WORK/logs/access.log sent;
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

nginx -c "$WORK/nginx.conf" -p "$WORK" &
NGINX_PID=$!
trap 'kill "$NGINX_PID" 2>/dev/null; wait "$NGINX_PID" 2>/dev/null' EXIT
for _ in $(seq 50); do
    curl -s --cacert "$WORK/ca.pem" -o /dev/null "https://127.0.0.1:$PORT/" && break
    sleep 0.1
done
kill -0 "$NGINX_PID" 2>/dev/null || { echo "nginx did not start (port $PORT taken?)" >&2; exit 1; }

URL="https://127.0.0.1:$PORT/client.zip"
export SSL_CERT_FILE="$WORK/ca.pem"
rm -rf "$GAME"
mkdir -p "$GAME"
"$ENGINE" install-client "$URL" "$GAME" >/dev/null
FILES=$(find "$GAME" -type f ! -name virethclient.record ! -name Vireth_Installer.lock | wc -l)

RESULTS="$WORK/results.txt"
alternate "$RUNS" "$RESULTS" \
    vireth "$ENGINE verify $GAME" \
    cksum "find $GAME -type f ! -name virethclient.record ! -name Vireth_Installer.lock -print0 | xargs -0 cksum"
echo "Full verify of $FILES files ($(du -sh --exclude=virethclient.record "$GAME" | cut -f1)), \
$RUNS runs each, taking turns, warm cache"
echo "  (vireth: vireth-engine verify; cksum: cksum over the same files)"
summarise "$RESULTS" vireth cksum

echo "Quick check of $FILES files, warm cache"
"$QUICK_BENCH" "$GAME" 100
echo "  as a program (hyperfine):"
hyperfine -N --warmup 5 --runs 50 --style basic \
    "$ENGINE verify --quick $GAME" "$ENGINE --version" 2>&1 | grep -E "Time|±|verify|version"

# Two files of 5,000 damaged: one deleted, one with a byte changed.
mapfile -t VICTIMS < <(find "$GAME" -type f -name 'file*.bin' | sort | sed -n '100p;4000p')
rm -f "${VICTIMS[0]}"
printf 'X' | dd of="${VICTIMS[1]}" bs=1 seek=0 conv=notrunc status=none
: >"$WORK/logs/access.log"
kill -USR1 "$NGINX_PID"  # reopen the emptied log
sleep 0.5
REPAIR_START=$(date +%s.%N)
"$ENGINE" repair "$URL" "$GAME" >/dev/null
REPAIR_END=$(date +%s.%N)
"$ENGINE" verify "$GAME" >/dev/null || { echo "the repaired client is not whole" >&2; exit 1; }
sleep 0.5
FETCHED=$(awk '{ sum += $2 } END { print sum + 0 }' "$WORK/logs/access.log")
echo "Repair of 2 files of $FILES ($(stat -c %s "${VICTIMS[1]}") and \
$(stat -c %s "${VICTIMS[0]}") bytes), $(wc -l <"$WORK/logs/access.log") requests:"
python3 -c "import sys; f, a, s, e = map(float, sys.argv[1:]); \
print('  fetched %d of %d bytes of the archive: %.3f %%; %.2f s in all (the full verify included)' \
% (f, a, 100 * f / a, e - s))" "$FETCHED" "$ARCHIVE_BYTES" "$REPAIR_START" "$REPAIR_END"

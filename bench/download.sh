#!/usr/bin/env bash
# 1 GiB over HTTPS from nginx on 127.0.0.1: `vireth-engine download` (with a SHA-256 digest)
# against `curl -s -o` (no digest), taking turns. Medians of several runs, and peak memory.
#
# usage: bench/download.sh [RUNS]     (data and server live in /tmp/vireth-bench-download)
set -euo pipefail
source "$(dirname "$0")/common.sh"

RUNS=${1:-5}
WORK=/tmp/vireth-bench-download
PORT=${VIRETH_BENCH_PORT:-18443}
mkdir -p "$WORK/www" "$WORK/logs"

build_engine

if [[ ! -f "$WORK/www/archive.bin" ]]; then
    echo "making a 1 GiB file..."
    head -c 1073741824 /dev/urandom >"$WORK/www/archive.bin"
fi
DIGEST=$(sha256sum "$WORK/www/archive.bin" | cut -d' ' -f1)

# A throw-away authority and server certificate for 127.0.0.1.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
    -keyout "$WORK/ca.key" -out "$WORK/ca.pem" -subj "/CN=Bench Authority" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$WORK/server.key" -out "$WORK/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' >"$WORK/server.ext"
openssl x509 -req -in "$WORK/server.csr" -CA "$WORK/ca.pem" -CAkey "$WORK/ca.key" \
    -CAcreateserial -days 1 -extfile "$WORK/server.ext" -out "$WORK/server.pem" 2>/dev/null

cat >"$WORK/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $WORK/nginx.pid;
error_log $WORK/logs/error.log;
events { worker_connections 64; }
http {
    access_log off;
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
trap 'kill "$NGINX_PID" 2>/dev/null; wait "$NGINX_PID" 2>/dev/null; rm -f "$WORK/out-"*' EXIT
for _ in $(seq 50); do
    curl -s --cacert "$WORK/ca.pem" -o /dev/null "https://127.0.0.1:$PORT/" && break
    sleep 0.1
done
kill -0 "$NGINX_PID" 2>/dev/null || { echo "nginx did not start (port $PORT taken?)" >&2; exit 1; }

URL="https://127.0.0.1:$PORT/archive.bin"
export SSL_CERT_FILE="$WORK/ca.pem"
RESULTS="$WORK/results.txt"
alternate "$RUNS" "$RESULTS" \
    vireth "$ENGINE download $URL $WORK/out-vireth --sha256 $DIGEST" \
    curl "curl -s --cacert $WORK/ca.pem -o $WORK/out-curl $URL"
cmp -s "$WORK/www/archive.bin" "$WORK/out-vireth" || { echo "stored file differs" >&2; exit 1; }

echo "1 GiB over HTTPS from nginx on 127.0.0.1, $RUNS runs each, taking turns"
echo "  (vireth: vireth-engine download with --sha256; curl: curl -s -o, no digest)"
summarise "$RESULTS" vireth curl

#!/usr/bin/env bash
# 1 GiB of random bytes over HTTPS from nginx on 127.0.0.1, where nginx holds every connection
# to RATE (its `limit_rate`, default 20m: 20 MiB/s), so that what several connections gain shows
# as it would against a server that caps each one:
#   vireth-c4   vireth-engine download URL DEST --sha256 HEX --connections 4
#   vireth-c1   the same with --connections 1
#   aria2       aria2c -x 4 -s 4 (its defaults otherwise; no digest)
#   curl        curl -s -o DEST URL (no digest)
# An engine without --connections runs once, as "vireth", with neither option.
# Beside them, the machine's own limits: the same transfers from a server block without a cap
# (curl, curl followed by `openssl dgst -sha256` of the stored file, the engine, aria2), the
# SHA-256 speed of one core (`openssl speed -evp sha256`), and reading and writing 1 GiB through
# the page cache (dd).
#
# Every command runs pinned to the same cores (VIRETH_BENCH_CORES, else the 4 quietest), nginx
# on others (VIRETH_BENCH_SERVER_CORES, else the next 2 quietest). After every run the output's
# SHA-256 is checked and nginx's access log tells how many requests served how many body bytes,
# over which TLS version and cipher.
#
# usage: bench/download.sh [PAIRS] [RATE]
#   (data, server and output in vireth-bench-download, below $VIRETH_BENCH_DIR or /tmp)
set -euo pipefail
source "$(dirname "$0")/common.sh"

PAIRS=${1:-5}
export TURN_PAIRS=$PAIRS
RATE=${2:-20m}
WORK=$BENCH_DATA/vireth-bench-download
PORT=${VIRETH_BENCH_PORT:-18443}
OPEN_PORT=$((PORT + 1))
SIZE=1073741824
mkdir -p "$WORK/www" "$WORK/logs"

build_engine

if [[ ! -f "$WORK/www/archive.bin" ]]; then
    echo "making a 1 GiB file..."
    head -c "$SIZE" /dev/urandom >"$WORK/www/archive.bin.part"
    mv "$WORK/www/archive.bin.part" "$WORK/www/archive.bin"
fi
digest_of() { openssl dgst -sha256 -r "$1" | cut -c1-64; }
DIGEST=$(digest_of "$WORK/www/archive.bin")

export TURN_CORES=${VIRETH_BENCH_CORES:-$(quiet_cores 4)}
SERVER_CORES=${VIRETH_BENCH_SERVER_CORES:-$(quiet_cores 2 "$TURN_CORES")}
WORKERS=$(taskset -c "$SERVER_CORES" nproc)

make_bench_certificate "$WORK"

# reuseport spreads the connections over the workers, so that one worker's core does not bound
# four connections without a cap.
cat >"$WORK/nginx.conf" <<CONF
daemon off;
worker_processes $WORKERS;
pid $WORK/nginx.pid;
error_log $WORK/logs/error.log;
events { worker_connections 256; }
http {
    log_format transfer '\$status \$body_bytes_sent \$ssl_protocol/\$ssl_cipher';
    access_log $WORK/logs/access.log transfer;
    client_body_temp_path $WORK/tmp-body;
    proxy_temp_path $WORK/tmp-proxy;
    fastcgi_temp_path $WORK/tmp-fastcgi;
    uwsgi_temp_path $WORK/tmp-uwsgi;
    scgi_temp_path $WORK/tmp-scgi;
    ssl_certificate $WORK/server.pem;
    ssl_certificate_key $WORK/server.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $WORK/www;
    server {
        listen 127.0.0.1:$PORT ssl reuseport;
        limit_rate $RATE;
    }
    server {
        listen 127.0.0.1:$OPEN_PORT ssl reuseport;
    }
}
CONF

: >"$WORK/logs/access.log"
taskset -c "$SERVER_CORES" nginx -c "$WORK/nginx.conf" -p "$WORK" &
NGINX_PID=$!
stop_server() {
    kill "$NGINX_PID" 2>/dev/null
    wait "$NGINX_PID" 2>/dev/null || true
    rm -f "$WORK/out-"*
}
trap stop_server EXIT
for _ in $(seq 50); do
    curl -s --cacert "$WORK/ca.pem" -o /dev/null "https://127.0.0.1:$OPEN_PORT/" && break
    sleep 0.1
done
kill -0 "$NGINX_PID" 2>/dev/null || { echo "nginx did not start (port $PORT taken?)" >&2; exit 1; }

export SSL_CERT_FILE="$WORK/ca.pem"
CAPPED="https://127.0.0.1:$PORT/archive.bin"
OPEN="https://127.0.0.1:$OPEN_PORT/archive.bin"

# Before each run: no output left over, and the access log's length noted, so that the check
# reads only the lines of its own run.
prepare_run() {
    rm -f "$WORK/out-"*
    wc -l <"$WORK/logs/access.log" >"$WORK/log-mark"
}
export TURN_PREPARE=prepare_run

# The output must have the file's digest; the notes are the run's requests, the body bytes
# nginx sent and the TLS version and cipher. nginx writes a request's line once the connection
# has closed, which may be a moment after the client exited.
check_download() {
    local label=$1 out="$WORK/out-$1" mark lines
    [[ -f "$out" && $(digest_of "$out") == "$DIGEST" ]] || { echo "wrong digest"; return 1; }
    mark=$(cat "$WORK/log-mark")
    for _ in $(seq 20); do
        lines=$(tail -n +$((mark + 1)) "$WORK/logs/access.log")
        [[ -n "$lines" ]] && (($(awk '{ s += $2 } END { print s + 0 }' <<<"$lines") >= SIZE)) &&
            break
        sleep 0.1
    done
    awk '{ bytes += $2; tls[$3] = 1 }
         END { printf "requests=%d bytes-sent=%d", NR, bytes
               for (t in tls) printf " TLS=%s", t }' \
        <<<"$lines"
}
export TURN_CHECK=check_download

engine_command() {  # URL LABEL [OPTIONS...]
    echo "$ENGINE download $1 $WORK/out-$2 --sha256 $DIGEST ${*:3}"
}
aria2_command() {  # URL LABEL
    echo "aria2c -x 4 -s 4 --ca-certificate=$WORK/ca.pem -d $WORK -o out-$2 $1"
}
curl_command() {  # URL LABEL
    echo "curl -s --cacert $WORK/ca.pem -o $WORK/out-$2 $1"
}

if "$ENGINE" download --help | grep -q -- --connections; then
    CONNECTIONS=yes
    ENGINE_SIDES=(vireth-c4 "$(engine_command "$CAPPED" vireth-c4 --connections 4)"
                  vireth-c1 "$(engine_command "$CAPPED" vireth-c1 --connections 1)")
    OPEN_ENGINE_SIDES=(open-vireth-c4 "$(engine_command "$OPEN" open-vireth-c4 --connections 4)"
                       open-vireth-c1 "$(engine_command "$OPEN" open-vireth-c1 --connections 1)")
else
    CONNECTIONS=no
    ENGINE_SIDES=(vireth "$(engine_command "$CAPPED" vireth)")
    OPEN_ENGINE_SIDES=(open-vireth "$(engine_command "$OPEN" open-vireth)")
fi
ENGINE_LABELS=()
for ((i = 0; i < ${#ENGINE_SIDES[@]}; i += 2)); do ENGINE_LABELS+=("${ENGINE_SIDES[i]}"); done
OPEN_ENGINE_LABELS=()
for ((i = 0; i < ${#OPEN_ENGINE_SIDES[@]}; i += 2)); do
    OPEN_ENGINE_LABELS+=("${OPEN_ENGINE_SIDES[i]}")
done

echo "1 GiB over HTTPS from nginx on 127.0.0.1; commands on cores $TURN_CORES, nginx ($WORKERS" \
    "workers) on cores $SERVER_CORES; $PAIRS counted rounds, the order turned round each round"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
[[ $CONNECTIONS == yes ]] ||
    echo "(this vireth-engine has no --connections: the engine runs once, with one connection)"
export TURN_BYTES=$SIZE

# Without a cap first: it also brings the file into the page cache for the capped rounds.
echo
echo "Without a cap (the machine's limit for TLS over loopback):"
echo "  (open-curl: curl -s -o, no digest; open-curl-dgst: the same, then openssl dgst -sha256"
echo "   of the stored file; open-vireth*: vireth-engine download --sha256;"
echo "   open-aria2: aria2c -x 4 -s 4)"
take_turns "$WORK/results-open.txt" \
    "${OPEN_ENGINE_SIDES[@]}" \
    open-aria2 "$(aria2_command "$OPEN" open-aria2)" \
    open-curl "$(curl_command "$OPEN" open-curl)" \
    open-curl-dgst "$(curl_command "$OPEN" open-curl-dgst) &&
                    openssl dgst -sha256 $WORK/out-open-curl-dgst"
turns_table "$WORK/results-open.txt" "${OPEN_ENGINE_LABELS[@]}" open-aria2 open-curl open-curl-dgst
turns_ratio "$WORK/results-open.txt" "${OPEN_ENGINE_LABELS[0]}" open-curl
turns_ratio "$WORK/results-open.txt" "${OPEN_ENGINE_LABELS[0]}" open-curl-dgst
turns_ratio "$WORK/results-open.txt" "${OPEN_ENGINE_LABELS[0]}" open-aria2

echo
echo "Each connection held to $RATE/s by nginx:"
echo "  (vireth*: vireth-engine download --sha256; aria2: aria2c -x 4 -s 4;"
echo "   curl: curl -s -o, no digest)"
TURN_WARMUP=0 take_turns "$WORK/results-capped.txt" \
    "${ENGINE_SIDES[@]}" \
    aria2 "$(aria2_command "$CAPPED" aria2)" \
    curl "$(curl_command "$CAPPED" curl)"
turns_table "$WORK/results-capped.txt" "${ENGINE_LABELS[@]}" aria2 curl
for label in "${ENGINE_LABELS[@]}"; do
    turns_ratio "$WORK/results-capped.txt" "$label" aria2
    turns_ratio "$WORK/results-capped.txt" "$label" curl
done

# The machine's own limits, on the same cores: reading and copying the file through the page
# cache, and hashing it.
echo
echo "The page cache and SHA-256 alone (1 GiB, warm; cache-copy: dd to a new file):"
prepare_run
check_nothing() { :; }
TURN_CHECK=check_nothing TURN_BYTES=$SIZE take_turns "$WORK/results-parts.txt" \
    cache-read "dd if=$WORK/www/archive.bin of=/dev/null bs=1M" \
    cache-copy "dd if=$WORK/www/archive.bin of=$WORK/out-write bs=1M" \
    dgst "openssl dgst -sha256 $WORK/www/archive.bin"
turns_table "$WORK/results-parts.txt" cache-read cache-copy dgst
FIRST_CORE=${TURN_CORES%%[,-]*}
echo
echo "openssl speed -evp sha256 on core $FIRST_CORE, blocks of 16 KiB, 3 s each:"
for _ in $(seq "$PAIRS"); do
    taskset -c "$FIRST_CORE" openssl speed -evp sha256 -bytes 16384 -seconds 3 2>/dev/null |
        awk '/^sha256/ { print ($NF + 0) / 1000 }'
done | sort -n |
    awk '{ v[NR] = $1 }
         END { printf "  median %.0f MB/s (runs %.0f-%.0f)\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

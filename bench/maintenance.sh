#!/usr/bin/env bash
# Keeping the installed client whole, on two 1 GiB clients of make_bench_archive.py: 5,000 files
# (as extract.sh unpacks) and 50,000 files, each with a main.exe, installed by
# `vireth-engine install-client` from nginx on 127.0.0.1 (which answers ranges, with an ETag):
#   - the full verify (`vireth-engine verify`, every file read and its CRC-32 compared) against
#     `cksum` (one process) and four `cksum` at once (`xargs -P4`, the list cut in quarters) over
#     the same files, and `cat` over them (one and four at once) for the speed of reading alone;
#     every command pinned with taskset to the same cores (VIRETH_BENCH_CORES, four: the verify
#     reads on four threads), taking turns (take_turns.py), with a warm file-system cache and a
#     cold one (each run's files, the record and the list evicted first with posix_fadvise
#     DONTNEED, evict_files.py, which leaves the shared machine's other caches alone);
#   - the quick check of every start (the record read, then the presence and size of every
#     recorded file), timed inside one process (quick-check-bench) on the same cores, and as
#     `vireth-engine verify --quick` with hyperfine against `vireth-engine --version`;
#   - the bytes a repair of 2 damaged files of 5,000 fetches (nginx's access log), against the
#     archive's size.
#
# usage: bench/maintenance.sh [RUNS]     (archives, server and games live in
#                                         /tmp/vireth-bench-maintenance)
set -euo pipefail
source "$(dirname "$0")/common.sh"

RUNS=${1:-7}
CORES=${VIRETH_BENCH_CORES:-4-7}
WORK=/tmp/vireth-bench-maintenance
PORT=${VIRETH_BENCH_PORT:-18444}
TOOLS="$REPO_DIR/bench/maintenance"
mkdir -p "$WORK/www" "$WORK/logs"

build_bench_targets vireth-engine quick-check-bench
QUICK_BENCH="$BENCH_BUILD/bench/maintenance/quick-check-bench"

# make_archive NAME FILES: a 1 GiB client of FILES files with its game at the top.
make_archive() {
    local archive="$WORK/www/$1"
    [[ -f "$archive" ]] && return
    echo "making a 1 GiB archive of $2 files..."
    python3 "$REPO_DIR/bench/make_bench_archive.py" "$archive.part" "$2" 1073741824
    python3 -c "import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'a').writestr('main.exe', \
b'MZ the bench game')" "$archive.part"
    mv "$archive.part" "$archive"
}
make_archive client.zip 5000
make_archive client50k.zip 50000
ARCHIVE_BYTES=$(stat -c %s "$WORK/www/client.zip")

make_bench_certificate "$WORK"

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
export SSL_CERT_FILE="$WORK/ca.pem"

echo "$(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)), \
runs pinned to cores $CORES; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# install_client ARCHIVE GAME: the client installed, and the list of its files (NUL-separated,
# the installer's own two files left out) in GAME.list.
install_client() {
    rm -rf "$2" "$2.list"
    mkdir -p "$2"
    "$ENGINE" install-client "https://127.0.0.1:$PORT/$1" "$2" >/dev/null
    find "$2" -type f ! -name virethclient.record ! -name Vireth_Installer.lock -print0 >"$2.list"
}

# compare_verify GAME WARMTH: the verify against cksum and cat over the same files.
compare_verify() {
    local game=$1 warmth=$2 files quarter prepare=true
    files=$(tr -cd '\0' <"$game.list" | wc -c)
    quarter=$(((files + 3) / 4))
    if [[ $warmth == cold ]]; then
        prepare="{ cat '$game.list'; printf '%s\0' '$game/virethclient.record' '$game.list'; } \
| python3 '$TOOLS/evict_files.py'"
    fi
    echo "Full verify of $files files ($(du -sh --exclude=virethclient.record "$game" | cut -f1)),\
 $warmth cache, $RUNS rounds taking turns after a warm-up round:"
    echo "  (vireth: vireth-engine verify; cksum: xargs cksum; cksum-P4: xargs -P4 -n $quarter\
 cksum; cat, cat-P4: the same with cat, the reading alone)"
    python3 "$TOOLS/take_turns.py" "$RUNS" "$prepare" \
        "vireth=taskset -c $CORES $ENGINE verify $game" \
        "cksum-P4=taskset -c $CORES xargs -0 -P4 -n $quarter cksum <$game.list" \
        "cksum=taskset -c $CORES xargs -0 cksum <$game.list" \
        "cat-P4=taskset -c $CORES xargs -0 -P4 -n $quarter cat <$game.list" \
        "cat=taskset -c $CORES xargs -0 cat <$game.list"
}

GAME="$WORK/game"
GAME50K="$WORK/game50k"
install_client client.zip "$GAME"
install_client client50k.zip "$GAME50K"
for game in "$GAME" "$GAME50K"; do
    compare_verify "$game" warm
    compare_verify "$game" cold
done

for game in "$GAME" "$GAME50K"; do
    echo "Quick check, warm cache, pinned to cores $CORES:"
    taskset -c "$CORES" "$QUICK_BENCH" "$game" 100
    echo "  as a program (hyperfine):"
    hyperfine -N --warmup 5 --runs 50 --style basic \
        "taskset -c $CORES $ENGINE verify --quick $game" \
        "taskset -c $CORES $ENGINE --version" 2>&1 | grep -E "Time|±|verify|version"
done

# Two files of 5,000 damaged: one deleted, one with a byte changed.
mapfile -t VICTIMS < <(find "$GAME" -type f -name 'file*.bin' | sort | sed -n '100p;4000p')
rm -f "${VICTIMS[0]}"
printf 'X' | dd of="${VICTIMS[1]}" bs=1 seek=0 conv=notrunc status=none
: >"$WORK/logs/access.log"
kill -USR1 "$NGINX_PID"  # reopen the emptied log
sleep 0.5
URL="https://127.0.0.1:$PORT/client.zip"
REPAIR_START=$(date +%s.%N)
"$ENGINE" repair "$URL" "$GAME" >/dev/null
REPAIR_END=$(date +%s.%N)
"$ENGINE" verify "$GAME" >/dev/null || { echo "the repaired client is not whole" >&2; exit 1; }
sleep 0.5
FETCHED=$(awk '{ sum += $2 } END { print sum + 0 }' "$WORK/logs/access.log")
echo "Repair of 2 files of 5,000 ($(stat -c %s "${VICTIMS[1]}") and \
$(stat -c %s "${VICTIMS[0]}") bytes), $(wc -l <"$WORK/logs/access.log") requests:"
python3 -c "import sys; f, a, s, e = map(float, sys.argv[1:]); \
print('  fetched %d of %d bytes of the archive: %.3f %%; %.2f s in all (the full verify included)' \
% (f, a, 100 * f / a, e - s))" "$FETCHED" "$ARCHIVE_BYTES" "$REPAIR_START" "$REPAIR_END"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

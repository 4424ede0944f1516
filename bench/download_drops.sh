#!/usr/bin/env bash
# A 1 GiB download over a connection that breaks every 100 MiB: `vireth-engine download`
# (retrying and continuing with Range/If-Range) against curl in a loop that continues with
# `-C -` after each break, as a person would script it, with and without `openssl dgst -sha256`
# of the stored file afterwards. The server is the tests' HTTPS server
# (tests/support/https_test_server.py, route /_test/ranged), which counts the body bytes it
# served; both must end with the whole file and fetch about its size in all. Both run pinned to
# the same cores (VIRETH_BENCH_CORES, else the 4 quietest), taking turns, the server on others
# (VIRETH_BENCH_SERVER_CORES, else the next 2 quietest); every output's digest is checked.
#
# usage: bench/download_drops.sh [PAIRS]
#   (work files in vireth-bench-drops, below $VIRETH_BENCH_DIR or /tmp)
set -euo pipefail
source "$(dirname "$0")/common.sh"

PAIRS=${1:-5}
export TURN_PAIRS=$PAIRS
WORK=$BENCH_DATA/vireth-bench-drops
SIZE=1073741824
DROP=104857600
mkdir -p "$WORK"
build_engine

export TURN_CORES=${VIRETH_BENCH_CORES:-$(quiet_cores 4)}
SERVER_CORES=${VIRETH_BENCH_SERVER_CORES:-$(quiet_cores 2 "$TURN_CORES")}
taskset -c "$SERVER_CORES" python3 "$REPO_DIR/tests/support/https_test_server.py" \
    --workdir "$WORK/certificates" >"$WORK/server.out" 2>/dev/null &
SERVER_PID=$!
stop_server() {
    kill "$SERVER_PID" 2>/dev/null
    wait "$SERVER_PID" 2>/dev/null || true
    rm -f "$WORK/out-"*
}
trap stop_server EXIT
for _ in $(seq 300); do
    grep -q READY "$WORK/server.out" 2>/dev/null && break
    sleep 0.1
done
PORT=$(sed -n 's/.*READY port=\([0-9]*\).*/\1/p' "$WORK/server.out")
CA=$(sed -n 's/.* ca_file=\(.*\)$/\1/p' "$WORK/server.out")
export SSL_CERT_FILE="$CA"
BASE="https://127.0.0.1:$PORT/_test"

# The server's file is its byte pattern; its digest, once.
EXPECTED=$(python3 -c "
import hashlib
block = bytes(i % 251 for i in range(251 * 256))
digest = hashlib.sha256()
left = $SIZE
while left:
    take = min(len(block), left)
    digest.update(block[:take])
    left -= take
print(digest.hexdigest())")

# Each run asks under a name of its own (TURN_RUN), by which the server counts what it served.
URL="\"$BASE/ranged/$SIZE?id=\$TURN_RUN&drop=$DROP\""
export TURN_PREPARE="rm -f $WORK/out-*"
check_drops() {
    local out="$WORK/out-$1"
    [[ -f "$out" && $(openssl dgst -sha256 -r "$out" | cut -c1-64) == "$EXPECTED" ]] ||
        { echo "wrong digest"; return 1; }
    echo "bytes-fetched=$(curl -s --cacert "$CA" "$BASE/served?id=$TURN_RUN")"
}
export TURN_CHECK=check_drops

curl_loop() {  # LABEL
    echo "for _ in \$(seq 20); do
              curl -s --retry 10 --cacert $CA -C - -o $WORK/out-$1 $URL && break || true
          done"
}

RESULTS="$WORK/results.txt"
take_turns "$RESULTS" \
    vireth "$ENGINE download $URL $WORK/out-vireth --sha256 $EXPECTED" \
    curl "$(curl_loop curl)" \
    curl-dgst "$(curl_loop curl-dgst) && openssl dgst -sha256 $WORK/out-curl-dgst"

echo "1 GiB over HTTPS broken every 100 MiB, $PAIRS counted rounds, the order turned round each"
echo "round; commands on cores $TURN_CORES, the server on cores $SERVER_CORES"
echo "  (vireth: vireth-engine download, its default 5 tries, with --sha256;"
echo "   curl: curl --retry 10 -C - in a loop, no digest;"
echo "   curl-dgst: the same loop, then openssl dgst -sha256 of the stored file)"
turns_table "$RESULTS" vireth curl curl-dgst
turns_ratio "$RESULTS" vireth curl
turns_ratio "$RESULTS" vireth curl-dgst

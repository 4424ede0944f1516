#!/usr/bin/env bash
# A 1 GiB download over a connection that breaks every 100 MiB: `vireth-engine download`
# (retrying and continuing with Range/If-Range) against curl in a loop that continues with
# `-C -` after each break, as a person would script it. The server is the tests' HTTPS server
# (tests/support/https_test_server.py, route /_test/ranged), which counts the body bytes it
# served; both must end with the whole file and fetch about its size in all.
#
# usage: bench/download_drops.sh [RUNS]     (work files in /tmp/vireth-bench-drops)
set -euo pipefail
source "$(dirname "$0")/common.sh"

RUNS=${1:-3}
WORK=/tmp/vireth-bench-drops
SIZE=1073741824
DROP=104857600
mkdir -p "$WORK"
build_engine

python3 "$REPO_DIR/tests/support/https_test_server.py" --workdir "$WORK/certificates" \
    >"$WORK/server.out" 2>/dev/null &
SERVER_PID=$!
trap 'kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; rm -f "$WORK/out-"*' EXIT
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

served() { curl -s --cacert "$CA" "$BASE/served?id=$1"; }
# Seconds, with three decimals, since a `date +%s%N` reading.
seconds_since() {
    local elapsed=$(($(date +%s%N) - $1))
    printf '%d.%03d' $((elapsed / 1000000000)) $((elapsed / 1000000 % 1000))
}

RESULTS="$WORK/results.txt"
: >"$RESULTS"
for ((run = 1; run <= RUNS; run++)); do
    id="vireth-$run-$$"
    rm -f "$WORK/out-vireth"*
    start=$(date +%s%N)
    "$ENGINE" download "$BASE/ranged/$SIZE?id=$id&drop=$DROP" "$WORK/out-vireth" \
        --sha256 "$EXPECTED" >/dev/null
    echo "vireth $(seconds_since "$start") $(served "$id")" >>"$RESULTS"

    id="curl-$run-$$"
    rm -f "$WORK/out-curl"
    start=$(date +%s%N)
    for _ in $(seq 20); do
        curl -s --retry 10 --cacert "$CA" -C - -o "$WORK/out-curl" "$BASE/ranged/$SIZE?id=$id&drop=$DROP" \
            && break || true
    done
    echo "curl $(seconds_since "$start") $(served "$id")" >>"$RESULTS"
    [[ $(sha256sum "$WORK/out-curl" | cut -d' ' -f1) == "$EXPECTED" ]] ||
        { echo "curl's file differs" >&2; exit 1; }
done

echo "1 GiB over HTTPS broken every 100 MiB, $RUNS runs each, taking turns"
echo "  (vireth: vireth-engine download, its default 5 tries, with --sha256; curl: curl --retry 10 -C - in a loop, no digest)"
python3 - "$RESULTS" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
median = {}
for label in ("vireth", "curl"):
    times = [float(r[1]) for r in rows if r[0] == label]
    served = [int(r[2]) for r in rows if r[0] == label]
    median[label] = statistics.median(times)
    print("  %-7s median %.2f s (runs: %s), bytes fetched %s" % (
        label, median[label], " ".join("%.2f" % t for t in times),
        " ".join("{:,}".format(s) for s in served)))
print("  ratio vireth/curl: %.2f" % (median["vireth"] / median["curl"]))
PY

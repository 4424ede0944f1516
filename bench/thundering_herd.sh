#!/usr/bin/env bash
# Several hundred players' downloads against one server that goes away for ten seconds and
# comes back: how the new connections arrive after its return, for two builds of
# `vireth-engine` taking turns (bench/thundering_herd.py runs one round).
#
# usage: bench/thundering_herd.sh BEFORE_ENGINE [AFTER_ENGINE] [PAIRS] [CLIENTS]
#   BEFORE_ENGINE  a vireth-engine built from the code to compare with
#   AFTER_ENGINE   default: this checkout's, built in the benchmark build
#   (data, server and logs live in /tmp/vireth-bench-herd)
set -euo pipefail
source "$(dirname "$0")/common.sh"

BEFORE=${1:?usage: bench/thundering_herd.sh BEFORE_ENGINE [AFTER_ENGINE] [PAIRS] [CLIENTS]}
AFTER=${2:-}
PAIRS=${3:-5}
CLIENTS=${4:-300}
WORK=/tmp/vireth-bench-herd
PORT=${VIRETH_BENCH_PORT:-18473}
# The server and the clients on cores of their own, the same for both builds.
SERVER_CORES=${VIRETH_BENCH_SERVER_CORES:-0-1}
CLIENT_CORES=${VIRETH_BENCH_CLIENT_CORES:-2-9}
# The driver, which reads the table of connections every 5 ms, on a core of its own.
DRIVER_CORES=${VIRETH_BENCH_DRIVER_CORES:-14}
mkdir -p "$WORK/www" "$WORK/logs"

if [[ -z "$AFTER" ]]; then
    build_engine
    AFTER=$ENGINE
fi

# Far more than a client fetches at 128 KiB/s while the outage is watched.
[[ -f "$WORK/www/archive.bin" ]] || head -c $((64 << 20)) /dev/urandom >"$WORK/www/archive.bin"

make_bench_certificate "$WORK"

RESULTS="$WORK/results.jsonl"
: >"$RESULTS"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((pair = 1; pair <= PAIRS; pair++)); do
    echo "pair $pair of $PAIRS"
    for side in before after; do
        engine=$BEFORE
        [[ $side == after ]] && engine=$AFTER
        taskset -c "$DRIVER_CORES" python3 "$REPO_DIR/bench/thundering_herd.py" --engine "$engine" --work "$WORK" \
            --port "$PORT" --label "$side" --clients "$CLIENTS" --results "$RESULTS" \
            --server-cores "$SERVER_CORES" --client-cores "$CLIENT_CORES"
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$RESULTS" <<'PY'
import json, statistics, sys
rounds = [json.loads(line) for line in open(sys.argv[1])]
summary = {}
for label in ("before", "after"):
    mine = [r for r in rounds if r["label"] == label]
    peaks = [r["peak_per_100ms"] for r in mine]
    to_90 = [r["to_90_percent_s"] for r in mine if r["to_90_percent_s"] is not None]
    summary[label] = (statistics.median(peaks), statistics.median(to_90) if to_90 else None)
    print(f"  {label:6} peak new connections per 100 ms: median {statistics.median(peaks)} "
          f"({min(peaks)}-{max(peaks)}); 90 % back after: median "
          + (f"{statistics.median(to_90):.2f} s ({min(to_90):.2f}-{max(to_90):.2f} s)"
             if to_90 else "never")
          + f"; {len(mine)} rounds, {mine[0]['clients']} clients; the table read at most "
          + f"{max(r['longest_sample_gap_ms'] for r in mine):.0f} ms apart")
    # New connections in each second after the return, the median over the rounds.
    seconds = len(mine[0]["per_100ms"]) // 10
    per_second = [statistics.median(sum(r["per_100ms"][10 * s:10 * s + 10]) for r in mine)
                  for s in range(seconds)]
    last = max((s for s, n in enumerate(per_second) if n), default=0)
    print("         new connections per second after the return (median): "
          + " ".join(f"{n:g}" for n in per_second[:last + 1]))
before, after = summary["before"], summary["after"]
print(f"  ratio after/before, peak: {after[0] / before[0]:.2f}"
      + (f"; 90 % back: {after[1] / before[1]:.2f}" if after[1] and before[1] else ""))
PY

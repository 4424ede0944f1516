#!/usr/bin/env bash
# Window benchmarks, on the offscreen platform:
#  1. start to first paint of the installer's window against a bare Qt window of the same size
#     started the same way, and against that window showing as many texts as the installer's first
#     screen: the programs take turns, pinned to the same cores, and the medians (with the
#     fastest and slowest run) and their ratios are printed;
#  2. progress delivery during a 1 GiB download from the local HTTPS server: every report
#     reaches the window, and how long after its emission the last one is handled.
#
#   bench/window.sh                 RUNS=15 (turns), CORES=12-14 (taskset's list), PAINT_ONLY=1
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-15}
cores=${CORES:-12-14}

source bench/common.sh
build_bench_targets first-paint-bench progress-latency-bench
bin=$BENCH_BUILD/bench/window

export QT_QPA_PLATFORM=offscreen
# No Wine prefix: the first check answers at once, as fast as it ever can; its results wait for
# the first frame either way.
export WINEPREFIX=/nonexistent-vireth-bench-prefix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin/first-paint-bench" "$work/"
echo '{"require_admin": false}' >"$work/config.json"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); cores $cores"
python3 - "$work/first-paint-bench" "$runs" "$cores" <<'PY'
import statistics, subprocess, sys, time
program, runs, cores = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sides = [("installer window", []), ("bare Qt window", ["--bare"]),
         ("bare Qt window with the first screen's texts", ["--bare-text"])]
def run(arguments):
    started = time.perf_counter()
    subprocess.run(["taskset", "-c", cores, program, *arguments], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - started) * 1000
for _, arguments in sides * 3:  # warm-up: page cache, fontconfig's cache
    run(arguments)
times = {label: [] for label, _ in sides}
for turn in range(runs):
    # Each turn in another order, so that none of them always runs first after a pause.
    order = sides[turn % len(sides):] + sides[:turn % len(sides)]
    for label, arguments in order:
        times[label].append(run(arguments))
median = {label: statistics.median(values) for label, values in times.items()}
for label, values in times.items():
    print("  %-46s median %6.1f ms (%.1f to %.1f, %d runs)"
          % (label, median[label], min(values), max(values), len(values)))
window = median["installer window"]
for label, _ in sides[1:]:
    print("  ratio installer / %s: %.2f" % (label, window / median[label]))
PY
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
[[ -n ${PAINT_ONLY:-} ]] && exit 0

# A 1 GiB body from the test server (generated on the fly, length announced).
coproc SERVER { exec python3 tests/support/https_test_server.py --workdir "$work/certificates" \
    --watch-stdin 2>/dev/null; }
read -r ready <&"${SERVER[0]}"
port=$(sed -n 's/.*\bport=\([0-9]*\).*/\1/p' <<<"$ready")
export SSL_CERT_FILE=$(sed -n 's/.*ca_file=\([^ ]*\).*/\1/p' <<<"$ready")
"$bin/progress-latency-bench" "https://127.0.0.1:$port/_test/bytes/1073741824"
kill "$SERVER_PID" 2>/dev/null || true

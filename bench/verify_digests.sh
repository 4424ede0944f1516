#!/usr/bin/env bash
# The full verify of an installed client by its two checks, on one client of 2,000 files and
# 512 MiB (make_bench_archive.py, fixed seed) installed by `vireth-engine install-client`:
#   crc    - the record as a build without a key writes it: every file read for its CRC-32;
#   sha256 - the same record with each file's SHA-256, as a client of a signed release keeps it:
#            every file read for its SHA-256.
# `vireth-engine verify GAME` runs both ways in alternating turns on the same pinned cores, warm
# file-system cache; only the record differs between the two.
#
# usage: bench/verify_digests.sh [RUNS] [CORES]   (default 7 runs each, cores 2-5; data in
#                                                  /tmp/vireth-bench-verify-digests)
set -euo pipefail
source "$(dirname "$0")/common.sh"

RUNS=${1:-7}
CORES=${2:-2-5}
WORK=/tmp/vireth-bench-verify-digests
GAME="$WORK/game"
mkdir -p "$WORK"

build_engine

if [[ ! -f "$WORK/virethclient.zip" ]]; then
    echo "making a 512 MiB archive of 2,000 files..."
    python3 "$(dirname "$0")/make_bench_archive.py" "$WORK/client.zip.part" 2000 536870912
    python3 -c "import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'a').writestr('main.exe', \
b'MZ the bench game')" "$WORK/client.zip.part"
    mv "$WORK/client.zip.part" "$WORK/virethclient.zip"
fi
if [[ ! -f "$GAME/virethclient.record" ]]; then
    rm -rf "$GAME" && mkdir -p "$GAME"
    "$ENGINE" install-client "file://$WORK/virethclient.zip" "$GAME" >/dev/null
fi

# The record with every file's SHA-256 as its fourth field, as a signed install writes it.
cp "$GAME/virethclient.record" "$WORK/crc.record"
python3 - "$WORK/crc.record" "$GAME" "$WORK/sha256.record" <<'PY'
import hashlib, json, os, sys
record, game, out = sys.argv[1:4]
lines = open(record, encoding="utf-8").read().split("\n")
with open(out, "w", encoding="utf-8") as target:
    for index, line in enumerate(lines):
        text = line.rstrip(",")
        if text.startswith("[") and text.endswith("]"):
            path, size, crc = json.loads(text)
            digest = hashlib.sha256(open(os.path.join(game, path), "rb").read()).hexdigest()
            line = json.dumps([path, size, crc, digest], separators=(",", ":")) + \
                ("," if line.endswith(",") else "")
        target.write(line + ("\n" if index + 1 < len(lines) else ""))
PY

RESULTS="$WORK/results.txt"
: >"$RESULTS"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 0; i <= RUNS; i++)); do
    for check in crc sha256; do
        cp "$WORK/$check.record" "$GAME/virethclient.record"
        if ((i == 0)); then
            taskset -c "$CORES" "$ENGINE" verify "$GAME" >/dev/null  # warm-up, not counted
        else
            measure "$check" "$RESULTS" taskset -c "$CORES" "$ENGINE" verify "$GAME"
        fi
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
cp "$WORK/crc.record" "$GAME/virethclient.record"
python3 - "$RESULTS" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
median = {}
for label in ("crc", "sha256"):
    times = [float(r[1]) for r in rows if r[0] == label]
    median[label] = statistics.median(times)
    print("  %-7s median %.2f s, min-max %.2f-%.2f s, %d runs" % (
        label, median[label], min(times), max(times), len(times)))
print("  ratio sha256/crc: %.2f" % (median["sha256"] / median["crc"]))
PY

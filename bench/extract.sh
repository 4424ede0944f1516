#!/usr/bin/env bash
# A 1 GiB archive of 5,000 deflated files of mixed sizes: `vireth-engine extract` against
# `unzip -q -o`, taking turns, each into a fresh folder. Medians of several runs, peak memory.
#
# usage: bench/extract.sh [RUNS]     (archive and output live in /tmp/vireth-bench-extract)
set -euo pipefail
source "$(dirname "$0")/common.sh"

RUNS=${1:-5}
WORK=/tmp/vireth-bench-extract
mkdir -p "$WORK"

build_engine

if [[ ! -f "$WORK/archive.zip" ]]; then
    echo "making a 1 GiB archive of 5,000 files..."
    python3 "$(dirname "$0")/make_bench_archive.py" "$WORK/archive.zip.part" 5000 1073741824
    mv "$WORK/archive.zip.part" "$WORK/archive.zip"
fi
trap 'rm -rf "$WORK/out-vireth" "$WORK/out-unzip"' EXIT

RESULTS="$WORK/results.txt"
alternate "$RUNS" "$RESULTS" \
    vireth "$ENGINE extract $WORK/archive.zip $WORK/out-vireth" \
    unzip "unzip -q -o $WORK/archive.zip -d $WORK/out-unzip" \
    "rm -rf $WORK/out-vireth $WORK/out-unzip"
"$ENGINE" extract "$WORK/archive.zip" "$WORK/out-vireth" >/dev/null
diff -rq "$WORK/out-vireth" "$WORK/out-unzip" >/dev/null ||
    { echo "the two extractions differ" >&2; exit 1; }

echo "1 GiB archive, 5,000 deflated files, $RUNS runs each, taking turns, fresh folder each run"
echo "  (vireth: vireth-engine extract; unzip: unzip -q -o)"
summarise "$RESULTS" vireth unzip

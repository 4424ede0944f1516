#!/usr/bin/env bash
# A 1 GiB archive of 5,000 deflated files of mixed sizes: `vireth-engine extract` against
# libarchive's `bsdtar -xf`, 7-Zip's `7z x` and `unzip -q -o`, taking turns, each into a fresh
# folder. Medians of several runs, peak memory.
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
OUT=("$WORK/out-vireth" "$WORK/out-bsdtar" "$WORK/out-7z" "$WORK/out-unzip")
trap 'rm -rf "${OUT[@]}"' EXIT

RESULTS="$WORK/results.txt"
alternate_many "$RUNS" "$RESULTS" "rm -rf ${OUT[*]}" \
    vireth "$ENGINE extract $WORK/archive.zip $WORK/out-vireth" \
    bsdtar "mkdir -p $WORK/out-bsdtar && bsdtar -xf $WORK/archive.zip -C $WORK/out-bsdtar" \
    7z "7z x -y -bd -o$WORK/out-7z $WORK/archive.zip" \
    unzip "unzip -q -o $WORK/archive.zip -d $WORK/out-unzip"
rm -rf "${OUT[@]}"
"$ENGINE" extract "$WORK/archive.zip" "$WORK/out-vireth" >/dev/null
mkdir -p "$WORK/out-bsdtar" && bsdtar -xf "$WORK/archive.zip" -C "$WORK/out-bsdtar"
diff -rq "$WORK/out-vireth" "$WORK/out-bsdtar" >/dev/null ||
    { echo "the extractions differ" >&2; exit 1; }

echo "1 GiB archive, 5,000 deflated files, $RUNS runs each, taking turns, fresh folder each run"
echo "  (vireth: vireth-engine extract; bsdtar: bsdtar -xf; 7z: 7z x; unzip: unzip -q -o)"
summarise_many "$RESULTS" vireth bsdtar 7z unzip

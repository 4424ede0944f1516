#!/usr/bin/env bash
# A 1 GiB archive of 5,000 deflated files of mixed sizes: `vireth-engine extract` against
# libarchive's `bsdtar -xf`, 7-Zip's `7z x` and `unzip -q -o`, taking turns, each into a fresh
# folder, all pinned to the same cores (VIRETH_BENCH_CORES, else the 4 quietest). Medians and
# spread of several runs, peak memory; every run's output is counted (files and bytes).
#
# usage: bench/extract.sh [PAIRS]
#   (archive and output in vireth-bench-extract, below $VIRETH_BENCH_DIR or /tmp)
set -euo pipefail
source "$(dirname "$0")/common.sh"

PAIRS=${1:-5}
export TURN_PAIRS=$PAIRS
WORK=$BENCH_DATA/vireth-bench-extract
mkdir -p "$WORK"

build_engine

if [[ ! -f "$WORK/archive.zip" ]]; then
    echo "making a 1 GiB archive of 5,000 files..."
    python3 "$(dirname "$0")/make_bench_archive.py" "$WORK/archive.zip.part" 5000 1073741824
    mv "$WORK/archive.zip.part" "$WORK/archive.zip"
fi
ARCHIVE="$WORK/archive.zip"
OUT=("$WORK/out-vireth" "$WORK/out-bsdtar" "$WORK/out-7z" "$WORK/out-unzip")
trap 'rm -rf "${OUT[@]}"' EXIT

export TURN_CORES=${VIRETH_BENCH_CORES:-$(quiet_cores 4)}
# Every run starts from the same state: no output folders, their pages written back (take_turns
# syncs), and the archive in the page cache, so that no run pays for another's writes or reads
# the archive from disk where another read it from memory.
export TURN_PREPARE="rm -rf ${OUT[*]}; cat $ARCHIVE >/dev/null"
read -r FILES BYTES < <(python3 - "$ARCHIVE" <<'PY'
import sys, zipfile
entries = [e for e in zipfile.ZipFile(sys.argv[1]).infolist() if not e.is_dir()]
print(len(entries), sum(e.file_size for e in entries))
PY
)
check_extract() {
    local out="$WORK/out-$1" files bytes
    read -r files bytes < <(find "$out" -type f -printf '%s\n' |
        awk '{ n++; s += $1 } END { print n + 0, s + 0 }')
    ((files == FILES && bytes == BYTES)) || { echo "files=$files bytes=$bytes"; return 1; }
    echo "files=$files"
}
export TURN_CHECK=check_extract

RESULTS="$WORK/results.txt"
take_turns "$RESULTS" \
    vireth "$ENGINE extract $ARCHIVE $WORK/out-vireth" \
    bsdtar "mkdir -p $WORK/out-bsdtar && bsdtar -xf $ARCHIVE -C $WORK/out-bsdtar" \
    7z "7z x -y -bd -o$WORK/out-7z $ARCHIVE" \
    unzip "unzip -q -o $ARCHIVE -d $WORK/out-unzip"
rm -rf "${OUT[@]}"
"$ENGINE" extract "$ARCHIVE" "$WORK/out-vireth" >/dev/null
mkdir -p "$WORK/out-bsdtar" && bsdtar -xf "$ARCHIVE" -C "$WORK/out-bsdtar"
diff -rq "$WORK/out-vireth" "$WORK/out-bsdtar" >/dev/null ||
    { echo "the extractions differ" >&2; exit 1; }

echo "1 GiB archive, $FILES deflated files, $PAIRS counted rounds, the order turned round each"
echo "round, fresh folder each run, archive warm; commands on cores $TURN_CORES"
echo "  (vireth: vireth-engine extract; bsdtar: bsdtar -xf; 7z: 7z x; unzip: unzip -q -o)"
turns_table "$RESULTS" vireth bsdtar 7z unzip
for other in bsdtar 7z unzip; do
    turns_ratio "$RESULTS" vireth "$other"
done

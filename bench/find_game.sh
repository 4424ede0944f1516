#!/usr/bin/env bash
# Times the game executable search (`vireth-engine find-game`) against
# `find BASE -maxdepth 3 -name main.exe` on a base directory of 200,000 files, almost all of
# them more than two folders down, where no match counts. Prints hyperfine's table and the two
# medians with their ratio.
#
#   bench/find_game.sh [WORKDIR]     (default: a fresh folder under /tmp, removed afterwards)
set -euo pipefail
cd "$(dirname "$0")/.."

workdir=${1:-$(mktemp -d)}
base="$workdir/base"
runs=${RUNS:-30}

source bench/common.sh
build_engine
tool=$ENGINE

# 20 x 10 folders at the first two levels, each second-level folder with 10 subfolders of 100
# files: 200,000 files three levels down. The only counting match is a Launcher.exe in the
# last second-level folder; a main.exe four levels down does not count. Both programs thus
# walk everything they may walk.
if [[ ! -d "$base" ]]; then
    python3 - "$base" <<'PY'
import os, sys
base = sys.argv[1]
for top in range(20):
    for second in range(10):
        for third in range(10):
            folder = os.path.join(base, f"pack{top:02d}", f"set{second}", f"part{third}")
            os.makedirs(folder)
            for item in range(100):
                open(os.path.join(folder, f"asset{item:03d}.dat"), "w").close()
open(os.path.join(base, "pack19", "set9", "Launcher.exe"), "w").close()
open(os.path.join(base, "pack19", "set9", "part9", "main.exe"), "w").close()
PY
fi
echo "files: $(find "$base" -type f | wc -l), folders: $(find "$base" -type d | wc -l)"
echo "vireth-engine finds: $("$tool" find-game "$base")"

hyperfine --warmup 3 --runs "$runs" -N --export-json "$workdir/result.json" \
    "$tool find-game $base" \
    "find $base -maxdepth 3 -name main.exe"

python3 - "$workdir/result.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
search, find = (r["median"] * 1000 for r in results)
print(f"median vireth-engine find-game: {search:.2f} ms")
print(f"median find -maxdepth 3:        {find:.2f} ms")
print(f"ratio find-game / find:         {search / find:.2f}")
PY

if [[ $# -eq 0 ]]; then
    rm -rf "$workdir"
fi

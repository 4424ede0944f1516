# Shared by the benchmark scripts: the one optimised build they all use (preset "bench",
# build/bench), and reading figures.

REPO_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH_BUILD="$REPO_DIR/build/bench"
ENGINE="$BENCH_BUILD/tools/vireth-engine/vireth-engine"

# Builds the named targets of the benchmark build.
build_bench_targets() {
    (cd "$REPO_DIR" && cmake --preset bench >/dev/null && cmake --build --preset bench -j2 \
        --target "$@" >/dev/null)
}

build_engine() {
    build_bench_targets vireth-engine
}

# Runs one command and appends "LABEL SECONDS PEAK_KIB" to file $2; label $1, command after.
# GNU time gives the wall time and the peak resident memory of the one run.
measure() {
    local label=$1 results=$2
    shift 2
    local figures
    figures=$(/usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1)
    echo "$label $figures" >>"$results"
}

# The two commands take turns, so that a change in the machine's load (the build machines are
# shared) falls on both alike rather than on whichever ran second.
# usage: alternate RUNS RESULTS LABEL_A "COMMAND A" LABEL_B "COMMAND B" [PREPARE]
alternate() {
    alternate_many "$1" "$2" "${7:-true}" "$3" "$4" "$5" "$6"
}

# Prints median wall time, median peak memory and the run count per label, and the ratio of
# the first label's median to the second's.
summarise() {
    python3 - "$1" "$2" "$3" <<'PY'
import statistics, sys
results, first, second = sys.argv[1:4]
rows = [line.split() for line in open(results) if line.strip()]
median = {}
for label in (first, second):
    times = [float(r[1]) for r in rows if r[0] == label]
    peaks = [int(r[2]) / 1024 for r in rows if r[0] == label]
    median[label] = statistics.median(times)
    print("  %-8s median %.2f s (runs: %s), peak memory %.1f MiB" % (
        label, median[label], " ".join("%.2f" % t for t in times), max(peaks)))
print("  ratio %s/%s: %.2f" % (first, second, median[first] / median[second]))
PY
}

# The same for any number of commands, each run after PREPARE:
# usage: alternate_many RUNS RESULTS PREPARE LABEL "COMMAND" [LABEL "COMMAND" ...]
alternate_many() {
    local runs=$1 results=$2 prepare=$3
    shift 3
    : >"$results"
    for ((i = 0; i <= runs; i++)); do
        local args=("$@")
        for ((j = 0; j < ${#args[@]}; j += 2)); do
            eval "$prepare"
            if ((i == 0)); then
                eval "${args[j + 1]}" >/dev/null 2>&1  # warm-up round, not counted
            else
                measure "${args[j]}" "$results" bash -c "${args[j + 1]}"
            fi
        done
    done
}

# Prints median wall time and peak memory per label, and the first label's median against each
# other label's and against the best of the others.
summarise_many() {
    python3 - "$@" <<'PY'
import statistics, sys
results, labels = sys.argv[1], sys.argv[2:]
rows = [line.split() for line in open(results) if line.strip()]
median = {}
for label in labels:
    times = [float(r[1]) for r in rows if r[0] == label]
    peaks = [int(r[2]) / 1024 for r in rows if r[0] == label]
    median[label] = statistics.median(times)
    print("  %-8s median %.2f s (runs: %s), peak memory %.1f MiB" % (
        label, median[label], " ".join("%.2f" % t for t in times), max(peaks)))
first, others = labels[0], labels[1:]
for other in others:
    print("  ratio %s/%s: %.2f" % (first, other, median[first] / median[other]))
best = min(others, key=lambda label: median[label])
print("  ratio %s/best of the others (%s): %.2f" % (first, best, median[first] / median[best]))
PY
}

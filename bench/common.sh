# Shared by the benchmark scripts: the one optimised build they all use (preset "bench",
# build/bench), and reading figures.

REPO_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH_BUILD="$REPO_DIR/build/bench"
ENGINE="$BENCH_BUILD/tools/vireth-engine/vireth-engine"
# Where the scripts keep their data, servers and output (each in a folder of its own):
# VIRETH_BENCH_DIR, for example /dev/shm when the disk is short of room, else /tmp.
BENCH_DATA=${VIRETH_BENCH_DIR:-/tmp}

# Builds the named targets of the benchmark build.
build_bench_targets() {
    (cd "$REPO_DIR" && cmake --preset bench >/dev/null && cmake --build --preset bench -j2 \
        --target "$@" >/dev/null)
}

# A throw-away authority (DIR/ca.pem) and a server certificate for 127.0.0.1 signed by it
# (DIR/server.pem, DIR/server.key), for the benchmarks' HTTPS servers.
make_bench_certificate() {
    local dir=$1
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
        -keyout "$dir/ca.key" -out "$dir/ca.pem" -subj "/CN=Bench Authority" 2>/dev/null
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -keyout "$dir/server.key" -out "$dir/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1\n' >"$dir/server.ext"
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
        -CAcreateserial -days 1 -extfile "$dir/server.ext" -out "$dir/server.pem" 2>/dev/null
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

# --- Pinned turns ---------------------------------------------------------------------------
# The build machines are shared and have many cores: a command that the scheduler moves to a
# busy core, or a comparison whose sides run on different cores, measures the neighbours. Every
# side of a comparison therefore runs under `taskset` on the same few cores, the sides take
# turns with the order turned round each round (A B, B A, ...), the page cache is written back
# (`sync`) before every run, so that one run's dirty pages are not flushed on the next one's
# time, and each run's output is checked before its figures count.

# Prints, as a taskset list, the COUNT cores that were least busy over the last second, leaving
# out those of the list EXCLUDE (which may be empty).
# usage: quiet_cores COUNT [EXCLUDE]
quiet_cores() {
    python3 - "$1" "${2:-}" <<'PY'
import sys, time
count, exclude = int(sys.argv[1]), sys.argv[2]
def expand(cores):
    chosen = set()
    for part in filter(None, cores.split(",")):
        first, _, last = part.partition("-")
        chosen.update(range(int(first), int(last or first) + 1))
    return chosen
def sample():
    busy = {}
    for line in open("/proc/stat"):
        name, *ticks = line.split()
        if name.startswith("cpu") and name != "cpu":
            ticks = [int(t) for t in ticks]
            busy[int(name[3:])] = (sum(ticks) - ticks[3] - ticks[4], sum(ticks))
    return busy
before = sample()
time.sleep(1)
after = sample()
load = {cpu: (after[cpu][0] - before[cpu][0]) / max(1, after[cpu][1] - before[cpu][1])
        for cpu in after if cpu not in expand(exclude)}
print(",".join(str(cpu) for cpu in sorted(sorted(load, key=lambda cpu: load[cpu])[:count])))
PY
}

# Runs the labelled commands in turns and appends one row per counted run to RESULTS:
# "LABEL SECONDS PEAK_KIB LOAD [NOTE ...]". Settings, as variables:
#   TURN_CORES    the taskset list every command runs on (required)
#   TURN_PAIRS    counted rounds (default 5)
#   TURN_WARMUP   uncounted rounds first (default 1)
#   TURN_PREPARE  shell text run before every run, untimed (default none)
#   TURN_CHECK    a shell command run after every counted run with the label as its argument;
#                 a failure stops the benchmark, and the words it prints become the row's notes
#                 (best as key=value, which the table gathers per key)
# Each run sees TURN_RUN, a name unique to the run, in its environment. Peak memory is GNU
# time's: for a pipeline, the largest of its processes, not their sum. LOAD is the 1-minute
# load average as the run began.
# usage: take_turns RESULTS LABEL "COMMAND" [LABEL "COMMAND" ...]
take_turns() {
    local results=$1
    shift
    local commands=("$@")
    local count=$((${#commands[@]} / 2)) pairs=${TURN_PAIRS:-5} warmup=${TURN_WARMUP:-1}
    [[ -n "${TURN_CORES:-}" ]] || { echo "take_turns: TURN_CORES is not set" >&2; return 1; }
    : >"$results"
    local round turn label command start elapsed peak load notes
    for ((round = 0; round < warmup + pairs; round++)); do
        for ((turn = 0; turn < count; turn++)); do
            local index=$(((round + turn) % count))
            label=${commands[2 * index]}
            command=${commands[2 * index + 1]}
            export TURN_RUN="$label-$round-$$"
            eval "${TURN_PREPARE:-true}"
            sync
            load=$(cut -d' ' -f1 /proc/loadavg)
            start=$(date +%s%N)
            if ! taskset -c "$TURN_CORES" /usr/bin/time -o "$results.peak" -f "%M" \
                bash -c "$command" >/dev/null 2>"$results.stderr"; then
                echo "$label failed:" >&2
                tail -5 "$results.stderr" >&2
                return 1
            fi
            elapsed=$(($(date +%s%N) - start))
            ((round < warmup)) && continue
            peak=$(tail -1 "$results.peak")
            notes=""
            if [[ -n "${TURN_CHECK:-}" ]]; then
                notes=$(eval "$TURN_CHECK $label") ||
                    { echo "$label's output failed its check: $notes" >&2; return 1; }
            fi
            printf '%s %d.%06d %s %s %s\n' "$label" $((elapsed / 1000000000)) \
                $((elapsed / 1000 % 1000000)) "$peak" "$load" "$(echo $notes)" >>"$results"
        done
    done
    rm -f "$results.peak" "$results.stderr"
}

# Prints a Markdown table of the rows of RESULTS for the labels named: runs, median wall time,
# spread (fastest to slowest), peak memory (largest of the runs), the notes the checks gave
# (each distinct one once), and with TURN_BYTES set the throughput at the median; then the
# load averages seen and the cores.
# usage: turns_table RESULTS LABEL [LABEL ...]
turns_table() {
    TURN_BYTES=${TURN_BYTES:-0} TURN_CORES=${TURN_CORES:-} python3 - "$@" <<'PY'
import os, statistics, sys
results, labels = sys.argv[1], sys.argv[2:]
size = int(os.environ["TURN_BYTES"])
rows = [line.split() for line in open(results) if line.strip()]
heading = "| command | runs | median | spread (min-max) | peak memory |"
rule = "|---|---|---|---|---|"
if size:
    heading += " MiB/s at the median |"
    rule += "---|"
print(heading + " checked |")
print(rule + "---|")
for label in labels:
    own = [r for r in rows if r[0] == label]
    times = [float(r[1]) for r in own]
    if not times:
        continue
    middle = statistics.median(times)
    line = "| %s | %d | %.2f s | %.2f-%.2f s | %.1f MiB |" % (
        label, len(times), middle, min(times), max(times),
        max(int(r[2]) for r in own) / 1024)
    if size:
        line += " %.0f |" % (size / middle / 1048576)
    # Notes of the form key=value are gathered per key: one value, or the range of numbers.
    values = {}
    for r in own:
        for note in r[4:]:
            key, _, value = note.rpartition("=")
            values.setdefault(key, [])
            if value not in values[key]:
                values[key].append(value)
    notes = []
    for key, seen in values.items():
        if len(seen) > 1 and all(v.isdigit() for v in seen):
            seen = ["{:,}-{:,}".format(min(map(int, seen)), max(map(int, seen)))]
        elif all(v.isdigit() for v in seen):
            seen = ["{:,}".format(int(seen[0]))]
        notes.append((key + " " if key else "") + " / ".join(seen))
    print(line + " %s |" % ("; ".join(notes) or "-"))
loads = [float(r[3]) for r in rows if r[0] in labels]
print("\n1-minute load average as the runs began: %.2f-%.2f; cores %s" % (
    min(loads), max(loads), os.environ["TURN_CORES"] or "?"))
PY
}

# Prints the ratio of the median wall times of two labels of RESULTS.
# usage: turns_ratio RESULTS LABEL_A LABEL_B
turns_ratio() {
    python3 - "$@" <<'PY'
import statistics, sys
results, first, second = sys.argv[1:4]
rows = [line.split() for line in open(results) if line.strip()]
median = {label: statistics.median(float(r[1]) for r in rows if r[0] == label)
          for label in (first, second)}
print("ratio of medians %s / %s: %.2f" % (first, second, median[first] / median[second]))
PY
}

#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang) and runs each for a fixed time, then
# prints its executions and findings. Corpora grow in build/fuzz/corpus/<target> across runs;
# findings (crash-*, leak-*, timeout-*, oom-*) go to build/fuzz/findings/<target>/.
#
# usage: tests/fuzz/run_fuzzers.sh [SECONDS_PER_TARGET] [TARGET...]
# Exits 1 when any target left a finding.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(extract_zip load_config)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"

build=build/fuzz
python3 tests/fuzz/make_seed_corpus.py "$build/seeds" 2>/dev/null

found=0
summary=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    log="$build/fuzz_$target.log"
    mkdir -p "$corpus" "$findings"
    echo "== fuzz_$target for ${seconds}s (log: $log)"
    before=$(find "$findings" -type f | wc -l)
    # Standard output is closed (-close_fd_mask=1): the loader's warnings would drown the
    # fuzzer's own report, which goes to standard error.
    set +e
    "$build/tests/fuzz/fuzz_$target" "$corpus" "$build/seeds/$target" \
        -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=2048 \
        -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$findings/" \
        >"$log" 2>&1
    status=$?
    set -e
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    after=$(find "$findings" -type f | wc -l)
    new=$((after - before))
    corpus_size=$(find "$corpus" -type f | wc -l)
    line="fuzz_$target: ${runs:-?} executions in ${seconds}s (${rate:-?}/s), corpus $corpus_size, exit $status, new findings $new"
    echo "$line"
    summary+=("$line")
    if [ "$new" -gt 0 ] || [ "$status" -ne 0 ]; then
        found=1
        grep -m 5 -E '^==[0-9]+==ERROR|SUMMARY|runtime error|wrote outside|deadly signal' "$log" || true
        ls -t "$findings" | head -n "$((new > 0 ? new : 1))" | sed "s|^|  $findings/|"
    fi
done

echo
printf '%s\n' "${summary[@]}"
exit "$found"

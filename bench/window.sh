#!/usr/bin/env bash
# Window benchmarks, on the offscreen platform:
#  1. start to first paint of the installer's window against a bare Qt window of the same size
#     started the same way, and against that window showing one line of text (hyperfine, medians,
#     ratios);
#  2. progress delivery during a 1 GiB download from the local HTTPS server: every report
#     reaches the window, and how long after its emission the last one is handled.
#
#   bench/window.sh
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-30}

source bench/common.sh
build_bench_targets first-paint-bench progress-latency-bench
bin=$BENCH_BUILD/bench/window

export QT_QPA_PLATFORM=offscreen
# No Wine prefix: the first check then answers at once and does not outlive the first paint.
export WINEPREFIX=/nonexistent-vireth-bench-prefix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin/first-paint-bench" "$work/"
echo '{"require_admin": false}' >"$work/config.json"
hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/first_paint.json" \
    "$work/first-paint-bench" "$work/first-paint-bench --bare" \
    "$work/first-paint-bench --bare-text"
python3 - "$work/first_paint.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
window, bare, bare_text = (r["median"] for r in results)
print("median to first paint: installer %.1f ms, bare window %.1f ms (ratio %.2f), "
      "bare window with one line of text %.1f ms (ratio %.2f)"
      % (window * 1000, bare * 1000, window / bare, bare_text * 1000, window / bare_text))
PY

# A 1 GiB body from the test server (generated on the fly, length announced).
coproc SERVER { exec python3 tests/support/https_test_server.py --workdir "$work/certificates" \
    --watch-stdin 2>/dev/null; }
read -r ready <&"${SERVER[0]}"
port=$(sed -n 's/.*\bport=\([0-9]*\).*/\1/p' <<<"$ready")
export SSL_CERT_FILE=$(sed -n 's/.*ca_file=\([^ ]*\).*/\1/p' <<<"$ready")
"$bin/progress-latency-bench" "https://127.0.0.1:$port/_test/bytes/1073741824"
kill "$SERVER_PID" 2>/dev/null || true

#!/usr/bin/env bash
# What a dead first server costs a desk: the same update run (signed list of
# format 2, the main program current, a few small files new) of the real
# VxUpdate.exe of a win64 build under Wine, timed from its start to the main
# program's start, (a) with the working server alone, (b) with a first
# server that refuses (a loopback port nobody listens on) and the working
# one in MIRRORS=, (c) with a silent first server (a listener that accepts
# and never answers) and the working one in MIRRORS=. Prints the median of
# each and what (b) and (c) cost above (a). The working server is a private
# loopback nginx; a prefix of its own, as bench/start_latency.sh.
#   bench/failover_bench.sh [WORK_DIR]        (default: build-bench-failover)
# VX_BUILD_DIR: the win64 build tree (default build/win64, configured with
# the win64 preset when missing); VX_BENCH_RUNS: measured runs of each case
# (default 5, after one unmeasured round); VX_BENCH_FILES: listed files,
# the main program included (default 5).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$src/build-bench-failover}")
build=$(realpath -m "${VX_BUILD_DIR:-$src/build/win64}")
runs=${VX_BENCH_RUNS:-5}
files=${VX_BENCH_FILES:-5}
mkdir -p "$work"

# shellcheck source=bench/common.sh
source "$src/bench/common.sh"
if [[ ! -f "$build/build.ninja" ]]; then
  [[ "$build" == "$src/build/win64" ]] || { echo "failover_bench: $build is not a configured build tree" >&2; exit 1; }
  (cd "$src" && cmake --preset win64 >"$work/cmake.log")
fi
cmake --build "$build" -j2 --target VxUpdate start_stamp >>"$work/cmake.log"

bench_start_nginx
trap '"$src/tests/support/nginx_fixture.sh" stop "$nginx_dir" || true' EXIT
rm -rf "$nginx_dir/root/bench" "$work/result.json"
: >"$nginx_dir/bytes.log"

echo "== fail-over cost: $files listed files, $runs runs of each case =="
"$src/scripts/with-wine" "$work/wine" python3 "$src/bench/failover_bench.py" --work "$work" \
  --updater "$build/VxUpdate.exe" --stand-in "$build/bench/start_stamp.exe" --nginx-dir "$nginx_dir" \
  --port "$port" --runs "$runs" --files "$files" --result "$work/result.json" >"$work/driver.out" 2>&1 ||
  { cat "$work/driver.out" >&2; exit 1; }

python3 - "$work/result.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
alone = r["cases"]["alone"]["to_main"]["median"]
titles = {"alone": "(a) working server alone", "refused": "(b) refused first server, then it",
          "silent": "(c) silent first server, then it"}
row = "{:<36} {:>9} {:>8} {:>9} {:>11}"
print(row.format("case", "median s", "best s", "worst s", "above (a) s"))
for label, case in r["cases"].items():
    m = case["to_main"]
    above = "-" if label == "alone" else f"{m['median'] - alone:+.3f}"
    print(row.format(titles[label], f"{m['median']:.3f}", f"{m['best']:.3f}", f"{m['worst']:.3f}", above))
print(f"(from starting VxUpdate.exe to the main program's start; {r['runs']} runs each, {r['files']} listed files;"
      " target: (b) and (c) at most 3 s above (a))")
for label in ("refused", "silent"):
    for line in r["cases"][label]["failover_log"]:
        print(f"  {label}: {line.split(' server ', 1)[-1].strip()}")
PY

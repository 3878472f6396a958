#!/usr/bin/env bash
# The census over generated nginx logs: lines read per second and the
# largest resident memory, for DESKS desks (default 100,000) making
# LINES_PER_DESK list requests each (default 10; every list request is
# followed by an object request without the header, so the log holds twice
# as many lines). The same log once more as gzip.
#   bench/census_bench.sh [WORK_DIR]          (default: build-bench-census)
#   VX_BENCH_DESKS=10000 VX_BENCH_LINES_PER_DESK=365 bench/census_bench.sh
#   VX_BENCH_OBJECT_PERCENT=20 VX_BENCH_REGENERATE=1 bench/census_bench.sh   (80% desk lines)
# The census needs only its own folder and three files of the core, so the
# program is built from those alone, -O2, without sanitizers (a whole
# Release tree for one command takes far longer to build). Best of
# $VX_BENCH_RUNS (default 3).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$src/build-bench-census}")
mkdir -p "$work"
desks=${VX_BENCH_DESKS:-100000}
per_desk=${VX_BENCH_LINES_PER_DESK:-10}
runs=${VX_BENCH_RUNS:-3}

# shellcheck source=bench/common.sh
source "$src/bench/common.sh"

mkdir -p "$work/generated"
sed -e 's/@PROJECT_VERSION_MAJOR@/0/; s/@PROJECT_VERSION_MINOR@/0/; s/@PROJECT_VERSION_PATCH@/0/; s/@VX_VERSION_TWEAK@/0/' \
  -e 's/@[A-Z_]*@/0/g' "$src/cmake/vx_version.h.in" >"$work/generated/vx_version.h"
program="$work/census_bench"
if [[ ! -x "$program" || -n "${VX_BENCH_REBUILD:-}" ]]; then
  sources=("$src/bench/census_bench.cpp")
  for file in "$src"/tools/vxpublish/census/*.cpp; do [[ $file == *_win.cpp ]] || sources+=("$file"); done
  g++ -std=c++20 -O2 -DNDEBUG -I"$src/src" -I"$work/generated" -I"$src/tools/vxpublish" "${sources[@]}" \
    "$src/src/core/desk_report.cpp" "$src/src/sys/number_text.cpp" "$src/src/trust/sha256.cpp" \
    "$src/src/trust/sha256_posix.cpp" -lz -lcrypto -o "$program"
fi

log="$work/access.log"
if [[ ! -s "$log" || -n "${VX_BENCH_REGENERATE:-}" ]]; then
  python3 "$src/bench/census_log_gen.py" "$log" "$desks" "$per_desk" 30 "${VX_BENCH_OBJECT_PERCENT:-50}"
  gzip -1 -c "$log" >"$log.gz"
fi
lines=$(wc -l <"$log")
echo "log: $lines lines, $(stat -c %s "$log") bytes ($(stat -c %s "$log.gz") as gzip), $desks desks"

for input in "$log" "$log.gz"; do
  read -r wall rss _ < <(bench_best "$program" "$input" --json)
  rate=$(awk "BEGIN { printf \"%.0f\", $lines / $wall }")
  echo "$(basename "$input"): best of $runs ${wall} s, $rate lines/s, max RSS $((rss / 1024)) MiB"
done
grep -E '"desks"|"lines"' "$work/cmd.out" | head -2

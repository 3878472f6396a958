#!/usr/bin/env bash
# HEAD of 2,000 names when every reply is 404, against the same when every
# name is found, over one client on a private loopback nginx: a framed error
# reply keeps the connection, so a check of missing names costs no reconnects.
# Target: the 404 case within 1.1x of the found case, under Wine.
#   bench/head_404_bench.sh [WORK_DIR]     (default: build-bench-404)
# Builds its own trees (WORK_DIR/native: Release without sanitizers;
# WORK_DIR/win64). Best of $VX_BENCH_RUNS (default 5) in-process times.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$src/build-bench-404}")
mkdir -p "$work"
files=2000
runs=${VX_BENCH_RUNS:-5}

# shellcheck source=bench/common.sh
source "$src/bench/common.sh"
bench_build head_404_bench
bench_start_nginx
trap '"$src/tests/support/nginx_fixture.sh" stop "$nginx_dir" || true' EXIT
for ((i = 0; i < files; i++)); do printf 'small file %d\n' "$i" >"$nginx_dir/root/$(printf 'f%04d.txt' "$i")"; done
base="http://127.0.0.1:$port"

# Best in-process time of $runs runs of "PROGRAM PREFIX"; checks the outcome.
best() {
  local want=$1
  shift
  local bestTime="" line
  for ((r = 0; r < runs; r++)); do
    line=$("$@" | tr -d '\r')
    read -r seconds found missing <<<"$line"
    if [[ "$want" == found && "$found" != "$files" ]] || [[ "$want" == missing && "$missing" != "$files" ]]; then
      echo "unexpected outcome: $line" >&2
      return 1
    fi
    if [[ -z "$bestTime" ]] || awk "BEGIN{exit !($seconds < $bestTime)}"; then bestTime=$seconds; fi
  done
  echo "$bestTime"
}

native="$work/native/bench/head_404_bench"
nat_found=$(best found "$native" "$base/f" "$files")
nat_missing=$(best missing "$native" "$base/m" "$files")

"$src/scripts/with-wine" "$work/win64" bash -c '
  set -euo pipefail
  exe=$1; base=$2; files=$3; runs=$4; out=$5
  one() {
    local bestTime="" line
    for ((r = 0; r < runs; r++)); do
      line=$(wine64 "$exe" "$1" "$files" </dev/null 2>/dev/null | tr -d "\r")
      seconds=${line%% *}
      if [[ -z "$bestTime" ]] || awk "BEGIN{exit !($seconds < $bestTime)}"; then bestTime=$seconds; fi
      echo "$line" >>"$out.all"
    done
    echo "$bestTime"
  }
  : >"$out.all"
  echo "$(one "$base/f") $(one "$base/m")" >"$out"
' _ "$work/win64/bench/head_404_bench.exe" "$base" "$files" "$runs" "$work/wine.txt" >"$work/wine.log" 2>&1
read -r win_found win_missing <"$work/wine.txt"
if ! awk -v n="$files" '$2 + $3 != n { bad = 1 } END { exit bad }' "$work/wine.txt.all"; then
  echo "unexpected outcomes under Wine:" >&2
  cat "$work/wine.txt.all" >&2
  exit 1
fi

ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
printf '\n%-28s %12s %12s %8s\n' "HEAD x$files, one client" "all found s" "all 404 s" "404/found"
printf '%-28s %12s %12s %8s\n' "native" "$nat_found" "$nat_missing" "$(ratio "$nat_missing" "$nat_found")"
printf '%-28s %12s %12s %8s\n' "win64 under Wine" "$win_found" "$win_missing" "$(ratio "$win_missing" "$win_found")"

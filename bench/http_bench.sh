#!/usr/bin/env bash
# Times the HTTP client against curl on a private loopback nginx:
#   (a) HEAD of 2,000 small files over one connection,
#   (b) GET of a 1 GiB file to disk,
# for the native build and for the win64 build under Wine, and reports the
# ratio to curl and the peak RSS (/usr/bin/time -v).
#   bench/http_bench.sh [WORK_DIR]      (default: build-bench-http)
# Builds its own trees: WORK_DIR/native (Release, no sanitizers) and
# WORK_DIR/win64. The 1 GiB file is sparse on the server side; the
# downloaded copies are deleted right after each run.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$src/build-bench-http}")
mkdir -p "$work"
files=2000
runs=${VX_BENCH_RUNS:-3}

# shellcheck source=bench/common.sh
source "$src/bench/common.sh"
bench_build http_bench
bench_start_nginx
stop_nginx() { "$src/tests/support/nginx_fixture.sh" stop "$nginx_dir" || true; rm -f "$work/out.bin"; }
trap stop_nginx EXIT
: >"$nginx_dir/access.log"
for ((i = 0; i < files; i++)); do printf 'small file %d\n' "$i" >"$nginx_dir/root/$(printf 'f%04d.txt' "$i")"; done
rm -f "$nginx_dir/root/big.bin"
truncate -s 1G "$nginx_dir/root/big.bin"
base="http://127.0.0.1:$port"

# Best of $runs: "wall rss inprocess" (inprocess = what the program printed, or -).
best() {
  local bestWall="" line wall rss inproc bestLine=""
  for ((r = 0; r < runs; r++)); do
    line=$(measure "$@")
    wall=${line% *}
    rss=${line#* }
    inproc=$(head -n1 "$work/cmd.out" 2>/dev/null | grep -E '^[0-9.]+$' || echo -)
    rm -f "$work/out.bin"
    if [[ -z "$bestWall" ]] || awk "BEGIN{exit !($wall < $bestWall)}"; then
      bestWall=$wall
      bestLine="$wall $rss $inproc"
    fi
  done
  echo "$bestLine"
}

curl_urls=$(printf "$base/f%04d.txt " $(seq 0 $((files - 1))))
echo "== (a) HEAD of $files small files, one connection (best of $runs) =="
# shellcheck disable=SC2086
read -r curl_a curl_a_rss _ < <(best curl -s -I $curl_urls)
read -r nat_a nat_a_rss nat_a_in < <(best "$work/native/bench/http_bench" head "$base/f" "$files")
echo "== (b) GET of 1 GiB to disk (best of $runs) =="
read -r curl_b curl_b_rss _ < <(best curl -s -o "$work/out.bin" "$base/big.bin")
read -r nat_b nat_b_rss nat_b_in < <(best "$work/native/bench/http_bench" get "$base/big.bin" "$work/out.bin")

# The Windows build, under one scripts/with-wine run (prefix and wineserver started once).
wine_results="$work/wine-results.txt"
"$src/scripts/with-wine" "$work/win64" bash -c '
  set -euo pipefail
  work=$1; base=$2; files=$3; runs=$4
  exe="$work/win64/bench/http_bench.exe"
  out="Z:$(echo "$work/out.bin" | tr / \\\\)"
  one() {
    local bestWall="" bestLine=""
    for ((r = 0; r < runs; r++)); do
      /usr/bin/time -v -o "$work/time.log" wine64 "$exe" "$@" >"$work/cmd.out" 2>"$work/cmd.err" </dev/null
      wall=$(awk -F": " "/Elapsed \\(wall clock\\)/ {print \$2}" "$work/time.log" | awk -F: "{ if (NF==3) print \$1*3600+\$2*60+\$3; else print \$1*60+\$2 }")
      rss=$(awk -F": " "/Maximum resident set size/ {print \$2}" "$work/time.log")
      inproc=$(tr -d "\r" <"$work/cmd.out" | head -n1)
      rm -f "$work/out.bin"
      if [[ -z "$bestWall" ]] || awk "BEGIN{exit !($wall < $bestWall)}"; then bestWall=$wall; bestLine="$wall $rss $inproc"; fi
    done
    echo "$bestLine"
  }
  echo "$(one head "$base/f" "$files")" >"$work/wine-a.txt"
  echo "$(one get "$base/big.bin" "$out")" >"$work/wine-b.txt"
' _ "$work" "$base" "$files" "$runs" >"$work/wine.log" 2>&1
read -r win_a win_a_rss win_a_in <"$work/wine-a.txt"
read -r win_b win_b_rss win_b_in <"$work/wine-b.txt"

ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
mib() { awk "BEGIN{printf \"%.1f\", $1 / 1024}"; }
printf '\n%-34s %10s %10s %10s %12s\n' "run" "wall s" "in-proc s" "vs curl" "peak RSS MiB"
printf '%-34s %10s %10s %10s %12s\n' "(a) curl HEAD x$files" "$curl_a" "-" "1.00" "$(mib "$curl_a_rss")"
printf '%-34s %10s %10s %10s %12s\n' "(a) native HEAD x$files" "$nat_a" "$nat_a_in" "$(ratio "$nat_a" "$curl_a")" "$(mib "$nat_a_rss")"
printf '%-34s %10s %10s %10s %12s\n' "(a) win64/Wine HEAD x$files" "$win_a" "$win_a_in" "$(ratio "$win_a" "$curl_a")" "$(mib "$win_a_rss")"
printf '%-34s %10s %10s %10s %12s\n' "(b) curl GET 1 GiB" "$curl_b" "-" "1.00" "$(mib "$curl_b_rss")"
printf '%-34s %10s %10s %10s %12s\n' "(b) native GET 1 GiB" "$nat_b" "$nat_b_in" "$(ratio "$nat_b" "$curl_b")" "$(mib "$nat_b_rss")"
printf '%-34s %10s %10s %10s %12s\n' "(b) win64/Wine GET 1 GiB" "$win_b" "$win_b_in" "$(ratio "$win_b" "$curl_b")" "$(mib "$win_b_rss")"
echo "(Wine figures: wall time includes starting the Wine process; its RSS includes Wine's own DLLs.)"
if [[ -n "$win_a_in" ]]; then
  echo "in-process ratios under Wine: (a) $(ratio "$win_a_in" "$curl_a")  (b) $(ratio "$win_b_in" "$curl_b")"
fi

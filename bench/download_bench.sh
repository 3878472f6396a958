#!/usr/bin/env bash
# Times the worker's whole download pass (fetch, stage, stamp) against curl
# and wget -N on a private loopback nginx, in the same run:
#   (a) one 1 GiB file,
#   (b) 5,000 files of 4 KiB,
# for the native build and for the win64 build under Wine; reports the ratios
# and the peak RSS (/usr/bin/time -v). Best of VX_BENCH_RUNS (default 3).
#   bench/download_bench.sh [WORK_DIR]     (default: build-bench-download)
# Builds its own trees: WORK_DIR/native (Release, no sanitizers) and
# WORK_DIR/win64. Downloaded copies are deleted after each run.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$src/build-bench-download}")
mkdir -p "$work"
files=5000
runs=${VX_BENCH_RUNS:-3}

# shellcheck source=bench/common.sh
source "$src/bench/common.sh"
bench_build download_bench
bench_start_nginx
app="$work/app"
cleanup() { "$src/tests/support/nginx_fixture.sh" stop "$nginx_dir" || true; rm -rf "$app" "$work/out"; }
trap cleanup EXIT
python3 - "$nginx_dir/root" "$files" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    with open(os.path.join(root, "f%04d.bin" % i), "wb") as f:
        f.write(os.urandom(4096))
PY
rm -f "$nginx_dir/root/big.bin"
truncate -s 1G "$nginx_dir/root/big.bin"
base="http://127.0.0.1:$port/"
seq -f "${base}f%04g.bin" 0 $((files - 1)) >"$work/urls.txt"
# curl: one process, one connection, the same file names.
awk '{ n = $0; sub(".*/", "", n); printf "url = \"%s\"\noutput = \"%s/out/%s\"\n", $0, dir, n }' \
  dir="$work" "$work/urls.txt" >"$work/curl-many.cfg"

fresh() { rm -rf "$app" "$work/out"; mkdir -p "$app/Update" "$work/out"; }

# Best of $runs on fresh folders: "wall rss inprocess" (inprocess = the
# program's own figure, or -).
best() {
  local bestWall="" line wall rss inproc bestLine=""
  for ((r = 0; r < runs; r++)); do
    fresh
    line=$(measure "$@")
    wall=${line% *}
    rss=${line#* }
    inproc=$(tr -d '\r' <"$work/cmd.out" | head -n1 | grep -E '^[0-9.]+$' || echo -)
    if [[ -z "$bestWall" ]] || awk "BEGIN{exit !($wall < $bestWall)}"; then
      bestWall=$wall
      bestLine="$wall $rss $inproc"
    fi
  done
  fresh
  echo "$bestLine"
}

# Checks that a run really fetched: the staged files are all there.
check_many() {
  local n
  n=$(find "$app/Update" -name 'f*.bin' | wc -l)
  [[ $n -eq $files ]] || { echo "only $n of $files files staged" >&2; return 1; }
}

bench_exe="$work/native/bench/download_bench"
echo "== (a) one 1 GiB file (best of $runs) =="
read -r curl_a curl_a_rss _ < <(best curl -s -o "$work/out/big.bin" "${base}big.bin")
read -r nat_a nat_a_rss nat_a_in < <(best "$bench_exe" "$app/" "$base" big)
echo "== (b) $files files of 4 KiB (best of $runs) =="
read -r wget_b wget_b_rss _ < <(best wget -q -N -P "$work/out" -i "$work/urls.txt")
read -r curl_b curl_b_rss _ < <(best curl -s -K "$work/curl-many.cfg")
read -r nat_b nat_b_rss nat_b_in < <(best "$bench_exe" "$app/" "$base" many "$files")
fresh
"$bench_exe" "$app/" "$base" many "$files" >/dev/null
check_many

# The Windows build, under one scripts/with-wine run (prefix and wineserver started once).
"$src/scripts/with-wine" "$work/win64" bash -c '
  set -euo pipefail
  work=$1; base=$2; files=$3; runs=$4
  exe="$work/win64/bench/download_bench.exe"
  app="$work/app"
  appdir="Z:$(echo "$app/" | tr / \\\\)"
  one() {
    local bestWall="" bestLine=""
    for ((r = 0; r < runs; r++)); do
      rm -rf "$app"; mkdir -p "$app/Update"
      /usr/bin/time -v -o "$work/time.log" wine64 "$exe" "$appdir" "$base" "$@" >"$work/cmd.out" 2>"$work/cmd.err" </dev/null
      wall=$(awk -F": " "/Elapsed \\(wall clock\\)/ {print \$2}" "$work/time.log" | awk -F: "{ if (NF==3) print \$1*3600+\$2*60+\$3; else print \$1*60+\$2 }")
      rss=$(awk -F": " "/Maximum resident set size/ {print \$2}" "$work/time.log")
      inproc=$(tr -d "\r" <"$work/cmd.out" | head -n1)
      if [[ -z "$bestWall" ]] || awk "BEGIN{exit !($wall < $bestWall)}"; then bestWall=$wall; bestLine="$wall $rss $inproc"; fi
    done
    rm -rf "$app"
    echo "$bestLine"
  }
  wine64 cmd /c exit >/dev/null 2>&1 || true   # warm the prefix
  echo "$(one big)" >"$work/wine-a.txt"
  echo "$(one many "$files")" >"$work/wine-b.txt"
' _ "$work" "$base" "$files" "$runs" >"$work/wine.log" 2>&1
read -r win_a win_a_rss win_a_in <"$work/wine-a.txt"
read -r win_b win_b_rss win_b_in <"$work/wine-b.txt"

ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
mib() { awk "BEGIN{printf \"%.1f\", $1 / 1024}"; }
row() { printf '%-36s %9s %10s %9s %9s %12s\n' "$@"; }
echo
row "run" "wall s" "in-proc s" "vs curl" "vs wget" "peak RSS MiB"
row "(a) curl 1 GiB" "$curl_a" "-" "1.00" "-" "$(mib "$curl_a_rss")"
row "(a) native download pass 1 GiB" "$nat_a" "$nat_a_in" "$(ratio "$nat_a" "$curl_a")" "-" "$(mib "$nat_a_rss")"
row "(a) win64/Wine download pass 1 GiB" "$win_a" "$win_a_in" "$(ratio "$win_a" "$curl_a")" "-" "$(mib "$win_a_rss")"
row "(b) wget -N x$files" "$wget_b" "-" "$(ratio "$wget_b" "$curl_b")" "1.00" "$(mib "$wget_b_rss")"
row "(b) curl x$files" "$curl_b" "-" "1.00" "$(ratio "$curl_b" "$wget_b")" "$(mib "$curl_b_rss")"
row "(b) native download pass x$files" "$nat_b" "$nat_b_in" "$(ratio "$nat_b" "$curl_b")" "$(ratio "$nat_b" "$wget_b")" "$(mib "$nat_b_rss")"
row "(b) win64/Wine download pass x$files" "$win_b" "$win_b_in" "$(ratio "$win_b" "$curl_b")" "$(ratio "$win_b" "$wget_b")" "$(mib "$win_b_rss")"
echo "(Wine: wall time includes starting the Wine process; RSS includes Wine's own DLLs."
echo " in-process ratios under Wine: (a) $(ratio "$win_a_in" "$curl_a") vs curl, (b) $(ratio "$win_b_in" "$wget_b") vs wget -N)"

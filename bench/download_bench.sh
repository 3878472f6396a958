#!/usr/bin/env bash
# Times the worker's whole download pass (fetch, stage, stamp) against curl
# and wget -N on a private loopback nginx, in the same run:
#   (a) one 1 GiB file,
#   (b) 5,000 files of 4 KiB (a first sync),
# for the native build (against Linux curl and wget) and for the win64 build
# under Wine (against curl.exe for Windows, bench/build-curl-peer, under the
# same Wine prefix and wineserver in the same run); reports the ratios and
# the peak RSS (/usr/bin/time -v). Best of VX_BENCH_RUNS (default 3).
#   bench/download_bench.sh [WORK_DIR]     (default: build-bench-download)
# VX_BENCH_BASELINE=PATH/download_bench.exe also times (b) with another
# win64 build of this program (e.g. one made from an earlier commit) in the
# same Wine run, for a before/after figure under the same load.
# Builds its own trees: WORK_DIR/native (Release, no sanitizers) and
# WORK_DIR/win64. Downloaded copies are deleted after each run.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$src/build-bench-download}")
mkdir -p "$work"
files=5000
runs=${VX_BENCH_RUNS:-3}
export work runs files

# shellcheck source=bench/common.sh
source "$src/bench/common.sh"
bench_curl_peer
bench_build download_bench
bench_start_nginx
app="$work/app"
export app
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
export base
seq -f "${base}f%04g.bin" 0 $((files - 1)) >"$work/urls.txt"
# curl: one process, one connection, the same file names, and like the
# download pass each file gets the server's time (remote-time). The Windows
# curl.exe writes through drive Z: with forward slashes, which config files
# take without escapes.
curl_config() {
  awk '{ n = $0; sub(".*/", "", n); printf "url = \"%s\"\noutput = \"%s/%s\"\n", $0, dir, n }
       END { print "silent"; print "remote-time" }' dir="$1" "$work/urls.txt"
}
curl_config "$work/out" >"$work/curl-many.cfg"
curl_config "Z:$work/out" >"$work/curl-many-win.cfg"

fresh() { rm -rf "$app" "$work/out"; mkdir -p "$app/Update" "$work/out"; }
export -f fresh
bench_before=fresh
export bench_before
# Clears up before printing: the caller reads the line from a process
# substitution and goes on as soon as it arrives.
best() {
  local line
  line=$(bench_best "$@")
  fresh
  echo "$line"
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
read -r curl_b curl_b_rss _ < <(best curl -K "$work/curl-many.cfg")
read -r nat_b nat_b_rss nat_b_in < <(best "$bench_exe" "$app/" "$base" many "$files")
fresh
"$bench_exe" "$app/" "$base" many "$files" >/dev/null
check_many

# The Windows build and the Windows curl, under one scripts/with-wine run
# (prefix and wineserver started once), alternating so both see the same load.
export curl_exe
wine_phase() {
  set -euo pipefail
  local exe="$work/win64/bench/download_bench.exe" appdir
  appdir=$(winpath "$app/")
  bench_best wine64 "$exe" "$appdir" "$base" big >"$work/wine-a.txt"
  bench_best wine64 "$curl_exe" -s -o "$(winpath "$work/out/big.bin")" "${base}big.bin" >"$work/wine-curl-a.txt"
  bench_best wine64 "$exe" "$appdir" "$base" many "$files" >"$work/wine-b.txt"
  # Before curl.exe: each run starts from fresh folders, and curl.exe's
  # files are counted below.
  if [[ -n "${VX_BENCH_BASELINE:-}" ]]; then
    bench_best wine64 "$VX_BENCH_BASELINE" "$appdir" "$base" many "$files" >"$work/wine-base-b.txt"
  fi
  bench_best wine64 "$curl_exe" -K "$(winpath "$work/curl-many-win.cfg")" >"$work/wine-curl-b.txt"
  local n
  n=$(find "$work/out" -name 'f*.bin' | wc -l)
  [[ $n -eq $files ]] || { echo "curl.exe fetched only $n of $files files" >&2; return 1; }
  fresh
}
export -f wine_phase
echo "== the same under Wine: win64 build and curl.exe (best of $runs) =="
"$src/scripts/with-wine" "$work/win64" bash -c wine_phase >"$work/wine.log" 2>&1 || { cat "$work/wine.log" >&2; exit 1; }
read -r win_a win_a_rss win_a_in <"$work/wine-a.txt"
read -r wc_a wc_a_rss _ <"$work/wine-curl-a.txt"
read -r win_b win_b_rss win_b_in <"$work/wine-b.txt"
read -r wc_b wc_b_rss _ <"$work/wine-curl-b.txt"

row() { printf '%-38s %9s %10s %9s %9s %12s\n' "$@"; }
echo
row "run" "wall s" "in-proc s" "vs curl" "vs wget" "peak RSS MiB"
row "(a) curl 1 GiB" "$curl_a" "-" "1.00" "-" "$(mib "$curl_a_rss")"
row "(a) native download pass 1 GiB" "$nat_a" "$nat_a_in" "$(ratio "$nat_a" "$curl_a")" "-" "$(mib "$nat_a_rss")"
row "(a) Wine curl.exe 1 GiB" "$wc_a" "-" "1.00" "-" "$(mib "$wc_a_rss")"
row "(a) Wine win64 download pass 1 GiB" "$win_a" "$win_a_in" "$(ratio "$win_a" "$wc_a")" "-" "$(mib "$win_a_rss")"
row "(b) wget -N x$files" "$wget_b" "-" "$(ratio "$wget_b" "$curl_b")" "1.00" "$(mib "$wget_b_rss")"
row "(b) curl x$files" "$curl_b" "-" "1.00" "$(ratio "$curl_b" "$wget_b")" "$(mib "$curl_b_rss")"
row "(b) native download pass x$files" "$nat_b" "$nat_b_in" "$(ratio "$nat_b" "$curl_b")" "$(ratio "$nat_b" "$wget_b")" "$(mib "$nat_b_rss")"
row "(b) Wine curl.exe x$files" "$wc_b" "-" "1.00" "-" "$(mib "$wc_b_rss")"
row "(b) Wine win64 download pass x$files" "$win_b" "$win_b_in" "$(ratio "$win_b" "$wc_b")" "-" "$(mib "$win_b_rss")"
if [[ -n "${VX_BENCH_BASELINE:-}" ]]; then
  read -r base_b base_b_rss base_b_in <"$work/wine-base-b.txt"
  row "(b) Wine baseline build x$files" "$base_b" "$base_b_in" "$(ratio "$base_b" "$wc_b")" "-" "$(mib "$base_b_rss")"
fi
echo "(Native rows compare with Linux curl and wget, Wine rows with curl.exe under the same Wine."
echo " Wine wall times include starting the Wine process; Wine RSS includes Wine's own DLLs."
echo " Wine win64 vs native curl: (a) $(ratio "$win_a" "$curl_a")  (b) $(ratio "$win_b" "$curl_b"))"

#!/usr/bin/env bash
# Times a GET of a 1 GiB file over TLS: the win64 build's client against
# curl.exe for Windows with Schannel (bench/build-curl-peer), under the same
# Wine prefix and wineserver in the same run, alternating so both see the
# same load; the same GET over plain http shows what TLS adds, in time and
# in memory. Reports the best of VX_BENCH_RUNS (default 3) runs each, with
# peak RSS (/usr/bin/time -v).
#   bench/https_bench.sh [WORK_DIR]      (default: build-bench-https)
# The server is the test nginx (tests/support/nginx_fixture.sh) with its
# "good" certificate: localhost, issued by the test CA's intermediate. Both
# clients trust the test root through a PEM file (CAFILE for ours, --cacert
# for curl.exe) and both validate the chain and the name.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$src/build-bench-https}")
mkdir -p "$work"
runs=${VX_BENCH_RUNS:-3}
export work runs

# shellcheck source=bench/common.sh
source "$src/bench/common.sh"
bench_curl_peer
# Only the Windows build: the native build has no TLS.
cmake -S "$src" -B "$work/win64" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-x86_64.cmake" >"$work/cmake-win64.log"
cmake --build "$work/win64" --target http_bench >>"$work/cmake-win64.log"
bench_start_nginx
stop_nginx() { "$src/tests/support/nginx_fixture.sh" stop "$nginx_dir" || true; rm -f "$work/out.bin"; }
trap stop_nginx EXIT
rm -f "$nginx_dir/root/big.bin"
truncate -s 1G "$nginx_dir/root/big.bin"
tls_port=$(awk '$1 == "good" {print $2}' "$nginx_dir/tls/ports")
https_url="https://localhost:$tls_port/big.bin"
http_url="http://127.0.0.1:$port/big.bin"
ca=$(winpath "$nginx_dir/tls/root-ca.pem")
remove_out() { rm -f "$work/out.bin"; }
export -f remove_out
bench_before=remove_out
export bench_before curl_exe https_url http_url ca

# A copy that is not 1 GiB means a failed run that must not count.
wine_phase() {
  set -euo pipefail
  local exe="$work/win64/bench/http_bench.exe" out
  out=$(winpath "$work/out.bin")
  local r
  for ((r = 0; r < runs; r++)); do
    runs=1 bench_best wine64 "$exe" get "$https_url" "$out" "$ca" >>"$work/wine-tls.txt"
    [[ $(stat -c %s "$work/out.bin") == 1073741824 ]]
    runs=1 bench_best wine64 "$curl_exe" -s --cacert "$ca" -o "$out" "$https_url" >>"$work/wine-curl-tls.txt"
    [[ $(stat -c %s "$work/out.bin") == 1073741824 ]]
    runs=1 bench_best wine64 "$exe" get "$http_url" "$out" >>"$work/wine-plain.txt"
    runs=1 bench_best wine64 "$curl_exe" -s -o "$out" "$http_url" >>"$work/wine-curl-plain.txt"
  done
  remove_out
}
export -f wine_phase
rm -f "$work"/wine-*.txt
echo "== GET of 1 GiB under Wine: win64 build and curl.exe, https and http (best of $runs) =="
"$src/scripts/with-wine" "$work/win64" bash -c wine_phase >"$work/wine.log" 2>&1 || { cat "$work/wine.log" >&2; exit 1; }

# The fastest line of a file of "wall rss inproc" lines.
best() { sort -g -k1,1 "$1" | head -n1; }
read -r win_t win_t_rss win_t_in < <(best "$work/wine-tls.txt")
read -r wc_t wc_t_rss _ < <(best "$work/wine-curl-tls.txt")
read -r win_p win_p_rss win_p_in < <(best "$work/wine-plain.txt")
read -r wc_p wc_p_rss _ < <(best "$work/wine-curl-plain.txt")

row() { printf '%-34s %9s %10s %9s %12s\n' "$@"; }
echo
row "run" "wall s" "in-proc s" "vs curl" "peak RSS MiB"
row "Wine curl.exe GET 1 GiB https" "$wc_t" "-" "1.00" "$(mib "$wc_t_rss")"
row "Wine win64 GET 1 GiB https" "$win_t" "$win_t_in" "$(ratio "$win_t" "$wc_t")" "$(mib "$win_t_rss")"
row "Wine curl.exe GET 1 GiB http" "$wc_p" "-" "1.00" "$(mib "$wc_p_rss")"
row "Wine win64 GET 1 GiB http" "$win_p" "$win_p_in" "$(ratio "$win_p" "$wc_p")" "$(mib "$win_p_rss")"
echo "(Wall times include starting the Wine process; RSS includes Wine's own DLLs."
echo " Every run's wall s: https ours $(cut -d' ' -f1 "$work/wine-tls.txt" | paste -sd' '), curl.exe \
$(cut -d' ' -f1 "$work/wine-curl-tls.txt" | paste -sd' '); http ours $(cut -d' ' -f1 "$work/wine-plain.txt" |
  paste -sd' '), curl.exe $(cut -d' ' -f1 "$work/wine-curl-plain.txt" | paste -sd' '))"

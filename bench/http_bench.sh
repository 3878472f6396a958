#!/usr/bin/env bash
# Times the HTTP client against curl on a private loopback nginx:
#   (a) HEAD of 2,000 small files over one connection,
#   (a404) the same 2,000 HEADs when every reply is 404,
#   each one at a time and as the check pass sends them (a series, sent
#   ahead on the kept connection),
#   (b) GET of a 1 GiB file to disk,
# natively (against Linux curl) and for the win64 build under Wine (against
# curl.exe for Windows, bench/build-curl-peer, under the same Wine prefix and
# wineserver in the same run), and reports the ratios and the peak RSS
# (/usr/bin/time -v).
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
export work runs

# shellcheck source=bench/common.sh
source "$src/bench/common.sh"
bench_curl_peer
bench_build http_bench
bench_start_nginx
stop_nginx() { "$src/tests/support/nginx_fixture.sh" stop "$nginx_dir" || true; rm -f "$work/out.bin"; }
trap stop_nginx EXIT
: >"$nginx_dir/access.log"
for ((i = 0; i < files; i++)); do printf 'small file %d\n' "$i" >"$nginx_dir/root/$(printf 'f%04d.txt' "$i")"; done
rm -f "$nginx_dir/root/big.bin"
truncate -s 1G "$nginx_dir/root/big.bin"
base="http://127.0.0.1:$port"
export base files

# curl takes the URLs from a config file (2,000 URLs exceed a Windows command
# line); one process, so it keeps its connection.
for kind in f missing/f; do
  { echo "head"; echo "silent"; seq -f "url = \"$base/$kind%04g.txt\"" 0 $((files - 1)); } >"$work/curl-head-${kind%/f}.cfg"
done
remove_out() { rm -f "$work/out.bin"; }
export -f remove_out
bench_before=remove_out
export bench_before

echo "== (a) HEAD of $files small files, one connection (best of $runs) =="
read -r curl_a curl_a_rss _ < <(bench_best curl -K "$work/curl-head-f.cfg")
read -r nat_a nat_a_rss nat_a_in < <(bench_best "$work/native/bench/http_bench" head "$base/f" "$files")
read -r curl_m curl_m_rss _ < <(bench_best curl -K "$work/curl-head-missing.cfg")
read -r nat_m nat_m_rss nat_m_in < <(bench_best "$work/native/bench/http_bench" head "$base/missing/f" "$files" 404)
read -r nat_s nat_s_rss nat_s_in < <(bench_best "$work/native/bench/http_bench" series "$base/f" "$files")
read -r nat_sm nat_sm_rss nat_sm_in < <(bench_best "$work/native/bench/http_bench" series "$base/missing/f" "$files" 404)
echo "== (b) GET of 1 GiB to disk (best of $runs) =="
read -r curl_b curl_b_rss _ < <(bench_best curl -s -o "$work/out.bin" "$base/big.bin")
read -r nat_b nat_b_rss nat_b_in < <(bench_best "$work/native/bench/http_bench" get "$base/big.bin" "$work/out.bin")
remove_out

# The Windows build and the Windows curl, under one scripts/with-wine run
# (prefix and wineserver started once), alternating so both see the same load.
export curl_exe
wine_phase() {
  set -euo pipefail
  local exe="$work/win64/bench/http_bench.exe" out
  out=$(winpath "$work/out.bin")
  bench_best wine64 "$exe" head "$base/f" "$files" >"$work/wine-a.txt"
  bench_best wine64 "$curl_exe" -K "$(winpath "$work/curl-head-f.cfg")" >"$work/wine-curl-a.txt"
  bench_best wine64 "$exe" head "$base/missing/f" "$files" 404 >"$work/wine-m.txt"
  bench_best wine64 "$curl_exe" -K "$(winpath "$work/curl-head-missing.cfg")" >"$work/wine-curl-m.txt"
  bench_best wine64 "$exe" series "$base/f" "$files" >"$work/wine-s.txt"
  bench_best wine64 "$exe" series "$base/missing/f" "$files" 404 >"$work/wine-sm.txt"
  bench_best wine64 "$exe" get "$base/big.bin" "$out" >"$work/wine-b.txt"
  bench_best wine64 "$curl_exe" -s -o "$out" "$base/big.bin" >"$work/wine-curl-b.txt"
  remove_out
}
export -f wine_phase
echo "== the same under Wine: win64 build and curl.exe (best of $runs) =="
"$src/scripts/with-wine" "$work/win64" bash -c wine_phase >"$work/wine.log" 2>&1 || { cat "$work/wine.log" >&2; exit 1; }
read -r win_a win_a_rss win_a_in <"$work/wine-a.txt"
read -r wc_a wc_a_rss _ <"$work/wine-curl-a.txt"
read -r win_m win_m_rss win_m_in <"$work/wine-m.txt"
read -r wc_m wc_m_rss _ <"$work/wine-curl-m.txt"
read -r win_s win_s_rss win_s_in <"$work/wine-s.txt"
read -r win_sm win_sm_rss win_sm_in <"$work/wine-sm.txt"
read -r win_b win_b_rss win_b_in <"$work/wine-b.txt"
read -r wc_b wc_b_rss _ <"$work/wine-curl-b.txt"

row() { printf '%-36s %9s %10s %9s %12s\n' "$@"; }
echo
row "run" "wall s" "in-proc s" "vs curl" "peak RSS MiB"
row "(a) curl HEAD x$files" "$curl_a" "-" "1.00" "$(mib "$curl_a_rss")"
row "(a) native HEAD x$files" "$nat_a" "$nat_a_in" "$(ratio "$nat_a" "$curl_a")" "$(mib "$nat_a_rss")"
row "(a) Wine curl.exe HEAD x$files" "$wc_a" "-" "1.00" "$(mib "$wc_a_rss")"
row "(a) Wine win64 HEAD x$files" "$win_a" "$win_a_in" "$(ratio "$win_a" "$wc_a")" "$(mib "$win_a_rss")"
row "(a) native series x$files" "$nat_s" "$nat_s_in" "$(ratio "$nat_s" "$curl_a")" "$(mib "$nat_s_rss")"
row "(a) Wine win64 series x$files" "$win_s" "$win_s_in" "$(ratio "$win_s" "$wc_a")" "$(mib "$win_s_rss")"
row "(a404) curl HEAD 404 x$files" "$curl_m" "-" "1.00" "$(mib "$curl_m_rss")"
row "(a404) native HEAD 404 x$files" "$nat_m" "$nat_m_in" "$(ratio "$nat_m" "$curl_m")" "$(mib "$nat_m_rss")"
row "(a404) Wine curl.exe HEAD 404 x$files" "$wc_m" "-" "1.00" "$(mib "$wc_m_rss")"
row "(a404) Wine win64 HEAD 404 x$files" "$win_m" "$win_m_in" "$(ratio "$win_m" "$wc_m")" "$(mib "$win_m_rss")"
row "(a404) native series 404 x$files" "$nat_sm" "$nat_sm_in" "$(ratio "$nat_sm" "$curl_m")" "$(mib "$nat_sm_rss")"
row "(a404) Wine win64 series 404 x$files" "$win_sm" "$win_sm_in" "$(ratio "$win_sm" "$wc_m")" "$(mib "$win_sm_rss")"
row "(b) curl GET 1 GiB" "$curl_b" "-" "1.00" "$(mib "$curl_b_rss")"
row "(b) native GET 1 GiB" "$nat_b" "$nat_b_in" "$(ratio "$nat_b" "$curl_b")" "$(mib "$nat_b_rss")"
row "(b) Wine curl.exe GET 1 GiB" "$wc_b" "-" "1.00" "$(mib "$wc_b_rss")"
row "(b) Wine win64 GET 1 GiB" "$win_b" "$win_b_in" "$(ratio "$win_b" "$wc_b")" "$(mib "$win_b_rss")"
echo "(Native rows compare with Linux curl, Wine rows with curl.exe under the same Wine."
echo " Wine wall times include starting the Wine process; Wine RSS includes Wine's own DLLs."
echo " Wine win64 vs native curl: (a) $(ratio "$win_a" "$curl_a")  (a404) $(ratio "$win_m" "$curl_m")  (b) $(ratio "$win_b" "$curl_b"))"

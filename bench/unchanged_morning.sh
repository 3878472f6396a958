#!/usr/bin/env bash
# The unchanged morning with the signed list: 2,000 listed files, all
# current, one format-2 list on a private loopback nginx that answers
# conditional requests itself. Each desk is a fresh application folder; its
# first start fetches the list whole and keeps it, every later start asks
# with the kept list's validators. Counts, at the server (nginx's bytes.log,
# $bytes_sent: status line, headers and body), the requests and bytes of one
# desk's first start and of its unchanged starts, and times the check pass
# in-process (best of the runs). Runs the worker's real check pass natively
# (bench/manifest_check_bench.cpp); the requests are the same under Wine.
#   bench/unchanged_morning.sh [WORK_DIR]     (default: build-bench-morning)
# VX_BENCH_FILES (default 2000), VX_BENCH_DESKS (default 5): desks, each one
# first start and one unchanged start measured.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$src/build-bench-morning}")
mkdir -p "$work"
files=${VX_BENCH_FILES:-2000}
desks=${VX_BENCH_DESKS:-5}

cmake -S "$src" -B "$work/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF >"$work/cmake-native.log"
cmake --build "$work/native" -j2 --target manifest_check_bench >>"$work/cmake-native.log"

# shellcheck source=bench/common.sh
source "$src/bench/common.sh"
bench_start_nginx
trap '"$src/tests/support/nginx_fixture.sh" stop "$nginx_dir" || true' EXIT

root="$nginx_dir/root/bench"
template="$work/template"
rm -rf "$root" "$template"
# The server's files a year old; the desk's copies with the same times, so
# every name is current.
python3 - "$root" "$template" "$files" <<'PY'
import os, sys, time
from pathlib import Path
root, template, count = Path(sys.argv[1]), Path(sys.argv[2]), int(sys.argv[3])
(template / "Update").mkdir(parents=True)
root.mkdir(parents=True)
year_ago = time.time() - 365 * 86400
for i in range(count):
    data = b"small file %d\n" % i
    for folder in (root, template):
        path = folder / ("f%04d.txt" % i)
        path.write_bytes(data)
        os.utime(path, (year_ago, year_ago))
PY
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/key.pem" 2>/dev/null
key=$(openssl pkey -in "$work/key.pem" -pubout -outform DER | base64 -w0)
PYTHONPATH="$src/tests/e2e" python3 - "$root" <<'PY'
import sys, time
from pathlib import Path
from harness.signing import manifest2_body
root = Path(sys.argv[1])
lines = [(p.name, p.read_bytes(), int(p.stat().st_mtime)) for p in sorted(root.glob("f*.txt"))]
body = manifest2_body(lines, int(time.strftime("%Y%m%d%H%M%S", time.gmtime())), time.time() + 30 * 86400, "bench")
(root / "vxupdate.manifest.tmp").write_bytes(body)
PY
printf 'signature %s\n' "$(openssl dgst -sha256 -sign "$work/key.pem" "$root/vxupdate.manifest.tmp" | base64 -w0)" \
  >>"$root/vxupdate.manifest.tmp"
mv "$root/vxupdate.manifest.tmp" "$root/vxupdate.manifest"
list_bytes=$(stat -c %s "$root/vxupdate.manifest")
base="http://127.0.0.1:$port/bench/"
log="$nginx_dir/bytes.log"
exe="$work/native/bench/manifest_check_bench"

# One start of the desk in $1: prints "seconds requests bytes statuses".
start() {
  local app=$1 before line seconds current
  before=$(wc -l <"$log")
  line=$("$exe" "$app/" "$base" "$files" manifest "$key" </dev/null 2>>"$work/bench.err")
  read -r seconds current _ <<<"$line"
  [[ "$current" == "$files" ]] || { echo "unexpected outcome: $line" >&2; return 1; }
  # nginx writes its log line after the reply; give it a moment.
  sleep 0.2
  tail -n +"$((before + 1))" "$log" | awk -v s="$seconds" '
    { n++; bytes += $4; statuses = statuses (statuses ? "," : "") $3 }
    END { print s, n, bytes, statuses }'
}

first=() unchanged=()
for ((d = 0; d < desks; d++)); do
  app="$work/desk$d"
  rm -rf "$app"
  cp -a "$template" "$app"
  first+=("$(start "$app")")
  unchanged+=("$(start "$app")")
done

summarise() {
  printf '%s\n' "$@" | awk '
    { if (NR == 1 || $1 < best) best = $1; n += $2; b += $3; st = $4 }
    END { printf "%.3f %.1f %.0f %s\n", best, n / NR, b / NR, st }'
}
printf '%s\n' "${first[@]}" >"$work/first.txt"
printf '%s\n' "${unchanged[@]}" >"$work/unchanged.txt"
read -r f_s f_req f_bytes f_st <<<"$(summarise "${first[@]}")"
read -r u_s u_req u_bytes u_st <<<"$(summarise "${unchanged[@]}")"

printf '\n%-34s %9s %12s %10s %10s\n' "$files current files, signed list" "requests" "bytes sent" "statuses" "check s"
printf '%-34s %9s %12s %10s %10s\n' "first start of a desk" "$f_req" "$f_bytes" "$f_st" "$f_s"
printf '%-34s %9s %12s %10s %10s\n' "unchanged morning (kept list)" "$u_req" "$u_bytes" "$u_st" "$u_s"
printf '(per desk, %s desks; bytes are nginx $bytes_sent; list %s bytes; 10,000 desks: %s MB whole, %s MB unchanged)\n' \
  "$desks" "$list_bytes" "$(awk -v b="$f_bytes" 'BEGIN{printf "%.1f", b * 10000 / 1e6}')" \
  "$(awk -v b="$u_bytes" 'BEGIN{printf "%.1f", b * 10000 / 1e6}')"

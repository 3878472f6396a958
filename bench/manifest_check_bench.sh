#!/usr/bin/env bash
# The check of 2,000 listed files that are all current: the signed manifest
# mode (one format-2 list, signature line inside, then every row from the
# list, no hash) against the HEAD mode (one HEAD per name), over one client
# on a private loopback nginx, natively and under Wine. Counts the requests
# nginx logged for each run, and the outcomes (every name must come out
# current: the local copies carry the list's times). Prints the list's size.
#   bench/manifest_check_bench.sh [WORK_DIR]     (default: build-bench-manifest)
# Builds its own trees (WORK_DIR/native: Release without sanitizers;
# WORK_DIR/win64). Best of $VX_BENCH_RUNS (default 5) in-process times.
# The list is written by the e2e harness's writer (tests/e2e/harness/signing.py,
# byte-identical to tools/vxpublish/write-manifest.sh, which takes minutes
# for 2,000 files) and signed with the openssl command line. The server
# folder is "bench/", so the desk's scope comes from the URL.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$src/build-bench-manifest}")
mkdir -p "$work"
files=${VX_BENCH_FILES:-2000}
runs=${VX_BENCH_RUNS:-5}

# shellcheck source=bench/common.sh
source "$src/bench/common.sh"
bench_build manifest_check_bench
bench_start_nginx
trap '"$src/tests/support/nginx_fixture.sh" stop "$nginx_dir" || true' EXIT

# The server folder: files a year old. The application folder: copies with
# the same times, so every name is current in both modes.
root="$nginx_dir/root/bench"
mkdir -p "$root"
app="$work/app"
rm -rf "$app"
mkdir -p "$app/Update"
for ((i = 0; i < files; i++)); do
  name=$(printf 'f%04d.txt' "$i")
  printf 'small file %d\n' "$i" >"$root/$name"
  printf 'small file %d\n' "$i" >"$app/$name"
done
touch -d '1 year ago' "$root"/f*.txt
for ((i = 0; i < files; i++)); do
  name=$(printf 'f%04d.txt' "$i")
  touch -r "$root/$name" "$app/$name"
done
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
log="$nginx_dir/access.log"

# Best in-process time of $runs runs of "PROGRAM ARGS..."; checks that every
# name came out current and records the requests of the last run.
best() {
  local bestTime="" line seconds current before
  for ((r = 0; r < runs; r++)); do
    rm -f "$app/Update/vxupdate.sequence" "$app/Update/vxupdate.kept" "$app/Update/vxupdate.kept.validators"
    before=$(wc -l <"$log")
    line=$("$@" </dev/null 2>>"$work/bench.err" | tr -d '\r')
    read -r seconds current _ <<<"$line"
    if [[ "$current" != "$files" ]]; then
      echo "unexpected outcome: $line" >&2
      return 1
    fi
    requests=$(($(wc -l <"$log") - before))
    if [[ -z "$bestTime" ]] || awk "BEGIN{exit !($seconds < $bestTime)}"; then bestTime=$seconds; fi
  done
  echo "$bestTime $requests"
}

native="$work/native/bench/manifest_check_bench"
read -r nat_head nat_head_req <<<"$(best "$native" "$app/" "$base" "$files" head)"
read -r nat_list nat_list_req <<<"$(best "$native" "$app/" "$base" "$files" manifest "$key")"

export -f best
export app files runs log work
"$src/scripts/with-wine" "$work/win64" bash -c '
  set -euo pipefail
  exe=$1; app=$2; base=$3; key=$4
  echo "$(best wine64 "$exe" "$app" "$base" "$files" head) $(best wine64 "$exe" "$app" "$base" "$files" manifest "$key")"
' _ "$work/win64/bench/manifest_check_bench.exe" "$(winpath "$app")\\" "$base" "$key" >"$work/wine.txt" 2>"$work/wine.log" ||
  { cat "$work/wine.log" >&2; exit 1; }
# The last line: scripts/with-wine may report on its prefix first.
read -r win_head win_head_req win_list win_list_req < <(tail -n1 "$work/wine.txt")

printf '\n%-22s %12s %9s %12s %9s %9s\n' "check of $files current" "HEAD s" "requests" "manifest s" "requests" "HEAD/list"
printf '%-22s %12s %9s %12s %9s %9s\n' "native" "$nat_head" "$nat_head_req" "$nat_list" "$nat_list_req" \
  "$(ratio "$nat_head" "$nat_list")"
printf '%-22s %12s %9s %12s %9s %9s\n' "win64 under Wine" "$win_head" "$win_head_req" "$win_list" "$win_list_req" \
  "$(ratio "$win_head" "$win_list")"
printf '%-22s %12s bytes (%s KiB; target under 250 KiB)\n' "format-2 list, $files" "$list_bytes" \
  "$(awk "BEGIN{printf \"%.1f\", $list_bytes / 1024}")"

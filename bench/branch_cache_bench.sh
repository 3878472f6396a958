#!/usr/bin/env bash
# A branch cache in front of the origin: N desks update one after another
# through Squid (Debian's squid, memory cache only, set up as the
# whole-program scenario's branch cache) from an origin nginx serving the
# README's cache headers, each with the real VxUpdate.exe of a win64 build
# under Wine in a fresh application folder. Prints what reached the origin
# ($body_bytes_sent summed over nginx's access log) against one copy of the
# publication (the list and every object), and each desk's requests with
# Squid's verdict on each. Target: the origin sends one copy, whatever N.
#   bench/branch_cache_bench.sh [WORK_DIR]    (default: build-bench-branch)
# VX_BUILD_DIR: the win64 build tree (default build/win64, configured with
# the win64 preset when missing); VX_BENCH_DESKS: desks (default 5);
# VX_BENCH_TOGETHER=1: the desks start at once (the 9:00 rush), totals only;
# VX_BENCH_SQUID=plain: Squid with its defaults, without the branch cache
# settings of the scenario (collapsed forwarding, fetches finished);
# VX_BENCH_ORIGIN_RATE: the origin's bytes per second per reply (nginx
# limit_rate, "300k" say; default: no limit), as over a branch's line;
# VX_BENCH_GIVE_UP=1: before the desks, a client (curl) gives up on the
# largest object after a second, as a desk cancelled half-way (its bytes
# at the origin count too).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$src/build-bench-branch}")
build=$(realpath -m "${VX_BUILD_DIR:-$src/build/win64}")
desks=${VX_BENCH_DESKS:-5}
flags=()
[[ "${VX_BENCH_TOGETHER:-0}" == 0 ]] || flags+=(--together)
[[ "${VX_BENCH_SQUID:-branch}" != plain ]] || flags+=(--plain-squid)
[[ -z "${VX_BENCH_ORIGIN_RATE:-}" ]] || flags+=(--origin-rate "$VX_BENCH_ORIGIN_RATE")
[[ "${VX_BENCH_GIVE_UP:-0}" == 0 ]] || flags+=(--one-gives-up)
[[ -x /usr/sbin/squid ]] || { echo "branch_cache_bench: needs squid (/usr/sbin/squid)" >&2; exit 1; }
rm -rf "$work/desk"* "$work/squid" "$work/origin" "$work/site" "$work/result.json"
mkdir -p "$work"

if [[ ! -f "$build/build.ninja" ]]; then
  [[ "$build" == "$src/build/win64" ]] || { echo "branch_cache_bench: $build is not a configured build tree" >&2; exit 1; }
  (cd "$src" && cmake --preset win64 >"$work/cmake.log")
fi
cmake --build "$build" -j2 --target VxUpdate start_stamp >>"$work/cmake.log"

how="one after another"
[[ "${VX_BENCH_TOGETHER:-0}" == 0 ]] || how="all at once"
echo "== branch cache: $desks desks $how through Squid (${VX_BENCH_SQUID:-branch} settings, origin rate ${VX_BENCH_ORIGIN_RATE:-unlimited}) =="
"$src/scripts/with-wine" "$work/wine" python3 "$src/bench/branch_cache_bench.py" --work "$work" \
  --updater "$build/VxUpdate.exe" --stand-in "$build/bench/start_stamp.exe" --desks "$desks" \
  --result "$work/result.json" "${flags[@]}" >"$work/driver.out" 2>&1 ||
  { cat "$work/driver.out" >&2; exit 1; }

python3 - "$work/result.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
row = "{:<6} {:>9} {:>9} {:>13} {:>13}  {}"
print(row.format("desk", "run s", "requests", "at origin", "origin bytes", "squid verdicts"))
for i, d in enumerate(r["per_desk"], 1):
    verdicts = ", ".join(f"{path[:8]} {code}" for path, code in d["squid"])
    label = "all" if r["together"] else i
    print(row.format(label, f"{d['seconds']:.2f}", d["requests"], len(d["origin"]), d["origin_bytes"], verdicts))
print()
print(f"origin: {r['origin_requests']} requests, {r['origin_bytes']} body bytes; one copy of the publication:"
      f" {r['one_copy']} bytes (list {r['list_bytes']} + objects"
      f" {' + '.join(str(v) for v in r['object_bytes'].values())})")
print(f"origin bytes / one copy = {r['origin_bytes'] / r['one_copy']:.3f} for {r['desks']} desks;"
      f" 200 replies per object at the origin (a cut one counts): {r['object_fetches_at_origin']}")
PY

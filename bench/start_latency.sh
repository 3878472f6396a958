#!/usr/bin/env bash
# Times the whole program's start when nothing changed: from starting the
# updater (the real VxUpdate.exe of a win64 build) to the start of the main
# program, with 200 listed current files, against a private loopback nginx
# directly (0 ms) and through bench/delay_relay.py adding 25 ms of round
# trip; beside a bare start of the main program. Under Wine, in a prefix of
# its own (it registers an Oracle client there so no warning box waits).
#   bench/start_latency.sh [WORK_DIR]        (default: build-bench-start)
# VX_BUILD_DIR: the win64 build tree (default build/win64, configured with
# the win64 preset when missing); VX_BENCH_RUNS: measured runs (default 5,
# after one unmeasured run per server); VX_BENCH_FILES (default 200);
# VX_BENCH_RTT_MS (default 25); VX_BENCH_MODE=manifest: the settings carry a
# PUBLICKEY and the server a signed list, so the check is two GETs, no HEAD;
# VX_BENCH_MODE=manifest2: a format-2 list, one GET, answered 304 from the
# second start on (the desk keeps the list);
# VX_BENCH_WINDOW=always|work: the settings' [PROGRAM] WINDOW= (default: none);
# VX_BENCH_DESKTOP=held: a Wine window stays open throughout, so Wine's
# desktop is up as a Windows session's always is (otherwise each start that
# shows a window also starts Wine's explorer.exe);
# VX_BENCH_UPDATER: another VxUpdate.exe to time in its place (an earlier
# build, say), with the stand-in of VX_BUILD_DIR; VX_BENCH_COMPARE: a second
# VxUpdate.exe started in turn with the first (interleaved A/B, rows "(B)");
# VX_BENCH_PROXY: the settings' [SERVER] PROXY= (default: no key, so the
# system's settings apply); VX_BENCH_TRACE=+timestamp,+loaddll,...: one more
# start of each updater per server with that WINEDEBUG, its trace in
# WORK_DIR/logs/trace-*.err.
# The prefix has Windows' default proxy settings (automatic detection on,
# no script to be found on the loopback-only network), not the direct
# connections scripts/with-wine gives the tests' prefixes.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$src/build-bench-start}")
build=$(realpath -m "${VX_BUILD_DIR:-$src/build/win64}")
updater=$(realpath -m "${VX_BENCH_UPDATER:-$build/VxUpdate.exe}")
runs=${VX_BENCH_RUNS:-5}
files=${VX_BENCH_FILES:-200}
rtt_ms=${VX_BENCH_RTT_MS:-25}
mode=${VX_BENCH_MODE:-head}
window_args=()
[[ -z "${VX_BENCH_WINDOW:-}" ]] || window_args=(--window "$VX_BENCH_WINDOW")
[[ -z "${VX_BENCH_DESKTOP:-}" ]] || window_args+=(--hold-desktop)
[[ -z "${VX_BENCH_PROXY+set}" ]] || window_args+=(--proxy "$VX_BENCH_PROXY")
[[ -z "${VX_BENCH_TRACE:-}" ]] || window_args+=(--trace "$VX_BENCH_TRACE")
[[ -z "${VX_BENCH_COMPARE:-}" ]] || window_args+=(--compare "$(realpath "$VX_BENCH_COMPARE")")
mkdir -p "$work"

# shellcheck source=bench/common.sh
source "$src/bench/common.sh"
if [[ ! -f "$build/build.ninja" ]]; then
  [[ "$build" == "$src/build/win64" ]] || { echo "start_latency: $build is not a configured build tree" >&2; exit 1; }
  (cd "$src" && cmake --preset win64 >"$work/cmake.log")
fi
cmake --build "$build" --target VxUpdate start_stamp launch_only >>"$work/cmake.log"

bench_start_nginx
relay_pid=""
cleanup() {
  [[ -z "$relay_pid" ]] || kill "$relay_pid" 2>/dev/null || true
  "$src/tests/support/nginx_fixture.sh" stop "$nginx_dir" || true
}
trap cleanup EXIT
rm -rf "$nginx_dir/root"
mkdir -p "$nginx_dir/root"
: >"$nginx_dir/access.log"

# The relay stops by itself after a while even if this script is killed.
rm -f "$work/relay.port" "$work/result.json"
python3 "$src/bench/delay_relay.py" --target-port "$port" --delay-ms "$(awk "BEGIN{print $rtt_ms / 2}")" \
  --port-file "$work/relay.port" --time-limit 1800 >"$work/relay.log" 2>&1 &
relay_pid=$!
for _ in $(seq 1 100); do [[ -s "$work/relay.port" ]] && break; sleep 0.05; done
[[ -s "$work/relay.port" ]] || { cat "$work/relay.log" >&2; exit 1; }
relay_port=$(cat "$work/relay.port")

echo "== start with $files current files ($mode), direct and at ${rtt_ms} ms round trip ($runs runs each) =="
"$src/scripts/with-wine" "$work/wine" python3 "$src/bench/start_latency.py" --work "$work" \
  --updater "$updater" --stand-in "$build/bench/start_stamp.exe" --launcher "$build/bench/launch_only.exe" --files "$files" --runs "$runs" \
  --nginx-dir "$nginx_dir" --result "$work/result.json" --mode "$mode" "${window_args[@]}" --server "0ms=http://127.0.0.1:$port/" \
  --server "${rtt_ms}ms=http://127.0.0.1:$relay_port/" >"$work/driver.out" 2>&1 ||
  { cat "$work/driver.out" >&2; exit 1; }

python3 - "$work/result.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
bare = r["bare"]["median"]
row = "{:<44} {:>9} {:>9} {:>14} {:>12}"
print()
print(row.format("run", "median s", "best s", "above bare s", "updater end s"))
print(row.format("bare start of the main program", f"{bare:.3f}", f"{r['bare']['best']:.3f}", "-", "-"))
if "launcher" in r:
    l = r["launcher"]
    print(row.format("a program that only starts it (Wine's floor)", f"{l['median']:.3f}", f"{l['best']:.3f}",
                     f"{l['median'] - bare:.3f}", "-"))
for label, s in r["servers"].items():
    m = s["to_main"]
    print(row.format(f"VxUpdate, {r['files']} files, {r['mode']}, {label} RTT", f"{m['median']:.3f}", f"{m['best']:.3f}",
                     f"{m['median'] - bare:.3f}", f"{s['to_exit']['median']:.3f}"))
print(f"(times from starting the program to the main program's first instruction; {r['runs']} runs each,"
      " after one unmeasured run per server)")
PY

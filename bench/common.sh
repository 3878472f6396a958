# shellcheck shell=bash disable=SC2034,SC2154
# Shared steps of the benchmark scripts (sourced, not run).
# Needs: src (repository root) and work (the script's work folder).

# Builds TARGET as a Release program, natively and for win64, in
# $work/native and $work/win64 (no tests, no sanitizers).
bench_build() {
  local target=$1
  cmake -S "$src" -B "$work/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF >"$work/cmake-native.log"
  cmake --build "$work/native" --target "$target" >>"$work/cmake-native.log"
  cmake -S "$src" -B "$work/win64" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-x86_64.cmake" >"$work/cmake-win64.log"
  cmake --build "$work/win64" --target "$target" >>"$work/cmake-win64.log"
}

# Starts a private loopback nginx in $work/nginx and sets nginx_dir and port.
bench_start_nginx() {
  nginx_dir="$work/nginx"
  "$src/tests/support/nginx_fixture.sh" start "$nginx_dir"
  port=$(cat "$nginx_dir/port")
}

# Runs a command under /usr/bin/time -v; prints "wall_seconds max_rss_kib".
measure() {
  local log="$work/time.log"
  /usr/bin/time -v -o "$log" "$@" >"$work/cmd.out" 2>"$work/cmd.err" </dev/null || { cat "$work/cmd.err" >&2; return 1; }
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log" | awk -F: '{ if (NF==3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  echo "$wall $rss"
}

# Runs a command $runs times and prints the fastest run as
# "wall_seconds max_rss_kib in_process_seconds"; the last is the first line
# the program printed when that is a number, else "-". When bench_before
# names a command, it runs before each run (fresh folders, no leftovers).
# Exported, so a shell started under scripts/with-wine can use it too.
bench_best() {
  local best_wall="" best_line="" line wall rss inproc r
  for ((r = 0; r < runs; r++)); do
    [[ -z "${bench_before:-}" ]] || $bench_before
    line=$(measure "$@") || return 1
    wall=${line% *}
    rss=${line#* }
    inproc=$(tr -d '\r' <"$work/cmd.out" | head -n1 | grep -E '^[0-9.]+$' || echo -)
    if [[ -z "$best_wall" ]] || awk "BEGIN{exit !($wall < $best_wall)}"; then
      best_wall=$wall
      best_line="$wall $rss $inproc"
    fi
  done
  echo "$best_line"
}

# The Windows path of a Linux path, for Windows programs under Wine (drive Z: is /).
winpath() { echo "Z:$(echo "$1" | tr / \\\\)"; }

# The Windows peer (bench/build-curl-peer), built once and kept in build/peer.
bench_curl_peer() {
  curl_exe=$("$src/bench/build-curl-peer")
}

ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
mib() { awk "BEGIN{printf \"%.1f\", $1 / 1024}"; }
export -f measure bench_best winpath

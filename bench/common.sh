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

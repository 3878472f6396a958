#!/usr/bin/env bash
# A 256 MiB signed object whose transfer is cut at 90%, then fetched again:
# the bytes the server sends the second time, counted in nginx's access log
# ($body_bytes_sent). Target: at most 11% of the object.
#   bench/resume_bench.sh [WORK_DIR]     (default: build-bench-resume)
# The first fetch goes through a loopback relay that closes the connection
# once 90% of the object has passed; the second goes to nginx directly and
# carries on from the kept part (Range with If-Range). Builds its own native
# Release tree in WORK_DIR/native (the fetch code is the portable core's),
# unless VX_RESUME_BENCH_BIN names a resume_bench program already built.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$src/build-bench-resume}")
mkdir -p "$work"
size=$((256 * 1024 * 1024))
cut=$((size * 9 / 10))

# shellcheck source=bench/common.sh
source "$src/bench/common.sh"
bin=${VX_RESUME_BENCH_BIN:-$work/native/bench/resume_bench}
if [[ -z "${VX_RESUME_BENCH_BIN:-}" ]]; then
  cmake -S "$src" -B "$work/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF >"$work/cmake-native.log"
  cmake --build "$work/native" --target resume_bench -j2 >>"$work/cmake-native.log"
fi
bench_start_nginx
app="$work/app"
relay_pid=""
cleanup() {
  if [[ -n "$relay_pid" ]]; then kill "$relay_pid" 2>/dev/null || true; fi
  "$src/tests/support/nginx_fixture.sh" stop "$nginx_dir" || true
  rm -rf "$app" "$nginx_dir/root/big.bin"
}
trap cleanup EXIT

rm -f "$work/relay.port"
head -c "$size" /dev/urandom >"$nginx_dir/root/big.bin"
sha=$(sha256sum "$nginx_dir/root/big.bin" | cut -d' ' -f1)

# Relays each connection to nginx and closes both sides once LIMIT bytes of
# the reply (head included) have passed.
python3 - "$port" "$cut" "$work/relay.port" <<'PY' &
import socket, sys, threading
target, limit, port_file = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
open(port_file, "w").write(str(listener.getsockname()[1]))

def upstream(client, server):
    try:
        while data := client.recv(65536):
            server.sendall(data)
    except OSError:
        pass

def relay(client):
    server = socket.create_connection(("127.0.0.1", target))
    threading.Thread(target=upstream, args=(client, server), daemon=True).start()
    passed = 0
    try:
        while passed < limit:
            data = server.recv(min(65536, limit - passed))
            if not data:
                break
            client.sendall(data)
            passed += len(data)
    except OSError:
        pass
    for s in (client, server):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()

while True:
    client, _ = listener.accept()
    threading.Thread(target=relay, args=(client,), daemon=True).start()
PY
relay_pid=$!
for _ in $(seq 50); do [[ -s "$work/relay.port" ]] && break; sleep 0.1; done
relay_port=$(cat "$work/relay.port")

rm -rf "$app"
first=$("$bin" "$app" "http://127.0.0.1:$relay_port/big.bin" "$size" "$sha" 2>"$work/first.err")
kept=$(stat -c %s "$app/Update/receiving.vxpart/big.bin.vxpart" 2>/dev/null || echo 0)
echo "first fetch (cut by the relay): $first; kept $kept bytes ($(awk "BEGIN{printf \"%.1f\", 100*$kept/$size}")%)"
[[ "$first" == failed\ kept=1* ]] || { echo "the cut fetch did not keep its part: $(cat "$work/first.err")" >&2; exit 1; }

lines_before=$(wc -l <"$nginx_dir/access.log")
second=$("$bin" "$app" "http://127.0.0.1:$port/big.bin" "$size" "$sha" 2>"$work/second.err")
read -r status sent < <(tail -n +"$((lines_before + 1))" "$nginx_dir/access.log" | awk '{print $9, $10}' | tail -1)
share=$(awk "BEGIN{printf \"%.2f\", 100*$sent/$size}")
echo "second fetch: $second; nginx: status $status, $sent body bytes sent = $share% of $size (target <= 11%)"
echo "load: $(uptime | sed 's/.*load average: //')"
[[ "$second" == staged* ]] || { echo "the second fetch did not stage the object: $(cat "$work/second.err")" >&2; exit 1; }
awk "BEGIN{exit !($sent <= 0.11 * $size)}" || { echo "over the target" >&2; exit 1; }

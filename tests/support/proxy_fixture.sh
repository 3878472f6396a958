#!/usr/bin/env bash
# Starts or stops the tinyproxy instances the proxy tests share:
#   proxy_fixture.sh start|stop DIR
# Three proxies on 127.0.0.1:
#   DIR/open.port     forwards everything (CONNECT to any port included);
#                     DIR/open.log lists each request it forwarded
#   DIR/deny.port     refuses every client (403 Access denied)
#   DIR/auth.port     asks every client to log in (407, Basic)
set -euo pipefail
action=$1
dir=$2
names=(open deny auth)
case "$action" in
start)
  mkdir -p "$dir"
  if [[ -f "$dir/open.pid" ]] && kill -0 "$(cat "$dir/open.pid")" 2>/dev/null; then
    exit 0
  fi
  read -r -a ports <<<"$(python3 -c 'import socket
socks=[socket.socket() for _ in range(3)]
for s in socks: s.bind(("127.0.0.1",0))
print(" ".join(str(s.getsockname()[1]) for s in socks))')"
  for i in "${!names[@]}"; do
    name=${names[$i]}
    echo "${ports[$i]}" >"$dir/$name.port"
    : >"$dir/$name.log"
    {
      echo "Port ${ports[$i]}"
      echo "Listen 127.0.0.1"
      echo "Timeout 30"
      echo "MaxClients 50"
      echo "PidFile \"$dir/$name.pid\""
      echo "LogFile \"$dir/$name.log\""
      echo "LogLevel Info"
      # Without ConnectPort lines CONNECT may reach any port.
      case $name in
        open) echo "Allow 127.0.0.1" ;;
        deny) echo "Deny 127.0.0.0/8" ;;
        auth) echo "Allow 127.0.0.1"; echo "BasicAuth vxupdate not-sent" ;;
      esac
    } >"$dir/$name.conf"
    tinyproxy -c "$dir/$name.conf"
  done
  # Ready once all listen.
  for _ in $(seq 1 100); do
    ready=1
    for name in "${names[@]}"; do
      [[ -s "$dir/$name.pid" ]] && grep -q "Accepting connections" "$dir/$name.log" || ready=0
    done
    ((ready)) && break
    sleep 0.05
  done
  ;;
stop)
  for name in "${names[@]}"; do
    if [[ -f "$dir/$name.pid" ]]; then
      kill "$(cat "$dir/$name.pid")" 2>/dev/null || true
      rm -f "$dir/$name.pid"
    fi
  done
  ;;
esac

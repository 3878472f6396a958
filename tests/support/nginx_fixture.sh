#!/usr/bin/env bash
# Starts or stops the nginx the tests share:  nginx_fixture.sh start|stop DIR
# DIR/root is served on 127.0.0.1:$(cat DIR/port); DIR/access.log logs requests,
# DIR/bytes.log each one's method, target, status and bytes sent, head included.
# The same root is served over TLS too, one port per certificate case (see
# tls_fixture.sh; the cases and ports are in DIR/tls/ports).
set -euo pipefail
action=$1
dir=$2
case "$action" in
start)
  mkdir -p "$dir/root" "$dir/tmp"
  if [[ -f "$dir/nginx.pid" ]] && kill -0 "$(cat "$dir/nginx.pid")" 2>/dev/null; then
    exit 0
  fi
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  echo "$port" >"$dir/port"
  "$(dirname "$0")/tls_fixture.sh" "$dir/tls" "$dir/root" >"$dir/tls-servers.conf"
  cat >"$dir/nginx.conf" <<CONF
worker_processes 1;
daemon on;
user root;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 256; }
http {
  access_log $dir/access.log;
  log_format sent '\$request_method \$request_uri \$status \$bytes_sent';
  access_log $dir/bytes.log sent;
  client_body_temp_path $dir/tmp;
  proxy_temp_path $dir/tmp;
  fastcgi_temp_path $dir/tmp;
  uwsgi_temp_path $dir/tmp;
  scgi_temp_path $dir/tmp;
  default_type application/octet-stream;
  sendfile on;
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:$port;
    root $dir/root;
  }
  include $dir/tls-servers.conf;
}
CONF
  nginx -c "$dir/nginx.conf" -e "$dir/error.log"
  ;;
stop)
  if [[ -f "$dir/nginx.pid" ]]; then
    kill "$(cat "$dir/nginx.pid")" 2>/dev/null || true
    rm -f "$dir/nginx.pid"
  fi
  ;;
esac

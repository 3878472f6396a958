"""The HTTP servers a scenario talks to, all on 127.0.0.1.

Nginx is the real server a deployment would use; its access log tells which
requests a run sent. The fault server is a small scripted server for what
nginx will not do on request: cut a body short, answer slowly, or never.
"""
import email.utils
import os
import selectors
import socket
import subprocess
import threading
import time
import urllib.parse
from dataclasses import dataclass
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path


@dataclass
class Request:
    method: str
    target: str  # the request target as sent, still percent-encoded
    status: int
    body_bytes: int
    user_agent: str = ""
    accept: str = ""

    @property
    def path(self) -> str:
        return urllib.parse.unquote(self.target)


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port: int, timeout: float = 10.0) -> bool:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def end_cut_reply(handler, timeout: float = 10.0) -> None:
    """Ends a reply cut short: what was written reaches the client, then the
    end of the stream; the connection is closed once the client has closed
    its side (or after `timeout`), so no reset can overtake the data it is
    still reading."""
    handler.wfile.flush()
    connection = handler.connection
    try:
        connection.shutdown(socket.SHUT_WR)
        connection.settimeout(timeout)
        while connection.recv(65536):
            pass
    except OSError:
        pass
    handler.close_connection = True


class Nginx:
    """One nginx serving `root` on a free loopback port."""

    def __init__(self, workdir: Path, root: Path, server_extra: str = "", http_extra: str = ""):
        self.workdir = workdir
        self.root = root
        self.server_extra = server_extra  # more directives for the server block
        self.http_extra = http_extra  # more directives (and server blocks) for the http block
        self.port = 0
        self._log_lines_seen = 0

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self.port}/"

    @property
    def access_log(self) -> Path:
        return self.workdir / "access.log"

    @property
    def desk_log(self) -> Path:
        """The same requests in the census's log format."""
        return self.workdir / "desk.log"

    def start(self) -> None:
        (self.workdir / "tmp").mkdir(parents=True, exist_ok=True)
        self.root.mkdir(parents=True, exist_ok=True)
        for _ in range(5):
            self.port = free_port()
            self._write_config()
            subprocess.run(["nginx", "-c", str(self.workdir / "nginx.conf"), "-e",
                            str(self.workdir / "error.log")],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
            if wait_for_port(self.port, 5):
                return
            self.stop()
        raise RuntimeError("nginx did not start")

    def _write_config(self) -> None:
        d = self.workdir
        user = "user root;" if os.geteuid() == 0 else ""
        (d / "nginx.conf").write_text(f"""
worker_processes 1;
daemon on;
{user}
pid {d}/nginx.pid;
error_log {d}/error.log warn;
events {{ worker_connections 64; }}
http {{
  log_format e2e '$request_method\\t$request_uri\\t$status\\t$body_bytes_sent\\t$http_user_agent\\t$http_accept';
  access_log {d}/access.log e2e;
  # The fleet census reads this one: the combined format plus the desk's report (docs/census.md).
  log_format vxdesk '$remote_addr - $remote_user [$time_local] "$request" $status $body_bytes_sent '
                    '"$http_referer" "$http_user_agent" "$http_vxupdate_desk"';
  access_log {d}/desk.log vxdesk;
  client_body_temp_path {d}/tmp;
  proxy_temp_path {d}/tmp;
  fastcgi_temp_path {d}/tmp;
  uwsgi_temp_path {d}/tmp;
  scgi_temp_path {d}/tmp;
  default_type application/octet-stream;
  keepalive_requests 100000;
  server {{
    listen 127.0.0.1:{self.port};
    root {self.root};
    {self.server_extra}
  }}
{self.http_extra}
}}
""")

    def stop(self) -> None:
        pid_file = self.workdir / "nginx.pid"
        if not pid_file.exists():
            return
        try:
            pid = int(pid_file.read_text().strip())
            os.kill(pid, 15)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                os.kill(pid, 0)
                time.sleep(0.05)
        except (ValueError, ProcessLookupError):
            pass
        pid_file.unlink(missing_ok=True)

    def requests(self) -> list:
        """Every request logged so far."""
        if not self.access_log.exists():
            return []
        out = []
        for line in self.access_log.read_text(encoding="latin-1").splitlines():
            fields = line.split("\t")
            if len(fields) < 6:
                continue
            out.append(Request(fields[0], fields[1], int(fields[2]), int(fields[3]), fields[4], fields[5]))
        return out

    def new_requests(self) -> list:
        """The requests logged since the last call: those of one run."""
        all_requests = self.requests()
        fresh = all_requests[self._log_lines_seen:]
        self._log_lines_seen = len(all_requests)
        return fresh


@dataclass
class Fault:
    """What the fault server does with a GET (or HEAD, for `status`) of one path."""
    kind: str  # "cut" (half the body, then the connection closes), "slow", "status", "stall", "busy"
    bytes_per_second: int = 0
    status: int = 404
    retry_after: str = ""  # "busy": the first `times` GETs get 503 with this Retry-After
    times: int = 1


class FaultServer:
    """A static file server over `root` with faults per request path."""

    def __init__(self, root: Path):
        self.root = root
        self.faults = {}
        self.log = []
        self.started = []  # paths whose GET reply has begun
        self.sent = {}  # path: body bytes of a slow reply written so far
        self._stopping = threading.Event()
        self._server = None
        self._thread = None

    @property
    def port(self) -> int:
        return self._server.server_address[1]

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self.port}/"

    def start(self) -> None:
        owner = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_HEAD(self):
                owner._serve(self, with_body=False)

            def do_GET(self):
                owner._serve(self, with_body=True)

        self.root.mkdir(parents=True, exist_ok=True)
        self._server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def stop(self) -> None:
        self._stopping.set()
        if self._server:
            self._server.shutdown()
            self._server.server_close()
            self._thread.join(10)

    def new_requests(self) -> list:
        fresh, self.log = self.log, []
        return fresh

    def wait_until_sent(self, path: str, size: int, process, timeout: float = 30) -> bool:
        """Waits until `size` bytes of the slow reply for `path` have been
        written (the client is reading its body), or `process` has ended."""
        deadline = time.monotonic() + timeout
        while self.sent.get(path, 0) < size:
            if process.poll() is not None or time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True

    def _serve(self, handler, with_body: bool) -> None:
        try:
            self._serve_or_raise(handler, with_body)
        except OSError:
            # The client went away mid-reply (a cancelled or killed run).
            handler.close_connection = True

    def _serve_or_raise(self, handler, with_body: bool) -> None:
        target = handler.path
        fault = self.faults.get(urllib.parse.unquote(target))
        method = "GET" if with_body else "HEAD"
        file = self.root / urllib.parse.unquote(target).lstrip("/")
        if fault and fault.kind == "busy" and with_body and fault.times > 0:
            fault.times -= 1
            handler.send_response(503)
            handler.send_header("Retry-After", fault.retry_after)
            handler.send_header("Content-Length", "0")
            handler.end_headers()
            self.log.append(Request(method, target, 503, 0))
            return
        if fault and fault.kind == "status":
            self._reply_empty(handler, fault.status)
            self.log.append(Request(method, target, fault.status, 0))
            return
        if not file.is_file():
            self._reply_empty(handler, 404)
            self.log.append(Request(method, target, 404, 0))
            return
        body = file.read_bytes()
        if with_body:
            self.started.append(urllib.parse.unquote(target))
        if with_body and fault and fault.kind == "stall":
            self.log.append(Request(method, target, 0, 0))
            self._stopping.wait(120)
            handler.close_connection = True
            return
        handler.send_response(200)
        handler.send_header("Content-Type", "application/octet-stream")
        handler.send_header("Content-Length", str(len(body)))
        handler.send_header("Last-Modified", email.utils.formatdate(file.stat().st_mtime, usegmt=True))
        handler.end_headers()
        if not with_body:
            self.log.append(Request(method, target, 200, 0))
            return
        if fault and fault.kind == "cut":
            self._send_cut(handler, body)
            self.log.append(Request(method, target, 200, len(body) // 2))
            return
        if fault and fault.kind == "slow":
            sent = self._send_slowly(handler, body, fault.bytes_per_second)
            self.log.append(Request(method, target, 200, sent))
            return
        handler.wfile.write(body)
        self.log.append(Request(method, target, 200, len(body)))

    @staticmethod
    def _reply_empty(handler, status: int) -> None:
        handler.send_response(status)
        handler.send_header("Content-Length", "0")
        handler.end_headers()

    @staticmethod
    def _send_cut(handler, body: bytes) -> None:
        handler.wfile.write(body[:len(body) // 2])
        end_cut_reply(handler)

    def _send_slowly(self, handler, body: bytes, rate: int) -> int:
        """The bytes sent before the body's end, the server's stop or the
        client's going away (a cancel closes the connection mid-body)."""
        chunk = max(1, rate // 20)
        sent = 0
        path = urllib.parse.unquote(handler.path)
        try:
            while sent < len(body) and not self._stopping.is_set():
                handler.wfile.write(body[sent:sent + chunk])
                handler.wfile.flush()
                sent += len(body[sent:sent + chunk])
                self.sent[path] = sent
                # The pace of the reply, not a wait for anything.
                time.sleep(0.05)
        except OSError:
            handler.close_connection = True
        return sent


class SilentServer:
    """Accepts every connection, reads what comes and never answers: a
    server that hangs. Counts connections and request heads."""

    def __init__(self):
        self.connections = 0
        self.requests = 0
        self._listener = None
        self._stopping = threading.Event()
        self._thread = None

    @property
    def port(self) -> int:
        return self._listener.getsockname()[1]

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self.port}/"

    def start(self) -> None:
        self._listener = socket.socket()
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(64)
        self._listener.setblocking(False)
        self._thread = threading.Thread(target=self._loop, daemon=True)
        self._thread.start()

    def _loop(self) -> None:
        selector = selectors.DefaultSelector()
        selector.register(self._listener, selectors.EVENT_READ, None)
        pending = {}
        held = []
        while not self._stopping.is_set():
            for key, _ in selector.select(0.05):
                if key.data is None:
                    try:
                        conn, _ = self._listener.accept()
                    except OSError:
                        continue
                    conn.setblocking(False)
                    self.connections += 1
                    held.append(conn)
                    pending[conn] = b""
                    selector.register(conn, selectors.EVENT_READ, "conn")
                    continue
                conn = key.fileobj
                try:
                    data = conn.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    selector.unregister(conn)
                    continue
                buffered = pending[conn] + data
                self.requests += buffered.count(b"\r\n\r\n")
                pending[conn] = buffered[buffered.rfind(b"\r\n\r\n") + 4:] if b"\r\n\r\n" in buffered else buffered
        for conn in held:
            conn.close()
        selector.close()

    def stop(self) -> None:
        self._stopping.set()
        if self._thread:
            self._thread.join(10)
        if self._listener:
            self._listener.close()

    def new_requests(self) -> list:
        """Nothing is ever answered, so nothing is logged as a request."""
        return []

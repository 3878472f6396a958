"""Resumed transfers: a signed object whose transfer is cut keeps its
partial file and the validator it came under in the receiving folder; the
next run asks only for the rest (Range with If-Range) and the desk installs
exactly the signed bytes, whether the server sends the rest, ignores the
Range (the whole object again) or answers with a wrong Content-Range
(refused, then the whole object once)."""
import email.utils
import os
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

from . import files
from .checks import T_LOCAL, T_SERVER, expect_installed, expect_main_started
from .context import MAIN, Scenario
from .scenarios_signed import SEQUENCE, WEEK
from .servers import end_cut_reply
from .signing import Publisher, object_name

FOLDER = "sales"
DATA = "DATA.BIN"
SIZE = 4 * 1024 * 1024
CUT_AT = SIZE * 9 // 10
STALL_AT = 1024 * 1024


def nginx_etag(path: Path) -> str:
    """The ETag nginx gives a static file, so a part fetched here may be
    carried on there."""
    st = path.stat()
    return f'"{int(st.st_mtime):x}-{st.st_size:x}"'


class RangeServer:
    """A static file server over `root` whose handling of a Range is set by
    `mode`: "cut" sends CUT_AT bytes of a whole body and drops the
    connection, "stall" sends STALL_AT bytes of it and then nothing until
    the server stops, "ignore" always sends the whole body with 200, "wrong"
    answers a Range with a 206 whose Content-Range starts a byte early.
    Each GET is logged as (path, Range header, status, body bytes sent)."""

    def __init__(self, root: Path):
        self.root = root
        self.mode = "ignore"
        self.log = []
        self._stopping = threading.Event()
        owner = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                try:
                    owner._serve(self)
                except OSError:
                    self.close_connection = True

        self._server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self._server.server_address[1]}/"

    def stop(self) -> None:
        self._stopping.set()
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(10)

    def new_requests(self) -> list:
        fresh, self.log = self.log, []
        return fresh

    def _serve(self, handler) -> None:
        asked_path = urllib.parse.unquote(handler.path)
        path = self.root / asked_path.lstrip("/")
        asked = handler.headers.get("Range", "")
        if not path.is_file():
            handler.send_response(404)
            handler.send_header("Content-Length", "0")
            handler.end_headers()
            self.log.append((asked_path, asked, 404, 0))
            return
        body = path.read_bytes()
        status, sent = 200, body
        if asked and self.mode == "wrong":
            start = int(asked.split("=")[1].rstrip("-")) - 1
            status, sent = 206, body[start:]
        handler.send_response(status)
        handler.send_header("Content-Length", str(len(sent)))
        handler.send_header("ETag", nginx_etag(path))
        handler.send_header("Last-Modified", email.utils.formatdate(path.stat().st_mtime, usegmt=True))
        if status == 206:
            handler.send_header("Content-Range", f"bytes {start}-{len(body) - 1}/{len(body)}")
        handler.end_headers()
        # Logged first: a client that refuses the reply closes before its body is through.
        if self.mode == "cut" and len(body) == SIZE:
            self.log.append((asked_path, asked, status, CUT_AT))
            handler.wfile.write(sent[:CUT_AT])
            end_cut_reply(handler)
            return
        if self.mode == "stall" and len(body) == SIZE:
            self.log.append((asked_path, asked, status, STALL_AT))
            handler.wfile.write(sent[:STALL_AT])
            handler.wfile.flush()
            self._stopping.wait(60)
            handler.close_connection = True
            return
        self.log.append((asked_path, asked, status, len(sent)))
        handler.wfile.write(sent)


def receiving_files(s: Scenario) -> list:
    folder = s.app / "Update" / "receiving.vxpart"
    return sorted(p.name.lower() for p in folder.iterdir()) if folder.is_dir() else []


def cut_then(s: Scenario, label: str, finish, killed: bool = False) -> None:
    """One desk: the first run's transfer of the large object is cut at 90%
    (or, `killed`, the updater is killed once STALL_AT bytes are in);
    `finish(server, publisher_key, object_path)` runs the second run; the
    desk must then hold the signed bytes and nothing partial."""
    folder = s.site / FOLDER
    if not folder.exists():
        folder.mkdir(parents=True)
    publisher = Publisher(s.dir / "keys", "publisher")
    main_v2 = s.main_program(b"v2")
    data = os.urandom(SIZE)
    publisher.publish2(folder, [(MAIN, main_v2, T_SERVER), (DATA, data, T_SERVER + 60)], SEQUENCE,
                       time.time() + WEEK, FOLDER)
    server = RangeServer(s.site)
    s._servers.append(server)
    s.new_app(label)
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)

    part = s.app / "Update" / "receiving.vxpart" / (DATA + ".vxpart")

    def kill_when_in(process):
        deadline = time.monotonic() + 30
        while process.poll() is None and time.monotonic() < deadline:
            if part.exists() and part.stat().st_size >= STALL_AT and len(receiving_files(s)) == 2:
                break
            time.sleep(0.05)
        try:
            os.kill(process.pid, 9)
        except ProcessLookupError:
            pass

    server.mode = "stall" if killed else "cut"
    s.write_settings(server.url + FOLDER + "/", [MAIN, DATA], server=[("PUBLICKEY", publisher.public_key)])
    result = s.run(timeout=60, during=kill_when_in if killed else None)
    if not killed:
        s.expect_clean_run(result, f"{label}: cut run")
        expect_main_started(s, 0, "", f"{label}: cut run")
    kept = receiving_files(s)
    s.expect_equal(kept, [DATA.lower() + ".vxpart", DATA.lower() + ".vxpart.vxresume"], f"{label}: kept after the cut")
    if part.exists():
        s.expect_equal(part.stat().st_size, STALL_AT if killed else CUT_AT, f"{label}: bytes kept")
    s.expect(not (s.app / DATA).exists(), f"{label}: a partial {DATA} was installed")
    server.new_requests()

    finish(server, publisher.public_key, f"/{FOLDER}/{object_name(data)}")
    expect_installed(s, DATA, data, T_SERVER + 60, label)
    expect_installed(s, MAIN, main_v2, T_SERVER, label)
    s.expect_equal(receiving_files(s), [], f"{label}: left in the receiving folder")


def finish_at_nginx(s: Scenario, nginx, kept: int, what: str):
    """The second run, at nginx: its GET of the object gets a 206 of the rest."""
    def finish(server, key, path):
        s.write_settings(nginx.url + FOLDER + "/", [MAIN, DATA], server=[("PUBLICKEY", key)])
        nginx.new_requests()
        result = s.run(timeout=60)
        s.expect_clean_run(result, f"{what}: second run")
        sent = [(r.status, r.body_bytes) for r in nginx.new_requests() if r.path == path]
        s.expect_equal(sent, [(206, SIZE - kept)], f"{what}: object requests at nginx (status, bytes sent)")

    return finish


def resume_cut(s: Scenario) -> None:
    """Cut at 90%, then nginx: the second run's GET gets a 206 of the last
    10%. Then the same with the updater killed mid-transfer: the next start
    keeps the part, and nginx sends the rest."""
    nginx = s.nginx()
    cut_then(s, "resume", finish_at_nginx(s, nginx, CUT_AT, "resume"))
    cut_then(s, "resume-after-kill", finish_at_nginx(s, nginx, STALL_AT, "resume after kill"), killed=True)


def resume_range_ignored(s: Scenario) -> None:
    """Cut at 90%, then a server that ignores Range: the whole object again."""
    def finish(server, key, path):
        server.mode = "ignore"
        result = s.run(timeout=60)
        s.expect_clean_run(result, "range ignored: second run")
        sent = [(bool(asked), status, n) for p, asked, status, n in server.new_requests() if p == path]
        s.expect_equal(sent, [(True, 200, SIZE)], "range ignored: object requests (ranged, status, bytes)")

    cut_then(s, "range-ignored", finish)


def resume_wrong_range(s: Scenario) -> None:
    """Cut at 90%, then a wrong Content-Range: refused, then one whole fetch."""
    def finish(server, key, path):
        server.mode = "wrong"
        result = s.run(timeout=60)
        s.expect_clean_run(result, "wrong range: second run")
        sent = [(bool(asked), status) for p, asked, status, n in server.new_requests() if p == path]
        s.expect_equal(sent, [(True, 206), (False, 200)], "wrong range: object requests (ranged, status)")

    cut_then(s, "wrong-range", finish)

"""One clock for the whole list fetch: a server or proxy that sends one byte
every 2 s (inside TIMEOUT=3, so no read ever times out) in any phase of the
signed list's request (the TLS handshake, a proxy's CONNECT answer, the
status line, the headers, the body), over http and https, direct and
through a proxy, still lets the main program start within LISTTIMEOUT=4
plus the start of a Windows program or two. Nothing is installed."""
import socket
import ssl
import subprocess
import threading

from .checks import expect_main_started, expect_unchanged
from .context import MAIN, Scenario
from .scenarios_request_bounds import FOLDER, block_lines, publish_signed
from .signing import MANIFEST

LIST_TIME = 4
SILENCE = 3
DRIP = 2.0
# A slow Wine start before and after the list, on a loaded machine.
SLACK = 10

# A TLS record header announcing a long handshake record; its body follows
# at a trickle, so the handshake waits for the whole record byte by byte.
SLOW_HANDSHAKE = b"\x16\x03\x03\x40\x00" + b"\x01" * 16000
SLOW_STATUS = b"HTTP/1.1 200 OK" + b" " * 20000
SLOW_HEADERS = b"HTTP/1.1 200 OK\r\n" + b"X" * 20000
SLOW_TUNNEL = b"HTTP/1.1 200 Connection established" + b" " * 20000 + b"\r\n\r\n"


class TrickleServer:
    """Accepts connections on a port of its own and runs `script(conn)` on
    each, on its own thread; with `tls`, after a real handshake (the
    scripted part is then the HTTP reply inside TLS)."""

    def __init__(self, script, tls: ssl.SSLContext = None):
        self.script = script
        self.tls = tls
        self.stopping = threading.Event()
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.listener.settimeout(0.2)
        self.threads = [threading.Thread(target=self._accept, daemon=True)]
        self.threads[0].start()

    @property
    def port(self) -> int:
        return self.listener.getsockname()[1]

    def _accept(self) -> None:
        while not self.stopping.is_set():
            try:
                conn, _ = self.listener.accept()
            except OSError:
                continue
            thread = threading.Thread(target=self._serve, args=(conn,), daemon=True)
            self.threads.append(thread)
            thread.start()

    def _serve(self, conn) -> None:
        try:
            conn.settimeout(30)
            if self.tls:
                conn = self.tls.wrap_socket(conn, server_side=True)
            self.script(self, conn)
        except OSError:
            pass
        finally:
            conn.close()

    def read_head(self, conn) -> bytes:
        data = b""
        while b"\r\n\r\n" not in data:
            piece = conn.recv(4096)
            if not piece:
                break
            data += piece
        return data

    def trickle(self, conn, data: bytes) -> None:
        for i in range(len(data)):
            if self.stopping.is_set():
                return
            conn.sendall(data[i:i + 1])
            self.stopping.wait(DRIP)

    def stop(self) -> None:
        self.stopping.set()
        self.listener.close()
        for thread in self.threads:
            thread.join(5)

    def new_requests(self) -> list:
        return []


def answer_then_trickle(data: bytes, first: bytes = b""):
    def script(server: TrickleServer, conn) -> None:
        server.read_head(conn)
        conn.sendall(first)
        server.trickle(conn, data)
    return script


def trickle_at_once(data: bytes):
    """No request is read: the server speaks first, as in the TLS handshake."""
    return lambda server, conn: server.trickle(conn, data)


def slow_body(server: TrickleServer, conn) -> None:
    server.read_head(conn)
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")
    server.trickle(conn, b"x" * 100000)


def tls_context(s: Scenario):
    """The good certificate of tests/support/tls_fixture.sh (for the name
    localhost) with its chain, and the root the settings' CAFILE names."""
    pki = s.dir / "pki"
    fixture = s.build.source_root / "tests" / "support" / "tls_fixture.sh"
    subprocess.run(["bash", str(fixture), str(pki), str(s.site)], check=True, timeout=120, capture_output=True)
    chain = pki / "good-chain.pem"
    chain.write_bytes((pki / "good.pem").read_bytes() + (pki / "issuing-ca.pem").read_bytes())
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(str(chain), str(pki / "server.key"))
    (s.app / "company-ca.pem").write_bytes((pki / "root-ca.pem").read_bytes())
    return context


# (what trickles, scheme, through a proxy, the server's script or the proxy's)
CASES = [
    ("status line", "http", False, answer_then_trickle(SLOW_STATUS)),
    ("headers", "http", False, answer_then_trickle(SLOW_HEADERS)),
    ("list body", "http", False, slow_body),
    ("headers through a proxy", "http", True, answer_then_trickle(SLOW_HEADERS)),
    ("TLS handshake", "https", False, trickle_at_once(SLOW_HANDSHAKE)),
    ("status line over TLS", "https-real", False, answer_then_trickle(SLOW_STATUS)),
    ("CONNECT answer", "https", True, answer_then_trickle(SLOW_TUNNEL)),
    ("TLS handshake through a proxy", "https", True,
     answer_then_trickle(SLOW_HANDSHAKE, b"HTTP/1.1 200 Connection established\r\n\r\n")),
]


def trickled_phases(s: Scenario) -> None:
    publisher = publish_signed(s)
    context = tls_context(s)
    for runs, (what, scheme, via_proxy, script) in enumerate(CASES):
        server = TrickleServer(script, context if scheme == "https-real" else None)
        s._servers.append(server)
        settings = [("PUBLICKEY", publisher.public_key), ("LISTTIMEOUT", str(LIST_TIME)),
                    ("TIMEOUT", str(SILENCE)), ("CAFILE", "company-ca.pem")]
        if via_proxy:
            # The proxy names the server; the updater never resolves it.
            url = f"{scheme}://updates.example.invalid/{FOLDER}/"
            settings.append(("PROXY", f"127.0.0.1:{server.port}"))
        elif scheme == "https-real":
            url = f"https://localhost:{server.port}/{FOLDER}/"
        else:
            url = f"{scheme}://127.0.0.1:{server.port}/{FOLDER}/"
            settings.append(("PROXY", "none"))
        s.write_settings(url, [MAIN], server=settings)
        before = s.app_files()
        result = s.run(timeout=LIST_TIME + SLACK + 30)
        server.stop()
        s.expect_clean_run(result, what)
        print(f"    trickled {what}: the run took {result.seconds:.1f} s")
        s.expect(result.seconds < LIST_TIME + SLACK, f"{what}: the run took {result.seconds:.1f} s")
        expect_main_started(s, runs, "", what)
        block = block_lines(s, what)
        refused = [line.message for line in block
                   if line.level == "ERROR" and line.area == "check" and MANIFEST in line.message]
        s.expect(any("timed out" in m for m in refused),
                 f"{what}: no ERROR check line for the timed-out list in {refused}")
        expect_unchanged(s, before, what)


trickled_phases.time_limit = 240

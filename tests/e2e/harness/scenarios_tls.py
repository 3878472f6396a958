"""Servers behind https and proxies: a certificate the program cannot trust
is a server it cannot reach, told with its cause; a trusted one (through the
company CA the settings name) updates as plain http does. Proxies: the
user's system proxy, PROXY=none and PROXY=host:port, plain http through the
proxy and https through its CONNECT tunnel, a proxy that refuses and one
that wants a login."""
import subprocess
from pathlib import Path

from . import files
from .checks import T_LOCAL, T_SERVER, expect_box, expect_installed, expect_main_started, expect_unchanged
from .context import MAIN, RUN_LOG, RunResult, Scenario
from .servers import Nginx

CA_FILE = r"certs\company-ca.pem"  # relative to the application folder, as an admin writes it
REFUSED_CASES = [
    # (server case of tls_fixture.sh, Korean cause, whether CAFILE is given,
    #  what the run log must name as the precise reason)
    ("wronghost", "kCertificateName", True, "wrong-name.invalid"),
    ("expired", "kCertificateExpired", True, "expired on 2021-01-01"),
    ("selfsigned", "kCertificateUntrusted", True, "self-signed"),
    ("otherca", "kCertificateUntrusted", True, "Unrelated Test Root"),
    # The good server, but without the company CA: its root is trusted nowhere.
    ("good", "kCertificateUntrusted", False, "VxUpdate Test Root"),
]


class TlsServers:
    """The certificate cases of tests/support/tls_fixture.sh, served by one
    nginx next to a plain http server over the scenario's site."""

    def __init__(self, s: Scenario):
        self.pki = s.dir / "pki"
        fixture = s.build.source_root / "tests" / "support" / "tls_fixture.sh"
        blocks = subprocess.run(["bash", str(fixture), str(self.pki), str(s.site)], check=True, timeout=120,
                                capture_output=True, text=True).stdout
        self.ports = dict((name, int(port)) for name, port in
                          (line.split() for line in (self.pki / "ports").read_text().splitlines() if line))
        self.nginx = Nginx(s.dir / "nginx", s.site, http_extra=blocks)
        self.nginx.start()
        s._servers.append(self.nginx)
        s.nginx_port = self.nginx.port
        self._log_lines_seen = 0

    def url(self, case: str) -> str:
        return f"https://localhost:{self.ports[case]}/"

    def new_requests(self) -> list:
        """(port, protocol, request line, connection) of each https request since the last call."""
        log = self.pki / "access.log"
        lines = log.read_text(encoding="latin-1").splitlines() if log.exists() else []
        fresh = lines[self._log_lines_seen:]
        self._log_lines_seen = len(lines)
        out = []
        for line in fresh:
            # connection protocol port "request" status
            head, _, rest = line.partition(' "')
            fields = head.split()
            out.append((int(fields[2]), fields[1], rest.rpartition('" ')[0], fields[0]))
        return out


def refused_box(s: Scenario, cause: str) -> str:
    return s.texts["kConnectFailedLine1"] + "\r" + s.texts[cause]


def expect_refused(s: Scenario, result: RunResult, before: dict, runs_before: int, cause: str, what: str) -> None:
    """The dead-server rule with its cause: one box naming it, nothing
    installed, the main program started."""
    s.expect_clean_run(result, what)
    expect_unchanged(s, before, what)
    expect_main_started(s, runs_before, "", what)
    expect_box(s, result, refused_box(s, cause), what)
    unexpected = [m for m in s.messages_besides_oracle(result) if m[1] != refused_box(s, cause)]
    s.expect_equal(unexpected, [], f"{what}: other message boxes")


def https_certificates(s: Scenario) -> None:
    """One application folder against each certificate case in turn: every
    refused server leaves the folder as it was, then the good server with
    the company CA installs the update."""
    servers = TlsServers(s)
    main_v2 = s.main_program(b"v2")
    library = bytes(range(256)) * 300
    s.publish("main.exe", main_v2, T_SERVER)
    s.publish("lib.dll", library, T_SERVER)
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    files.copy(servers.pki / "root-ca.pem", s.app / "certs" / "company-ca.pem")
    names = [MAIN, "lib.dll"]

    run_log = s.app / RUN_LOG
    for runs, (case, cause, with_ca, reason) in enumerate(REFUSED_CASES):
        what = f"{case}{'' if with_ca else ' without CAFILE'}"
        s.write_settings(servers.url(case), names, server=[("CAFILE", CA_FILE)] if with_ca else [])
        before = s.app_files()
        logged = run_log.stat().st_size if run_log.exists() else 0
        result = s.run()
        expect_refused(s, result, before, runs, cause, what)
        with open(run_log, "rb") as log:
            log.seek(logged)
            s.expect(reason in log.read().decode("utf-8", errors="replace"),
                     f"{what}: the run log does not name the reason ({reason!r})")
        # The handshake failed, so no request reached the server.
        s.expect_equal(servers.new_requests(), [], f"{what}: https requests")

    s.write_settings(servers.url("good"), names, server=[("CAFILE", CA_FILE)])
    result = s.run()
    s.expect_clean_run(result, "good")
    expect_installed(s, MAIN, main_v2, T_SERVER, "good")
    expect_installed(s, "lib.dll", library, T_SERVER, "good")
    expect_main_started(s, len(REFUSED_CASES), "", "good")
    s.expect_equal(s.messages_besides_oracle(result), [], "good: message boxes")
    requests = servers.new_requests()
    port = servers.ports["good"]
    s.expect_equal([r for _, _, r, _ in requests if r.startswith("GET")],
                   ["GET /main.exe HTTP/1.1", "GET /lib.dll HTTP/1.1"], "good: GET requests")
    s.expect(all(p == port and proto in ("TLSv1.2", "TLSv1.3") for p, proto, _, _ in requests),
             f"good: requests not over TLS 1.2 or 1.3 on the good server: {requests}")
    # Keep-alive holds over TLS: one handshake for the whole run.
    s.expect_equal(len({c for _, _, _, c in requests}), 1, "good: TLS connections")


def proxy_fixture(s: Scenario, action: str, folder: Path) -> None:
    script = s.build.source_root / "tests" / "support" / "proxy_fixture.sh"
    subprocess.run(["bash", str(script), action, str(folder)], check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


INTERNET_SETTINGS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"


def set_system_proxy(s: Scenario, server: str) -> None:
    """The user's proxy as the Internet options write it; "<-loopback>"
    because loopback addresses otherwise never go through a proxy."""
    s.reg(["add", INTERNET_SETTINGS, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "1", "/f"], "proxy-enable")
    s.reg(["add", INTERNET_SETTINGS, "/v", "ProxyServer", "/t", "REG_SZ", "/d", server, "/f"], "proxy-server")
    s.reg(["add", INTERNET_SETTINGS, "/v", "ProxyOverride", "/t", "REG_SZ", "/d", "<-loopback>", "/f"],
          "proxy-override")


def clear_system_proxy(s: Scenario) -> None:
    for value in ("ProxyEnable", "ProxyServer", "ProxyOverride"):
        s.reg(["delete", INTERNET_SETTINGS, "/v", value, "/f"], f"proxy-clear-{value}")



def https_by_address(s: Scenario) -> None:
    """A server reached by its IP address: a certificate that names the
    address only as a DNS name is refused as another name; with
    REVOCATION=strict the good server is refused because its revocation
    cannot be checked; a certificate whose IP address entry is the address
    installs the update."""
    servers = TlsServers(s)
    main_v2 = s.main_program(b"v2")
    s.publish("main.exe", main_v2, T_SERVER)
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    files.copy(servers.pki / "root-ca.pem", s.app / "certs" / "company-ca.pem")
    run_log = s.app / RUN_LOG
    by_address = lambda case: f"https://127.0.0.1:{servers.ports[case]}/"  # noqa: E731
    refused = [
        ("DNS entry only", by_address("ipdnsonly"), [], "kCertificateName", "none of its IP address entries"),
        ("strict revocation", servers.url("good"), [("REVOCATION", "strict")], "kCertificateUntrusted",
         "REVOCATION=strict"),
    ]
    for runs, (what, url, extra, cause, reason) in enumerate(refused):
        s.write_settings(url, [MAIN], server=[("CAFILE", CA_FILE)] + extra)
        before = s.app_files()
        logged = run_log.stat().st_size if run_log.exists() else 0
        result = s.run()
        expect_refused(s, result, before, runs, cause, what)
        with open(run_log, "rb") as log:
            log.seek(logged)
            s.expect(reason in log.read().decode("utf-8", errors="replace"),
                     f"{what}: the run log does not name the reason ({reason!r})")
        s.expect_equal(servers.new_requests(), [], f"{what}: https requests")

    s.write_settings(by_address("ipgood"), [MAIN], server=[("CAFILE", CA_FILE)])
    result = s.run()
    s.expect_clean_run(result, "IP address entry")
    expect_installed(s, MAIN, main_v2, T_SERVER, "IP address entry")
    expect_main_started(s, len(refused), "", "IP address entry")
    s.expect_equal(s.messages_besides_oracle(result), [], "IP address entry: message boxes")
    gets = [r for _, _, r, _ in servers.new_requests() if r.startswith("GET")]
    s.expect_equal(gets, ["GET /main.exe HTTP/1.1"], "IP address entry: GET requests")

def proxies(s: Scenario) -> None:
    """tinyproxy in front of the servers. Each case lists a file of its own,
    so what one case installed says nothing about the next."""
    folder = s.dir / "proxies"
    servers = TlsServers(s)
    plain = servers.nginx.url
    proxy_fixture(s, "start", folder)
    try:
        open_port = int((folder / "open.port").read_text())
        deny_port = int((folder / "deny.port").read_text())
        auth_port = int((folder / "auth.port").read_text())
        files.copy(servers.pki / "root-ca.pem", s.app / "certs" / "company-ca.pem")
        s.install_updater()
        files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)

        def proxy_log() -> str:
            return (folder / "open.log").read_text(errors="replace")

        def case(label: str, url: str, server, system: str = None):
            name = f"{label}.dll"
            data = label.encode() * 5000
            s.publish(name, data, T_SERVER)
            if system:
                set_system_proxy(s, system)
            else:
                clear_system_proxy(s)
            s.write_settings(url, [name], server=server)
            before = s.app_files()
            return name, data, before, s.run()

        # The system proxy, when the settings name none.
        name, data, _, result = case("system", plain, [], system=f"127.0.0.1:{open_port}")
        s.expect_clean_run(result, "system proxy")
        expect_installed(s, name, data, T_SERVER, "system proxy")
        s.expect(f"GET {plain}{name}" in proxy_log(), "system proxy: the proxy did not forward the GET")
        s.expect_equal(s.messages_besides_oracle(result), [], "system proxy: message boxes")

        # PROXY=none goes around a system proxy that would refuse.
        name, data, _, result = case("direct", plain, [("PROXY", "none")], system=f"127.0.0.1:{deny_port}")
        s.expect_clean_run(result, "PROXY=none")
        expect_installed(s, name, data, T_SERVER, "PROXY=none")
        s.expect_equal(s.messages_besides_oracle(result), [], "PROXY=none: message boxes")

        # https through the CONNECT tunnel of the proxy the settings name.
        good = servers.ports["good"]
        name, data, _, result = case("tunnel", servers.url("good"),
                                     [("PROXY", f"127.0.0.1:{open_port}"), ("CAFILE", CA_FILE)])
        s.expect_clean_run(result, "CONNECT")
        expect_installed(s, name, data, T_SERVER, "CONNECT")
        s.expect(f"CONNECT localhost:{good}" in proxy_log(), "CONNECT: the proxy did not open the tunnel")
        s.expect(any(r == f"GET /{name} HTTP/1.1" for _, _, r, _ in servers.new_requests()),
                 "CONNECT: the https server did not get the GET")
        s.expect_equal(s.messages_besides_oracle(result), [], "CONNECT: message boxes")

        # A proxy that refuses the tunnel, and one that asks for a login
        # (not offered) over plain http: the dead-server rule with its cause.
        # (Over plain http any other refusal of a proxy is its reply, such
        # as 403, taken like the server's own.)
        for label, url, port in (("refused", servers.url("good"), deny_port), ("login", plain, auth_port)):
            runs = len(s.runs())
            _, _, before, result = case(label, url, [("PROXY", f"127.0.0.1:{port}"), ("CAFILE", CA_FILE)])
            expect_refused(s, result, before, runs, "kProxyRefused", f"{label} proxy")
    finally:
        clear_system_proxy(s)
        proxy_fixture(s, "stop", folder)

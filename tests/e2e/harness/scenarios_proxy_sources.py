"""Where the proxy comes from when the settings name none: the machine's
WinHTTP proxy, the user's fixed proxy with its bypass list, and a proxy
configuration script served from loopback, each seen in what the proxy
forwarded and in the run log's "proxy" lines."""
import os
import struct

from . import files, runlog, wine
from .checks import T_LOCAL, T_SERVER, expect_installed
from .context import MAIN, RUN_LOG, Scenario
from .scenarios_tls import clear_system_proxy, proxy_fixture
from .servers import Nginx
from .winpath import win

CONNECTIONS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections"


def machine_proxy(s: Scenario, proxy: str = "", bypass: str = "") -> None:
    """As "netsh winhttp set proxy" would: through WinHttpSetDefaultProxyConfiguration."""
    args = [win(s.build.helper), "machine-proxy"] + ([proxy, bypass] if proxy else [])
    helper = wine.start(args, s.logs, f"machine-proxy-{len(os.listdir(s.logs))}")
    wine.wait(helper, 60)
    s.expect_equal(helper.returncode, 0, f"setting the machine proxy {proxy!r}")


def user_settings(s: Scenario, flags: int = 1, proxy: str = "", bypass: str = "", script: str = "") -> None:
    """The user's Internet settings in the binary form WinHTTP reads: flags
    1 direct, 2 fixed proxy, 4 script."""
    data = struct.pack("<III", 0x46, 1, flags)
    for text in (proxy, bypass, script):
        data += struct.pack("<I", len(text)) + text.encode()
    data += bytes(32)
    s.reg(["add", CONNECTIONS, "/v", "DefaultConnectionSettings", "/t", "REG_BINARY", "/d", data.hex(), "/f"],
          f"user-settings-{len(os.listdir(s.logs))}")


def proxy_lines(s: Scenario) -> list:
    return runlog.messages(runlog.last_block(s.app / RUN_LOG), "proxy")


class Desk:
    """nginx serving the site, the tinyproxy pair (one forwards, one refuses),
    an installed updater, and the proxy settings cleared."""

    def __init__(self, s: Scenario):
        # Wine takes the Unix proxy variables for settings when none are stored.
        for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy"):
            os.environ.pop(name, None)
        self.s = s
        self.folder = s.dir / "proxies"
        self.nginx = Nginx(s.dir / "nginx", s.site)
        self.nginx.start()
        s._servers.append(self.nginx)
        # The servers by name, the proxies and the script by address: WinHTTP
        # under Wine mixes up a target whose host is written as the proxy's.
        self.server = f"http://localhost:{self.nginx.port}/"
        proxy_fixture(s, "start", self.folder)
        self.open_proxy = f"127.0.0.1:{(self.folder / 'open.port').read_text().strip()}"
        self.deny_proxy = f"127.0.0.1:{(self.folder / 'deny.port').read_text().strip()}"
        s.install_updater()
        files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
        clear_system_proxy(s)

    def forwarded(self, name: str) -> bool:
        return f"GET {self.server}{name}" in (self.folder / "open.log").read_text(errors="replace")

    def case(self, label: str, url: str = None) -> str:
        s = self.s
        name = f"{label}.dll"
        data = label.encode() * 3000
        s.publish(name, data, T_SERVER)
        s.write_settings(url or self.server, [name])
        result = s.run()
        s.expect_clean_run(result, label)
        expect_installed(s, name, data, T_SERVER, label)
        s.expect_equal(s.messages_besides_oracle(result), [], f"{label}: message boxes")
        return name

    def close(self) -> None:
        user_settings(self.s)
        machine_proxy(self.s)
        clear_system_proxy(self.s)
        proxy_fixture(self.s, "stop", self.folder)


def proxy_sources_fixed(s: Scenario) -> None:
    """The machine's proxy; the user's fixed proxy over it; a server on the
    user's bypass list going direct."""
    desk = Desk(s)
    try:
        port = desk.nginx.port
        user_settings(s)
        machine_proxy(s, desk.open_proxy, "<-loopback>")
        name = desk.case("machine")
        s.expect(desk.forwarded(name), "machine: the machine proxy did not forward the GET")
        s.expect_equal(proxy_lines(s)[:2], [f"Proxy source: machine: {desk.open_proxy}, bypass \"<-loopback>\"",
                                            f"Proxy for http://localhost:{port}: {desk.open_proxy} (machine)"],
                       "machine: run log")

        # The user's fixed proxy wins over the machine's (which refuses)...
        machine_proxy(s, desk.deny_proxy, "<-loopback>")
        user_settings(s, 3, desk.open_proxy, "<-loopback>")
        name = desk.case("user")
        s.expect(desk.forwarded(name), "user: the user's proxy did not forward the GET")
        s.expect(f"Proxy for http://localhost:{port}: {desk.open_proxy} (user)" in proxy_lines(s),
                 f"user: run log {proxy_lines(s)}")
        # ... and a server on its bypass list goes direct.
        user_settings(s, 3, desk.deny_proxy, "<-loopback>;localhost")
        name = desk.case("bypass")
        s.expect(not desk.forwarded(name), "bypass: the bypassed server went through a proxy")
        s.expect(f"Proxy for http://localhost:{port}: direct (user)" in proxy_lines(s),
                 f"bypass: run log {proxy_lines(s)}")
    finally:
        desk.close()


def proxy_sources_pac(s: Scenario) -> None:
    """A script sends the server by name through the proxy and the same
    server by address direct, with the machine's proxy (refusing) behind
    it; a script that cannot be fetched gives way to the machine's proxy."""
    desk = Desk(s)
    try:
        port = desk.nginx.port
        files.put(s.site / "proxy.pac", (
            "function FindProxyForURL(url, host) {\n"
            "  if (isPlainHostName(host) && shExpMatch(url, \"http://localhost:*\"))\n"
            f"    return \"PROXY {desk.open_proxy}; DIRECT\";\n"
            "  return \"DIRECT\";\n"
            "}\n").encode(), T_SERVER)
        script = f"http://127.0.0.1:{port}/proxy.pac"
        machine_proxy(s, desk.deny_proxy, "<-loopback>")
        user_settings(s, 5, script=script)
        name = desk.case("pac-proxy")
        s.expect(desk.forwarded(name), "PAC: the script's proxy did not forward the GET")
        lines = proxy_lines(s)
        s.expect_equal(lines[:1], [f"Proxy source: PAC (script {script}), then machine"], "PAC: run log")
        # Windows hands on the whole list, Wine its first entry only.
        s.expect(len(lines) > 1 and lines[1] in (
            f"Proxy for http://localhost:{port}: {desk.open_proxy}, then direct (PAC)",
            f"Proxy for http://localhost:{port}: {desk.open_proxy} (PAC)"), f"PAC: run log {lines}")
        desk.case("pac-direct", f"http://127.0.0.1:{port}/")
        s.expect(f"Proxy for http://127.0.0.1:{port}: direct (PAC)" in proxy_lines(s),
                 f"PAC direct: run log {proxy_lines(s)}")

        machine_proxy(s, desk.open_proxy, "<-loopback>")
        user_settings(s, 5, script=f"http://127.0.0.1:{port}/missing.pac")
        name = desk.case("pac-missing")
        s.expect(desk.forwarded(name), "missing PAC: the machine proxy did not forward the GET")
        lines = proxy_lines(s)
        s.expect(any(line.startswith("The proxy configuration script") and "proxy source machine" in line
                     for line in lines), f"missing PAC: run log {lines}")
    finally:
        desk.close()

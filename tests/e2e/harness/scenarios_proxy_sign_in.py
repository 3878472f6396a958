"""Signing in to a proxy that asks for NTLM: Squid with an NTLM helper that
knows one test account (ntlm_helper.py), the account handed to the updater
through the Windows Credential Manager. The right password signs in for plain
http and for the CONNECT tunnel of https; a wrong one is one WARN line, the
proxy's refusal, nothing installed and the main program started. (The
logged-on user's own sign-in needs a domain, which Wine has not: it runs the
same code with no account handed to the security package.)"""
import os
import shutil

from . import files, runlog, wine
from .checks import T_LOCAL, T_SERVER, expect_installed
from .context import MAIN, RUN_LOG, Scenario
from .scenarios_mirrors import Squid
from .scenarios_tls import CA_FILE, TlsServers, clear_system_proxy, expect_refused
from .servers import Nginx
from .winpath import win

USER, DOMAIN, PASSWORD = "vxproxy", "VXTEST", "Correct-Horse-7"
HERE = os.path.dirname(os.path.abspath(__file__))


def signing_squid(s: Scenario) -> Squid:
    """Squid that lets through only the test account, signed in with NTLM."""
    folder = s.dir / "squid"
    folder.mkdir(parents=True, exist_ok=True)
    # Squid runs its helpers as its own user: a copy it can read.
    helper = folder / "ntlm_helper.py"
    shutil.copy(os.path.join(HERE, "ntlm_helper.py"), helper)
    helper.chmod(0o755)
    # The scheme before the rule that needs it.
    access = f"""auth_param ntlm program /usr/bin/python3 {helper} {USER} {DOMAIN} {PASSWORD}
auth_param ntlm children 3
auth_param ntlm keep_alive on
acl signed proxy_auth REQUIRED
http_access allow signed
http_access deny all"""
    squid = Squid(folder, "", access=access)
    squid.start()
    s._servers.append(squid)
    return squid


def store_account(s: Scenario, target: str, user: str, password: str) -> None:
    """As "cmdkey /generic:TARGET /user:USER /pass:PASSWORD" would."""
    helper = wine.start([win(s.build.helper), "credential", target, user, password], s.logs,
                        f"credential-{len(os.listdir(s.logs))}")
    wine.wait(helper, 60)
    s.expect_equal(helper.returncode, 0, f"storing the credential {target}")


def sign_in_lines(s: Scenario) -> list:
    return [line.level + " " + line.message for line in runlog.last_block(s.app / RUN_LOG)
            if line.area == "net" and line.message.startswith("proxy sign-in")]


def proxy_sign_in(s: Scenario) -> None:
    """Plain http through Squid with NTLM: the right password, then a wrong one."""
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy"):
        os.environ.pop(name, None)
    nginx = Nginx(s.dir / "nginx", s.site)
    nginx.start()
    s._servers.append(nginx)
    squid = signing_squid(s)
    proxy = f"127.0.0.1:{squid.port}"
    target = "VxUpdate:proxy:127.0.0.1"
    # The server by name, the proxy by address: Wine's NTLM mixes up a target
    # written as the proxy is.
    server = f"http://localhost:{nginx.port}/"
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    clear_system_proxy(s)
    store_account(s, target, f"{DOMAIN}\\{USER}", PASSWORD)

    name, data = "signed.dll", b"signed in" * 4000
    s.publish(name, data, T_SERVER)
    s.write_settings(server, [name], server=[("PROXY", proxy)])
    result = s.run()
    s.expect_clean_run(result, "signed in")
    expect_installed(s, name, data, T_SERVER, "signed in")
    s.expect_equal(s.messages_besides_oracle(result), [], "signed in: message boxes")
    accepted = f"INFO proxy sign-in NTLM accepted by {proxy}; identity: Credential Manager {target}"
    s.expect(accepted in sign_in_lines(s), f"signed in: run log {sign_in_lines(s)}")
    access = (squid.workdir / "access.log").read_text(errors="replace")
    s.expect(f" {USER} " in access.lower() and f"GET {server}{name}" in access,
             f"signed in: Squid's log does not show the account's GET: {access[-600:]}")

    store_account(s, target, f"{DOMAIN}\\{USER}", "Wrong-Horse-7")
    name = "refused.dll"
    s.publish(name, b"never" * 1000, T_SERVER)
    s.write_settings(server, [name], server=[("PROXY", proxy)])
    runs = len(s.runs())
    before = s.app_files()
    result = s.run()
    expect_refused(s, result, before, runs, "kProxyRefused", "wrong password")
    lines = sign_in_lines(s)
    s.expect_equal(lines, [f"WARN proxy sign-in NTLM refused: 407; identity: Credential Manager {target}"],
                   "wrong password: run log")
    s.expect(all("Wrong-Horse" not in line.message for line in runlog.last_block(s.app / RUN_LOG)),
             "wrong password: the password is in the run log")
    store_account(s, target, "-", "-")


def proxy_sign_in_https(s: Scenario) -> None:
    """https through Squid with NTLM: the 407 to CONNECT answered on the same
    connection, then the tunnel and TLS to the server inside it."""
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy"):
        os.environ.pop(name, None)
    servers = TlsServers(s)
    squid = signing_squid(s)
    proxy = f"127.0.0.1:{squid.port}"
    # An account goes only to the host its entry names; a catch-all
    # "VxUpdate:proxy" entry would reach any proxy and is not read.
    target = "VxUpdate:proxy:127.0.0.1"
    files.copy(servers.pki / "root-ca.pem", s.app / "certs" / "company-ca.pem")
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    clear_system_proxy(s)
    store_account(s, target, USER, PASSWORD)

    name, data = "tunnel.dll", b"through the tunnel" * 3000
    s.publish(name, data, T_SERVER)
    s.write_settings(servers.url("good"), [name], server=[("PROXY", proxy), ("CAFILE", CA_FILE)])
    result = s.run()
    s.expect_clean_run(result, "CONNECT signed in")
    expect_installed(s, name, data, T_SERVER, "CONNECT signed in")
    s.expect_equal(s.messages_besides_oracle(result), [], "CONNECT signed in: message boxes")
    accepted = f"INFO proxy sign-in NTLM accepted by {proxy}; identity: Credential Manager {target}"
    s.expect(accepted in sign_in_lines(s), f"CONNECT signed in: run log {sign_in_lines(s)}")
    access = (squid.workdir / "access.log").read_text(errors="replace")
    s.expect(f"CONNECT localhost:{servers.ports['good']}" in access and f" {USER} " in access.lower(),
             f"CONNECT signed in: Squid's log does not show the account's tunnel: {access[-600:]}")
    s.expect(any(r == f"GET /{name} HTTP/1.1" for _, _, r, _ in servers.new_requests()),
             "CONNECT signed in: the https server did not get the GET")
    store_account(s, target, "-", "-")

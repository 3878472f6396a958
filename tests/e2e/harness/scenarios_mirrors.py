"""Mirrors: [SERVER] MIRRORS= names further server folders holding the same
signed publication. A first server that refuses, never answers, has no list
or serves an altered object hands the request to the next one: the desk
installs exactly the signed bytes, names the fail-over and its cause in the
run log, and a dead first server costs it a few seconds at most."""
import shutil
import subprocess
import time

from . import files, runlog
from .checks import T_LOCAL, T_SERVER, expect_installed, expect_main_started, expect_only_oracle_warning
from .context import MAIN, Scenario
from .scenarios_signed import SEQUENCE, WEEK
from .scenarios_update import LIBRARY
from .servers import Fault, FaultServer, Nginx, free_port, wait_for_port
from .signing import MANIFEST, Publisher, object_name

FOLDER = "sales"


def expect_failover_line(s: Scenario, first_url: str, cause: str, what: str) -> None:
    """The run's block of the log has a WARN line in area server naming the
    first server and `cause`."""
    try:
        block = runlog.last_block(s.app / "VxUpdate.log")
    except ValueError as error:
        s.failures.append(f"{what}: {error}")
        return
    lines = [line.message for line in block if line.area == "server"]
    found = [m for m in lines if first_url in m and cause in m and "trying " in m]
    s.expect(found, f"{what}: no fail-over line naming {first_url} and '{cause}' in {lines}")


def mirrors_failover(s: Scenario) -> None:
    """Each way a first server fails, in a fresh application folder, with
    nginx as the mirror."""
    nginx = s.nginx()
    folder = s.site / FOLDER
    folder.mkdir(parents=True)
    publisher = Publisher(s.dir / "keys", "publisher")
    main_v2 = s.main_program(b"v2")
    library_v2 = LIBRARY[::-1]
    lines = [(MAIN, main_v2, T_SERVER), ("LIB.DLL", library_v2, T_SERVER + 60)]
    publisher.publish2(folder, lines, SEQUENCE, time.time() + WEEK, FOLDER)
    mirror = nginx.url + FOLDER + "/"

    # A copy of the folder whose library object has other bytes under its name.
    altered_root = s.dir / "altered-site"
    shutil.copytree(s.site, altered_root)
    altered_object = altered_root / FOLDER / object_name(library_v2)
    altered_object.write_bytes(b"X" + library_v2[1:])
    altered = FaultServer(altered_root)
    altered.start()
    s._servers.append(altered)

    missing = s.fault_server()
    missing.faults[f"/{FOLDER}/{MANIFEST}"] = Fault("status", status=404)
    busy = s.fault_server()
    busy.faults[f"/{FOLDER}/{MANIFEST}"] = Fault("status", status=503)
    silent = s.silent_server()

    cases = [
        ("refused", f"http://127.0.0.1:{free_port()}/{FOLDER}/", "connection failed"),
        ("silent", silent.url + FOLDER + "/", "timed out"),
        ("404", missing.url + FOLDER + "/", "404"),
        ("503", busy.url + FOLDER + "/", "503"),
        ("altered object", altered.url + FOLDER + "/", "its bytes differ from the signed list"),
    ]
    for label, first, cause in cases:
        what = f"first server {label}"
        s.new_app(label.replace(" ", "-"))
        s.install_updater()
        files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
        files.put(s.app / "LIB.DLL", LIBRARY, T_LOCAL)
        s.write_settings(first, [MAIN, "LIB.DLL"],
                         server=[("PUBLICKEY", publisher.public_key), ("MIRRORS", mirror), ("TIMEOUT", "20")])
        s.requests_seen()
        result = s.run(timeout=60)
        s.expect_clean_run(result, what)
        expect_installed(s, MAIN, main_v2, T_SERVER, what)
        expect_installed(s, "LIB.DLL", library_v2, T_SERVER + 60, what)
        expect_only_oracle_warning(s, result, what)
        expect_main_started(s, 0, "", what)
        expect_failover_line(s, first.rstrip("/"), cause, what)
        # A silent first server costs its short wait, not the 20 s TIMEOUT.
        s.expect(result.seconds < 15, f"{what}: the run took {result.seconds:.1f} s")


def push_back(s: Scenario) -> None:
    """A server answering the list with 503 and Retry-After: 2 is asked once
    more after two seconds, and the update is installed from it; the run log
    names the wait."""
    server = s.fault_server()
    folder = s.site / FOLDER
    folder.mkdir(parents=True)
    publisher = Publisher(s.dir / "keys", "publisher")
    main_v2 = s.main_program(b"v2")
    publisher.publish2(folder, [(MAIN, main_v2, T_SERVER)], SEQUENCE, time.time() + WEEK, FOLDER)
    server.faults[f"/{FOLDER}/{MANIFEST}"] = Fault("busy", retry_after="2")
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    s.write_settings(server.url + FOLDER + "/", [MAIN], server=[("PUBLICKEY", publisher.public_key)])
    result = s.run(timeout=60)
    s.expect_clean_run(result, "push-back")
    expect_installed(s, MAIN, main_v2, T_SERVER, "push-back")
    expect_only_oracle_warning(s, result, "push-back")
    expect_main_started(s, 0, "", "push-back")
    lists = [(r.method, r.status) for r in server.new_requests() if r.path.endswith(MANIFEST)]
    s.expect_equal(lists, [("GET", 503), ("GET", 200)], "push-back: list requests")
    s.expect(result.seconds >= 2, f"push-back: the run took {result.seconds:.1f} s, less than the wait")
    block = runlog.last_block(s.app / "VxUpdate.log")
    waits = [line.message for line in block if line.area == "server" and "asks to wait 2 s" in line.message]
    s.expect(waits, "push-back: no log line names the wait")


# What a branch cache of immutable objects needs beyond Squid's defaults.
# Desks starting together ask for the same object at once: the first
# request fetches it from the origin and the others wait for that reply
# instead of each fetching a copy (collapsed_forwarding). A desk that gives
# up on an object half-way (cancelled, timed out) does not stop its fetch:
# the object is still kept for the next desk (quick_abort_min -1).
BRANCH_CACHE_SETTINGS = """
collapsed_forwarding on
quick_abort_min -1 KB
"""


class Squid:
    """Squid as a branch's caching proxy, memory cache only, on a free
    loopback port; its own folder holds its configuration and logs.
    `settings` are added to the configuration; `access` says who may use it."""

    def __init__(self, workdir, settings: str = BRANCH_CACHE_SETTINGS, access: str = "http_access allow all"):
        self.workdir = workdir
        self.settings = settings
        self.access = access
        self.port = 0
        self.process = None

    def start(self) -> None:
        d = self.workdir
        d.mkdir(parents=True, exist_ok=True)
        d.chmod(0o777)  # squid started as root works as its own user
        self.port = free_port()
        (d / "squid.conf").write_text(f"""
http_port 127.0.0.1:{self.port}
pid_filename {d}/squid.pid
cache_log {d}/cache.log
access_log stdio:{d}/access.log
cache_store_log none
coredump_dir {d}
cache_mem 64 MB
maximum_object_size_in_memory 16 MB
{self.access}
shutdown_lifetime 0 seconds
netdb_filename none
{self.settings}""")
        log = open(d / "squid.out", "wb")
        self.process = subprocess.Popen(["/usr/sbin/squid", "-N", "-f", str(d / "squid.conf")], stdout=log,
                                        stderr=subprocess.STDOUT)
        if not wait_for_port(self.port, 20):
            self.stop()
            raise RuntimeError("squid did not start: " + (d / "squid.out").read_text(errors="replace")[-400:])

    def stop(self) -> None:
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)

    def new_requests(self) -> list:
        return []


# Objects may be kept for ever; the list must be asked fresh each time.
CACHE_HEADERS = r"""
    location ~ "/objects/[0-9a-f]{64}$" { add_header Cache-Control "public, max-age=31536000, immutable"; }
    location ~ \.manifest$ { add_header Cache-Control "no-cache"; }
"""
SQUID_DESKS = 3


def branch_cache(s: Scenario) -> None:
    """Several desks update through Squid as their proxy: each gets the
    signed bytes, and the origin's nginx sends each object once."""
    nginx = Nginx(s.dir / "nginx", s.site, server_extra=CACHE_HEADERS)
    nginx.start()
    s._servers.append(nginx)
    squid = Squid(s.dir / "squid")
    squid.start()
    s._servers.append(squid)
    folder = s.site / FOLDER
    folder.mkdir(parents=True)
    publisher = Publisher(s.dir / "keys", "publisher")
    main_v2 = s.main_program(b"v2")
    library_v2 = LIBRARY[::-1]
    publisher.publish2(folder, [(MAIN, main_v2, T_SERVER), ("LIB.DLL", library_v2, T_SERVER + 60)], SEQUENCE,
                       time.time() + WEEK, FOLDER)
    for desk in range(SQUID_DESKS):
        what = f"desk {desk + 1} through squid"
        s.new_app(f"desk{desk + 1}")
        s.install_updater()
        files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
        files.put(s.app / "LIB.DLL", LIBRARY, T_LOCAL)
        s.write_settings(nginx.url + FOLDER + "/", [MAIN, "LIB.DLL"],
                         server=[("PUBLICKEY", publisher.public_key), ("PROXY", f"127.0.0.1:{squid.port}")])
        result = s.run(timeout=60)
        s.expect_clean_run(result, what)
        expect_installed(s, MAIN, main_v2, T_SERVER, what)
        expect_installed(s, "LIB.DLL", library_v2, T_SERVER + 60, what)
        expect_main_started(s, 0, "", what)
    at_origin = [(r.path, r.status) for r in nginx.new_requests()]
    for data in (main_v2, library_v2):
        path = f"/{FOLDER}/{object_name(data)}"
        s.expect_equal([st for p, st in at_origin if p == path], [200], f"origin requests for {path}")
    lists = [st for p, st in at_origin if p.endswith(MANIFEST)]
    s.expect(len(lists) == SQUID_DESKS, f"the list reaches the origin once per desk: {lists}")

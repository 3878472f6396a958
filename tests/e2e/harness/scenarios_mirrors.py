"""Mirrors: [SERVER] MIRRORS= names further server folders holding the same
signed publication. A first server that refuses, never answers, has no list
or serves an altered object hands the request to the next one: the desk
installs exactly the signed bytes, names the fail-over and its cause in the
run log, and a dead first server costs it a few seconds at most."""
import shutil
import time

from . import files, runlog
from .checks import T_LOCAL, T_SERVER, expect_installed, expect_main_started, expect_only_oracle_warning
from .context import MAIN, Scenario
from .scenarios_signed import SEQUENCE, WEEK
from .scenarios_update import LIBRARY
from .servers import Fault, FaultServer, free_port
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

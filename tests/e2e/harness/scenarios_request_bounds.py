"""What holds a run back, and what ends it: a signed list trickled at the
minimum rate ends at [SERVER] LISTTIMEOUT; Esc while an object stalls ends
the run at once, keeping the part for the next run; an https URL never fails
over to a plain-http mirror."""
import subprocess
import time
from datetime import datetime, timezone

from . import files, runlog
from .checks import T_LOCAL, T_SERVER, expect_main_started, expect_only_oracle_warning, expect_unchanged
from .context import MAIN, Scenario
from .scenarios_faults import EscapeKey
from .scenarios_resume import DATA, SIZE, STALL_AT, RangeServer, receiving_files
from .scenarios_signed import SEQUENCE, WEEK
from .servers import Fault, free_port
from .signing import MANIFEST, Publisher

FOLDER = "sales"
DESK_RECORD = "Update/vxupdate.desk"


def publish_signed(s: Scenario, extra=()) -> Publisher:
    """A format-2 publication of a new main program (and `extra` lines) in
    the site's folder FOLDER; a desk holding the old program."""
    folder = s.site / FOLDER
    folder.mkdir(parents=True, exist_ok=True)
    publisher = Publisher(s.dir / "keys", "publisher")
    publisher.publish2(folder, [(MAIN, s.main_program(b"v2"), T_SERVER), *extra], SEQUENCE,
                       time.time() + WEEK, FOLDER)
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    return publisher


def block_lines(s: Scenario, what: str) -> list:
    try:
        return runlog.last_block(s.app / "VxUpdate.log")
    except ValueError as error:
        s.failures.append(f"{what}: {error}")
        return []


def list_time_limit(s: Scenario) -> None:
    """The list trickles at 20 bytes/s, above MINRATE, so no per-request
    deadline cuts it: only LISTTIMEOUT=5 does. Without it the list would
    take half a minute; the run ends within the limit plus the start of the
    main program, nothing installed."""
    limit = 5
    server = s.fault_server()
    # More lines make a list that trickles for longer than the whole run may take.
    publisher = publish_signed(s, [(f"part{i}.dll", bytes([i]) * 100, T_SERVER) for i in range(8)])
    listed = (s.site / FOLDER / MANIFEST).read_bytes()
    s.expect(len(listed) > 20 * (limit + 10) * 2, f"list time limit: the list ({len(listed)} bytes) is too short")
    server.faults[f"/{FOLDER}/{MANIFEST}"] = Fault("slow", bytes_per_second=20)
    s.write_settings(server.url + FOLDER + "/", [MAIN],
                     server=[("PUBLICKEY", publisher.public_key), ("LISTTIMEOUT", str(limit)),
                             ("MINRATE", "10"), ("TIMEOUT", "30")])
    before = s.app_files()
    result = s.run(timeout=90)
    s.expect_clean_run(result, "list time limit")
    expect_unchanged(s, before, "list time limit")
    expect_main_started(s, 0, "", "list time limit")
    # The limit plus the start of a Windows program or two; the trickle is a minute.
    s.expect(result.seconds < limit + 10, f"list time limit: the run took {result.seconds:.1f} s")
    block = block_lines(s, "list time limit")
    refused = [line.message for line in block
               if line.level == "ERROR" and line.area == "check" and MANIFEST in line.message]
    s.expect(any("could not be fetched: timed out" in m for m in refused),
             f"list time limit: no ERROR check line for the timed-out list in {refused}")
    cut = [line.message for line in block if line.area == "net" and MANIFEST in line.message]
    s.expect(any("deadline passed after" in m for m in cut),
             f"list time limit: no net line naming the deadline in {cut}")


def cancel_stalled_object(s: Scenario) -> None:
    """Esc while a signed object's transfer stalls after its first MiB: the
    run ends within 2 s of the key, nothing is installed, the part and its
    record stay for the next run (as after a dropped connection), the main
    program starts and the desk's record says the run was cancelled."""
    data = bytes(range(256)) * (SIZE // 256)
    publisher = publish_signed(s, [(DATA, data, T_SERVER + 60)])
    server = RangeServer(s.site)
    s._servers.append(server)
    server.mode = "stall"
    # Time limits far beyond the test: only the cancel can end the transfer.
    s.write_settings(server.url + FOLDER + "/", [MAIN, DATA],
                     server=[("PUBLICKEY", publisher.public_key), ("TIMEOUT", "60"), ("REQUESTFLOOR", "120")])
    before = s.app_files()
    part = s.app / "Update" / "receiving.vxpart" / (DATA + ".vxpart")
    timing = {}

    def during(process):
        escape = EscapeKey(s)
        deadline = time.monotonic() + 30
        while process.poll() is None and time.monotonic() < deadline:
            if part.exists() and part.stat().st_size >= STALL_AT:
                break
            time.sleep(0.05)
        if not s.expect(part.exists() and part.stat().st_size >= STALL_AT, "stalled object: the transfer never began"):
            escape.go.touch()
            return
        escape.press()
        try:
            process.wait(60)
        except subprocess.TimeoutExpired:
            return  # the run's own wait kills it and reports it
        timing["ended"] = time.monotonic()
        timing["ended_utc"] = datetime.now(timezone.utc)

    result = s.run(timeout=90, during=during)
    s.expect_clean_run(result, "stalled object")
    block = block_lines(s, "stalled object")
    # The click as the window logged it, to the updater's exit, and to the
    # end of the request under way.
    clicked, cut = runlog.cancel_times(block)
    if s.expect("ended" in timing and clicked and cut, "stalled object: no click, no cancelled request or no exit"):
        to_exit = (timing["ended_utc"] - clicked).total_seconds()
        to_cut = (cut - clicked).total_seconds()
        # The run's last line is written once the main program has been
        # started; the process's exit after it is Wine's tear-down, which a
        # loaded machine stretches, so it gets a looser bound of its own.
        to_run_end = (runlog.utc(block[-1]) - clicked).total_seconds()
        print(f"    stalled object: click to the request's end {to_cut:.3f} s, to the run's last line "
              f"{to_run_end:.2f} s, to the updater's exit {to_exit:.2f} s")
        s.expect(to_cut < 1.0, f"stalled object: the request ended {to_cut:.2f} s after the click")
        s.expect(to_run_end < 2.0, f"stalled object: the run ended {to_run_end:.2f} s after the click")
        s.expect(to_exit < 6.0, f"stalled object: the updater exited {to_exit:.2f} s after the click")
    expect_unchanged(s, before, "stalled object")
    s.expect(not (s.app / DATA).exists(), f"stalled object: a partial {DATA} was installed")
    kept = receiving_files(s)
    s.expect_equal(kept, [DATA.lower() + ".vxpart", DATA.lower() + ".vxpart.vxresume"],
                   "stalled object: kept in the receiving folder")
    if part.exists():
        s.expect_equal(part.read_bytes(), data[:STALL_AT], "stalled object: the bytes kept")
    expect_main_started(s, 0, "", "stalled object")
    expect_only_oracle_warning(s, result, "stalled object")
    record = s.app / DESK_RECORD
    s.expect(record.exists() and "last cancelled" in record.read_text(encoding="latin-1"),
             "stalled object: the desk's record does not say cancelled")
    loud = [f"{line.level} {line.area} {line.message}" for line in block
            if line.level in ("WARN", "ERROR") and line.area in ("net", "server", "fetch", "install")]
    s.expect_equal(loud, [], "stalled object: WARN or ERROR lines of a cancelled run")


def https_with_http_mirror(s: Scenario) -> None:
    """URL https, MIRRORS plain http: the mirror is refused when the
    settings are read (a settings WARN), so when URL's server cannot be
    reached nothing is ever sent to the mirror's port, whose listener
    counts every connection. The main program starts."""
    publisher = publish_signed(s)
    mirror = s.silent_server()
    url = f"https://127.0.0.1:{free_port()}/{FOLDER}/"
    mirror_url = mirror.url + FOLDER + "/"
    s.write_settings(url, [MAIN], server=[("PUBLICKEY", publisher.public_key), ("MIRRORS", mirror_url),
                                          ("TIMEOUT", "10")])
    before = s.app_files()
    result = s.run(timeout=60)
    s.expect_clean_run(result, "https with an http mirror")
    s.expect_equal(mirror.connections, 0, "https with an http mirror: connections to the plain-http mirror")
    expect_unchanged(s, before, "https with an http mirror")
    expect_main_started(s, 0, "", "https with an http mirror")
    block = block_lines(s, "https with an http mirror")
    warned = [line.message for line in block if line.level == "WARN" and line.area == "settings"]
    s.expect(any("[SERVER] MIRRORS: " + mirror_url in m and "only URL" in m for m in warned),
             f"https with an http mirror: no settings line refusing the mirror in {warned}")
    asked = [line.message for line in block if line.area == "net"]
    s.expect(asked and all(url.rstrip("/") in m for m in asked),
             f"https with an http mirror: requests other than to URL: {asked}")

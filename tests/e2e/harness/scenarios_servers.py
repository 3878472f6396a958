"""Servers that hang or drip: the run ends within the bounds the settings
give (shortened here through section SERVER), and the main program starts."""
import subprocess
import time
from datetime import datetime, timezone

from . import files, runlog
from .checks import T_LOCAL, T_SERVER, expect_main_started, expect_only_oracle_warning, expect_rows, expect_unchanged, find, partial_files
from .context import MAIN, Scenario
from .scenarios_faults import EscapeKey
from .servers import Fault

SILENT_NAMES = [f"part{i:02d}.dll" for i in range(20)]


def silent_server(s: Scenario) -> None:
    """A server that accepts and never answers, with 20 listed files: one
    time-out, not twenty, and every file shows as missing on the server."""
    server = s.silent_server()
    timeout = 3
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    s.write_settings(server.url, SILENT_NAMES, server=[("TIMEOUT", str(timeout))])
    before = s.app_files()
    result = s.run(timeout=90)
    s.expect_clean_run(result)
    expect_unchanged(s, before, "silent server")
    expect_main_started(s, 0, "", "silent server")
    expect_only_oracle_warning(s, result, "silent server")
    s.expect_equal(server.requests, 1, "silent server: requests sent")
    # One time-out plus starting the program under Wine; twenty would be 60 s.
    s.expect(result.seconds < 6 * timeout, f"silent server: the run took {result.seconds:.1f} s")
    # The rows come in list order, all at once after the time-out, and the
    # window closes right after them: the watcher's last look may have
    # caught only the first of them, or none.
    skipped = (s.texts["kStatusNoFile"], 2)
    want = [(n, *skipped) for n in SILENT_NAMES + ["VxUpdate.exe", "VxUpdate.ini"]]
    got = [(cells[0], cells[3], image) for cells, image in result.rows()]
    s.expect_equal(got, want[:len(got)], "silent server: list rows seen (name, status, icon)")


def drip_cancel(s: Scenario) -> None:
    """Esc while a file drips in: the transfer ends within a second or two of
    the key, long before its deadline; nothing is installed and the main
    program starts."""
    server = s.fault_server()
    drip = bytes(range(251)) * 200  # 50 KB at 200 bytes/s: more than four minutes
    server.faults["/drip.bin"] = Fault("slow", bytes_per_second=200)
    s.publish("drip.bin", drip, T_SERVER)
    s.publish("main.exe", s.main_program(b"v2"), T_SERVER)
    # 4 s plus 1 s per 1,000 bytes: at 200 bytes/s the transfer falls behind after 5 s.
    limits = [("REQUESTFLOOR", "4"), ("MINRATE", "1000"), ("TIMEOUT", "10")]
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    files.put(s.app / "drip.bin", b"old copy", T_LOCAL)
    s.write_settings(server.url, ["drip.bin", MAIN], server=limits)
    before = s.app_files()
    began = {}

    def during(process):
        escape = EscapeKey(s)
        deadline = time.monotonic() + 30
        while "/drip.bin" not in server.started and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        if not s.expect("/drip.bin" in server.started, "drip: the transfer never began"):
            escape.go.touch()  # the helper ends instead of waiting on
            return
        # The body is dripping in: half a second of it has been sent.
        server.wait_until_sent("/drip.bin", 100, process)
        escape.press()
        try:
            process.wait(60)
        except subprocess.TimeoutExpired:
            return  # the run's own wait kills it and reports it
        began["ended"] = time.monotonic()
        began["ended_utc"] = datetime.now(timezone.utc)

    result = s.run(during=during, timeout=60)
    s.expect_clean_run(result, "drip")
    clicked, cut = runlog.cancel_times(runlog.last_block(s.app / "VxUpdate.log"))
    if s.expect("ended" in began and clicked and cut, "drip: no click, no cancelled request or no exit"):
        # The request ends at once; the updater then starts the main program
        # and waits until it is ready, which under load takes a second or two.
        to_cut = (cut - clicked).total_seconds()
        s.expect(to_cut < 1, f"drip: the request ended {to_cut:.2f} s after the click")
        to_exit = (began["ended_utc"] - clicked).total_seconds()
        s.expect(to_exit < 4, f"drip: the updater ended {to_exit:.1f} s after the click")
    # The cut transfer never completes, so the server logs only its start.
    s.expect_equal(server.started, ["/drip.bin"], "drip: GET requests")
    expect_unchanged(s, before, "drip")
    s.expect(find(s.app / "Update", "drip.bin") is None, "drip: a partial copy was staged")
    s.expect_equal(partial_files(s.app / "Update"), [], "drip: partial files left in Update")
    expect_main_started(s, 0, "", "drip")
    expect_only_oracle_warning(s, result, "drip")
    comment_shown = any(c.get("text") == s.texts["kWorkingComment"] and c.get("visible")
                        for w in result.windows for c in w.get("controls", []))
    s.expect(comment_shown, "drip: the 'working' comment never became visible")
    no_file = (s.texts["kStatusNoFile"], 2)
    expect_rows(s, result, [("drip.bin", len(drip), "", 0), (MAIN, len(s.main_program(b"v2")), "", 0),
                            ("VxUpdate.exe", 0, *no_file), ("VxUpdate.ini", 0, *no_file)], "drip")

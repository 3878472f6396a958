"""How names in the settings become requests and installed files."""
import os

from . import files, runlog
from .checks import T_LOCAL, T_SERVER, T_SERVER_OLD, expect_installed, expect_main_started, expect_only_oracle_warning, find, staging_entries
from .context import MAIN, RUN_LOG, Scenario


def file_names(s: Scenario) -> None:
    """Request paths are the lower-cased names with "\\" as "/" and bytes that
    may not stand raw percent-encoded (a blank, Korean code page 949 bytes);
    a folder part is requested but installed in the application folder
    itself, so it is fetched again on every run; text mode goes by a
    substring test of the extension; a repeated name is checked once; a URL
    without a final "/" gets one."""
    nginx = s.nginx()
    korean = s.texts["kColumnFile"] + ".dat"
    korean_cp949 = korean.encode("cp949")
    # A name with a folder part is checked under its whole name but fetched
    # and installed under its file-name part alone.
    s.publish("sub/data.bin", b"checked in a folder", T_SERVER)
    s.publish("data.bin", b"fetched from the top", T_SERVER)
    s.publish("my file.dat", b"with a blank", T_SERVER)
    s.publish("setup.in", b"a\nb", T_SERVER)
    s.publish("noext", b"a\nb", T_SERVER)
    s.publish("lib.dll", b"library", T_SERVER)
    files.put(s.site / os.fsdecode(korean_cp949.lower()), b"korean name", T_SERVER)
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    s.write_settings(nginx.url.rstrip("/"),
                     [MAIN, "Sub\\Data.BIN", "My File.dat", "setup.in", "NOEXT", "lib.dll", "lib.dll", korean])

    result = s.run()
    s.expect_clean_run(result, "first run")
    requests = nginx.new_requests()
    korean_target = "/" + "".join(f"%{b:02X}" if b >= 0x80 else chr(b) for b in korean_cp949.lower())
    heads = [r.target for r in requests if r.method == "HEAD"]
    expected_heads = ["/main.exe", "/sub/data.bin", "/my%20file.dat", "/setup.in", "/noext", "/lib.dll",
                      korean_target, "/vxupdate.exe", "/vxupdate.ini"]
    s.expect_equal([h.upper() for h in heads], [h.upper() for h in expected_heads], "first run: HEAD targets")
    s.expect(all(r.status in (200, 404) for r in requests), f"first run: statuses {[r.status for r in requests]}")
    gets = [r.target.upper() for r in requests if r.method == "GET"]
    expected_gets = ["/data.bin", "/my%20file.dat", "/setup.in", "/noext", "/lib.dll", korean_target]
    s.expect_equal(gets, [g.upper() for g in expected_gets], "first run: GET targets")
    expect_installed(s, "Data.BIN", b"fetched from the top", T_SERVER, "first run")
    s.expect(not (s.app / "Sub").exists() or find(s.app / "Sub", "Data.BIN") is None,
             "first run: a name with a folder part was installed in that folder")
    expect_installed(s, "My File.dat", b"with a blank", T_SERVER, "first run")
    expect_installed(s, "setup.in", b"a\r\nb\r\n", T_SERVER, "first run (.in is inside .txt.ini)")
    expect_installed(s, "NOEXT", b"a\nb", T_SERVER, "first run (no extension: binary)")
    expect_installed(s, "lib.dll", b"library", T_SERVER, "first run")
    expect_installed(s, korean, b"korean name", T_SERVER, "first run")
    expect_main_started(s, 0, "", "first run")
    expect_only_oracle_warning(s, result, "first run")

    result = s.run()
    s.expect_clean_run(result, "second run")
    gets = [r.path for r in nginx.new_requests() if r.method == "GET"]
    s.expect_equal(gets, ["/data.bin"], "second run: GET requests (the folder-part name again)")
    backup = find(s.app / "Backup", "Data.BIN")
    s.expect(backup is not None and backup.read_bytes() == b"fetched from the top", "second run: Backup/Data.BIN")


def refused_names(s: Scenario) -> None:
    """Names that would reach outside the application folder or open a
    device are refused as the settings are read: each gets its "파일없음" row
    at its place without a request, and the rest of the run goes on. A main
    program named on the command line is refused the same way and never
    started."""
    nginx = s.nginx()
    refused = ["..\\outside.dll", "reports/Monthly.dll", "NUL", "AUX.txt", "con", "LPT1.log", "C:\\evil.dll",
               "data.dll:stream", "COM3", "x.vxpart", "sub\\..\\..\\up.dll", "trail."]
    # Everything a request for those names could reach is on the server, so
    # a name that slipped through would be fetched and installed.
    for path in ("outside.dll", "reports/monthly.dll", "nul", "aux.txt", "con", "lpt1.log", "evil.dll",
                 "c:/evil.dll", "data.dll:stream", "com3", "x.vxpart", "up.dll", "trail."):
        s.publish(path, b"must never arrive", T_SERVER)
    s.publish("good.dll", b"good library", T_SERVER)
    s.publish("main.exe", s.main_program(b"v1"), T_SERVER_OLD)
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    listed = [MAIN, refused[0], "good.dll", *refused[1:]]
    s.write_settings(nginx.url, listed)

    result = s.run()
    s.expect_clean_run(result, "refused names")
    requests = nginx.new_requests()
    s.expect_equal([(r.method, r.path) for r in requests],
                   [("HEAD", "/main.exe"), ("HEAD", "/good.dll"), ("HEAD", "/vxupdate.exe"),
                    ("HEAD", "/vxupdate.ini"), ("GET", "/good.dll")], "refused names: requests")
    expect_installed(s, "good.dll", b"good library", T_SERVER, "refused names")
    expect_main_started(s, 0, "", "refused names")
    expect_only_oracle_warning(s, result, "refused names")
    no_file = s.texts["kStatusNoFile"]
    rows = [(cells[0], cells[3], image) for cells, image in result.rows()]
    # Each row shows the name's file-name part (after the last "\" or ":").
    part = lambda name: name.replace(":", "\\").rsplit("\\", 1)[-1]  # noqa: E731
    expected = [(part(refused[0]), no_file, 2), ("good.dll", s.texts["kStatusDone"], 1)]
    expected += [(part(n), no_file, 2) for n in refused[1:]]
    expected += [("VxUpdate.exe", no_file, 2), ("VxUpdate.ini", no_file, 2)]
    s.expect_equal(rows, expected, "refused names: list rows")
    outside = [p for p in s.dir.iterdir() if p.name in ("outside.dll", "up.dll")]
    s.expect_equal(outside, [], "refused names: files outside the application folder")
    s.expect(not (s.app / "Update" / "reports").exists(), "refused names: a folder made in Update")
    s.expect_equal(staging_entries(s.app), [], "refused names: staging folder")
    # The run log names each refused name and the rule it broke.
    refusals = [m for m in runlog.messages(runlog.last_block(s.app / RUN_LOG), "check")
                if "refused by the name rules" in m]
    s.expect_equal([m.split(": refused by the name rules", 1)[0] for m in refusals], refused,
                   "refused names: log lines")
    s.expect(f"{refused[0]}: refused by the name rules (a part ends in a dot or a blank, as . and .. do), never "
             "requested, not fetched" in refusals, f"refused names: reason of {refused[0]!r}: {refusals}")

    # The run after it works as any other: nothing is left to block it.
    s.publish("good.dll", b"good library 2", T_SERVER + 3600)
    result = s.run()
    s.expect_clean_run(result, "refused names, second run")
    expect_installed(s, "good.dll", b"good library 2", T_SERVER + 3600, "refused names, second run")

    # A main program outside the folder, named on the command line: no
    # request, not started, reported as missing.
    s.new_app("command-line")
    s.install_updater()
    files.copy(s.build.mainprog, s.dir / "elsewhere-main" / MAIN)
    s.write_settings(nginx.url, [MAIN])
    outside_main = "..\\elsewhere-main\\" + MAIN
    nginx.new_requests()
    result = s.run([outside_main, "x"])
    s.expect_clean_run(result, "refused main program")
    s.expect_equal(nginx.new_requests(), [], "refused main program: requests")
    s.expect_equal(s.runs(), [], "refused main program: starts in the application folder")
    s.expect(not (s.dir / "elsewhere-main" / (MAIN + ".runs.txt")).exists(),
             "refused main program: the program outside the folder was started")
    s.expect_equal(s.messages_besides_oracle(result), [(s.caption(), outside_main + s.texts["kProgramMissingSuffix"])],
                   "refused main program: message boxes")
    s.expect(f'main program "{outside_main}" refused by the name rules (a part ends in a dot or a blank, as . and '
             '.. do), never started' in runlog.messages(runlog.last_block(s.app / RUN_LOG), "finish"),
             "refused main program: log line")

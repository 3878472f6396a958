"""How names in the settings become requests and installed files."""
import os

from . import files
from .checks import T_LOCAL, T_SERVER, expect_installed, expect_main_started, expect_only_oracle_warning, find
from .context import MAIN, Scenario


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

"""Scenarios about the machine around the updater: a second instance, the
Oracle client's alias file."""
import time

from . import files, wine
from .checks import T_LOCAL, T_SERVER, expect_installed, expect_main_started, find
from .context import DATABASE, MAIN, UPDATER, Scenario
from .servers import Fault
from .winpath import win

ORACLE_KEY = r"HKLM\SOFTWARE\ORACLE"
HOMES_KEY = ORACLE_KEY + r"\ALL_HOMES"


def two_instances(s: Scenario) -> None:
    """A second updater started while the first runs ends at once, sending
    nothing and showing nothing; the first finishes its run."""
    server = s.fault_server()
    main_v2 = s.main_program(b"v2")
    # About eight seconds of transfer: time enough for a second instance to
    # start and end even on a loaded machine.
    server.faults["/main.exe"] = Fault("slow", bytes_per_second=max(len(main_v2) // 8, 1))
    s.publish("main.exe", main_v2, T_SERVER)
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    s.write_settings(server.url, [MAIN], extra=[DATABASE])
    second = {}

    def during(first):
        deadline = time.monotonic() + 30
        while "/main.exe" not in server.started and first.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        process = wine.start([win(s.app / UPDATER)], s.logs, "second", cwd=s.elsewhere)
        second["ended"] = wine.wait(process, 20)
        second["first_still_running"] = first.poll() is None

    result = s.run(during=during)
    s.expect_clean_run(result, "first instance")
    s.expect(second.get("ended"), "the second instance did not end")
    s.expect(second.get("first_still_running"), "the first instance ended before the second did")
    requests = server.new_requests()
    s.expect_equal([(r.method, r.path) for r in requests if r.path == "/main.exe"],
                   [("HEAD", "/main.exe"), ("GET", "/main.exe")], "requests for main.exe")
    expect_installed(s, MAIN, main_v2, T_SERVER, "first instance")
    expect_main_started(s, 0, "", "first instance")
    s.expect_equal(result.messages(), [(s.caption(), s.oracle_warning())], "message boxes of both instances")


def tns_entry(alias: str, host: str, port: str, sid: str) -> bytes:
    lines = ["", f"{alias} =", "  (DESCRIPTION =",
             f"    (ADDRESS_LIST = (ADDRESS = (PROTOCOL = TCP)(HOST = {host})(PORT = {port})))",
             f"    (CONNECT_DATA = (SID = {sid}))", "  )", ""]
    return "".join(line + "\r\n" for line in lines).encode("cp949")


def oracle_alias(s: Scenario) -> None:
    """With an Oracle client registered, the alias is appended to its
    TNSNames.ora once (with CR LF line ends throughout), not again on the next
    run; the main program's Main.ini can name another alias. The client is
    looked up in the registry view of the updater's own bitness (on 64-bit
    Windows a 32-bit program sees SOFTWARE\\WOW6432Node as SOFTWARE)."""
    home = s.dir / "oracle home"
    admin = home / "network" / "ADMIN"
    existing = b"# names\nOTHERDB =\n  (DESCRIPTION =\n    (CONNECT_DATA = (SID = OTHER)))"
    files.put(admin / "tnsnames.ora", existing)

    def tns_bytes():
        # Found in any letter case, as Windows finds it: the file may be
        # written back under the name the program asked for.
        path = find(admin, "tnsnames.ora")
        return path.read_bytes() if path else None

    nginx = s.nginx()
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    db = ("DB", [("DEFNAME", "VXDB"), ("IP", "10.1.2.3"), ("SID", "ORCL")])
    s.write_settings(nginx.url, [MAIN], extra=[db])

    def register_client(view=None) -> bool:
        added = [s.reg(["add", HOMES_KEY, "/v", "LAST_HOME", "/t", "REG_SZ", "/d", "0", "/f"], "reg-home", view),
                 s.reg(["add", HOMES_KEY + r"\ID0", "/v", "PATH", "/t", "REG_SZ", "/d", win(home), "/f"],
                       "reg-path", view)]
        return s.expect(added == [0, 0], f"could not register the Oracle client (reg {view}: {added})")

    def unregister_client():
        for view in (s.build.registry_view(), s.build.other_registry_view()):
            s.reg(["delete", ORACLE_KEY, "/f"], "reg-clean", view)

    unregister_client()
    try:
        if not register_client():
            return
        converted = existing.replace(b"\n", b"\r\n") + b"\r\n"
        with_default = converted + tns_entry("VXDB", "10.1.2.3", "1521", "ORCL")

        result = s.run()
        s.expect_clean_run(result, "first run")
        s.expect_equal(result.messages(), [], "first run: message boxes")
        s.expect_equal(tns_bytes(), with_default, "first run: tnsnames.ora")
        expect_main_started(s, 0, "", "first run")

        result = s.run()
        s.expect_clean_run(result, "second run")
        s.expect_equal(tns_bytes(), with_default, "second run: tnsnames.ora")

        files.put(s.app / "Main.ini", b"[MAIN]\r\nDATABASE=SalesDb\r\n")
        result = s.run()
        s.expect_clean_run(result, "run with Main.ini")
        with_both = with_default + tns_entry("SalesDb", "10.1.2.3", "1521", "ORCL")
        s.expect_equal(tns_bytes(), with_both, "run with Main.ini: tnsnames.ora")

        files.put(s.app / "Main.ini", b"[MAIN]\r\nDATABASE=SALESDB\r\n")
        result = s.run()
        s.expect_clean_run(result, "run with the alias in capitals")
        s.expect_equal(tns_bytes(), with_both, "run with the alias in capitals: tnsnames.ora")

        unwritable_alias_file(s, admin)
        unregister_client()
        # A client registered only in the other registry view (a 64-bit one,
        # for the shipped 32-bit build) is not the one the updater can use.
        if not register_client(s.build.other_registry_view()):
            return
        result = s.run()
    finally:
        unregister_client()

    what = "run with the client in the other registry view only"
    s.expect_clean_run(result, what)
    s.expect_equal(result.messages(), [(s.caption(), s.oracle_warning())], f"{what}: boxes")
    s.expect_equal(result.boxes[0].get("owner_class") if result.boxes else None, "TVxUpdateMainForm",
                   f"{what}: owner of the warning")


SHARED_DLLS_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs"
VERSION_KEY = r"HKCU\Software\Wine\AppDefaults\VxUpdate.exe"


def midas(s: Scenario) -> None:
    """On Windows XP (Wine told to report 5.1 to the updater) a midas.dll in
    the folder is registered, unless a SharedDLLs value name already mentions
    it in any letter case; a library without the registration export is
    reported and the main program still starts. Other versions never register."""
    programs = s.build.selfreg.parent
    plain = programs / "vxtest_plaindll.dll"
    if not s.expect(s.build.selfreg.exists() and plain.exists(), "the test libraries are not built"):
        return
    nginx = s.nginx()

    def lay_out(label, library):
        s.new_app(label)
        s.install_updater()
        files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
        files.copy(library, s.app / "midas.dll")
        s.write_settings(nginx.url, [MAIN])

    def registered() -> bool:
        return find(s.app, "midas.dll.registered") is not None

    lay_out("not-xp", s.build.selfreg)
    result = s.run()
    s.expect_clean_run(result, "not XP")
    s.expect(not registered(), "not XP: midas.dll was registered")

    known_value = r"C:\WINDOWS\SYSTEM32\MIDAS.DLL"
    try:
        set_xp = wine.reg(["add", VERSION_KEY, "/v", "Version", "/t", "REG_SZ", "/d", "winxp", "/f"], s.logs,
                          "reg-xp")
        if not s.expect_equal(set_xp, 0, "could not make Wine report Windows XP"):
            return
        lay_out("xp", s.build.selfreg)
        result = s.run()
        s.expect_clean_run(result, "XP")
        s.expect(registered(), "XP: midas.dll was not registered")
        expect_main_started(s, 0, "", "XP")

        lay_out("xp-known", s.build.selfreg)
        s.reg(["add", SHARED_DLLS_KEY, "/v", known_value, "/t", "REG_DWORD", "/d", "1", "/f"], "reg-shared")
        result = s.run()
        s.reg(["delete", SHARED_DLLS_KEY, "/v", known_value, "/f"], "reg-shared-clean")
        s.expect_clean_run(result, "XP, already known")
        s.expect(not registered(), "XP, already known: midas.dll was registered again")

        lay_out("xp-no-export", plain)
        result = s.run()
        s.expect_clean_run(result, "XP, no export")
        s.expect(s.texts["kMidasNoExport"] in [text for _, text in result.messages()],
                 f"XP, no export: boxes {result.messages()}")
        expect_main_started(s, 0, "", "XP, no export")
    finally:
        wine.reg(["delete", VERSION_KEY, "/f"], s.logs, "reg-xp-clean")


def unwritable_alias_file(s: Scenario, admin) -> None:
    """An alias file that cannot be written (here a folder has its name) is
    reported in the standard error box, under the application title rather
    than the window caption, and the run goes on: the files are checked and
    the main program starts."""
    path = find(admin, "tnsnames.ora")
    path.unlink()
    path.mkdir()
    s.new_app("unwritable")
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    s.write_settings(f"http://127.0.0.1:{s.nginx_port}/", [MAIN], extra=[
        ("DB", [("DEFNAME", "VXDB"), ("IP", "10.1.2.3"), ("SID", "ORCL")])])
    s.requests_seen()
    result = s.run()
    s.expect_clean_run(result, "unwritable TNSNames.ora")
    boxes = result.messages()
    s.expect_equal([title for title, _ in boxes], [s.texts["kApplicationTitle"]],
                   "unwritable TNSNames.ora: captions of the boxes (one standard error box)")
    s.expect(boxes and "TNSNames.ora" in boxes[0][1], f"unwritable TNSNames.ora: box text {boxes}")
    s.expect_equal(s.requests_seen(), [("HEAD", "/main.exe"), ("HEAD", "/vxupdate.exe"), ("HEAD", "/vxupdate.ini")],
                   "unwritable TNSNames.ora: requests (the run goes on)")
    expect_main_started(s, 0, "", "unwritable TNSNames.ora")


def oracle_alias_marked(s: Scenario) -> None:
    """A TNSNames.ora saved with a UTF-8 byte-order mark: the alias on its
    first line is found (no duplicate), and an alias that is missing is
    appended with the mark kept at the start."""
    home = s.dir / "oracle home"
    admin = home / "network" / "ADMIN"
    mark = b"\xef\xbb\xbf"
    existing = mark + b"VXDB =\r\n  (DESCRIPTION =\r\n    (CONNECT_DATA = (SID = ORCL)))\r\n"
    files.put(admin / "tnsnames.ora", existing)
    nginx = s.nginx()
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    s.write_settings(nginx.url, [MAIN], extra=[("DB", [("DEFNAME", "VXDB"), ("IP", "10.1.2.3"), ("SID", "ORCL")])])

    def tns_bytes():
        path = find(admin, "tnsnames.ora")
        return path.read_bytes() if path else None

    s.reg(["delete", ORACLE_KEY, "/f"], "reg-clear")
    try:
        added = [s.reg(["add", HOMES_KEY, "/v", "LAST_HOME", "/t", "REG_SZ", "/d", "0", "/f"], "reg-home"),
                 s.reg(["add", HOMES_KEY + r"\ID0", "/v", "PATH", "/t", "REG_SZ", "/d", win(home), "/f"],
                       "reg-path")]
        if not s.expect(added == [0, 0], f"could not register the Oracle client (reg: {added})"):
            return
        result = s.run()
        s.expect_clean_run(result, "alias on the marked first line")
        s.expect_equal(result.messages(), [], "alias on the marked first line: message boxes")
        s.expect_equal(tns_bytes(), existing, "alias on the marked first line: tnsnames.ora")
        expect_main_started(s, 0, "", "alias on the marked first line")

        files.put(s.app / "Main.ini", b"[MAIN]\r\nDATABASE=SalesDb\r\n")
        result = s.run()
        s.expect_clean_run(result, "another alias")
        s.expect_equal(result.messages(), [], "another alias: message boxes")
        s.expect_equal(tns_bytes(), existing + tns_entry("SalesDb", "10.1.2.3", "1521", "ORCL"),
                       "another alias: tnsnames.ora")
        s.expect_equal(sorted(p.name.lower() for p in admin.iterdir()), ["tnsnames.ora"],
                       "another alias: files beside it")
    finally:
        s.reg(["delete", ORACLE_KEY, "/f"], "reg-clean")

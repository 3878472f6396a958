"""Scenarios of how admins deploy the updater: a program folder the user may
not write, the update-only mode a scheduled task runs, and the MSI."""
import configparser
import os
import subprocess
from pathlib import Path

from . import files, runlog, wine
from .checks import T_LOCAL, T_SERVER, expect_installed, expect_main_started, expect_requests, expect_unchanged
from .context import MAIN, RUN_LOG, Scenario
from .winpath import win

SOURCE_ROOT = Path(__file__).resolve().parents[3]

# A start that stores nothing asks no server and shows nothing: well inside
# this even under a loaded Wine, far below any run that would talk to one.
PROMPT_START_SECONDS = 15


def temp_logs() -> list:
    """The run logs in the Wine users' temporary folders, where a run that
    cannot write beside itself logs."""
    users = Path(os.environ["WINEPREFIX"]) / "drive_c" / "users"
    return [p for p in users.rglob(RUN_LOG) if p.parent.name.lower() == "temp"]


def immutable(folder: Path, on: bool) -> None:
    subprocess.run(["chattr", "+i" if on else "-i", str(folder)], check=True)


def expect_stored_nothing_and_started(s: Scenario, nginx, result, before: dict, what: str) -> None:
    s.expect_clean_run(result, what)
    s.expect(result.seconds < PROMPT_START_SECONDS, f"{what}: the updater took {result.seconds:.1f} s")
    expect_main_started(s, 0, "", what)
    expect_unchanged(s, before, what)
    s.expect_equal(nginx.new_requests(), [], f"{what}: requests to the server")
    s.expect_equal(result.messages(), [], f"{what}: message boxes")
    s.expect_equal(result.last_window(), {}, f"{what}: the update window")


def locked_folder(s: Scenario) -> None:
    """A program folder the user may not write (made immutable here, as a
    hardened C:\\Apps is to a user without rights; and one where a file
    stands in the place of Update): the run stores nothing, asks no server,
    shows nothing and starts the main program at once. It says why in the
    run log, in the temporary folder when it cannot write beside itself."""
    nginx = s.nginx()
    s.publish("main.exe", s.main_program(b"v2"), T_SERVER)
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    s.write_settings(nginx.url, [MAIN])
    # The main program stand-in records its starts beside itself: an
    # existing file in an immutable folder can still be written.
    (s.app / (MAIN + ".runs.txt")).write_bytes(b"")
    for log in temp_logs():
        log.unlink()
    before = s.app_files()
    immutable(s.app, True)
    try:
        result = s.run()
        listing = sorted(os.listdir(s.app))
    finally:
        immutable(s.app, False)
    expect_stored_nothing_and_started(s, nginx, result, before, "immutable folder")
    s.expect_equal(listing, sorted([MAIN, MAIN + ".runs.txt", "VxUpdate.exe", "VxUpdate.ini"]),
                   "immutable folder: its files")
    logs = temp_logs()
    if s.expect(len(logs) == 1, f"immutable folder: run logs in the temporary folders: {logs}"):
        block = runlog.last_block(logs[0])
        errors = [line.message for line in block if line.level == "ERROR"]
        s.expect(any("cannot be written" in m and "nothing is checked or stored" in m for m in errors),
                 f"immutable folder: the log's reason: {errors}")
        s.expect(any("start main program" in line.message for line in block),
                 "immutable folder: the log names the start of the main program")
        logs[0].unlink()

    # A file where the staging folder should be: the same, and the reason
    # goes to the log beside the updater, which can be written.
    s.new_app("update-is-a-file")
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    s.write_settings(nginx.url, [MAIN])
    files.put(s.app / "Update", b"not a folder", T_LOCAL)
    before = s.app_files()
    result = s.run()
    expect_stored_nothing_and_started(s, nginx, result, before, "a file named Update")
    s.expect(not (s.app / "Backup").exists(), "a file named Update: Backup was made")
    block = runlog.last_block(s.app / RUN_LOG)
    s.expect(any("Update is a file" in line.message for line in block),
             f"a file named Update: the log's reason: {[line.message for line in block]}")


def update_only(s: Scenario) -> None:
    """The update-only switch (as a scheduled task gives it) updates the
    folder from section LIST, shows nothing and starts no main program; the
    next ordinary start finds nothing to do and starts the main program
    without the switch."""
    nginx = s.nginx()
    main_v2 = s.main_program(b"v2")
    library = b"library 2" * 500
    s.publish("main.exe", main_v2, T_SERVER)
    s.publish("lib.dll", library, T_SERVER)
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    s.write_settings(nginx.url, [MAIN, "lib.dll"], param="-user kim")
    heads = ["/main.exe", "/lib.dll", "/vxupdate.exe", "/vxupdate.ini"]

    result = s.run(["/VxUpdate-Only"])
    s.expect_clean_run(result, "update-only run")
    expect_requests(s, nginx.new_requests(), heads, ["/main.exe", "/lib.dll"], "update-only run")
    expect_installed(s, MAIN, main_v2, T_SERVER, "update-only run")
    expect_installed(s, "lib.dll", library, T_SERVER, "update-only run")
    s.expect_equal(s.runs(), [], "update-only run: starts of the main program")
    s.expect_equal(result.messages(), [], "update-only run: message boxes")
    s.expect_equal(result.last_window(), {}, "update-only run: the update window")
    block = runlog.last_block(s.app / RUN_LOG)
    s.expect(any("update-only run: main program" in line.message for line in block),
             f"update-only run: the log's last lines {[line.message for line in block][-3:]}")

    before = s.app_files()
    result = s.run()
    s.expect_clean_run(result, "next ordinary start")
    expect_requests(s, nginx.new_requests(), heads, [], "next ordinary start")
    expect_unchanged(s, before, "next ordinary start")
    expect_main_started(s, 0, "-user kim", "next ordinary start")


def msiexec(s: Scenario, args, name: str) -> int:
    process = wine.start(["msiexec", *args], s.logs, name)
    s.expect(wine.wait(process, 180), f"{name}: msiexec did not end")
    return process.returncode


def read_ini(path: Path) -> dict:
    """{(SECTION, KEY): value} of a settings file, keys in upper case."""
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    parser.optionxform = str.upper
    parser.read_string(path.read_bytes().decode("cp949"))
    return {(section.upper(), key): value for section in parser.sections() for key, value in parser[section].items()}


def msi_install(s: Scenario) -> None:
    """The desks' MSI, installed quietly with the admin's properties, puts
    the updater and a settings file made of them into an existing application
    folder; the updater then updates and starts the main program from there;
    the uninstall takes away exactly the two files it placed."""
    msi = s.dir / "VxUpdate.msi"
    made = subprocess.run([str(SOURCE_ROOT / "scripts" / "msi"), "--version", "1.0.0", "--updater",
                           str(s.build.updater), "--out", str(msi)], capture_output=True, text=True)
    if not s.expect(made.returncode == 0, f"scripts/msi failed: {made.stdout}{made.stderr}"):
        return
    nginx = s.nginx()
    main_v2 = s.main_program(b"v2")
    s.publish("main.exe", main_v2, T_SERVER)
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    (s.app / "data.txt").write_bytes(b"the application's own file")
    before = sorted(os.listdir(s.app))
    properties = {"APPDIR": win(s.app) + "\\", "URL": nginx.url, "MAINPROGRAM": MAIN,
                  "PROGRAMNAME": s.program_name, "WINDOW": "work", "RING": "early",
                  "MIRRORS": "http://127.0.0.1:9/none/"}
    rc = msiexec(s, ["/i", win(msi), "/qn", *[f"{k}={v}" for k, v in properties.items()]], "install")
    s.expect_equal(rc, 0, "msiexec /i exit code")
    s.expect((s.app / "VxUpdate.exe").read_bytes() == s.build.updater.read_bytes()
             if (s.app / "VxUpdate.exe").exists() else False, "install: VxUpdate.exe placed")
    ini = read_ini(s.app / "VxUpdate.ini") if (s.app / "VxUpdate.ini").exists() else {}
    s.expect_equal(ini, {("SERVER", "URL"): nginx.url, ("PROGRAM", "MAINPROGRAM"): MAIN,
                         ("PROGRAM", "PROGRAMNAME"): s.program_name, ("PROGRAM", "WINDOW"): "work",
                         ("SERVER", "RING"): "early", ("SERVER", "MIRRORS"): "http://127.0.0.1:9/none/",
                         ("LIST", MAIN.upper()): "1"},
                   "install: the settings file (PUBLICKEY and SCOPE not given, so not written)")

    result = s.run()
    s.expect_clean_run(result, "first run after the install")
    expect_installed(s, MAIN, main_v2, T_SERVER, "first run after the install")
    expect_main_started(s, 0, "", "first run after the install")

    after_run = set(os.listdir(s.app))
    rc = msiexec(s, ["/x", win(msi), "/qn"], "uninstall")
    s.expect_equal(rc, 0, "msiexec /x exit code")
    s.expect_equal(sorted(os.listdir(s.app)), sorted(after_run - {"VxUpdate.exe", "VxUpdate.ini"}),
                   "uninstall: what is left in the application folder")
    s.expect(set(before) <= set(os.listdir(s.app)), "uninstall: the application's own files are kept")

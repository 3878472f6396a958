"""Scenarios of ordinary updates: first run, one changed file, the updater
itself, its settings, and a start with arguments."""
import os

from . import files
from .checks import (ACCEPT, T_LOCAL, T_SERVER, T_SERVER_OLD, USER_AGENT, expect_installed, expect_main_started,
                     expect_only_oracle_warning, expect_requests, expect_rows, expect_unchanged, expect_window,
                     find, staging_entries)
from .context import DATABASE, MAIN, UPDATER, Scenario

# A text file with every kind of line end and no final one, and a binary
# file full of the bytes a text-mode transfer would change.
README = b"first line\nsecond line\r\nthird line\rlast line"
README_STAGED = b"first line\r\nsecond line\r\nthird line\r\nlast line\r\n"
LIBRARY = bytes(range(256)) * 64 + b"\n\r\n\r"


def publish_updater_and_settings(s: Scenario, settings: bytes) -> None:
    """The admin publishes the current updater and settings too, older than
    the copies in the application folder."""
    s.publish("vxupdate.exe", s.build.updater.read_bytes(), T_SERVER_OLD)
    s.publish("vxupdate.ini", settings, T_SERVER_OLD)


def first_run(s: Scenario) -> None:
    """An empty folder gets every listed file; a second run only asks."""
    nginx = s.nginx()
    main_v2 = s.main_program(b"v2")
    s.publish("main.exe", main_v2, T_SERVER)
    s.publish("readme.txt", README, T_SERVER + 60)
    s.publish("lib.dll", LIBRARY, T_SERVER + 3600 * 9)
    s.install_updater()
    # A program with a database alias: without an Oracle client it warns.
    settings = s.write_settings(nginx.url, ["Main.exe", "Readme.txt", "LIB.DLL"], param='-user "kim lee" /x',
                                extra=[DATABASE])
    publish_updater_and_settings(s, settings)

    result = s.run()
    s.expect_clean_run(result, "first run")
    requests = nginx.new_requests()
    heads = ["/main.exe", "/readme.txt", "/lib.dll", "/vxupdate.exe", "/vxupdate.ini"]
    expect_requests(s, requests, heads, ["/main.exe", "/readme.txt", "/lib.dll"], "first run")
    s.expect(all(r.user_agent == USER_AGENT and r.accept == ACCEPT for r in requests),
             f"first run: request headers {[(r.user_agent, r.accept) for r in requests][:1]}")
    expect_installed(s, "Main.exe", main_v2, T_SERVER, "first run")
    expect_installed(s, "Readme.txt", README_STAGED, T_SERVER + 60, "first run")
    expect_installed(s, "LIB.DLL", LIBRARY, T_SERVER + 3600 * 9, "first run")
    s.expect_equal(sorted(os.listdir(s.app / "Backup")), [], "first run: backup folder")
    s.expect_equal(staging_entries(s.app), [], "first run: staging folder")
    expect_main_started(s, 0, '-user "kim lee" /x', "first run")
    s.expect_equal(s.messages_besides_oracle(result), [], "first run: message boxes")
    s.expect(result.messages() == [(s.caption(), s.oracle_warning())],
             f"first run: the Oracle warning once, under the window caption; got {result.messages()}")
    s.expect_equal(result.last_window().get("caption"), s.caption(), "first run: window caption")
    expect_window(s, result, "first run", fetched_bytes=len(main_v2) + len(README) + len(LIBRARY), rows=3)
    expect_rows(s, result, [("Main.exe", len(main_v2), s.texts["kStatusDone"], 1),
                            ("Readme.txt", len(README), s.texts["kStatusDone"], 1),
                            ("LIB.DLL", len(LIBRARY), s.texts["kStatusDone"], 1)], "first run")

    before = s.app_files()
    result = s.run()
    s.expect_clean_run(result, "second run")
    expect_requests(s, nginx.new_requests(), heads, [], "second run")
    expect_unchanged(s, before, "second run")
    expect_main_started(s, 1, '-user "kim lee" /x', "second run")
    expect_only_oracle_warning(s, result, "second run")
    s.expect_equal(result.rows(), [], "second run: list rows")


def one_changed(s: Scenario) -> None:
    """Only the changed file is fetched; its old copy goes to Backup,
    replacing an older backup. Same minute on both sides counts as current."""
    nginx = s.nginx()
    main_v1 = s.main_program(b"v1")
    lib_v1, lib_v2 = b"library 1" * 100, b"library 2" * 120
    same_minute_local, same_minute_server = files.utc(2023, 7, 8, 10, 20, 3), files.utc(2023, 7, 8, 10, 20, 57)
    files.put(s.app / MAIN, main_v1, same_minute_local)
    files.put(s.app / "lib.dll", lib_v1, same_minute_local)
    files.put(s.app / "Backup" / "lib.dll", b"library 0", T_LOCAL)
    s.publish("main.exe", main_v1, same_minute_server)
    s.publish("lib.dll", lib_v2, T_SERVER)
    s.install_updater()
    s.write_settings(nginx.url, [MAIN, "lib.dll"])

    result = s.run()
    s.expect_clean_run(result)
    expect_requests(s, nginx.new_requests(), ["/main.exe", "/lib.dll", "/vxupdate.exe", "/vxupdate.ini"],
                    ["/lib.dll"], "run")
    expect_installed(s, "lib.dll", lib_v2, T_SERVER, "run")
    backup = s.app / "Backup" / "lib.dll"
    s.expect(backup.exists() and backup.read_bytes() == lib_v1, "run: Backup/lib.dll is not the replaced copy")
    s.expect(backup.exists() and int(backup.stat().st_mtime) == same_minute_local,
             "run: the backup copy lost its last-write time")
    s.expect_equal((s.app / MAIN).read_bytes() == main_v1, True, "run: Main.exe untouched")
    s.expect(not (s.app / "Backup" / MAIN).exists(), "run: Main.exe was backed up though current")
    expect_main_started(s, 0, "", "run")
    expect_rows(s, result, [("lib.dll", len(lib_v2), s.texts["kStatusDone"], 1),
                            ("VxUpdate.exe", 0, s.texts["kStatusNoFile"], 2),
                            ("VxUpdate.ini", 0, s.texts["kStatusNoFile"], 2)], "run")


def self_update(s: Scenario) -> None:
    """A newer updater on the server replaces the running one once it has
    exited, keeping the server's time, so the next run finds it current."""
    nginx = s.nginx()
    new_updater = s.build.updater.read_bytes() + b"\0VXE2E-UPDATER-v2"
    s.install_updater()
    os.utime(s.app / UPDATER, (T_LOCAL, T_LOCAL))
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    settings = s.write_settings(nginx.url, [MAIN], mtime=T_LOCAL)
    s.publish("main.exe", s.main_program(b"v1"), T_SERVER_OLD)
    s.publish("vxupdate.exe", new_updater, T_SERVER)
    s.publish("vxupdate.ini", settings, T_SERVER_OLD)

    result = s.run()
    s.expect_clean_run(result, "updating run")
    expect_requests(s, nginx.new_requests(), ["/main.exe", "/vxupdate.exe", "/vxupdate.ini"], ["/vxupdate.exe"],
                    "updating run")
    expect_main_started(s, 0, "", "updating run")
    expect_installed(s, UPDATER, new_updater, T_SERVER, "after the script")
    s.expect(not (s.app / "TEMP.BAT").exists(), "after the script: TEMP.BAT is still there")
    s.expect(find(s.app / "Update", UPDATER) is None, "after the script: the staged copy is still there")
    s.expect(find(s.app / "Backup", UPDATER) is None, "after the script: the updater was backed up")

    before = s.app_files()
    result = s.run()
    s.expect_clean_run(result, "next run")
    expect_requests(s, nginx.new_requests(), ["/main.exe", "/vxupdate.exe", "/vxupdate.ini"], [], "next run")
    expect_unchanged(s, before, "next run")
    s.expect(not (s.app / "TEMP.BAT").exists(), "next run: a script was written with nothing to replace")
    expect_main_started(s, 1, "", "next run")



COMMAND_PROCESSOR = r"HKCU\Software\Microsoft\Command Processor"


def self_update_delayed_expansion(s: Scenario) -> None:
    """The self-update from a folder whose name holds "!" and "^", with
    delayed expansion switched on for every script in the registry as some
    sites do (Wine's cmd ignores that value; the script's own guard against
    it is run for real under cmd /V:ON by the Windows unit tests)."""
    s.new_app("a!b^c")
    s.expect_equal(s.reg(["add", COMMAND_PROCESSOR, "/v", "DelayedExpansion", "/t", "REG_DWORD", "/d", "1",
                          "/f"], "delayed-expansion-on"), 0, "registry: DelayedExpansion=1")
    try:
        self_update(s)
    finally:
        s.reg(["delete", COMMAND_PROCESSOR, "/v", "DelayedExpansion", "/f"], "delayed-expansion-off")

def settings_changed(s: Scenario) -> None:
    """New settings are installed like any file and used from the next run on."""
    nginx = s.nginx()
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    old = s.write_settings(nginx.url, [MAIN], param="/old", mtime=T_LOCAL)
    new = s.write_settings(nginx.url, [MAIN, "extra.txt"], param="/new", mtime=T_LOCAL)
    files.put(s.app / "VxUpdate.ini", old, T_LOCAL)
    s.publish("main.exe", s.main_program(b"v1"), T_SERVER_OLD)
    s.publish("vxupdate.exe", s.build.updater.read_bytes(), T_SERVER_OLD)
    s.publish("vxupdate.ini", new, T_SERVER)
    s.publish("extra.txt", b"extra", T_SERVER)

    result = s.run()
    s.expect_clean_run(result, "first run")
    expect_requests(s, nginx.new_requests(), ["/main.exe", "/vxupdate.exe", "/vxupdate.ini"], ["/vxupdate.ini"],
                    "first run")
    expect_installed(s, "VxUpdate.ini", new, T_SERVER, "first run")
    backup = s.app / "Backup" / "VxUpdate.ini"
    s.expect(backup.exists() and backup.read_bytes() == old, "first run: the old settings are not in Backup")
    expect_main_started(s, 0, "/old", "first run (old settings still in effect)")
    s.expect(find(s.app, "extra.txt") is None, "first run: extra.txt fetched before the new settings apply")

    result = s.run()
    s.expect_clean_run(result, "second run")
    expect_requests(s, nginx.new_requests(), ["/main.exe", "/extra.txt", "/vxupdate.exe", "/vxupdate.ini"],
                    ["/extra.txt"], "second run")
    expect_main_started(s, 1, "/new", "second run (new settings)")
    expect_installed(s, "extra.txt", b"extra\r\n", T_SERVER, "second run")


def with_arguments(s: Scenario) -> None:
    """Started as `VxUpdate.exe main.exe a b`: only main.exe is checked, and
    it is started with "a" "b"; the settings' list and PARAM are not used."""
    nginx = s.nginx()
    main_v2 = s.main_program(b"v2")
    s.install_updater()
    files.put(s.app / "main.exe", s.main_program(b"v1"), T_LOCAL)
    files.put(s.app / "lib.dll", b"old", T_LOCAL)
    s.write_settings(nginx.url, ["lib.dll"], main="other.exe", param="/from-settings")
    s.publish("main.exe", main_v2, T_SERVER)
    s.publish("lib.dll", b"new", T_SERVER)
    s.publish("vxupdate.exe", s.build.updater.read_bytes() + b"\0newer", T_SERVER)

    result = s.run(["main.exe", "a", "b"])
    s.expect_clean_run(result)
    expect_requests(s, nginx.new_requests(), ["/main.exe"], ["/main.exe"], "run")
    expect_installed(s, "main.exe", main_v2, T_SERVER, "run")
    s.expect_equal((s.app / "lib.dll").read_bytes(), b"old", "run: lib.dll (not on the command line)")
    expect_main_started(s, 0, '"a" "b" ', "run", main="main.exe")
    expect_only_oracle_warning(s, result, "run")

"""[PROGRAM] WINDOW=work: no window while there is nothing to show. A start
with nothing to update starts the main program and no window ever exists; a
file to fetch, or a box to show, brings the window up as it is at every
start (rows of files checked before it appeared included), and so does a
check that runs longer than half a second; without the key the window
shows at every start. In HEAD mode and with the signed list.
An Oracle client is registered for these runs, so the alias step has no
box of its own to show."""
import time

from . import files, runlog
from .checks import (T_LOCAL, T_SERVER, T_SERVER_OLD, expect_installed, expect_main_started, expect_rows,
                     expect_window)
from .context import MAIN, RunResult, Scenario
from .scenarios_env import HOMES_KEY, ORACLE_KEY
from .signing import Publisher
from .winpath import win

WORK = ("WINDOW", "work")
WEEK = 7 * 24 * 3600


class OracleClient:
    """A client registered in the updater's registry view whose TNSNames.ora
    needs no entry (the settings name no database)."""

    def __init__(self, s: Scenario):
        self.s = s
        self.home = s.dir / "oracle home"
        files.put(self.home / "network" / "ADMIN" / "TNSNames.ora", b"OTHER =\r\n  (DESCRIPTION =)\r\n")

    def __enter__(self):
        self._clean()
        s = self.s
        added = [s.reg(["add", HOMES_KEY, "/v", "LAST_HOME", "/t", "REG_SZ", "/d", "0", "/f"], "reg-home"),
                 s.reg(["add", HOMES_KEY + r"\ID0", "/v", "PATH", "/t", "REG_SZ", "/d", win(self.home), "/f"],
                       "reg-path")]
        if added != [0, 0]:
            raise RuntimeError(f"could not register the Oracle client: {added}")
        return self

    def __exit__(self, *exc):
        self._clean()

    def _clean(self):
        for view in (self.s.build.registry_view(), self.s.build.other_registry_view()):
            self.s.reg(["delete", ORACLE_KEY, "/f"], "reg-clean", view)


def window_lines(s: Scenario) -> list:
    """The log's lines on whether and why the window was made."""
    return [line.message for line in runlog.last_block(s.app / "VxUpdate.log")
            if line.area == "window" and line.message.startswith("window ")]


def expect_no_window(s: Scenario, result: RunResult, runs_before: int, params: str, what: str) -> None:
    s.expect_clean_run(result, what)
    s.expect_equal(result.windows, [], f"{what}: snapshots of an update window")
    s.expect_equal(result.messages(), [], f"{what}: message boxes")
    expect_main_started(s, runs_before, params, what)
    s.expect_equal(window_lines(s), ["window not shown: nothing to update"], f"{what}: the log's window lines")


def expect_shown_for_work(s: Scenario, result: RunResult, what: str) -> None:
    s.expect_clean_run(result, what)
    s.expect_equal(result.messages(), [], f"{what}: message boxes")
    s.expect_equal(result.last_window().get("caption"), s.caption(), f"{what}: window caption")
    s.expect_equal(window_lines(s), ["window shown: there is a file to fetch or a message to show"],
                   f"{what}: the log's window lines")


def window_work(s: Scenario) -> None:
    """HEAD mode."""
    nginx = s.nginx()
    main_v1, main_v2 = s.main_program(b"v1"), s.main_program(b"v2")
    s.install_updater()
    files.put(s.app / MAIN, main_v1, T_LOCAL)
    files.put(s.app / "lib.dll", b"library 1", T_LOCAL)
    names = ["gone.dll", MAIN, "lib.dll"]
    settings = s.write_settings(nginx.url, names, param="/quiet", program=[WORK])
    s.publish("main.exe", main_v1, T_SERVER_OLD)
    s.publish("lib.dll", b"library 1", T_SERVER_OLD)
    s.publish("vxupdate.exe", s.build.updater.read_bytes(), T_SERVER_OLD)
    s.publish("vxupdate.ini", settings, T_SERVER_OLD)

    with OracleClient(s):
        # gone.dll is missing on the server: a row, but nothing to do.
        result = s.run()
        expect_no_window(s, result, 0, "/quiet", "nothing to update")

        # A file to fetch after the missing one: the window comes up and
        # shows both rows, the one checked before it existed included.
        s.publish("lib.dll", b"library 2", T_SERVER)
        result = s.run()
        expect_shown_for_work(s, result, "a file to fetch")
        expect_main_started(s, 1, "/quiet", "a file to fetch")
        expect_window(s, result, "a file to fetch", fetched_bytes=len(b"library 2"), rows=2)
        expect_rows(s, result, [("gone.dll", 0, s.texts["kStatusNoFile"], 2),
                                ("lib.dll", len(b"library 2"), s.texts["kStatusDone"], 1)], "a file to fetch")

        # A box to show (the main program is missing): the window shows as
        # the run ended, and owns the box.
        (s.app / MAIN).unlink()
        (s.site / "main.exe").unlink()
        result = s.run()
        what = "missing main program"
        s.expect_clean_run(result, what)
        missing = MAIN + s.texts["kProgramMissingSuffix"]
        s.expect_equal(result.messages(), [(s.caption(), missing)], f"{what}: boxes")
        s.expect_equal([b.get("owner_class") for b in result.boxes], ["TVxUpdateMainForm"], f"{what}: box owner")
        s.expect(result.windows, f"{what}: the window was never seen")
        expect_rows(s, result, [("gone.dll", 0, s.texts["kStatusNoFile"], 2),
                                (MAIN, 0, s.texts["kStatusNoFile"], 2)], what)
        s.expect_equal(window_lines(s), ["window not shown: nothing to update",
                                         "window shown: a message of the close-time steps"],
                       f"{what}: the log's window lines")

        # Without the key: the window of every start, with nothing to update.
        files.put(s.app / MAIN, main_v1, T_LOCAL)
        s.publish("main.exe", main_v2, T_SERVER_OLD)
        s.write_settings(nginx.url, names, param="/quiet")
        result = s.run()
        what = "default window"
        s.expect_clean_run(result, what)
        s.expect_equal(result.messages(), [], f"{what}: message boxes")
        # Up for the check only, a moment: the watcher may read it only in
        # part, so its being there with the run's caption is what counts.
        s.expect(result.windows, f"{what}: the window was never seen")
        s.expect_equal(result.last_window().get("caption"), s.caption(), f"{what}: window caption")
        expect_main_started(s, 2, "/quiet", what)
        s.expect_equal(window_lines(s), [], f"{what}: the log's window lines")

        # A check that runs long (a server that accepts and never answers,
        # given up after two seconds): the window comes up after half a
        # second, with nothing to fetch.
        silent = s.silent_server()
        s.new_app("slow")
        s.install_updater()
        files.put(s.app / MAIN, main_v1, T_LOCAL)
        s.write_settings(silent.url, [MAIN], program=[WORK], server=[("TIMEOUT", "2")])
        result = s.run(timeout=60)
        what = "slow check"
        s.expect_clean_run(result, what)
        s.expect_equal(result.messages(), [], f"{what}: message boxes")
        s.expect(result.windows, f"{what}: the window was never seen")
        expect_main_started(s, 0, "", what)
        s.expect_equal(window_lines(s), ["window shown: the check takes longer than 0.5 s"],
                       f"{what}: the log's window lines")


def window_work_signed(s: Scenario) -> None:
    """With the signed list."""
    nginx = s.nginx()
    publisher = Publisher(s.dir / "keys", "publisher")
    main_v1 = s.main_program(b"v1")
    s.install_updater()
    files.put(s.app / MAIN, main_v1, T_LOCAL)
    files.put(s.app / "lib.dll", b"library 1", T_LOCAL)
    settings = s.write_settings(nginx.url, [MAIN, "lib.dll"], param="/signed",
                                server=[("PUBLICKEY", publisher.public_key)], program=[WORK])
    updater = s.build.updater.read_bytes()
    lines = [(MAIN, main_v1, T_SERVER_OLD), ("lib.dll", b"library 1", T_SERVER_OLD),
             ("VxUpdate.exe", updater, T_SERVER_OLD), ("VxUpdate.ini", settings, T_SERVER_OLD)]
    for name, data, mtime in lines:
        s.publish(name.lower(), data, mtime)
    sequence = int(time.strftime("%Y%m%d%H%M%S", time.gmtime()))
    publisher.publish(s.site, lines, sequence, time.time() + WEEK)

    with OracleClient(s):
        result = s.run()
        expect_no_window(s, result, 0, "/signed", "signed, nothing to update")

        lines[1] = ("lib.dll", b"library 2", T_SERVER)
        s.publish("lib.dll", b"library 2", T_SERVER)
        publisher.publish(s.site, lines, sequence + 1, time.time() + WEEK)
        result = s.run()
        expect_shown_for_work(s, result, "signed, a file to fetch")
        expect_main_started(s, 1, "/signed", "signed, a file to fetch")
        expect_installed(s, "lib.dll", b"library 2", T_SERVER, "signed, a file to fetch")
        # A 9-byte file is fetched at once and the window closes right after:
        # the watcher's last look may come before the row is marked done.
        rows = [(cells[0], cells[3]) for cells, _ in result.rows()]
        s.expect(rows in ([("lib.dll", s.texts["kStatusDone"])], [("lib.dll", "")]),
                 f"signed, a file to fetch: list rows {rows}")

"""Scenarios where something goes wrong: the server, the user, the main
program, the network mid-transfer, a locked file."""
import time

from . import files
from .checks import (T_LOCAL, T_SERVER, expect_box, expect_installed, expect_main_started,
                     expect_only_oracle_warning, expect_rows, expect_unchanged, find)
from .context import MAIN, Scenario
from .servers import Fault, free_port, wait_for_port
from .winpath import win
from . import wine

# A file Windows cannot start: no executable image at all.
NOT_A_PROGRAM = b"This file only carries the name of a program.\r\n" * 8
NOT_A_PROGRAM_EITHER = b"Neither does this one.\r\n" * 8
# A name that the system resolver rejects without asking any DNS server (an
# empty label): the lookup fails as "host not found" without leaving loopback.
UNKNOWN_HOST_URL = "http://vxe2e-no-such-host..invalid/"


def lay_out_old_copies(s: Scenario, url: str, names=(MAIN, "lib.dll")) -> dict:
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    files.put(s.app / "lib.dll", b"old library", T_LOCAL)
    s.write_settings(url, list(names))
    return s.app_files()


def server_faults(s: Scenario) -> None:
    """A server that is down, a host that cannot be found, a file the server
    lacks: the right rows or message, and the main program still starts."""
    s.new_app("down")
    before = lay_out_old_copies(s, f"http://127.0.0.1:{free_port()}/")
    result = s.run()
    s.expect_clean_run(result, "server down")
    expect_unchanged(s, before, "server down")
    expect_main_started(s, 0, "", "server down")
    expect_only_oracle_warning(s, result, "server down")
    skipped = (s.texts["kStatusNoFile"], 2)
    # Refused connections fail at once, and the window closes right after the
    # last row: the rows are checked when the watcher caught them.
    if result.rows():
        expect_rows(s, result, [(n, 0, *skipped) for n in (MAIN, "lib.dll", "VxUpdate.exe", "VxUpdate.ini")],
                    "server down")

    s.new_app("unknown-host")
    before = lay_out_old_copies(s, UNKNOWN_HOST_URL)
    result = s.run()
    s.expect_clean_run(result, "unknown host")
    expect_unchanged(s, before, "unknown host")
    expect_main_started(s, 0, "", "unknown host")
    expect_box(s, result, s.connect_failure(), "unknown host")
    s.expect_equal(len(s.messages_besides_oracle(result)), 1, "unknown host: number of message boxes")
    s.expect_equal(result.rows(), [], "unknown host: list rows")

    s.new_app("404")
    nginx = s.nginx()
    main_v2 = s.main_program(b"v2")
    s.publish("main.exe", main_v2, T_SERVER)
    lay_out_old_copies(s, nginx.url)
    result = s.run()
    s.expect_clean_run(result, "404")
    statuses = {r.path: r.status for r in nginx.new_requests() if r.method == "HEAD"}
    s.expect_equal(statuses.get("/lib.dll"), 404, "404: status of HEAD /lib.dll")
    expect_installed(s, MAIN, main_v2, T_SERVER, "404")
    s.expect_equal((s.app / "lib.dll").read_bytes(), b"old library", "404: lib.dll kept")
    expect_main_started(s, 0, "", "404")
    expect_only_oracle_warning(s, result, "404")
    expect_rows(s, result, [(MAIN, len(main_v2), s.texts["kStatusDone"], 1), ("lib.dll", 0, *skipped),
                            ("VxUpdate.exe", 0, *skipped), ("VxUpdate.ini", 0, *skipped)], "404")


class EscapeKey:
    """Types Esc into the update window, as the user would. The helper is
    started ahead and only waits for the word: starting a Windows program can
    take seconds (more for an emulated 32-bit one on a busy machine), which
    would otherwise decide when the key arrives."""

    def __init__(self, s: Scenario):
        self.s = s
        self.go = s.logs / "escape.go"
        self.go.unlink(missing_ok=True)
        self.process = wine.start([win(s.build.helper), "key", "TVxUpdateMainForm", "0x1B", win(self.go)], s.logs,
                                  "escape")

    def press(self) -> None:
        self.go.touch()
        wine.wait(self.process, 20)
        self.s.expect_equal(self.process.returncode, 0, "cancel: typing Esc into the update window")


def cancel(s: Scenario) -> None:
    """Esc during a large download: the transfer ends, nothing is installed,
    the main program starts."""
    server = s.fault_server()
    big = bytes(range(251)) * 12000  # about 3 MB, sent in about six seconds
    server.faults["/big.bin"] = Fault("slow", bytes_per_second=500_000)
    s.publish("big.bin", big, T_SERVER)
    s.publish("main.exe", s.main_program(b"v2"), T_SERVER)
    before = lay_out_old_copies(s, server.url, ["big.bin", MAIN])

    def during(process):
        escape = EscapeKey(s)
        deadline = time.monotonic() + 30
        while "/big.bin" not in server.started and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        if not s.expect("/big.bin" in server.started, "cancel: the large download never began"):
            escape.go.touch()  # the helper ends instead of waiting on
            return
        # Well into the body: a tenth of it has been sent.
        server.wait_until_sent("/big.bin", len(big) // 10, process)
        escape.press()

    result = s.run(during=during)
    s.expect_clean_run(result)
    gets = [r.path for r in server.new_requests() if r.method == "GET"]
    s.expect_equal(gets, ["/big.bin"], "cancel: GET requests")
    expect_unchanged(s, before, "cancel")
    staged = find(s.app / "Update", "big.bin")
    s.expect(staged is None or staged.read_bytes() == big, "cancel: a half-written staged copy")
    expect_main_started(s, 0, "", "cancel")
    expect_only_oracle_warning(s, result, "cancel")
    comment_shown = any(c.get("text") == s.texts["kWorkingComment"] and c.get("visible")
                        for w in result.windows for c in w.get("controls", []))
    s.expect(comment_shown, "cancel: the 'working' comment never became visible")
    # The interrupted pass leaves the rows it had not finished as they were.
    no_file = (s.texts["kStatusNoFile"], 2)
    expect_rows(s, result, [("big.bin", len(big), "", 0), (MAIN, len(s.main_program(b"v2")), "", 0),
                            ("VxUpdate.exe", 0, *no_file), ("VxUpdate.ini", 0, *no_file)], "cancel")


def main_program_problems(s: Scenario) -> None:
    """A missing main program is reported; a copy this run installed that
    cannot start falls back to its backup copy, silently when there is none;
    a program the run did not update is never swapped for its backup. The
    display name is Korean, as on the users' machines: it reaches the box
    captions intact."""
    s.program_name = s.texts["kApplicationTitle"] + " E2E"
    s.new_app("missing")
    nginx = s.nginx()
    s.install_updater()
    s.write_settings(nginx.url, [MAIN])
    result = s.run()
    s.expect_clean_run(result, "missing")
    expect_box(s, result, MAIN + s.texts["kProgramMissingSuffix"], "missing")
    s.expect_equal(len(s.messages_besides_oracle(result)), 1, "missing: number of message boxes")

    s.new_app("broken-update")
    main_v1 = s.main_program(b"v1")
    s.publish("main.exe", NOT_A_PROGRAM, T_SERVER)
    s.install_updater()
    files.put(s.app / MAIN, main_v1, T_LOCAL)
    s.write_settings(nginx.url, [MAIN])
    result = s.run()
    s.expect_clean_run(result, "broken update")
    expect_main_started(s, 0, "", "broken update (the backup copy)")
    s.expect((s.app / MAIN).read_bytes() == main_v1, "broken update: Main.exe is not the backup copy")
    s.expect(find(s.app / "Backup", MAIN) is None, "broken update: the backup copy was not moved back")
    expect_only_oracle_warning(s, result, "broken update")

    s.new_app("broken-no-backup")
    s.install_updater()
    files.put(s.app / MAIN, NOT_A_PROGRAM, T_LOCAL)
    s.write_settings(f"http://127.0.0.1:{free_port()}/", [MAIN])
    result = s.run()
    s.expect_clean_run(result, "broken, no backup")
    s.expect_equal(s.runs(), [], "broken, no backup: starts")
    expect_only_oracle_warning(s, result, "broken, no backup")

    # A program this run did not update keeps its place, whatever its
    # backup folder holds: the fallback is for a copy the run just installed.
    s.new_app("broken-not-updated")
    s.install_updater()
    files.put(s.app / MAIN, NOT_A_PROGRAM, T_LOCAL)
    files.put(s.app / "Backup" / MAIN, main_v1, T_LOCAL)
    s.write_settings(f"http://127.0.0.1:{free_port()}/", [MAIN])
    result = s.run()
    s.expect_clean_run(result, "broken, not updated")
    s.expect_equal(s.runs(), [], "broken, not updated: starts")
    expect_only_oracle_warning(s, result, "broken, not updated")
    s.expect((s.app / MAIN).read_bytes() == NOT_A_PROGRAM, "broken, not updated: Main.exe was replaced")
    s.expect((s.app / "Backup" / MAIN).read_bytes() == main_v1, "broken, not updated: the backup was used")

    s.new_app("broken-backup")
    s.install_updater()
    files.put(s.app / MAIN, NOT_A_PROGRAM_EITHER, T_LOCAL)
    s.write_settings(nginx.url, [MAIN])
    result = s.run()
    s.expect_clean_run(result, "broken backup")
    s.expect_equal(s.runs(), [], "broken backup: starts")
    expect_box(s, result, MAIN + s.texts["kProgramNotStartableSuffix"], "broken backup")
    s.expect((s.app / MAIN).read_bytes() == NOT_A_PROGRAM_EITHER, "broken backup: the backup copy was not moved in")


MATRIX_FILES = [(MAIN, "main.exe"), ("data.txt", "data.txt"), ("lib.dll", "lib.dll")]


def fault_matrix(s: Scenario) -> None:
    """For each file of a three-file update: its transfer is cut mid-body, or
    the installed copy is locked. No file is ever missing or half-written,
    and the main program starts."""
    server = s.fault_server()
    new = {MAIN: s.main_program(b"v2"), "data.txt": b"new data\r\n" * 50, "lib.dll": b"\x00new\n" * 4000}
    old = {MAIN: s.main_program(b"v1"), "data.txt": b"old data\r\n" * 40, "lib.dll": b"\x00old\n" * 3000}
    for local, remote in MATRIX_FILES:
        s.publish(remote, new[local], T_SERVER)

    def lay_out(label):
        s.new_app(label)
        s.install_updater()
        for local, _ in MATRIX_FILES:
            files.put(s.app / local, old[local], T_LOCAL)
        s.write_settings(server.url, [n for n, _ in MATRIX_FILES])
        return s.app_files()

    def expect_whole_files(what, locked=None):
        for name, _ in MATRIX_FILES:
            path = find(s.app, name)
            if not s.expect(path is not None, f"{what}: {name} is missing"):
                continue
            data = path.read_bytes()
            s.expect(data in (old[name], new[name]), f"{what}: {name} is neither the old nor the new copy")
            if name == locked:
                s.expect(data == old[name], f"{what}: the locked {name} was replaced")

    for index, (name, remote) in enumerate(MATRIX_FILES):
        what = f"cut {name}"
        before = lay_out(f"cut{index}")
        server.faults = {"/" + remote: Fault("cut")}
        result = s.run()
        server.faults = {}
        s.expect_clean_run(result, what)
        expect_unchanged(s, before, what)
        s.expect(find(s.app / "Update", name) is None, f"{what}: a partial copy was staged")
        expect_main_started(s, 0, "", what)
        expect_only_oracle_warning(s, result, what)

    for index, (name, _) in enumerate(MATRIX_FILES):
        what = f"locked {name}"
        lay_out(f"lock{index}")
        lock = s.lock(s.app / name)
        result = s.run()
        lock.release()
        s.expect_clean_run(result, what)
        expect_whole_files(what, locked=name)
        staged = find(s.app / "Update", name)
        s.expect(staged is not None and staged.read_bytes() == new[name],
                 f"{what}: the fetched copy that could not be moved in is not waiting in Update")
        expect_main_started(s, 0, "", what)
        expect_only_oracle_warning(s, result, what)

        result = s.run()
        s.expect_clean_run(result, f"{what}, then unlocked")
        for local, _ in MATRIX_FILES:
            path = find(s.app, local)
            s.expect(path is not None and path.read_bytes() == new[local],
                     f"{what}, then unlocked: {local} is not the new copy")

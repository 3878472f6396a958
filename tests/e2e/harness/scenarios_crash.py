"""The updater killed (kill -9 of its Wine process, as a power cut or the task
manager would end it) at many points of the install pass and of the
close-time steps: every listed file stays a whole old or new copy, and the
next start, with the server down, completes what was interrupted."""
import os
import re
import time

from . import files, wine
from .checks import (RECEIVING_FOLDER, T_LOCAL, T_SERVER, expect_installed, expect_main_started, find, partial_files,
                     staging_entries)
from .context import MAIN, UPDATER, Scenario
from .servers import Fault

# Files of the interrupted update: enough that the install pass takes a
# while, some of them read-only as files copied from a CD arrive.
SMALL_FILES = [f"part{i:03}.dat" for i in range(60)]
READ_ONLY = {"part007.dat", "part030.dat", "part059.dat"}
# Kill points in the install pass: once the journal exists, and once the
# backup folder holds this many entries (a backup is made just before its
# file is replaced, so each count lands inside a different file's install).
BACKUP_COUNTS = [1, 3, 12, 31, 47, 60]


def old_bytes(name: str) -> bytes:
    return f"old {name}\r\n".encode() * 40


def new_bytes(name: str) -> bytes:
    return f"new {name}, a little longer\r\n".encode() * 60


def kill_pid(pid: int) -> None:
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass


def poll_until(condition, process, limit: float = 60) -> bool:
    """Polls as fast as it can; False when the updater ended first."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        if process.poll() is not None:
            return False
    return False


def read_or_none(path):
    return path.read_bytes() if path is not None and path.is_file() else None


def count_files(folder) -> int:
    """The files in `folder`, less the write check every start makes and
    deletes at once (it is no step of the install)."""
    try:
        return sum(1 for entry in os.scandir(folder) if not entry.name.startswith("vxupdate-write-check"))
    except FileNotFoundError:
        return 0


def interrupted_install(s: Scenario) -> None:
    """The install pass killed at many points; then a start with the server
    down completes the pass from the staged copies."""
    nginx = s.nginx()
    names = [MAIN] + SMALL_FILES
    new = {MAIN: s.main_program(b"v2"), **{n: new_bytes(n) for n in SMALL_FILES}}
    old = {MAIN: s.main_program(b"v1"), **{n: old_bytes(n) for n in SMALL_FILES}}
    for name in names:
        s.publish(name.lower(), new[name], T_SERVER)

    def lay_out(label):
        s.new_app(label)
        s.install_updater()
        for name in names:
            files.put(s.app / name, old[name], T_LOCAL)
            if name in READ_ONLY:
                os.chmod(s.app / name, 0o444)
        s.write_settings(nginx.url, names)

    def expect_whole(what):
        for name in names:
            path = find(s.app, name)
            if not s.expect(path is not None, f"{what}: {name} is missing"):
                continue
            data = path.read_bytes()
            s.expect(data in (old[name], new[name]), f"{what}: {name} is torn ({len(data)} bytes)")
        staged = s.app / "Update"
        for entry in os.listdir(staged) if staged.is_dir() else []:
            if entry in new:
                s.expect((staged / entry).read_bytes() == new[entry], f"{what}: staged {entry} is torn")

    kill_points = [("journal", lambda: (s.app / "Update" / "install.vxjournal").exists())]
    kill_points += [(f"backup{k}", (lambda k: lambda: count_files(s.app / "Backup") >= k)(k)) for k in BACKUP_COUNTS]
    seen = []
    for label, reached in kill_points:
        lay_out(label)
        state = {}

        def during(process):
            state["reached"] = poll_until(reached, process)
            kill_pid(process.pid)

        result = s.run(during=during)
        if not s.expect(state.get("reached"), f"{label}: the install pass ended before the kill point"):
            continue
        installed = sum(1 for n in names if read_or_none(find(s.app, n)) == new[n])
        half_made = [e for e in os.listdir(s.app / "Backup") if e.endswith(".vxpart")]
        seen.append(f"{label}: {installed} of {len(names)} new, partial backup {half_made}")
        expect_whole(f"killed at {label}")
        s.expect(not result.leftovers, f"{label}: processes left after the kill: {result.leftovers}")

        # The next start, with the server down, before anything is checked.
        nginx.stop()
        runs_before = len(s.runs())
        result = s.run()
        s.expect_clean_run(result, f"start after {label}")
        for name in names:
            expect_installed(s, name, new[name], T_SERVER, f"start after {label}")
            backup = find(s.app / "Backup", name)
            s.expect(backup is not None and backup.read_bytes() == old[name],
                     f"start after {label}: Backup/{name} is not the replaced copy")
        for name in READ_ONLY:
            s.expect(os.stat(s.app / "Backup" / name).st_mode & 0o200,
                     f"start after {label}: Backup/{name} stayed read-only")
        leftovers = [p.name for p in s.app.rglob("*.vx*") if p.is_file()]
        s.expect_equal(leftovers, [], f"start after {label}: journal or partial files")
        expect_main_started(s, runs_before, "", f"start after {label}")
        nginx.start()
    (s.logs / "kill-points.txt").write_text("\n".join(seen) + "\n")
    installed_counts = {line.split(":")[1].split(" of")[0] for line in seen}
    s.expect(len(installed_counts) >= 4, f"the kills landed at too few distinct points: {seen}")


def interrupted_download(s: Scenario) -> None:
    """The updater killed while a transfer streams into its partial file:
    nothing is installed, and the next start, with the server down, removes
    the partial file."""
    names = [MAIN] + SMALL_FILES[:3]
    new = {MAIN: s.main_program(b"v2"), **{n: new_bytes(n) for n in SMALL_FILES}}
    old = {MAIN: s.main_program(b"v1"), **{n: old_bytes(n) for n in SMALL_FILES}}
    for name in names:
        s.publish(name.lower(), new[name], T_SERVER)
    server = s.fault_server()
    server.faults["/part000.dat"] = Fault("slow", bytes_per_second=400)
    s.install_updater()
    for name in names:
        files.put(s.app / name, old[name], T_LOCAL)
    s.write_settings(server.url, names)

    # The slow transfer's own partial file: every start also makes and
    # deletes a write check with the same suffix, and the other files'
    # transfers come and go quickly, so neither may trigger the kill.
    slow_part = s.app / "Update" / RECEIVING_FOLDER / "part000.dat.vxpart"

    def during_download(process):
        poll_until(slow_part.is_file, process)
        kill_pid(process.pid)

    s.run(during=during_download)
    s.expect(slow_part.is_file(), "download: no partial file when the updater was killed")
    server.stop()
    result = s.run()
    s.expect_clean_run(result, "start after the download kill")
    s.expect_equal(partial_files(s.app / "Update"), [], "start after the download kill: partial files")
    for name in names:
        s.expect((s.app / name).read_bytes() == old[name], f"start after the download kill: {name} changed")


def script_processes(s: Scenario) -> list:
    """The interpreter running TEMP.BAT, and the ATTRIB it may be running:
    killed with its interpreter, as a logoff ends both, rather than left
    without its console."""
    # Under the emulated 32-bit Wine the command line starts with qemu and
    # the loader: the program is a word of it, not its start.
    return [pid for pid, args in wine.processes_under(s.app)
            if "temp.bat" in args.lower() or re.search(r"(^|[\s\\/])attrib(\.exe)?\s", args.lower())]


def end_script(s: Scenario) -> None:
    """Kills the script, and again until none of it is seen for a second: an
    ATTRIB it started just before it died shows up late."""
    deadline = time.monotonic() + 20
    quiet_since = time.monotonic()
    while time.monotonic() < deadline:
        pids = script_processes(s)
        for pid in pids:
            kill_pid(pid)
        if pids:
            quiet_since = time.monotonic()
        elif time.monotonic() - quiet_since >= 1.0:
            return
        time.sleep(0.2)


def updater_processes(s: Scenario) -> list:
    return [pid for pid, args in wine.processes_under(s.app) if UPDATER.lower() in args.lower()
            and pid not in script_processes(s)]


def self_update_setup(s: Scenario, nginx, label: str) -> tuple:
    """An application folder whose updater is older than the server's."""
    s.new_app(label)
    s.install_updater()
    os.utime(s.app / UPDATER, (T_LOCAL, T_LOCAL))
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    s.write_settings(nginx.url, [MAIN], mtime=T_LOCAL)
    return s.build.updater.read_bytes(), (s.app / UPDATER).read_bytes()


def interrupted_close(s: Scenario) -> None:
    """The close-time steps cut short: the updater killed as its script
    starts, the script killed at several points before and after the
    updater has exited. The updater's name always holds a whole updater,
    the staged copy is never lost while the old one is in place, and the
    next run ends with the new updater."""
    nginx = s.nginx()
    new_updater = s.build.updater.read_bytes() + b"\0VXE2E-UPDATER-v2"
    s.publish("vxupdate.exe", new_updater, T_SERVER)
    s.publish("main.exe", s.main_program(b"v1"), files.utc(2020, 1, 2))
    # The main program takes its time to become ready, so the updater is
    # still running (and its script waiting) for a few seconds.
    slow_main = {"VXTEST_MAINPROG_IDLE_DELAY_MS": "4000"}

    def expect_whole_updater(what, old_updater):
        data = (s.app / UPDATER).read_bytes() if (s.app / UPDATER).exists() else None
        if not s.expect(data in (old_updater, new_updater), f"{what}: {UPDATER} is missing or torn"):
            return
        if data == old_updater:
            staged = find(s.app / "Update", UPDATER)
            s.expect(staged is not None and staged.read_bytes() == new_updater,
                     f"{what}: the old updater is in place but the staged copy is gone")

    def next_run_finishes(what):
        result = s.run()
        s.expect_clean_run(result, what)
        expect_installed(s, UPDATER, new_updater, T_SERVER, what)
        s.expect(not (s.app / "TEMP.BAT").exists(), f"{what}: TEMP.BAT is still there")
        s.expect(find(s.app / "Update", UPDATER) is None, f"{what}: the staged copy is still there")

    cases = [("updater killed as the script starts", "updater", 0.0),
             ("script killed at once", "script", 0.0),
             ("script killed while it waits", "script", 1.5),
             ("script killed after the updater ended", "script-late", 0.0),
             ("script killed a moment after the updater ended", "script-late", 0.3)]
    for index, (what, victim, delay) in enumerate(cases):
        _, old_updater = self_update_setup(s, nginx, f"close{index}")
        state = {}

        def during(process):
            state["script"] = poll_until(lambda: (s.app / "TEMP.BAT").exists(), process)
            if victim != "updater":
                # The interpreter's process, once the updater has started it.
                poll_until(lambda: script_processes(s), process, 10)
            if victim == "updater":
                kill_pid(process.pid)
                return
            if victim == "script-late":
                process.wait(60)
            time.sleep(delay)
            end_script(s)

        s.run(during=during, env=slow_main, wait_quiet=victim == "updater")
        s.expect(state.get("script"), f"{what}: the script never appeared")
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            expect_whole_updater(what, old_updater)
            time.sleep(0.05)
        end_script(s)
        for pid in updater_processes(s):
            kill_pid(pid)
        expect_whole_updater(what, old_updater)
        next_run_finishes(f"{what}, next run")


def self_update_locked(s: Scenario) -> None:
    """The staged updater held open (as a virus scanner would) while the
    script runs: the old updater stays whole the whole time; the next run
    replaces it."""
    nginx = s.nginx()
    new_updater = s.build.updater.read_bytes() + b"\0VXE2E-UPDATER-v2"
    s.publish("vxupdate.exe", new_updater, T_SERVER)
    s.publish("main.exe", s.main_program(b"v1"), files.utc(2020, 1, 2))
    _, old_updater = self_update_setup(s, nginx, "locked")
    held = {}

    def during(process):
        if poll_until(lambda: (s.app / "TEMP.BAT").exists(), process):
            held["lock"] = s.lock(s.app / "Update" / UPDATER)
            held["updater alive"] = process.poll() is None

    result = s.run(during=during, env={"VXTEST_MAINPROG_IDLE_DELAY_MS": "4000"}, wait_quiet=False)
    s.expect(result.ended, "the updater did not end")
    if not s.expect(held.get("lock"), "the staged copy could not be locked while the script ran"):
        return
    s.expect(held.get("updater alive"), "the updater had already ended when the lock was taken")
    # Several retries of the script (about one each 2.4 s under Wine).
    deadline = time.monotonic() + 8
    whole = True
    while time.monotonic() < deadline:
        whole &= (s.app / UPDATER).exists() and (s.app / UPDATER).read_bytes() == old_updater
        time.sleep(0.05)
    s.expect(whole, "the old updater was not whole at every moment while the staged copy was held")
    s.expect(script_processes(s), "the script stopped retrying within seconds")
    s.expect(find(s.app / "Update", UPDATER) is not None, "the staged copy is gone")
    # The user logs off: the script ends without having replaced anything.
    end_script(s)
    held["lock"].release()
    s.expect((s.app / UPDATER).read_bytes() == old_updater, "the old updater did not survive")

    result = s.run()
    s.expect_clean_run(result, "next run")
    expect_installed(s, UPDATER, new_updater, T_SERVER, "next run")
    s.expect(not (s.app / "TEMP.BAT").exists(), "next run: TEMP.BAT is still there")
    expect_main_started(s, 1, "", "next run")


def read_only_twice(s: Scenario) -> None:
    """A read-only file, with a read-only older backup, updated twice in a
    row: each update installs, and the backup folder always ends up with the
    copy just replaced."""
    nginx = s.nginx()
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    files.put(s.app / "lib.dll", b"library 1", T_LOCAL)
    files.put(s.app / "Backup" / "lib.dll", b"library 0", T_LOCAL)
    for path in (s.app / "lib.dll", s.app / "Backup" / "lib.dll"):
        os.chmod(path, 0o444)
    s.write_settings(nginx.url, [MAIN, "lib.dll"])

    for version, mtime in ((2, T_SERVER), (3, T_SERVER + 86400)):
        what = f"update to library {version}"
        s.publish("lib.dll", b"library %d" % version, mtime)
        result = s.run()
        s.expect_clean_run(result, what)
        expect_installed(s, "lib.dll", b"library %d" % version, mtime, what)
        backup = s.app / "Backup" / "lib.dll"
        s.expect(backup.exists() and backup.read_bytes() == b"library %d" % (version - 1),
                 f"{what}: Backup/lib.dll is not the replaced copy")
        s.expect(backup.exists() and os.stat(backup).st_mode & 0o200, f"{what}: the backup stayed read-only")
        s.expect_equal(staging_entries(s.app), [], f"{what}: staging folder")
        # The installed copy is set read-only again, as the administrator's tool does.
        os.chmod(s.app / "lib.dll", 0o444)
    expect_main_started(s, 1, "", "second update")

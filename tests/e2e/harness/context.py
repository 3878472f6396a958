"""One scenario's world: its folders, servers, runs of the updater and checks."""
import os
import shutil
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

from . import files, wine
from .servers import FaultServer, Nginx, SilentServer
from .winpath import win

UPDATER = "VxUpdate.exe"
MAIN = "Main.exe"
RUN_LOG = "VxUpdate.log"
# A [DB] section naming a database alias: the runs of a program that uses
# one look for the Oracle client (and warn on a desk without it).
DATABASE = ("DB", [("DEFNAME", "VXDB")])


def pe_bits(path: Path) -> int:
    """32 or 64: the machine a Windows executable is built for."""
    with open(path, "rb") as f:
        header = f.read(4096)
    pe = int.from_bytes(header[0x3C:0x40], "little")
    machine = int.from_bytes(header[pe + 4:pe + 6], "little")
    return {0x14C: 32, 0x8664: 64}.get(machine, 0)


class Build:
    """The programs under test, from one Windows build tree (win64, or the
    shipped win32 build with test programs of its own bitness)."""

    def __init__(self, build_dir: Path, source_root: Path):
        self.dir = build_dir
        self.updater = build_dir / UPDATER
        self.mainprog = build_dir / "tests" / "programs" / "vxtest_mainprog.exe"
        self.selfreg = build_dir / "tests" / "programs" / "vxtest_selfreg.dll"
        self.helper = build_dir / "tests" / "e2e" / "vxe2e_helper.exe"
        self.source_root = source_root

    def bits(self) -> int:
        return pe_bits(self.updater) if self.updater.exists() else 0

    def registry_view(self) -> str:
        """reg.exe's flag for the registry view the updater reads: a 32-bit
        process on 64-bit Windows sees HKLM\\SOFTWARE\\WOW6432Node as HKLM\\SOFTWARE."""
        return "/reg:32" if self.bits() == 32 else "/reg:64"

    def other_registry_view(self) -> str:
        return "/reg:64" if self.bits() == 32 else "/reg:32"

    def missing(self) -> list:
        return [p for p in (self.updater, self.mainprog) if not p.exists()]

    def ensure_helper(self, workdir: Path) -> None:
        """The helper is part of every Windows build; a tree built before it
        existed gets one compiled here, of the updater's bitness (once: the
        suite's lanes find the one compiled for the suite)."""
        if self.helper.exists():
            return
        self.helper = workdir / "vxe2e_helper.exe"
        if self.helper.exists():
            return
        source = self.source_root / "tests" / "e2e" / "helper" / "e2e_helper_win.cpp"
        compiler = "i686-w64-mingw32-g++-posix" if self.bits() == 32 else "x86_64-w64-mingw32-g++-posix"
        subprocess.run([compiler, "-std=c++20", "-O1", "-static", "-o", str(self.helper),
                        str(source), "-luser32", "-lcomctl32", "-lwinhttp", "-ladvapi32"], check=True, timeout=300)


@dataclass
class RunResult:
    ended: bool
    seconds: float
    returncode: int
    boxes: list = field(default_factory=list)
    windows: list = field(default_factory=list)
    leftovers: list = field(default_factory=list)

    def messages(self) -> list:
        """(caption, text) of every message box, in the order they appeared."""
        return [(b.get("title", ""), (b.get("texts") or [""])[0]) for b in self.boxes]

    def last_window(self) -> dict:
        return self.windows[-1] if self.windows else {}

    def rows(self) -> list:
        """The list rows of the last window snapshot that had any, as
        (cells, image index)."""
        for snapshot in reversed(self.windows):
            for control in snapshot.get("controls", []):
                if control.get("rows"):
                    return [(r["cells"], r["image"]) for r in control["rows"]]
        return []


def instance_lock_file(app: Path) -> Path:
    """The updater's single-instance lock for the application folder `app`:
    a file in its staging folder, held open with no sharing while it runs."""
    return app / "Update" / "vxupdate.lock"


def legacy_mutex_names(app: Path) -> list:
    """The names updaters once took as their single-instance lock, which
    anyone could make first: "Global\\VxUpdate_Qz_" and the 64-bit FNV-1a
    hash, in hex, of the folder's Windows path (ending in "\\") in lower
    case, its "Local\\" twin and the bare name."""
    digest = 14695981039346656037
    for byte in (win(app) + "\\").lower().encode("cp949"):
        digest = ((digest ^ byte) * 1099511628211) % (1 << 64)
    return [f"Global\\VxUpdate_Qz_{digest:016x}", f"Local\\VxUpdate_Qz_{digest:016x}", "VxUpdate_Qz"]


class Scenario:
    def __init__(self, name: str, build: Build, workroot: Path, texts: dict):
        self.name = name
        self.build = build
        self.texts = texts
        self.dir = workroot / name
        shutil.rmtree(self.dir, ignore_errors=True)
        self.app = self.dir / "app"
        self.site = self.dir / "site"
        self.elsewhere = self.dir / "elsewhere"
        self.logs = self.dir / "logs"
        for d in (self.app, self.site, self.elsewhere, self.logs):
            d.mkdir(parents=True)
        self.program_name = "VxE2E " + name
        self.failures = []
        self._servers = []
        self._locks = []
        self._runs = 0
        self.nginx_port = 0

    # --- checks -------------------------------------------------------------

    def expect(self, condition, message: str) -> bool:
        if not condition:
            self.failures.append(message)
        return bool(condition)

    def expect_equal(self, actual, expected, what: str) -> bool:
        return self.expect(actual == expected, f"{what}: expected {expected!r}, got {actual!r}")

    # --- servers ------------------------------------------------------------

    def nginx(self) -> Nginx:
        server = Nginx(self.dir / "nginx", self.site)
        server.start()
        self._servers.append(server)
        self.nginx_port = server.port
        return server

    def requests_seen(self) -> list:
        """(method, path) of the requests any of the scenario's servers got
        since they were last asked."""
        return [(r.method, r.path) for server in self._servers for r in server.new_requests()]

    def fault_server(self) -> FaultServer:
        server = FaultServer(self.site)
        server.start()
        self._servers.append(server)
        return server

    def silent_server(self) -> SilentServer:
        server = SilentServer()
        server.start()
        self._servers.append(server)
        return server

    def publish(self, name: str, data: bytes, mtime: int) -> Path:
        """Puts a file on the server under the name it is requested by."""
        return files.put(self.site / name, data, mtime)

    # --- the application folder ---------------------------------------------

    def new_app(self, label: str) -> None:
        """Moves on to a fresh application folder, for a scenario of several cases."""
        self.app = self.dir / f"app-{label}"
        self.app.mkdir(parents=True)

    def install_updater(self, suffix: bytes = b"") -> Path:
        return files.copy(self.build.updater, self.app / UPDATER, suffix=suffix)

    def main_program(self, version: bytes) -> bytes:
        """The bytes of the test main program marked as `version`."""
        return self.build.mainprog.read_bytes() + b"\0VXE2E-MAIN-" + version

    def write_settings(self, url: str, names, main: str = MAIN, param: str = None, extra=(),
                       mtime: int = None, server=(), program=()) -> bytes:
        """`server`, `program`: more (key, value) pairs for sections SERVER and PROGRAM."""
        program = [("PROGRAMNAME", self.program_name), ("MAINPROGRAM", main), *program]
        if param is not None:
            program.append(("PARAM", param))
        data = files.ini([("PROGRAM", program), ("SERVER", [("URL", url), *server]), *extra,
                          ("LIST", [(n, "") for n in names])])
        files.put(self.app / "VxUpdate.ini", data, mtime)
        return data

    def app_files(self) -> dict:
        """Every file of the application folder except the main program's
        record of its starts and the updater's run log, which every run adds to."""
        return {k: v for k, v in files.snapshot(self.app).items()
                if not k.endswith(".runs.txt") and k not in (RUN_LOG, RUN_LOG + ".1")}

    def runs(self, main: str = MAIN) -> list:
        """(command line, current folder) of every start of the main program."""
        record = self.app / (main + ".runs.txt")
        if not record.exists():
            return []
        lines = record.read_bytes().decode("cp949", errors="replace").split("\n")
        return [tuple(line.split("\t", 1)) for line in lines if line]

    def reg(self, args, name: str, view: str = None) -> int:
        """Runs reg.exe on the registry view the updater under test reads,
        or on `view`."""
        return wine.reg([*args, view or self.build.registry_view()], self.logs, name)

    def lock(self, path: Path):
        lock = wine.FileLock(self.build.helper, path, self.logs, f"lock{len(self._locks)}")
        self._locks.append(lock)
        return lock

    # --- runs -----------------------------------------------------------------

    def run(self, args=(), timeout: float = 60, during=None, cwd: Path = None, wait_quiet: bool = True,
            updater: str = UPDATER, env: dict = None) -> RunResult:
        """Runs the updater from the application folder (its current folder
        elsewhere, as a shortcut would start it) until it and every program
        it started from the folder have ended. `during(process)` runs while
        the updater runs; `env` adds variables to the updater's environment
        (and so to the programs it starts)."""
        self._runs += 1
        name = f"run{self._runs}"
        t0 = time.monotonic()
        watcher = wine.Watcher(self.build.helper, self.logs, name)
        watcher.start()
        began = time.monotonic()
        process = wine.start([win(self.app / updater), *args], self.logs, name, cwd=cwd or self.elsewhere,
                             env={**os.environ, **env} if env else None)
        if during:
            during(process)
        ended = wine.wait(process, timeout)
        seconds = time.monotonic() - began
        exclude = {pid for lock in self._locks for pid in lock.pids()}
        # The self-update script's commands run one process each; under the
        # emulated 32-bit Wine a busy machine takes tens of seconds for them.
        leftovers = wine.wait_until_quiet(self.app, 60, exclude) if wait_quiet else []
        wine.kill_pids(pid for pid, _ in leftovers)
        if process.returncode is None or process.returncode < 0:
            self._wait_until_instance_released(name)
        quiet = time.monotonic()
        log = watcher.stop()
        with open(self.logs / "timing.txt", "a") as timing:
            timing.write(f"{name}: watcher start {began - t0:.2f} s, updater {seconds:.2f} s, programs it started "
                         f"{quiet - began - seconds:.2f} s more, watcher stop {time.monotonic() - quiet:.2f} s\n")
        return RunResult(ended, seconds, process.returncode, log.boxes, log.windows, leftovers)

    def _wait_until_instance_released(self, name: str) -> None:
        """After the updater was killed: Windows closes a dead process's
        handles as it ends, Wine's server only once it has seen the death,
        which can come after the process has left the process list. Until
        then the next updater would find the single-instance lock held and
        end at once as a second instance."""
        helper = wine.start([win(self.build.helper), "gone", win(instance_lock_file(self.app))], self.logs,
                            f"{name}.gone")
        wine.wait(helper, 30)
        with open(self.logs / "timing.txt", "a") as timing:
            timing.write(f"{name}: killed; the instance lock {'was released' if helper.returncode == 0 else 'stayed'}\n")

    def expect_clean_run(self, result: RunResult, what: str = "run") -> None:
        self.expect(result.ended, f"{what}: the updater did not end within its time limit")
        self.expect(not result.leftovers, f"{what}: processes still running afterwards: {result.leftovers}")

    # --- message boxes --------------------------------------------------------

    def oracle_warning(self) -> str:
        return self.texts["kOracleMissingLine1"] + "\r" + self.texts["kOracleMissingLine2"]

    def connect_failure(self) -> str:
        return self.texts["kConnectFailedLine1"] + "\r" + self.texts["kConnectFailedLine2"]

    def messages_besides_oracle(self, result: RunResult) -> list:
        return [m for m in result.messages() if m[1] != self.oracle_warning()]

    def caption(self) -> str:
        return self.program_name

    def close(self) -> None:
        for lock in self._locks:
            lock.release()
        for server in self._servers:
            server.stop()
        wine.kill_all_started()
        leftovers = wine.processes_under(self.app)
        wine.kill_pids(pid for pid, _ in leftovers)

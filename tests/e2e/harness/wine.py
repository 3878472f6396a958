"""Running Windows programs under the Wine server that scripts/with-wine set up.

Every wait is bounded. Wine output goes to files: the Wine server outlives
the programs, so a pipe to it might never close.
"""
import json
import os
import signal
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

from .winpath import win

WINE = os.environ.get("VX_WINE", "wine64")

# Every Windows process the harness started, so none outlives its scenario.
STARTED = []


def start(args, logdir: Path, name: str, cwd: Path = None, env: dict = None) -> subprocess.Popen:
    logdir.mkdir(parents=True, exist_ok=True)
    with open(logdir / f"{name}.out", "wb") as out, open(logdir / f"{name}.err", "wb") as err:
        process = subprocess.Popen([WINE] + [str(a) for a in args], cwd=cwd, stdout=out, stderr=err,
                                   stdin=subprocess.DEVNULL, env=env)
    STARTED.append(process)
    return process


def run_tool(args, logdir: Path, name: str, timeout: float) -> subprocess.Popen:
    """Runs a console tool to its end (killed after `timeout`). A start
    that ends at once with a failure and without a byte of output is Wine
    failing to bring the process up at all (seen right after the prefix's
    last program ended, as Wine tears its session down), not the tool, which
    names every failure: that start is noted and made once more."""
    for attempt in range(2):
        began = time.monotonic()
        process = start(args, logdir, name)
        ended = wait(process, timeout)
        silent = all((logdir / f"{name}.{kind}").stat().st_size == 0 for kind in ("out", "err"))
        if attempt == 1 or not (ended and process.returncode != 0 and silent and time.monotonic() - began < 2):
            break
        with open(logdir / "timing.txt", "a") as timing:
            timing.write(f"{name}: ended at once with exit code {process.returncode} and no output; started again\n")
    return process


def kill_all_started() -> None:
    while STARTED:
        kill(STARTED.pop())


def wait(process: subprocess.Popen, timeout: float) -> bool:
    """True when the process ended in time; otherwise it is killed."""
    try:
        process.wait(timeout)
        return True
    except subprocess.TimeoutExpired:
        kill(process)
        return False


def kill(process: subprocess.Popen) -> None:
    if process.poll() is None:
        try:
            os.kill(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            pass


def processes_under(folder: Path, exclude=()) -> list:
    """Windows processes whose command line names something in `folder`:
    Wine shows a process's Windows command line as its arguments (a 32-bit
    one after "qemu-i386 wine")."""
    return processes_naming([win(folder).lower() + "\\", str(folder).lower() + "/"], exclude)


def processes_naming(needles, exclude=()) -> list:
    """(pid, arguments) of the processes whose arguments contain one of
    `needles` (lower case)."""
    ps = subprocess.run(["ps", "-eo", "pid=,args="], capture_output=True, text=True, errors="replace",
                        timeout=20)
    found = []
    for line in ps.stdout.splitlines():
        pid_text, _, args = line.strip().partition(" ")
        if not pid_text.isdigit() or int(pid_text) in exclude or int(pid_text) == os.getpid():
            continue
        lowered = args.lower()
        if any(n in lowered for n in needles):
            found.append((int(pid_text), args))
    return found


def wait_until_quiet(folder: Path, timeout: float, exclude=()) -> list:
    """Waits until no process runs from `folder`; returns those still running."""
    deadline = time.monotonic() + timeout
    while True:
        running = processes_under(folder, exclude)
        if not running or time.monotonic() > deadline:
            return running
        time.sleep(0.1)


def kill_pids(pids) -> None:
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


@dataclass
class WatchLog:
    boxes: list = field(default_factory=list)
    windows: list = field(default_factory=list)

    @staticmethod
    def read(path: Path) -> "WatchLog":
        log = WatchLog()
        if not path.exists():
            return log
        for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
            try:
                event = json.loads(line)
            except json.JSONDecodeError:
                continue
            if event.get("event") == "box":
                log.boxes.append(event)
            elif event.get("event") == "window":
                log.windows.append(event)
        return log


class Watcher:
    """The helper that answers message boxes and records the update window."""

    def __init__(self, helper: Path, logdir: Path, name: str):
        self.helper = helper
        self.logdir = logdir
        self.log = logdir / f"{name}.watch.jsonl"
        self.stop_file = logdir / f"{name}.watch.stop"
        self.name = name
        self.process = None

    def start(self) -> None:
        """Starts the watcher and waits for its first line. Once, in a full
        run on a loaded machine, the watcher ended at its start without
        writing a line; such a start is tried again, up to three times in
        all, and a watcher that never starts is reported with its exit codes
        and what it wrote to stderr."""
        self.stop_file.unlink(missing_ok=True)
        ended = []
        for attempt in range(1, 4):
            self.log.unlink(missing_ok=True)
            name = f"{self.name}.watch" if attempt == 1 else f"{self.name}.watch{attempt}"
            self.process = start([win(self.helper), "watch", win(self.log), win(self.stop_file)], self.logdir, name)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                if self.log.exists() and self.log.stat().st_size > 0:
                    return
                if self.process.poll() is not None:
                    break
                time.sleep(0.05)
            if self.process.poll() is None:
                kill(self.process)
                raise RuntimeError("the message-box watcher did not start within 30 s")
            said = (self.logdir / f"{name}.err").read_text(errors="replace").strip()[-300:]
            ended.append(f"exit code {self.process.returncode}" + (f", stderr: {said}" if said else ""))
        raise RuntimeError("the message-box watcher ended at its start: " + "; ".join(ended))

    def stop(self) -> WatchLog:
        self.stop_file.touch()
        wait(self.process, 10)
        return WatchLog.read(self.log)


class FileLock:
    """Holds a file open without delete or write sharing, from a Windows process."""

    def __init__(self, helper: Path, path: Path, logdir: Path, name: str):
        self.ready = logdir / f"{name}.lock.ready"
        self.stop_file = logdir / f"{name}.lock.stop"
        for f in (self.ready, self.stop_file):
            f.unlink(missing_ok=True)
        self.process = start([win(helper), "lock", win(path), win(self.ready), win(self.stop_file)], logdir,
                             f"{name}.lock")
        deadline = time.monotonic() + 30
        while not self.ready.exists():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"could not lock {path}")
            time.sleep(0.05)

    def pids(self) -> set:
        """The process started here and, for a 32-bit helper, the one that
        the 64-bit loader handed the program to: not a Unix child of it, but
        its command line names the same ready file."""
        return {self.process.pid} | {pid for pid, _ in processes_naming([win(self.ready).lower()])}

    def release(self) -> None:
        self.stop_file.touch()
        wait(self.process, 10)


def reg(args, logdir: Path, name: str) -> int:
    """Runs Wine's reg.exe (add, delete, query) and returns its exit code."""
    process = start(["reg", *args], logdir, name)
    wait(process, 60)
    return process.returncode

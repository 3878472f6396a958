#!/usr/bin/env python3
"""The measuring half of bench/start_latency.sh; runs inside scripts/with-wine.

    start_latency.py --work DIR --updater EXE --stand-in EXE --files N --runs R
                     --nginx-dir DIR --result FILE --server NAME=URL [--server NAME=URL ...]
                     [--mode head|manifest|manifest2] [--window always|work]

Lays out an application folder per server: the updater, its settings listing
N files (the main program first), the main program (a stand-in that records
when it began running) and the other N-1 files, every one current: the
server's copies, including the updater's own two files, are older. Then it
times, R times each, from the start of the updater to the start of the main
program, and a bare start of the main program. With --launcher, also a program that
only starts the main program beside it: the floor any updater pays under Wine. Checks that every run only
asked (N + 2 HEADs, no GET) and changed nothing. With --mode manifest the
settings carry a PUBLICKEY and the server a list signed with the openssl
command line: every run must then ask with the list and its signature only
(two GETs, no HEAD). With --mode manifest2 the list is of format 2 (one
file, signature inside, scope "bench"): every run asks with one GET of the
list, answered whole on the first start and with 304 from the kept list on
every later one. Writes the figures as one JSON object to FILE (--result).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

SOURCE_ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(SOURCE_ROOT / "tests" / "e2e"))

from harness import files  # noqa: E402
from harness.signing import MANIFEST, SIGNATURE, Publisher  # noqa: E402
from harness.winpath import win  # noqa: E402

WINE = os.environ.get("VX_WINE", "wine64")
UPDATER = "VxUpdate.exe"
MAIN = "Main.exe"
T_LOCAL = files.utc(2022, 6, 1, 9, 12, 7)
T_SERVER = files.utc(2020, 1, 2, 3, 4, 5)
RUN_TIME_LIMIT = 120
ORACLE_HOMES = r"HKLM\SOFTWARE\ORACLE\ALL_HOMES"
CONNECTIONS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections"
# DefaultConnectionSettings as a new Windows profile holds it: direct, with
# "automatically detect settings" on (flags 0x09), no fixed proxy, no script
# URL. scripts/with-wine sets the tests' prefixes to direct (flags 0x01);
# the benchmark's prefix is put back to what a desk has.
WINDOWS_DEFAULT_CONNECTIONS = "46000000" "02000000" "09000000" + "00" * 44


def run_wine(args, logs: Path, name: str, timeout: float = 60) -> int:
    with open(logs / f"{name}.out", "wb") as out, open(logs / f"{name}.err", "wb") as err:
        return subprocess.run([WINE, *map(str, args)], stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                              timeout=timeout).returncode


def register_oracle_client(work: Path, logs: Path) -> None:
    """An Oracle client whose TNSNames.ora is found and left alone, so the
    run shows no warning box (this prefix is the benchmark's own)."""
    home = work / "oracle"
    files.put(home / "network" / "ADMIN" / "TNSNames.ora", b"BENCH =\r\n  (DESCRIPTION =)\r\n")
    for args in (["add", ORACLE_HOMES, "/v", "LAST_HOME", "/t", "REG_SZ", "/d", "0", "/f"],
                 ["add", ORACLE_HOMES + r"\ID0", "/v", "PATH", "/t", "REG_SZ", "/d", win(home), "/f"]):
        if run_wine(["reg", *args], logs, "reg") != 0:
            raise RuntimeError(f"reg {' '.join(args)} failed")


def use_windows_default_proxy_settings(logs: Path) -> None:
    """Automatic detection on and no script to be found (the loopback-only
    network has no WPAD answer): the proxy settings of a desk nobody set."""
    args = ["add", CONNECTIONS, "/v", "DefaultConnectionSettings", "/t", "REG_BINARY", "/d",
            WINDOWS_DEFAULT_CONNECTIONS, "/f"]
    if run_wine(["reg", *args], logs, "reg-proxy") != 0:
        raise RuntimeError("reg add DefaultConnectionSettings failed")


def names(count: int) -> list:
    return [MAIN] + [f"lib{i:03d}.dll" for i in range(1, count)]


def lay_out_site(site: Path, updater: Path, stand_in: Path, count: int) -> None:
    for name in names(count):
        data = stand_in.read_bytes() if name == MAIN else name.encode() * 64
        files.put(site / name.lower(), data, T_SERVER)
    files.put(site / UPDATER.lower(), updater.read_bytes(), T_SERVER)
    files.put(site / "vxupdate.ini", b"[PROGRAM]\r\n", T_SERVER)


def sign_site(site: Path, publisher: Publisher) -> None:
    """Lists every file of the server folder, with the server's times."""
    lines = [(p.name, p.read_bytes(), int(p.stat().st_mtime)) for p in sorted(site.iterdir())
             if p.is_file() and p.name not in (MANIFEST, SIGNATURE)]
    publisher.publish(site, lines, int(time.strftime("%Y%m%d%H%M%S", time.gmtime())), time.time() + 86400)


def sign_site2(site: Path, publisher: Publisher, count: int) -> None:
    """The listed files in format 2, the objects beside. Here the list
    decides, newer or older, so its lines carry the desks' times; the
    updater's own files are left out (their server copies differ)."""
    lines = [(name, (site / name.lower()).read_bytes(), T_LOCAL) for name in names(count)]
    publisher.publish2(site, lines, int(time.strftime("%Y%m%d%H%M%S", time.gmtime())), time.time() + 86400, "bench")


def lay_out_app(app: Path, url: str, updater: Path, stand_in: Path, count: int, server=(), program=()) -> None:
    shutil.rmtree(app, ignore_errors=True)
    files.copy(updater, app / UPDATER, T_LOCAL)
    for name in names(count):
        if name == MAIN:
            files.copy(stand_in, app / MAIN, T_LOCAL)
        else:
            files.put(app / name, name.encode() * 64, T_LOCAL)
    settings = files.ini([("PROGRAM", [("PROGRAMNAME", "VxUpdate start benchmark"), ("MAINPROGRAM", MAIN), *program]),
                          ("SERVER", [("URL", url), *server]),
                          ("LIST", [(n, "") for n in names(count)])])
    files.put(app / "VxUpdate.ini", settings, T_LOCAL)


def stamps(app: Path) -> list:
    record = app / (MAIN + ".starts.txt")
    if not record.exists():
        return []
    return [int(line) / 1e6 for line in record.read_text().split()]


def kill(process: subprocess.Popen) -> None:
    if process.poll() is None:
        process.kill()
        process.wait(10)


def timed_start(app: Path, program: str, logs: Path, name: str, winedebug: str = "") -> tuple:
    """Starts `program` of `app`; returns (seconds to the main program's
    start, seconds until `program` ended). `winedebug`: Wine's trace
    channels for this start, written to logs/NAME.err."""
    before = len(stamps(app))
    env = dict(os.environ, WINEDEBUG=winedebug) if winedebug else None
    with open(logs / f"{name}.out", "wb") as out, open(logs / f"{name}.err", "wb") as err:
        began = time.time()
        process = subprocess.Popen([WINE, win(app / program)], cwd=app, stdout=out, stderr=err,
                                   stdin=subprocess.DEVNULL, env=env)
    try:
        process.wait(RUN_TIME_LIMIT)
    except subprocess.TimeoutExpired:
        kill(process)
        raise RuntimeError(f"{name}: {program} did not end within {RUN_TIME_LIMIT} s (a message box?)")
    ended = time.time()
    deadline = time.monotonic() + 10
    while len(stamps(app)) == before and time.monotonic() < deadline:
        time.sleep(0.01)
    after = stamps(app)
    if len(after) != before + 1:
        raise RuntimeError(f"{name}: the main program was started {len(after) - before} times")
    return after[-1] - began, ended - began


def requests_since(log: Path, offset: int) -> tuple:
    """(HEAD count, GET paths, other request lines) logged since `offset`."""
    with open(log, "rb") as f:
        f.seek(offset)
        text = f.read().decode(errors="replace")
    lines = [line for line in text.splitlines() if line]
    heads = sum(1 for line in lines if '"HEAD ' in line)
    gets = [line.split('"GET ', 1)[1].split(" ", 1)[0] for line in lines if '"GET ' in line]
    others = [line for line in lines if '"HEAD ' not in line and '"GET ' not in line]
    return heads, gets, others


def summary(values: list) -> dict:
    return {"best": min(values), "median": statistics.median(values), "all": values}


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--updater", type=Path, required=True)
    parser.add_argument("--stand-in", type=Path, required=True)
    parser.add_argument("--files", type=int, required=True)
    parser.add_argument("--runs", type=int, required=True)
    parser.add_argument("--nginx-dir", type=Path, required=True)
    parser.add_argument("--result", type=Path, required=True)
    parser.add_argument("--server", action="append", required=True, help="NAME=URL")
    parser.add_argument("--mode", choices=("head", "manifest", "manifest2"), default="head")
    parser.add_argument("--launcher", type=Path, default=None,
                        help="a program that only starts the main program beside it, timed as a floor")
    parser.add_argument("--hold-desktop", action="store_true",
                        help="keep a Wine window open throughout, as a Windows session always has its desktop")
    parser.add_argument("--window", choices=("always", "work"), default=None,
                        help="[PROGRAM] WINDOW= of the settings (default: no key)")
    parser.add_argument("--proxy", default=None, help="[SERVER] PROXY= of the settings (default: no key)")
    parser.add_argument("--trace", default="",
                        help="after the measured runs, one more start of each updater with WINEDEBUG=this")
    parser.add_argument("--compare", type=Path, default=None,
                        help="a second updater, started in turn with --updater in a folder of its own")
    args = parser.parse_args()

    logs = args.work / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    register_oracle_client(args.work, logs)
    use_windows_default_proxy_settings(logs)
    # Wine brings up its desktop (explorer.exe) for the first window of a
    # session and closes it a moment after the last one: without a window
    # held open, every start that shows one pays for a whole desktop, which
    # Windows never does.
    desktop = None
    if args.hold_desktop:
        desktop = subprocess.Popen([WINE, "notepad"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   stdin=subprocess.DEVNULL)
        time.sleep(2)
    try:
        measure(args, logs)
    finally:
        if desktop:
            kill(desktop)


def check_unchanged(app: Path, before: dict, label: str) -> None:
    # Every run adds to its run log and keeps how it ended for the next
    # run's report; a run in manifest mode also keeps the accepted sequence.
    kept = ("VxUpdate.log", "VxUpdate.log.1", "Update/vxupdate.sequence", "Update/vxupdate.kept",
            "Update/vxupdate.kept.validators", "Update/vxupdate.desk", "Update/vxupdate.proxy")
    now = {k: v for k, v in files.snapshot(app, kept).items() if not k.endswith(".starts.txt")}
    was = {k: v for k, v in before.items() if not k.endswith(".starts.txt")}
    if now != was:
        changed = sorted(k for k in set(now) | set(was) if now.get(k) != was.get(k))
        raise RuntimeError(f"{label}: the runs changed {changed[:5]}")
    own = ("vxupdate.sequence", "vxupdate.kept", "vxupdate.kept.validators", "vxupdate.desk", "vxupdate.proxy")
    leftovers = [p.name for p in (app / "Update").iterdir() if p.name not in own] \
        if (app / "Update").exists() else []
    if leftovers:
        raise RuntimeError(f"{label}: staged files left: {leftovers[:5]}")


def measure(args, logs: Path) -> None:
    lay_out_site(args.nginx_dir / "root", args.updater, args.stand_in, args.files)
    access_log = args.nginx_dir / "access.log"
    signed = []
    expected = (args.files + 2, [])
    if args.mode == "manifest":
        publisher = Publisher(args.work / "keys", "bench")
        sign_site(args.nginx_dir / "root", publisher)
        signed = [("PUBLICKEY", publisher.public_key)]
        expected = (0, ["/" + MANIFEST, "/" + SIGNATURE])
    if args.mode == "manifest2":
        publisher = Publisher(args.work / "keys", "bench")
        sign_site2(args.nginx_dir / "root", publisher, args.files)
        signed = [("PUBLICKEY", publisher.public_key), ("SCOPE", "bench")]
        expected = (0, ["/" + MANIFEST])

    result = {"files": args.files, "runs": args.runs,
              "mode": args.mode + (f", WINDOW={args.window}" if args.window else "")
              + (", desktop held" if args.hold_desktop else "")
              + (f", PROXY={args.proxy or '(empty)'}" if args.proxy is not None else ""), "servers": {}}
    bare_app = args.work / "app-bare"
    shutil.rmtree(bare_app, ignore_errors=True)
    files.copy(args.stand_in, bare_app / MAIN)
    # One start first to load the program's pages, then the measured ones;
    # bare starts alternate with the updater's so both see the same load.
    timed_start(bare_app, MAIN, logs, "bare-warm")
    bare = []
    launcher_app = args.work / "app-launcher"
    launched = []
    if args.launcher:
        shutil.rmtree(launcher_app, ignore_errors=True)
        files.copy(args.stand_in, launcher_app / MAIN)
        files.copy(args.launcher, launcher_app / args.launcher.name)
        timed_start(launcher_app, args.launcher.name, logs, "launcher-warm")
    updaters = [("", args.updater)] + ([(" (B)", args.compare)] if args.compare else [])
    for server in args.server:
        label, url = server.split("=", 1)
        program = [("WINDOW", args.window)] if args.window else []
        extra = signed + ([("PROXY", args.proxy)] if args.proxy is not None else [])
        apps, before = {}, {}
        to_main = {tag: [] for tag, _ in updaters}
        to_exit = {tag: [] for tag, _ in updaters}
        for tag, updater in updaters:
            apps[tag] = args.work / f"app-{label}{'-b' if tag else ''}"
            lay_out_app(apps[tag], url, updater, args.stand_in, args.files, extra, program)
            before[tag] = files.snapshot(apps[tag])
        for run in range(args.runs + 1):
            # A and B in turn, so both see the same load.
            for tag, _ in updaters:
                offset = access_log.stat().st_size
                main_s, exit_s = timed_start(apps[tag], UPDATER, logs, f"{label}{tag.strip()}-{run}")
                heads, gets, others = requests_since(access_log, offset)
                if (heads, gets) != expected or others:
                    raise RuntimeError(
                        f"{label}{tag} run {run}: {heads} HEADs, GETs {gets[:3]}, other requests {others[:3]}")
                if run > 0:  # the first run creates Update and Backup and warms the caches
                    to_main[tag].append(main_s)
                    to_exit[tag].append(exit_s)
            bare.append(timed_start(bare_app, MAIN, logs, f"bare-{label}-{run}")[0])
            if args.launcher:
                launched.append(timed_start(launcher_app, args.launcher.name, logs, f"launcher-{label}-{run}")[0])
        if args.trace:
            for tag, _ in updaters:
                timed_start(apps[tag], UPDATER, logs, f"trace-{label}{tag.strip()}", args.trace)
        for tag, _ in updaters:
            check_unchanged(apps[tag], before[tag], label + tag)
            result["servers"][label + tag] = {"to_main": summary(to_main[tag]), "to_exit": summary(to_exit[tag])}
    result["bare"] = summary(bare)
    if launched:
        result["launcher"] = summary(launched)
    args.result.write_text(json.dumps(result))


if __name__ == "__main__":
    main()

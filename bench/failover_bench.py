#!/usr/bin/env python3
"""The measuring half of bench/failover_bench.sh; runs inside scripts/with-wine.

    failover_bench.py --work DIR --updater EXE --stand-in EXE --nginx-dir DIR
                      --runs R --files N --result FILE

Publishes a signed list (format 2) of the main program (current on every
desk) and N-1 small files that every desk lacks in their new form, in the
nginx root. Then, round by round so all cases see the same load, times the
same update run of a fresh application folder in three cases:
  alone    URL= the nginx folder, no MIRRORS
  refused  URL= a loopback port nobody listens on, MIRRORS= the nginx folder
  silent   URL= a loopback listener that accepts and never answers,
           MIRRORS= the nginx folder
from the start of the updater to the start of the main program (the
stand-in's own stamp), and until the updater ended. Checks every run: the
new files installed, the nginx folder asked for the list and each object
once, and the run log naming the fail-over when there was one. Round 0 is
not measured (it loads the program's pages). Writes the figures as one JSON
object to FILE.
"""
import argparse
import json
import shutil
import socket
import statistics
import sys
import threading
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))
sys.path.insert(0, str(BENCH.parent / "tests" / "e2e"))

from harness import files  # noqa: E402
from harness.signing import MANIFEST, Publisher, object_name  # noqa: E402
from start_latency import MAIN, T_LOCAL, UPDATER, register_oracle_client, timed_start  # noqa: E402

FOLDER = "bench"
SCOPE = "bench"


class SilentListener:
    """Accepts every connection on a loopback port and never answers; keeps
    the connections open until stopped."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.port = self.listener.getsockname()[1]
        self.held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.held.append(connection)


def refused_port() -> int:
    """A loopback port that was free a moment ago: connecting is refused."""
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def old_bytes(i: int) -> bytes:
    return (b"old library %d\n" % i) * 200


def new_bytes(i: int) -> bytes:
    return (b"new library %d\n" % i) * 300


def names(count: int) -> list:
    return [MAIN] + [f"lib{i:03d}.dll" for i in range(1, count)]


def publish(folder: Path, stand_in: Path, count: int, publisher: Publisher) -> list:
    lines = [(MAIN, stand_in.read_bytes(), T_LOCAL)]
    lines += [(name, new_bytes(i), T_LOCAL + 3600) for i, name in enumerate(names(count)) if i > 0]
    folder.mkdir(parents=True, exist_ok=True)
    publisher.publish2(folder, lines, int(time.strftime("%Y%m%d%H%M%S", time.gmtime())), time.time() + 86400, SCOPE)
    return lines


def lay_out_app(app: Path, updater: Path, stand_in: Path, count: int, server: list) -> None:
    shutil.rmtree(app, ignore_errors=True)
    files.copy(updater, app / UPDATER, T_LOCAL)
    files.copy(stand_in, app / MAIN, T_LOCAL)
    for i, name in enumerate(names(count)):
        if i > 0:
            files.put(app / name, old_bytes(i), T_LOCAL)
    settings = files.ini([("PROGRAM", [("PROGRAMNAME", "VxUpdate fail-over benchmark"), ("MAINPROGRAM", MAIN)]),
                          ("SERVER", server),
                          ("LIST", [(n, "") for n in names(count)])])
    files.put(app / "VxUpdate.ini", settings, T_LOCAL)


def gets_since(log: Path, offset: int) -> list:
    with open(log, "rb") as f:
        f.seek(offset)
        text = f.read().decode(errors="replace")
    return [line.split()[1] for line in text.splitlines() if line.startswith("GET ")]


def failover_lines(app: Path) -> list:
    log = app / "VxUpdate.log"
    if not log.exists():
        return []
    return [line for line in log.read_text(encoding="utf-8", errors="replace").splitlines()
            if "failed (" in line and "trying " in line]


def summary(values: list) -> dict:
    return {"median": statistics.median(values), "best": min(values), "worst": max(values), "all": values}


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--updater", type=Path, required=True)
    parser.add_argument("--stand-in", type=Path, required=True)
    parser.add_argument("--nginx-dir", type=Path, required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--runs", type=int, required=True)
    parser.add_argument("--files", type=int, required=True)
    parser.add_argument("--result", type=Path, required=True)
    args = parser.parse_args()

    logs = args.work / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    register_oracle_client(args.work, logs)
    publisher = Publisher(args.work / "keys", "bench")
    lines = publish(args.nginx_dir / "root" / FOLDER, args.stand_in, args.files, publisher)
    expected_gets = sorted([f"/{FOLDER}/{MANIFEST}"] +
                           [f"/{FOLDER}/{object_name(data)}" for name, data, _ in lines if name != MAIN])
    working = f"http://127.0.0.1:{args.port}/{FOLDER}/"
    silent = SilentListener()
    signed = [("PUBLICKEY", publisher.public_key), ("SCOPE", SCOPE)]
    cases = {
        "alone": [("URL", working), *signed],
        "refused": [("URL", f"http://127.0.0.1:{refused_port()}/{FOLDER}/"), ("MIRRORS", working), *signed],
        "silent": [("URL", f"http://127.0.0.1:{silent.port}/{FOLDER}/"), ("MIRRORS", working), *signed],
    }
    access_log = args.nginx_dir / "bytes.log"
    to_main = {label: [] for label in cases}
    to_exit = {label: [] for label in cases}
    log_lines = {}
    for run in range(args.runs + 1):
        for label, server in cases.items():
            app = args.work / f"app-{label}"
            lay_out_app(app, args.updater, args.stand_in, args.files, server)
            offset = access_log.stat().st_size
            main_s, exit_s = timed_start(app, UPDATER, logs, f"{label}-{run}")
            time.sleep(0.2)  # nginx logs after the reply
            gets = sorted(gets_since(access_log, offset))
            if gets != expected_gets:
                raise RuntimeError(f"{label} run {run}: the mirror was asked {gets}")
            for i, name in enumerate(names(args.files)):
                if i > 0 and (app / name).read_bytes() != new_bytes(i):
                    raise RuntimeError(f"{label} run {run}: {name} was not updated")
            moved = failover_lines(app)
            if (label == "alone") != (not moved):
                raise RuntimeError(f"{label} run {run}: fail-over lines {moved}")
            log_lines[label] = moved
            if run > 0:
                to_main[label].append(main_s)
                to_exit[label].append(exit_s)
    result = {"runs": args.runs, "files": args.files,
              "cases": {label: {"to_main": summary(to_main[label]), "to_exit": summary(to_exit[label]),
                                "failover_log": log_lines[label]} for label in cases}}
    args.result.write_text(json.dumps(result))


if __name__ == "__main__":
    main()

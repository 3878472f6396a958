#!/usr/bin/env python3
"""The measuring half of bench/branch_cache_bench.sh; runs inside scripts/with-wine.

    branch_cache_bench.py --work DIR --updater EXE --stand-in EXE --desks N --result FILE
                          [--together] [--plain-squid] [--origin-rate RATE] [--one-gives-up]

An origin nginx (the README's cache headers: objects kept for a year, the
list asked fresh each time) holds a signed list (format 2) of a main
program and a few libraries, every one new to the desks. Squid, memory
cache only (the whole-program scenario's branch cache), is the desks'
proxy. N desks, each a fresh application folder, update one after another
with the real VxUpdate.exe. Counts, per desk, the requests the desk made
(Squid's access log, with Squid's verdict) and those that reached the
origin (nginx's access log, $body_bytes_sent), and checks that every desk
installed the signed bytes. With --together the N desks start at once (the
9:00 rush) and only the totals count. With --plain-squid Squid runs with
its defaults, without the branch cache settings the scenario adds. With
--origin-rate (nginx's limit_rate, "300k" say) the origin sends each reply
no faster, as over a branch's line to it, so desks' fetches overlap. With --one-gives-up, before the desks, a
client (curl) asks Squid for the largest object and gives up after a
second, as a desk that is cancelled or killed half-way. Writes
the figures as one JSON object to FILE.
"""
import argparse
import json
import subprocess
import sys
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))
sys.path.insert(0, str(BENCH.parent / "tests" / "e2e"))

from harness import files  # noqa: E402
from harness.scenarios_mirrors import CACHE_HEADERS, Squid  # noqa: E402
from harness.winpath import win  # noqa: E402
from harness.servers import Nginx  # noqa: E402
from harness.signing import MANIFEST, Publisher, object_name  # noqa: E402
from start_latency import MAIN, RUN_TIME_LIMIT, T_LOCAL, UPDATER, WINE, register_oracle_client, timed_start  # noqa: E402

FOLDER = "sales"
SCOPE = "sales"
# The libraries' sizes: one large enough to take many reads, some small.
LIBRARIES = {"lib1.dll": 900_000, "lib2.dll": 120_000, "lib3.dll": 16_000}


def library(name: str, size: int, version: bytes) -> bytes:
    seed = (name.encode() + b" " + version + b" ") * 64
    return (seed * (size // len(seed) + 1))[:size]


def lay_out_app(app: Path, updater: Path, stand_in: Path, server: list) -> None:
    files.copy(updater, app / UPDATER, T_LOCAL)
    files.copy(stand_in, app / MAIN, T_LOCAL)
    for name, size in LIBRARIES.items():
        files.put(app / name, library(name, size, b"v1"), T_LOCAL)
    settings = files.ini([("PROGRAM", [("PROGRAMNAME", "VxUpdate branch cache benchmark"), ("MAINPROGRAM", MAIN)]),
                          ("SERVER", server),
                          ("LIST", [(n, "") for n in [MAIN, *LIBRARIES]])])
    files.put(app / "VxUpdate.ini", settings, T_LOCAL)


def squid_lines(squid: Squid, seen: int) -> tuple:
    """(the Squid access-log lines of requests after the first `seen`, how
    many there are now); a connection that sent no request (the start's
    port probe) is not one."""
    log = squid.workdir / "access.log"
    lines = log.read_text(errors="replace").splitlines() if log.exists() else []
    return [line for line in lines[seen:] if " error:" not in line], len(lines)


def squid_verdicts(lines: list) -> list:
    """(object or list name, Squid's verdict) of each native log line:
    time elapsed client verdict/status bytes method URL ..."""
    return [(f.split()[6].rsplit("/", 1)[-1][:12], f.split()[3]) for f in lines if len(f.split()) > 6]


def start_together(apps: list, logs: Path) -> float:
    """Starts the updater of every folder at once; returns the seconds until
    the last one ended."""
    began = time.time()
    processes = []
    for i, app in enumerate(apps):
        with open(logs / f"together{i}.out", "wb") as out:
            processes.append(subprocess.Popen([WINE, win(app / UPDATER)], cwd=app, stdout=out,
                                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL))
    for process in processes:
        process.wait(RUN_TIME_LIMIT)
    return time.time() - began


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--updater", type=Path, required=True)
    parser.add_argument("--stand-in", type=Path, required=True)
    parser.add_argument("--desks", type=int, required=True)
    parser.add_argument("--result", type=Path, required=True)
    parser.add_argument("--together", action="store_true")
    parser.add_argument("--plain-squid", action="store_true")
    parser.add_argument("--origin-rate", default="")
    parser.add_argument("--one-gives-up", action="store_true")
    args = parser.parse_args()

    logs = args.work / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    register_oracle_client(args.work, logs)
    site = args.work / "site"
    rate = f"limit_rate {args.origin_rate};" if args.origin_rate else ""
    origin = Nginx(args.work / "origin", site, server_extra=CACHE_HEADERS + rate)
    origin.start()
    squid = Squid(args.work / "squid", "") if args.plain_squid else Squid(args.work / "squid")
    try:
        squid.start()
        publisher = Publisher(args.work / "keys", "bench")
        # The new main program: the stand-in with bytes after its image,
        # which Windows does not load.
        main_v2 = args.stand_in.read_bytes() + b"\0" * 300_000
        lines = [(MAIN, main_v2, T_LOCAL + 3600)]
        lines += [(name, library(name, size, b"v2"), T_LOCAL + 3600) for name, size in LIBRARIES.items()]
        folder = site / FOLDER
        list_bytes = publisher.publish2(folder, lines, int(time.strftime("%Y%m%d%H%M%S", time.gmtime())),
                                        time.time() + 86400, SCOPE)
        one_copy = len(list_bytes) + sum(len(data) for _, data, _ in lines)
        server = [("URL", origin.url + FOLDER + "/"), ("PUBLICKEY", publisher.public_key), ("SCOPE", SCOPE),
                  ("PROXY", f"127.0.0.1:{squid.port}")]
        origin.new_requests()
        if args.one_gives_up:
            largest = max(lines, key=lambda line: len(line[1]))[1]
            subprocess.run(["curl", "-s", "-o", "/dev/null", "--max-time", "1", "-x", f"http://127.0.0.1:{squid.port}",
                            origin.url + FOLDER + "/" + object_name(largest)], timeout=30)
            time.sleep(2)  # what Squid goes on fetching, it fetches now
        # Desk 1's requests are its own; the origin's count includes the
        # given-up fetch.
        squid_seen = squid_lines(squid, 0)[1]
        desks = []
        apps = [args.work / f"desk{desk + 1}" for desk in range(args.desks)]
        for app in apps:
            lay_out_app(app, args.updater, args.stand_in, server)
        if args.together:
            seconds = start_together(apps, logs)
        for desk, app in enumerate(apps):
            if not args.together:
                seconds, _ = timed_start(app, UPDATER, logs, f"desk{desk + 1}")
            for name, data, _ in lines:
                if (app / name).read_bytes() != data:
                    raise RuntimeError(f"desk {desk + 1}: {name} is not the signed bytes")
            if args.together and desk > 0:
                continue
            time.sleep(0.3)  # both logs are written after the reply
            at_origin = [(r.method, r.path, r.status, r.body_bytes) for r in origin.new_requests()]
            through, squid_seen = squid_lines(squid, squid_seen)
            desks.append({"seconds": seconds, "requests": len(through), "squid": squid_verdicts(through),
                          "origin": at_origin, "origin_bytes": sum(r[3] for r in at_origin)})
        objects = {"/" + FOLDER + "/" + object_name(data): name for name, data, _ in lines}
        per_object = {name: sum(1 for d in desks for r in d["origin"] if r[1] == path and r[2] == 200)
                      for path, name in objects.items()}
        result = {"desks": args.desks, "together": args.together, "plain_squid": args.plain_squid,
                  "origin_rate": args.origin_rate, "one_gives_up": args.one_gives_up,
                  "one_copy": one_copy, "list_bytes": len(list_bytes),
                  "object_bytes": {name: len(data) for name, data, _ in lines},
                  "origin_bytes": sum(d["origin_bytes"] for d in desks),
                  "origin_requests": sum(len(d["origin"]) for d in desks),
                  "object_fetches_at_origin": per_object, "per_desk": desks}
        args.result.write_text(json.dumps(result))
    finally:
        squid.stop()
        origin.stop()


if __name__ == "__main__":
    main()

"""The run log beside the updater, read the way an administrator would after
a user's call: what a first run did, why a run fetched nothing, which install
step failed and with which system error, and that the log itself never
changes what a run does."""
import os
import re

from . import files, runlog
from .checks import T_LOCAL, T_SERVER, T_SERVER_OLD, expect_installed, expect_main_started, \
    expect_only_oracle_warning, find
from .context import DATABASE, MAIN, RUN_LOG, UPDATER, Scenario
from .servers import free_port
from .winpath import win

LOG = RUN_LOG
LIMIT = 1024 * 1024
NET_LINE = re.compile(r"^(HEAD|GET) (\S+): (?:(\d{3}), )?(?:length \d+, |(\d+) bytes received, )?(\d+) ms, (.*)$")


def read_blocks(s: Scenario, what: str) -> list:
    try:
        return runlog.read(s.app / LOG)
    except ValueError as error:
        s.failures.append(f"{what}: {error}")
        return []


def net_lines(block: list) -> list:
    """(method, url, status, bytes received, connection and failure) of each request line."""
    out = []
    for message in runlog.messages(block, "net"):
        match = NET_LINE.match(message)
        if match:
            method, url, status, received, _, rest = match.groups()
            out.append((method, url, int(status) if status else None, int(received) if received else None, rest))
        else:
            out.append(("?", message, None, None, ""))
    return out


def expect_block_frame(s: Scenario, block: list, what: str) -> None:
    """Start line with version and executable, settings summary, the run's
    total time at the end, times in order in this machine's zone."""
    if not s.expect(len(block) >= 3, f"{what}: a block of {len(block)} lines"):
        return
    s.expect_equal(block[0].message, f"VxUpdate {runlog.version(s.build.dir)} started: {win(s.app)}\\{UPDATER}",
                   f"{what}: start line")
    s.expect(re.fullmatch(r"run ended after \d+\.\d{3} s", block[-1].message), f"{what}: last line "
                                                                               f"{block[-1].message!r}")
    s.expect(all(a.time <= b.time for a, b in zip(block, block[1:])), f"{what}: times out of order")
    s.expect_equal({line.offset for line in block}, {runlog.local_offset()}, f"{what}: offsets from UTC")


def log_first_run(s: Scenario) -> None:
    """A first run records every request with its status and connection,
    every decision with the two times compared, every install step and the
    start of the main program; a second run only asks, on one connection."""
    nginx = s.nginx()
    korean = s.texts["kColumnFile"] + ".dat"
    main_v2 = s.main_program(b"v2")
    s.publish("main.exe", main_v2, T_SERVER)
    s.publish("lib.dll", b"library" * 100, T_SERVER + 60)
    files.put(s.site / os.fsdecode(korean.encode("cp949").lower()), b"korean name", T_SERVER)
    s.install_updater()
    settings = s.write_settings(nginx.url, [MAIN, "lib.dll", korean], param="/x", extra=[DATABASE])
    s.publish("vxupdate.exe", s.build.updater.read_bytes(), T_SERVER_OLD)
    s.publish("vxupdate.ini", settings, T_SERVER_OLD)

    result = s.run()
    s.expect_clean_run(result, "first run")
    expect_installed(s, korean, b"korean name", T_SERVER, "first run")
    requests = nginx.new_requests()
    blocks = read_blocks(s, "first run")
    if not s.expect_equal(len(blocks), 1, "first run: blocks in the log"):
        return
    block = blocks[0]
    expect_block_frame(s, block, "first run")
    s.expect(f"URL {nginx.url}, 5 files to check (section LIST and the updater's own), main program "
             f'"{MAIN}", log level normal' in block[1].message, f"first run: settings line {block[1].message!r}")

    base = nginx.url.rstrip("/")
    logged = [(m, u, st) for m, u, st, _, _ in net_lines(block)]
    s.expect_equal(logged, [(r.method, base + r.target, r.status) for r in requests],
                   "first run: requests in the log against the server's access log")
    received = {u: n for m, u, _, n, _ in net_lines(block) if m == "GET"}
    s.expect_equal(received, {base + r.target: r.body_bytes for r in requests if r.method == "GET"},
                   "first run: bytes received per GET")
    connections = [rest for *_, rest in net_lines(block)]
    s.expect(connections[:1] == ["new connection"] and all(c == "reused connection" for c in connections[1:]),
             f"first run: connections {connections}")

    def newer(name, size, server_time):
        return (f"{name}: newer on the server, to fetch, {size} bytes (server {runlog.utc_text(server_time)}, "
                f"local no copy, compared to the minute)")

    def current(name):
        local = runlog.utc_text((s.app / name).stat().st_mtime)
        return (f"{name}: current (server {runlog.utc_text(T_SERVER_OLD)}, local {local}, "
                f"compared to the minute)")

    s.expect_equal(runlog.messages(block, "check"),
                   [newer(MAIN, len(main_v2), T_SERVER), newer("lib.dll", 700, T_SERVER + 60),
                    newer(korean, 11, T_SERVER), current(UPDATER), current("VxUpdate.ini")],
                   "first run: decisions")
    s.expect_equal(runlog.messages(block, "install"),
                   [f"{n}: move the new copy over the current one: done" for n in (MAIN, "lib.dll", korean)], "first run: install steps")
    finish = runlog.messages(block, "finish")
    s.expect(len(finish) >= 3 and finish[0].startswith("midas.dll: nothing to register"),
             f"first run: close-time lines {finish}")
    s.expect(any(re.fullmatch(re.escape(f'start main program: "{win(s.app)}\\{MAIN}" /x -> started, process ') +
                              r"\d+", m) for m in finish), f"first run: start of the main program in {finish}")
    s.expect("main program started and ready for input" in finish, f"first run: launch outcome in {finish}")
    oracle_box = "message box: " + s.texts["kOracleMissingLine1"] + "; " + s.texts["kOracleMissingLine2"]
    s.expect(oracle_box in runlog.messages(block, "window"),
             f"first run: the Oracle warning, in Korean, among {runlog.messages(block, 'window')}")
    s.expect_equal(runlog.messages(block, "alias"), ["no Oracle client home in the registry"], "first run: alias")

    result = s.run()
    s.expect_clean_run(result, "second run")
    requests = nginx.new_requests()
    blocks = read_blocks(s, "second run")
    if not s.expect_equal(len(blocks), 2, "second run: blocks in the log"):
        return
    block = blocks[1]
    expect_block_frame(s, block, "second run")
    s.expect_equal([(m, u) for m, u, *_ in net_lines(block)], [(r.method, base + r.target) for r in requests],
                   "second run: requests")
    s.expect(all(d.split(": ", 1)[1].startswith("current (") for d in runlog.messages(block, "check")),
             f"second run: decisions {runlog.messages(block, 'check')}")
    s.expect_equal(runlog.messages(block, "install"), [], "second run: install steps")


def lay_out(s: Scenario, url: str, label: str) -> None:
    s.new_app(label)
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    files.put(s.app / "lib.dll", b"old library", T_LOCAL)
    s.write_settings(url, [MAIN, "lib.dll"])


def log_faults(s: Scenario) -> None:
    """A server that is down gives one clear reason for every file; a locked
    file's failed install step carries the system's error code; a log held
    open by another program is skipped and the run does what it would have
    done anyway."""
    port = free_port()
    lay_out(s, f"http://127.0.0.1:{port}/", "down")
    result = s.run()
    s.expect_clean_run(result, "server down")
    expect_main_started(s, 0, "", "server down")
    blocks = read_blocks(s, "server down")
    if s.expect_equal(len(blocks), 1, "server down: blocks"):
        block = blocks[0]
        lines = net_lines(block)
        names = [MAIN, "lib.dll", UPDATER, "VxUpdate.ini"]
        # A refused connection ends the check: only the first name is asked.
        s.expect_equal([u for _, u, *_ in lines], [f"http://127.0.0.1:{port}/{MAIN.lower()}"],
                       "server down: requests")
        reasons = {rest for *_, rest in lines}
        s.expect(len(reasons) == 1 and next(iter(reasons)).startswith(
            "no connection; failed: connection failed: Socket Error # 10061; Connection refused."),
                 f"server down: reasons {reasons}")
        s.expect_equal(runlog.messages(block, "check"),
                       [f"{names[0]}: missing on the server (its request failed), not fetched"] +
                       [f"{n}: not asked, the server stopped answering earlier in this check, not fetched"
                        for n in names[1:]],
                       "server down: decisions")
        s.expect(all(line.level == "WARN" for line in block if line.area in ("net", "check")),
                 "server down: failures are warnings")

    nginx = s.nginx()
    s.publish("lib.dll", b"new library", T_SERVER)
    s.publish("main.exe", s.main_program(b"v1"), T_SERVER_OLD)
    lay_out(s, nginx.url, "locked")
    lock = s.lock(s.app / "lib.dll")
    result = s.run()
    lock.release()
    s.expect_clean_run(result, "locked")
    s.expect_equal((s.app / "lib.dll").read_bytes(), b"old library", "locked: lib.dll")
    blocks = read_blocks(s, "locked")
    if s.expect_equal(len(blocks), 1, "locked: blocks"):
        steps = runlog.messages(blocks[0], "install")
        failed = [m for m in steps if re.fullmatch(r"lib\.dll: .*: failed, error 32 \(.+\)", m)]
        s.expect(failed and all(m.startswith("lib.dll: ") for m in steps), f"locked: install steps {steps}")

    # The same update twice, the second time with the log held open: only
    # the log may differ.
    outcomes = []
    for label, hold in (("log-free", False), ("log-held", True)):
        lay_out(s, nginx.url, label)
        earlier = b"\xef\xbb\xbfan earlier run\r\n"
        files.put(s.app / LOG, earlier)
        lock = s.lock(s.app / LOG) if hold else None
        result = s.run()
        if lock:
            lock.release()
        s.expect_clean_run(result, label)
        expect_main_started(s, 0, "", label)
        expect_only_oracle_warning(s, result, label)
        # Times of the copies made for each case differ; names, bytes, boxes and rows may not.
        outcomes.append(({k: (v.size, v.digest) for k, v in s.app_files().items()},
                         result.messages(), [(cells[0], cells[3], image) for cells, image in result.rows()]))
        log = (s.app / LOG).read_bytes()
        if hold:
            s.expect_equal(log, earlier, f"{label}: the held log")
            s.expect(find(s.app, LOG + ".1") is None, f"{label}: a held log was moved aside")
        else:
            s.expect(log.startswith(earlier) and len(log) > len(earlier), f"{label}: the log did not grow")
    if len(outcomes) == 2:
        s.expect_equal(outcomes[1][0], outcomes[0][0], "log held: files of the run")
        s.expect_equal(outcomes[1][1:], outcomes[0][1:], "log held: message boxes and rows")


def log_rotation(s: Scenario) -> None:
    """A log of exactly 1 MiB is kept and grows; above it, the next run moves
    it to VxUpdate.log.1 (replacing the older one) and starts afresh. The
    level comes from [LOG] LEVEL: debug adds reply heads, off writes nothing."""
    nginx = s.nginx()
    s.publish("main.exe", s.main_program(b"v1"), T_SERVER_OLD)
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    s.write_settings(nginx.url, [MAIN])
    line = b"2020-01-02 03:04:05.000 +00:00 INFO  run     " + b"x" * 53 + b"\r\n"
    at_limit = b"\xef\xbb\xbf" + line * ((LIMIT - 3) // len(line))
    at_limit += b"y" * (LIMIT - len(at_limit) - 2) + b"\r\n"
    assert len(at_limit) == LIMIT
    files.put(s.app / LOG, at_limit)
    files.put(s.app / (LOG + ".1"), b"the oldest log")

    result = s.run()
    s.expect_clean_run(result, "at the limit")
    log = (s.app / LOG).read_bytes()
    s.expect_equal((s.app / (LOG + ".1")).read_bytes(), b"the oldest log", "at the limit: VxUpdate.log.1")
    s.expect(log.startswith(at_limit) and log[len(at_limit):len(at_limit) + 2] == b"\r\n",
             "at the limit: the run's block was not appended after a blank line")
    try:
        appended = runlog.parse(b"\xef\xbb\xbf" + log[len(at_limit) + 2:])
        s.expect_equal(len(appended), 1, "at the limit: blocks appended")
    except ValueError as error:
        s.failures.append(f"at the limit: {error}")

    s.write_settings(nginx.url, [MAIN], extra=[("LOG", [("LEVEL", "Debug")])])
    result = s.run()
    s.expect_clean_run(result, "above the limit")
    s.expect_equal((s.app / (LOG + ".1")).read_bytes(), log, "above the limit: VxUpdate.log.1")
    blocks = read_blocks(s, "above the limit")
    if s.expect_equal(len(blocks), 1, "above the limit: blocks in the new log"):
        expect_block_frame(s, blocks[0], "above the limit")
        s.expect("log level debug" in blocks[0][1].message, f"above the limit: {blocks[0][1].message!r}")
        heads = [line.message for line in blocks[0] if line.level == "DEBUG"]
        s.expect(len(heads) == 3 and heads[0].startswith("reply HTTP/1.1 200 OK | ") and "| last-modified: " in
                 heads[0] and all(h.startswith("reply HTTP/1.1 404 Not Found | ") for h in heads[1:]),
                 f"debug: reply heads {heads}")

    before = (s.app / LOG).read_bytes()
    s.write_settings(nginx.url, [MAIN], extra=[("LOG", [("LEVEL", "off")])])
    result = s.run()
    s.expect_clean_run(result, "level off")
    expect_main_started(s, 2, "", "level off")
    s.expect_equal((s.app / LOG).read_bytes(), before, "level off: the log")

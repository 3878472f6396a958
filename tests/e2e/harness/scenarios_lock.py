"""Scenarios about who can keep the updater from running, and what an
elevated run trusts: the single-instance lock is a file in Update that only
the folder's writers can hold, so names any user can make stop nothing and
what is planted at the lock's name never holds a run or its main program;
a run with the administrators' rights refuses a folder that others may
change."""
import os
import subprocess
import time

from . import files, runlog, wine
from .checks import T_LOCAL, T_SERVER, expect_installed, expect_main_started, expect_unchanged
from .context import DATABASE, MAIN, RUN_LOG, Scenario, instance_lock_file, legacy_mutex_names
from .scenarios_deploy import PROMPT_START_SECONDS, temp_logs
from .winpath import win


def _prepare(s: Scenario, nginx=None):
    nginx = nginx or s.nginx()
    main_v2 = s.main_program(b"v2")
    s.publish("main.exe", main_v2, T_SERVER)
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    s.write_settings(nginx.url, [MAIN], extra=[DATABASE])
    return nginx, main_v2


def lock_squatted_names(s: Scenario) -> None:
    """Another process holds every name updaters once locked with, the
    folder's Global and Local mutex and the bare one, each with an access
    list that denies everyone: the updater neither sees them nor waits,
    and its run updates and starts the main program."""
    nginx, main_v2 = _prepare(s)
    ready = s.logs / "squat.ready"
    stop = s.logs / "squat.stop"
    squatter = wine.start([win(s.build.helper), "squat", win(ready), win(stop), *legacy_mutex_names(s.app)],
                          s.logs, "squat")
    deadline = time.monotonic() + 30
    while not ready.exists() and squatter.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    try:
        if not s.expect(ready.exists(), f"the names could not be held (helper exit {squatter.poll()})"):
            return
        result = s.run()
    finally:
        stop.touch()
        wine.wait(squatter, 10)
    s.expect_clean_run(result, "names held elsewhere")
    expect_installed(s, MAIN, main_v2, T_SERVER, "names held elsewhere")
    expect_main_started(s, 0, "", "names held elsewhere")
    s.expect(not instance_lock_file(s.app).exists(), "names held elsewhere: the lock file stayed")


def lock_planted(s: Scenario) -> None:
    """What a writer of the folder may leave at Update\\vxupdate.lock: a
    plain file (a power cut's leftover) is taken over and the run updates;
    a folder or a pipe never holds the run: it ends promptly, starts the
    main program, and stores nothing where it could not take its lock. A
    read-only file is refused on Windows and taken over by Wine under a
    superuser: either way the run goes on. (A host symbolic link is left
    out: Wine follows it where Windows opens a link as itself.)"""
    outside = s.dir / "outside.bin"
    cases = [
        ("stale file", lambda p: p.write_bytes(b""), True),
        ("folder", lambda p: p.mkdir(), False),
        ("pipe", lambda p: os.mkfifo(p), False),
        ("read-only file", lambda p: (p.write_bytes(b""), p.chmod(0o444)), None),
    ]
    nginx = s.nginx()
    for label, plant, updates in cases:
        s.new_app(label.replace(" ", "-"))
        nginx, main_v2 = _prepare(s, nginx)
        nginx.new_requests()
        files.put(outside, b"keep me")
        lock = instance_lock_file(s.app)
        lock.parent.mkdir()
        plant(lock)
        before = s.app_files()
        result = s.run(timeout=60)
        s.expect_clean_run(result, label)
        expect_main_started(s, 0, "", label)
        s.expect_equal(outside.read_bytes(), b"keep me", f"{label}: the file outside")
        if updates is True:
            expect_installed(s, MAIN, main_v2, T_SERVER, label)
            s.expect(not os.path.lexists(lock), f"{label}: the lock file stayed")
        elif updates is False:
            s.expect(result.seconds < PROMPT_START_SECONDS, f"{label}: the updater took {result.seconds:.1f} s")
            expect_unchanged(s, before, label)
            s.expect_equal(nginx.new_requests(), [], f"{label}: requests to the server")
            block = runlog.last_block(s.app / RUN_LOG)
            errors = [line.message for line in block if line.level == "ERROR"]
            s.expect(any("vxupdate.lock" in m and "nothing is checked or stored" in m for m in errors),
                     f"{label}: the log's reason: {errors}")
        if lock.is_dir() and not lock.is_symlink():
            lock.rmdir()
        elif os.path.lexists(lock):
            lock.chmod(0o644) if not lock.is_symlink() else None
            lock.unlink()
        outside.unlink()


def elevated_untrusted_folder(s: Scenario) -> None:
    """Under Wine every program runs with the administrators' rights, as a
    SYSTEM task does. A program folder that everyone may write is refused:
    nothing is asked, installed or started, and the reason, naming the
    folder and Everyone, goes to the run log in the temporary folder, not
    beside the program. The same folder with read and execute for everyone
    runs as usual."""
    nginx, main_v2 = _prepare(s)
    for log in temp_logs():
        log.unlink()
    before = s.app_files()
    os.chmod(s.app, 0o777)
    try:
        result = s.run()
    finally:
        os.chmod(s.app, 0o755)
    s.expect_clean_run(result, "folder everyone may write")
    s.expect_equal(s.runs(), [], "folder everyone may write: starts of the main program")
    s.expect_equal(nginx.new_requests(), [], "folder everyone may write: requests to the server")
    expect_unchanged(s, before, "folder everyone may write")
    s.expect(not (s.app / "Update").exists(), "folder everyone may write: Update was made")
    s.expect(not (s.app / RUN_LOG).exists(), "folder everyone may write: a run log beside the program")
    logs = temp_logs()
    if s.expect(len(logs) == 1, f"folder everyone may write: run logs in the temporary folders: {logs}"):
        errors = [line.message for line in runlog.last_block(logs[0]) if line.level == "ERROR"]
        s.expect(len(errors) == 1 and "elevated run refused" in errors[0] and win(s.app) in errors[0]
                 and "S-1-1-0" in errors[0], f"folder everyone may write: the log's reason: {errors}")
        logs[0].unlink()

    result = s.run()
    s.expect_clean_run(result, "folder everyone may read")
    expect_installed(s, MAIN, main_v2, T_SERVER, "folder everyone may read")
    expect_main_started(s, 0, "", "folder everyone may read")

"""The unchanged morning with the signed list: the desk keeps the last list it
accepted and asks nginx for it with If-None-Match / If-Modified-Since; nginx
answers 304 itself. With WINDOW=work such a start costs one small request,
shows no window and starts the main program. A republished list is fetched
whole; a damaged kept list costs one unconditional request; a kept list that
has expired is refused although nginx calls it unchanged."""
import hashlib
import os
import time
import urllib.request

from . import files, runlog
from .checks import T_LOCAL, T_SERVER_OLD, expect_main_started
from .context import MAIN, Scenario
from .scenarios_signed import SEQUENCE, WEEK, expect_one_refusal_box
from .scenarios_window import WORK, OracleClient, expect_no_window
from .signing import MANIFEST, Publisher

FOLDER = "sales"
KEPT = "Update/vxupdate.kept"
VALIDATORS = "Update/vxupdate.kept.validators"


def check_lines(s: Scenario) -> list:
    return runlog.messages(runlog.last_block(s.app / "VxUpdate.log"), "check")


def list_requests(nginx) -> list:
    """(status, body bytes) of the list requests of the last run; fails on any other request."""
    return [(r.status, r.body_bytes) if r.path == f"/{FOLDER}/{MANIFEST}" else (r.method, r.path)
            for r in nginx.new_requests()]


def conditional_list(s: Scenario) -> None:
    nginx = s.nginx()
    folder = s.site / FOLDER
    publisher = Publisher(s.dir / "keys", "publisher")
    main_v1 = s.main_program(b"v1")
    s.install_updater()
    files.put(s.app / MAIN, main_v1, T_LOCAL)
    s.write_settings(nginx.url + FOLDER + "/", [MAIN], param="/c",
                     server=[("PUBLICKEY", publisher.public_key)], program=[WORK])
    lines = [(MAIN, main_v1, T_LOCAL)]
    first = publisher.publish2(folder, lines, SEQUENCE, time.time() + WEEK, FOLDER)
    starts = 0

    with OracleClient(s):
        what = "first start"
        result = s.run()
        expect_no_window(s, result, starts, "/c", what)
        starts += 1
        s.expect_equal(list_requests(nginx), [(200, len(first))], f"{what}: requests")
        s.expect_equal((s.app / KEPT).read_bytes() if (s.app / KEPT).exists() else None, first, f"{what}: {KEPT}")

        what = "second start, list unchanged"
        result = s.run()
        expect_no_window(s, result, starts, "/c", what)
        starts += 1
        s.expect_equal(list_requests(nginx), [(304, 0)], f"{what}: requests")
        checks = check_lines(s)
        s.expect(any(m.startswith(f"{MANIFEST}: list unchanged (304)") for m in checks),
                 f"{what}: no 'list unchanged (304)' in {checks}")

        # A republication of the same files: nginx's tag changes with the
        # file's time, the list is fetched whole and kept instead.
        what = "republished"
        second = publisher.publish2(folder, lines, SEQUENCE + 1, time.time() + WEEK, FOLDER)
        later = time.time() + 5
        os.utime(folder / MANIFEST, (later, later))
        result = s.run()
        expect_no_window(s, result, starts, "/c", what)
        starts += 1
        s.expect_equal(list_requests(nginx), [(200, len(second))], f"{what}: requests")
        s.expect_equal((s.app / KEPT).read_bytes(), second, f"{what}: {KEPT}")

        what = "damaged kept list"
        (s.app / KEPT).write_bytes(second[:-20] + b"A" * 20)
        result = s.run()
        expect_no_window(s, result, starts, "/c", what)
        starts += 1
        s.expect_equal(list_requests(nginx), [(200, len(second))], f"{what}: requests")
        s.expect_equal((s.app / KEPT).read_bytes(), second, f"{what}: {KEPT} not restored")

        # The server holds an expired list, and the desk keeps the same bytes
        # with nginx's own validators for them (as a desk would that took it
        # while it was valid): nginx answers 304, the kept copy is refused
        # for its expiry, one unconditional request brings the same list,
        # refused as well.
        what = "expired kept list"
        expired = publisher.publish2(folder, lines, SEQUENCE + 2, time.time() - 3600, FOLDER)
        logged = len(nginx.requests())
        with urllib.request.urlopen(nginx.url + FOLDER + "/" + MANIFEST, timeout=10) as reply:
            etag, modified = reply.headers["ETag"], reply.headers["Last-Modified"]
        # nginx logs a request after its reply has gone: wait for the line,
        # so that it is not taken for one of the run's.
        deadline = time.monotonic() + 10
        while len(nginx.requests()) <= logged and time.monotonic() < deadline:
            time.sleep(0.05)
        nginx.new_requests()
        (s.app / KEPT).write_bytes(expired)
        (s.app / VALIDATORS).write_bytes(
            f"vxupdate-kept-list 1\nsha256 {hashlib.sha256(expired).hexdigest()}\n"
            f"etag {etag}\nlast-modified {modified}\n".encode())
        result = s.run()
        s.expect_clean_run(result, what)
        s.expect_equal(list_requests(nginx), [(304, 0), (200, len(expired))], f"{what}: requests")
        expect_one_refusal_box(s, result, "kManifestExpired", what)
        expect_main_started(s, starts, "/c", what)
        checks = check_lines(s)
        s.expect(any(m.startswith(f"{MANIFEST}: kept copy refused (") for m in checks),
                 f"{what}: no kept copy refusal in {checks}")
        s.expect(not (s.app / KEPT).exists(), f"{what}: the expired list is still kept")

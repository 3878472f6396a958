"""Files that travel as binary patches: the Windows vxpublish lists a patch
from every older build it keeps to the new one, the desk takes the one made
from the copy it holds and rebuilds the file from it. A copy changed by
hand, or a patch damaged on the server, costs the full object in the same
run, silently for the user. nginx's access log tells which objects were
sent and how many bytes each took."""
import hashlib
import random

from . import files, runlog
from .checks import (RECEIVING_FOLDER, T_LOCAL, T_SERVER, T_SERVER_OLD, expect_installed, expect_main_started,
                     expect_only_oracle_warning)
from .context import MAIN, Scenario
from .scenarios_objects import FOLDER, Desk, list_get
from .scenarios_signed import expect_nothing_staged
from .signing import MANIFEST, object_name

LIB = "lib.dll"
SIZE = 256 * 1024


def builds() -> tuple:
    """Two builds of a library that does not compress on its own: the second
    with a few small edits, as a rebuilt program has."""
    rnd = random.Random(27)
    v1 = bytearray(rnd.randbytes(SIZE))
    v2 = bytearray(v1)
    for at in (1000, 70000, 200000):
        v2[at:at + 64] = rnd.randbytes(64)
    v2[150000:150000] = rnd.randbytes(300)
    return bytes(v1), bytes(v2)


def listed_patch(desk: Desk, base: bytes) -> str:
    """The object name of the patch the served list names for `LIB` from `base`."""
    digest = hashlib.sha256(base).hexdigest()
    for line in (desk.folder / MANIFEST).read_bytes().decode("ascii").splitlines():
        fields = line.split(" ")
        if fields[0] == "patch" and fields[1] == LIB and fields[2] == digest:
            return "objects/" + fields[3]
    raise AssertionError(f"no patch listed for {LIB} from {digest}")


def run(desk: Desk, what: str) -> list:
    """A clean run that starts the main program; the object requests nginx
    answered, as (path below the folder, status, body bytes)."""
    s = desk.s
    result = s.run()
    s.expect_clean_run(result, what)
    expect_only_oracle_warning(s, result, what)
    expect_main_started(s, desk.starts, "", what)
    desk.starts += 1
    sent = [(r.path[len(FOLDER) + 2:], r.status, r.body_bytes) for r in desk.nginx.new_requests()]
    # The list comes whole, or as "unchanged" when the desk keeps it already.
    whole, unchanged = (MANIFEST, 200, (desk.folder / MANIFEST).stat().st_size), (MANIFEST, 304, 0)
    s.expect(sent[:1] in ([whole], [unchanged]), f"{what}: list request {sent[:1]}, expected {whole} or {unchanged}")
    return sent[1:]


def fetch_lines(s: Scenario) -> list:
    return [line.message for line in runlog.last_block(s.app / "VxUpdate.log") if line.area == "fetch"]


def expect_no_patch_left(s: Scenario, what: str) -> None:
    """The patch is received into a part file beside the partial file; none
    outlives the run, whether the patch was used or not."""
    receiving = s.app / "Update" / RECEIVING_FOLDER
    left = sorted(e.name for e in receiving.iterdir()) if receiving.is_dir() else []
    s.expect(left == [], f"{what}: left in Update/{RECEIVING_FOLDER}: {left}")


def upload_and_sign(desk: Desk, data: bytes, mtime: int) -> None:
    files.put(desk.folder / LIB, data, mtime)
    desk.sign()


def patch_update_rollback(s: Scenario) -> None:
    """v1 installed whole; v2 travels as a patch of under 10% of the file;
    v1 signed again (a roll-back) travels as a patch too."""
    desk = Desk(s, [LIB])
    files.put(s.app / MAIN, s.main_program(b"v0"), T_LOCAL)
    v1, v2 = builds()

    upload_and_sign(desk, v1, T_SERVER_OLD)
    s.expect_equal(run(desk, "v1"), [(object_name(v1), 200, SIZE)], "v1: the full object")
    expect_installed(s, LIB, v1, T_SERVER_OLD, "v1")

    upload_and_sign(desk, v2, T_SERVER)
    patch = listed_patch(desk, v1)
    sent = run(desk, "v2")
    s.expect_equal([(p, status) for p, status, _ in sent], [(patch, 200)], "v2: only the patch")
    s.expect(sent and sent[0][2] * 10 <= len(v2), f"v2: the patch took {sent[0][2] if sent else '?'} bytes of {len(v2)}")
    expect_installed(s, LIB, v2, T_SERVER, "v2")
    expect_nothing_staged(s, "v2")
    expect_no_patch_left(s, "v2")
    s.expect(any(m.startswith(f"{LIB}: rebuilt from a patch of") for m in fetch_lines(s)),
             f"v2: no patch line in {fetch_lines(s)}")

    upload_and_sign(desk, v1, T_SERVER_OLD)
    back = listed_patch(desk, v2)
    sent = run(desk, "v1 signed again")
    s.expect_equal([(p, status) for p, status, _ in sent], [(back, 200)], "v1 signed again: only the patch")
    s.expect(sent and sent[0][2] * 10 <= len(v1), "v1 signed again: the patch is not small")
    expect_installed(s, LIB, v1, T_SERVER_OLD, "v1 signed again")


def patch_fallbacks(s: Scenario) -> None:
    """A copy changed by hand has no patch: the full object, no patch asked.
    A damaged patch on the server: asked, refused, the full object in the
    same run, the file correct, no box, the reason in the run log."""
    desk = Desk(s, [LIB])
    files.put(s.app / MAIN, s.main_program(b"v0"), T_LOCAL)
    v1, v2 = builds()
    upload_and_sign(desk, v1, T_SERVER_OLD)
    upload_and_sign(desk, v2, T_SERVER)
    patch = listed_patch(desk, v1)

    edited = v1[:-1] + bytes([v1[-1] ^ 1])
    files.put(s.app / LIB, edited, T_LOCAL)
    s.expect_equal(run(desk, "changed by hand"), [(object_name(v2), 200, SIZE + 300)], "changed by hand")
    expect_installed(s, LIB, v2, T_SERVER, "changed by hand")
    s.expect(any("no patch listed for the local copy's SHA-256" in m for m in fetch_lines(s)),
             f"changed by hand: {fetch_lines(s)}")

    files.put(s.app / LIB, v1, T_LOCAL)
    damaged = bytearray((desk.folder / patch).read_bytes())
    damaged[len(damaged) // 2] ^= 0x40
    (desk.folder / patch).write_bytes(bytes(damaged))
    sent = run(desk, "damaged patch")
    s.expect_equal([(p, status) for p, status, _ in sent], [(patch, 200), (object_name(v2), 200)],
                   "damaged patch: the patch, then the full object")
    expect_installed(s, LIB, v2, T_SERVER, "damaged patch")
    expect_nothing_staged(s, "damaged patch")
    expect_no_patch_left(s, "damaged patch")
    # Refused on its SHA-256 before a byte of it was decoded.
    s.expect(any(m.startswith(f"{LIB}: patch not used (patch damaged: hash mismatch)") for m in fetch_lines(s)),
             f"damaged patch: {fetch_lines(s)}")

"""Keys with roles: the desk pins the offline root; the lists are signed by a
key the root delegates in the list's own "key" line, and the root may hand
its role on in a "root" line. Every key and line is made with the openssl
command line alone, as docs/manifest.md shows, so each accepted list also
checks that the signed texts meet. The desk walks the states in sequence:
what it accepted decides what it refuses next."""
import base64
import time

from . import files
from .checks import T_LOCAL, T_SERVER, expect_installed, expect_unchanged
from .context import MAIN, Scenario
from .scenarios_objects import FOLDER, Desk, list_get, object_gets
from .scenarios_signed import SEQUENCE, WEEK, expect_log_line, expect_nothing_staged, expect_one_refusal_box
from .signing import MANIFEST, Publisher, manifest2_body, object_name, utc_text

KEYS = "Update/vxupdate.keys"


def signed_by(key: Publisher, text: bytes) -> str:
    path = key.key.parent / "signed.tmp"
    path.write_bytes(text)
    signature = key.sign(path)
    path.unlink()
    return base64.b64encode(signature).decode("ascii")


def key_line(root: Publisher, signing: Publisher, generation: int, expires: float, scope: str = FOLDER) -> bytes:
    """The delegation: the root signs "vxupdate-key FIELDS\\n"; the line holds the same fields."""
    fields = f"{generation} {utc_text(expires)} {scope} {signing.public_key}"
    signature = signed_by(root, f"vxupdate-key {fields}\n".encode())
    return f"key {fields} {signature}\n".encode()


def root_line(old: Publisher, new: Publisher) -> bytes:
    signature = signed_by(old, f"vxupdate-root {new.public_key}\n".encode())
    return f"root {new.public_key} {signature}\n".encode()


def stamp(sequence: int) -> int:
    """A file time an hour apart for each publication: the desk compares to the minute."""
    return T_SERVER + (sequence - SEQUENCE) * 3600


def publish(desk: Desk, signer: Publisher, extra: bytes, data: bytes, sequence: int) -> bytes:
    """The list for one file, the root's lines after the scope, signed by `signer`."""
    folder = desk.folder
    (folder / "objects").mkdir(parents=True, exist_ok=True)
    lines = [(MAIN, data, stamp(sequence))]
    (folder / object_name(data)).write_bytes(data)
    body = manifest2_body(lines, sequence, time.time() + WEEK, FOLDER)
    head_end = body.index(b"\nscope ") + 1
    head_end = body.index(b"\n", head_end) + 1
    body = body[:head_end] + extra + body[head_end:]
    text = body + b"signature " + signed_by(signer, body).encode() + b"\n"
    (folder / (MANIFEST + ".tmp")).write_bytes(text)
    (folder / (MANIFEST + ".tmp")).replace(folder / MANIFEST)
    return text


def keys_record(s: Scenario) -> bytes:
    path = s.app / KEYS
    return path.read_bytes() if path.exists() else b""


def expect_keys(s: Scenario, root: Publisher, desk_root: Publisher, generation: int, what: str) -> None:
    s.expect_equal(keys_record(s), (f"vxupdate-accepted-keys 1\npinned {root.public_key}\n"
                                    f"root {desk_root.public_key}\ngeneration {generation}\n").encode(),
                   f"{what}: {KEYS}")


def refused(desk: Desk, text_key: str, detail: str, what: str) -> None:
    s = desk.s
    before = s.app_files()
    record = keys_record(s)
    result = s.run()
    s.expect_clean_run(result, what)
    s.expect_equal(s.requests_seen(), [list_get()], f"{what}: requests")
    expect_unchanged(s, before, what)
    expect_nothing_staged(s, what, {"vxupdate.keys": record} if record else {})
    expect_one_refusal_box(s, result, text_key, what)
    expect_log_line(s, "check", MANIFEST + ": refused (", detail, what)
    s.expect_equal(keys_record(s), record, f"{what}: {KEYS} changed")
    desk.starts += 1


def keys_delegated(s: Scenario) -> None:
    """Generation 1 installs, an unchanged morning is one 304, generation 2
    installs and revokes 1; an expired delegation, one the root did not
    sign, and one for another folder are refused."""
    desk = Desk(s, [MAIN])
    root = desk.publisher
    signing1, signing2 = Publisher(s.dir / "keys", "signing1"), Publisher(s.dir / "keys", "signing2")
    stranger = Publisher(s.dir / "keys", "stranger")
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    later = time.time() + 90 * 24 * 3600

    what = "generation 1"
    v2 = s.main_program(b"v2")
    publish(desk, signing1, key_line(root, signing1, 1, later), v2, SEQUENCE)
    desk.run(what, [list_get(), *object_gets(v2)])
    expect_installed(s, MAIN, v2, T_SERVER, what)
    expect_keys(s, root, root, 1, what)

    what = "unchanged morning"
    s.expect_clean_run(s.run(), what)
    statuses = [(r.path, r.status) for r in desk.nginx.new_requests()]
    s.expect_equal(statuses, [(f"/{FOLDER}/{MANIFEST}", 304)], f"{what}: requests")
    desk.starts += 1

    what = "generation 2"
    v3 = s.main_program(b"v3")
    publish(desk, signing2, key_line(root, signing2, 2, later), v3, SEQUENCE + 1)
    desk.run(what, [list_get(), *object_gets(v3)])
    expect_installed(s, MAIN, v3, stamp(SEQUENCE + 1), what)
    expect_keys(s, root, root, 2, what)

    v4 = s.main_program(b"v4")
    publish(desk, signing1, key_line(root, signing1, 1, later), v4, SEQUENCE + 2)
    refused(desk, "kManifestRevokedKey", "signing key revoked (generation 1, accepted before 2)",
            "generation 1 after 2")
    publish(desk, signing2, key_line(root, signing2, 2, time.time() - 3600), v4, SEQUENCE + 2)
    refused(desk, "kManifestExpired", "manifest expired (its key line of generation 2 expired",
            "expired delegation")
    publish(desk, signing2, key_line(stranger, signing2, 2, later), v4, SEQUENCE + 2)
    refused(desk, "kManifestBadSignature", "the key line (generation 2) is not signed by the root in force",
            "delegation by another key")
    publish(desk, signing2, key_line(root, signing2, 2, later, "stock"), v4, SEQUENCE + 2)
    refused(desk, "kManifestBadSignature", "its key line signs for scope \"stock\" only", "key line of another scope")


def keys_rotation(s: Scenario) -> None:
    """The root hands its role on: the desk follows the root line, records
    the new root, and from then on refuses what the old root signs."""
    desk = Desk(s, [MAIN])
    root = desk.publisher
    root2 = Publisher(s.dir / "keys", "root2")
    signing1, signing3 = Publisher(s.dir / "keys", "signing1"), Publisher(s.dir / "keys", "signing3")
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    later = time.time() + 90 * 24 * 3600

    what = "today's list by the root"
    v2 = s.main_program(b"v2")
    publish(desk, root, b"", v2, SEQUENCE)
    desk.run(what, [list_get(), *object_gets(v2)])
    s.expect_equal(keys_record(s), b"", f"{what}: {KEYS} written for a list without key lines")

    what = "one rotation"
    v3 = s.main_program(b"v3")
    publish(desk, signing3, root_line(root, root2) + key_line(root2, signing3, 3, later), v3, SEQUENCE + 1)
    desk.run(what, [list_get(), *object_gets(v3)])
    expect_installed(s, MAIN, v3, stamp(SEQUENCE + 1), what)
    expect_keys(s, root, root2, 3, what)

    what = "the same list again"
    desk.run(what, [list_get()])
    expect_keys(s, root, root2, 3, what)

    v4 = s.main_program(b"v4")
    publish(desk, signing1, key_line(root, signing1, 4, later), v4, SEQUENCE + 2)
    refused(desk, "kManifestBadSignature", "is not signed by the root in force", "the old root after rotation")

"""Signed updates: with [SERVER] PUBLICKEY set, the updater installs only what
a list signed by that key vouches for, fetched in two requests without any
HEAD. Every way the list or a file can be wrong installs nothing, names the
cause in one box under the application title, and still starts the main
program. Keys and signatures come from the openssl command line."""
import os
import time

from . import files, runlog
from .checks import (T_LOCAL, T_SERVER, T_SERVER_OLD, expect_installed, expect_main_started,
                     expect_only_oracle_warning, expect_rows, expect_unchanged, staging_entries)
from .context import MAIN, RunResult, Scenario
from .scenarios_update import LIBRARY, README, README_STAGED
from .signing import MANIFEST, SIGNATURE, Publisher

SEQUENCE = 20240305143742
WEEK = 7 * 24 * 3600
SEQUENCE_FILE = "Update/vxupdate.sequence"


def manifest_gets(with_signature: bool = True) -> list:
    gets = [("GET", "/" + MANIFEST)]
    return gets + [("GET", "/" + SIGNATURE)] if with_signature else gets


def expect_sequence(s: Scenario, sequence: int, what: str) -> None:
    path = s.app / SEQUENCE_FILE
    s.expect_equal(path.read_bytes() if path.exists() else None,
                   f"vxupdate-accepted-sequence {sequence}\n".encode(), f"{what}: {SEQUENCE_FILE}")


def expect_log_line(s: Scenario, area: str, start: str, detail: str, what: str) -> None:
    """The run's block of the log has an ERROR line in `area` that starts with
    `start` and names `detail`."""
    try:
        block = runlog.last_block(s.app / "VxUpdate.log")
    except ValueError as error:
        s.failures.append(f"{what}: {error}")
        return
    found = [line.message for line in block if line.area == area and line.level == "ERROR"
             and line.message.startswith(start) and detail in line.message]
    s.expect(found, f"{what}: no log line '{start}...{detail}...' in {[x.message for x in block if x.area == area]}")


def expect_one_refusal_box(s: Scenario, result: RunResult, text_key: str, what: str) -> None:
    """Exactly one box besides the Oracle warning: the cause, under the
    application title, owned by the update window."""
    text = s.texts[text_key]
    s.expect_equal(s.messages_besides_oracle(result), [(s.texts["kApplicationTitle"], text)], f"{what}: boxes")
    owners = [b.get("owner_class") for b in result.boxes if (b.get("texts") or [""])[0] == text]
    s.expect(owners == ["TVxUpdateMainForm"], f"{what}: owner of the box: {owners}")


def expect_nothing_staged(s: Scenario, what: str, verified=None) -> None:
    """Update holds nothing but the accepted sequence, the kept list with its
    validators, and, after a failed
    download pass, the copies fetched before the failure, which stay there
    as after any failed transfer: `verified` maps each such name to the
    bytes its signed line vouches for."""
    verified = verified or {}
    left = staging_entries(s.app)
    own = {"vxupdate.sequence", "vxupdate.kept", "vxupdate.kept.validators"}
    s.expect(set(left) <= {*own, *verified}, f"{what}: left in Update: {left}")
    for name, data in verified.items():
        if name in left:
            s.expect((s.app / "Update" / name).read_bytes() == data, f"{what}: Update/{name} is not the signed copy")


def signed_update(s: Scenario) -> None:
    """The list decides, not the server's file times: a file the server
    stamps older is fetched when the list says it is newer, and installed
    with the list's time. A later publication that leaves a file out shows
    that row as missing though the file is still on the server."""
    nginx = s.nginx()
    publisher = Publisher(s.dir / "keys", "publisher")
    main_v1, main_v2 = s.main_program(b"v1"), s.main_program(b"v2")
    s.install_updater()
    files.put(s.app / MAIN, main_v1, T_LOCAL)
    settings = s.write_settings(nginx.url, [MAIN, "Readme.txt", "LIB.DLL"], param="/signed",
                                server=[("PUBLICKEY", publisher.public_key)])
    # The server's own times are all older than the local copy: only the
    # list's times can make the updater fetch anything.
    updater = s.build.updater.read_bytes()
    for name, data in (("main.exe", main_v2), ("readme.txt", README), ("lib.dll", LIBRARY),
                       ("vxupdate.exe", updater), ("vxupdate.ini", settings)):
        s.publish(name, data, T_SERVER_OLD)
    lines = [(MAIN, main_v2, T_SERVER), ("Readme.txt", README, T_SERVER + 61),
             ("LIB.DLL", LIBRARY, T_SERVER + 3600 * 9), ("VxUpdate.exe", updater, T_SERVER_OLD),
             ("VxUpdate.ini", settings, T_SERVER_OLD)]
    publisher.publish(s.site, lines, SEQUENCE, time.time() + WEEK)

    result = s.run()
    s.expect_clean_run(result, "signed update")
    s.expect_equal(s.requests_seen(), manifest_gets() + [("GET", "/main.exe"), ("GET", "/readme.txt"),
                                                         ("GET", "/lib.dll")], "signed update: requests")
    expect_installed(s, MAIN, main_v2, T_SERVER, "signed update")
    expect_installed(s, "Readme.txt", README_STAGED, T_SERVER + 61, "signed update")
    expect_installed(s, "LIB.DLL", LIBRARY, T_SERVER + 3600 * 9, "signed update")
    backup = s.app / "Backup" / MAIN
    s.expect(backup.exists() and backup.read_bytes() == main_v1, "signed update: Backup/Main.exe is not v1")
    expect_nothing_staged(s, "signed update")
    expect_sequence(s, SEQUENCE, "signed update")
    expect_main_started(s, 0, "/signed", "signed update")
    expect_only_oracle_warning(s, result, "signed update")
    done = (s.texts["kStatusDone"], 1)
    expect_rows(s, result, [(MAIN, len(main_v2), *done), ("Readme.txt", len(README), *done),
                            ("LIB.DLL", len(LIBRARY), *done)], "signed update")

    # The next publication drops lib.dll from the list while a newer copy
    # stays on the server.
    s.publish("lib.dll", LIBRARY[::-1], T_SERVER + 3600 * 20)
    publisher.publish(s.site, [line for line in lines if line[0] != "LIB.DLL"], SEQUENCE + 1, time.time() + WEEK)
    before = s.app_files()
    result = s.run()
    s.expect_clean_run(result, "dropped file")
    s.expect_equal(s.requests_seen(), manifest_gets(), "dropped file: requests")
    expect_unchanged(s, before, "dropped file")
    expect_sequence(s, SEQUENCE + 1, "dropped file")
    expect_main_started(s, 1, "/signed", "dropped file")
    expect_only_oracle_warning(s, result, "dropped file")
    expect_rows(s, result, [("LIB.DLL", 0, s.texts["kStatusNoFile"], 2)], "dropped file")


class RefusalWorld:
    """One application folder with an old Main.exe and lib.dll, and a server
    whose newer copies a good list would install."""

    def __init__(self, s: Scenario):
        self.s = s
        self.nginx = s.nginx()
        self.publisher = Publisher(s.dir / "keys", "publisher")
        self.main_v2 = s.main_program(b"v2")
        self.lib_v2 = LIBRARY
        s.install_updater()
        files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
        files.put(s.app / "lib.dll", b"old library", T_LOCAL)
        s.write_settings(self.nginx.url, [MAIN, "lib.dll"], server=[("PUBLICKEY", self.publisher.public_key)])
        self.starts = 0

    def lines(self, mtime: int = T_SERVER) -> list:
        return [(MAIN, self.main_v2, mtime), ("lib.dll", self.lib_v2, mtime)]

    def serve_files(self) -> None:
        self.s.publish("main.exe", self.main_v2, T_SERVER)
        self.s.publish("lib.dll", self.lib_v2, T_SERVER)

    def publish(self, sequence: int = SEQUENCE, expires: float = None, lines=None, publisher=None) -> tuple:
        self.serve_files()
        return (publisher or self.publisher).publish(self.s.site, lines or self.lines(), sequence,
                                                     expires if expires is not None else time.time() + WEEK)

    def run(self, what: str, verified=None) -> RunResult:
        """A run that must change nothing but the accepted sequence (and the
        staging folder by the `verified` copies)."""
        s = self.s
        before = s.app_files()
        result = s.run()
        s.expect_clean_run(result, what)
        expect_unchanged(s, before, what)
        expect_nothing_staged(s, what, verified)
        expect_main_started(s, self.starts, "", what)
        self.starts += 1
        return result

    def expect_refused_list(self, result: RunResult, text_key: str, requests: list, detail: str, what: str) -> None:
        s = self.s
        s.expect_equal(s.requests_seen(), requests, f"{what}: requests")
        expect_one_refusal_box(s, result, text_key, what)
        expect_log_line(s, "check", MANIFEST + ": refused (", detail, what)
        no_file = (s.texts["kStatusNoFile"], 2)
        expect_rows(s, result, [(n, 0, *no_file) for n in (MAIN, "lib.dll", "VxUpdate.exe", "VxUpdate.ini")], what)


def flip(path, offset: int) -> None:
    data = bytearray(path.read_bytes())
    data[offset] ^= 0x01
    path.write_bytes(bytes(data))


def signed_refused_list(s: Scenario) -> None:
    """Each way the list can fail, one run each on the same folder: nothing
    fetched or installed, every row missing, the cause named once, the main
    program started. Ends with an older list replayed after a newer one."""
    world = RefusalWorld(s)
    other = Publisher(s.dir / "keys", "someone-else")

    def list_byte_changed():
        # A digit of a hash: the text stays a well-formed list, only the
        # signature can tell.
        text = bytearray((s.site / MANIFEST).read_bytes())
        at = text.index(b"Z ") + 2
        text[at] = ord("1") if text[at] == ord("0") else ord("0")
        (s.site / MANIFEST).write_bytes(bytes(text))

    def truncate_signature():
        signature = s.site / SIGNATURE
        signature.write_bytes(signature.read_bytes()[:-1])

    def remove_list():
        (s.site / MANIFEST).unlink()
        (s.site / SIGNATURE).unlink()

    cases = [
        ("one byte of the list changed", {}, list_byte_changed, "kManifestBadSignature", manifest_gets(),
         "signature not valid"),
        ("signature missing", {}, lambda: (s.site / SIGNATURE).unlink(), "kManifestBadSignature", manifest_gets(),
         "could not be fetched"),
        ("signature truncated", {}, truncate_signature, "kManifestBadSignature", manifest_gets(),
         "signature not valid"),
        ("signed by another key", {"publisher": other}, None, "kManifestBadSignature", manifest_gets(),
         "signature not valid"),
        ("expired", {"expires": time.time() - 3600}, None, "kManifestExpired", manifest_gets(), "manifest expired"),
        ("no list on the server", {}, remove_list, "kManifestUnavailable", manifest_gets(False),
         "could not be fetched"),
    ]
    for what, publish_args, spoil, text_key, requests, detail in cases:
        world.publish(**publish_args)
        if spoil:
            spoil()
        result = world.run(what)
        world.expect_refused_list(result, text_key, requests, detail, what)
        s.expect(not (s.app / SEQUENCE_FILE).exists(), f"{what}: a refused list's sequence was kept")

    # A newer publication that changes nothing is accepted, then the older
    # one (still validly signed) is served again.
    old_text, old_signature = world.publish(SEQUENCE)
    world.publish(SEQUENCE + 100, lines=world.lines(T_SERVER_OLD))
    result = world.run("newer publication")
    s.expect_equal(s.requests_seen(), manifest_gets(), "newer publication: requests")
    expect_only_oracle_warning(s, result, "newer publication")
    expect_sequence(s, SEQUENCE + 100, "newer publication")
    (s.site / MANIFEST).write_bytes(old_text)
    (s.site / SIGNATURE).write_bytes(old_signature)
    result = world.run("older publication replayed")
    world.expect_refused_list(result, "kManifestOlder", manifest_gets(),
                              f"sequence {SEQUENCE}, accepted before {SEQUENCE + 100}", "older publication replayed")
    expect_sequence(s, SEQUENCE + 100, "older publication replayed")


def signed_sequence_damaged(s: Scenario) -> None:
    """A record of accepted lists that cannot be read (a folder in its place,
    then a file that is not a number) refuses every list as an older one, the
    newest included, and is left for the administrator; once it is deleted
    the next list is accepted and its sequence kept."""
    world = RefusalWorld(s)
    record = s.app / SEQUENCE_FILE
    record.mkdir(parents=True)
    detail = "cannot be read as a number or is not a file"
    cases = [("folder at the record, an older list", 100, None),
             ("folder at the record, a newer list", SEQUENCE + 100, None),
             ("record not a number", SEQUENCE + 200, b"vxupdate-accepted-sequence 2O24\n")]
    for what, sequence, damaged in cases:
        if damaged is not None:
            record.rmdir()
            record.write_bytes(damaged)
        world.publish(sequence)
        result = world.run(what)
        world.expect_refused_list(result, "kManifestOlder", manifest_gets(), detail, what)
        if damaged is None:
            s.expect(record.is_dir(), f"{what}: the folder at {SEQUENCE_FILE} was not left in place")
        else:
            left = record.read_bytes() if record.is_file() else None
            s.expect_equal(left, damaged, f"{what}: {SEQUENCE_FILE}")

    what = "record deleted"
    record.unlink()
    world.publish(SEQUENCE + 300)
    result = s.run()
    s.expect_clean_run(result, what)
    expect_installed(s, MAIN, world.main_v2, T_SERVER, what)
    expect_installed(s, "lib.dll", world.lib_v2, T_SERVER, what)
    expect_sequence(s, SEQUENCE + 300, what)
    expect_main_started(s, world.starts, "", what)
    expect_only_oracle_warning(s, result, what)


def signed_altered_file(s: Scenario) -> None:
    """A validly signed list, but a served file that does not match its line:
    the download pass fails, nothing at all is installed (not even the file
    that did match), the user is told once."""
    world = RefusalWorld(s)

    def change_served_byte():
        flip(s.site / "lib.dll", 1000)
        os.utime(s.site / "lib.dll", (T_SERVER, T_SERVER))

    lying = [(MAIN, world.main_v2, T_SERVER), ("lib.dll", world.lib_v2, T_SERVER, len(world.lib_v2) - 1)]
    cases = [("one byte of a served file changed", {}, change_served_byte),
             ("a list that lies about a size", {"lines": lying}, None)]
    for sequence, (what, publish_args, spoil) in enumerate(cases, SEQUENCE):
        world.publish(sequence, **publish_args)
        if spoil:
            spoil()
        # Main.exe comes first and matches its line; lib.dll does not.
        result = world.run(what, verified={MAIN: world.main_v2})
        requests = s.requests_seen()
        s.expect_equal(requests[:2], manifest_gets(), f"{what}: first requests")
        s.expect(("GET", "/lib.dll") in requests, f"{what}: lib.dll was never fetched: {requests}")
        s.expect(all(method == "GET" for method, _ in requests), f"{what}: requests {requests}")
        expect_one_refusal_box(s, result, "kManifestFileAltered", what)
        expect_log_line(s, "fetch", "lib.dll: the bytes received differ", "installs nothing", what)
        expect_sequence(s, sequence, what)

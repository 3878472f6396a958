"""Signed lists of format 2: one file with its signature as the last line, the
files fetched as content-addressed objects (objects/SHA256), the list bound
to its server folder by its scope, and the list deciding what a desk holds,
newer or older. The server folder is /sales/ below the nginx root, so the
desk's scope comes from its URL as vxpublish's default comes from the
folder's name."""
import time
from pathlib import Path

from . import files, runlog, wine
from .checks import (T_LOCAL, T_SERVER, T_SERVER_OLD, expect_installed, expect_main_started,
                     expect_only_oracle_warning, expect_unchanged)
from .context import MAIN, Scenario
from .scenarios_signed import (SEQUENCE, WEEK, expect_log_line, expect_nothing_staged, expect_one_refusal_box,
                               expect_sequence)
from .scenarios_update import LIBRARY, README, README_STAGED
from .signing import MANIFEST, Publisher, object_name
from .winpath import win

FOLDER = "sales"


def list_get() -> tuple:
    return ("GET", f"/{FOLDER}/{MANIFEST}")


def object_gets(*datas) -> list:
    return [("GET", f"/{FOLDER}/{object_name(data)}") for data in datas]


class Desk:
    """One application folder updated from nginx's /sales/ folder."""

    def __init__(self, s: Scenario, names):
        self.s = s
        self.nginx = s.nginx()
        self.folder = s.site / FOLDER
        self.folder.mkdir(parents=True)
        self.publisher = Publisher(s.dir / "keys", "publisher")
        s.install_updater()
        s.write_settings(self.nginx.url + FOLDER + "/", names, server=[("PUBLICKEY", self.publisher.public_key)])
        self.starts = 0

    def run(self, what: str, requests: list):
        """A run that shows no box but the Oracle warning and starts the main program."""
        s = self.s
        result = s.run()
        s.expect_clean_run(result, what)
        s.expect_equal(s.requests_seen(), requests, f"{what}: requests")
        expect_only_oracle_warning(s, result, what)
        expect_main_started(s, self.starts, "", what)
        self.starts += 1
        return result

    def refused_run(self, what: str, detail: str) -> None:
        """A run whose list is refused: one list request, nothing changed,
        the signature's box, the reason in the log, the main program started."""
        s = self.s
        before = s.app_files()
        result = s.run()
        s.expect_clean_run(result, what)
        s.expect_equal(s.requests_seen(), [list_get()], f"{what}: requests")
        expect_unchanged(s, before, what)
        expect_nothing_staged(s, what)
        expect_one_refusal_box(s, result, "kManifestBadSignature", what)
        expect_log_line(s, "check", MANIFEST + ": refused (", detail, what)
        expect_main_started(s, self.starts, "", what)
        self.starts += 1

    def vxpublish(self, *args) -> None:
        """The Windows build of vxpublish, under Wine, as a publisher on a
        Windows server runs it."""
        s = self.s
        tool = s.build.dir / "vxpublish.exe"
        name = f"vxpublish{int(time.monotonic() * 1000)}"
        process = wine.run_tool([win(tool), *args], s.logs, name, 120)
        if process.returncode != 0:
            raise RuntimeError(f"vxpublish {' '.join(args)} failed (exit code {process.returncode}): "
                               f"{(s.logs / (name + '.err')).read_text()}")

    def sign(self, *options) -> None:
        self.vxpublish("sign", win(self.folder), "--key", win(self.publisher.key), *options)


def signed_objects(s: Scenario) -> None:
    """A list written and signed with the openssl command line only is
    installed with one list request and object requests alone (no file is
    served under its own name, no .sig is asked). A list whose signature
    line was taken from another publication is then refused."""
    desk = Desk(s, [MAIN, "Readme.txt", "LIB.DLL"])
    main_v1, main_v2 = s.main_program(b"v1"), s.main_program(b"v2")
    files.put(s.app / MAIN, main_v1, T_LOCAL)
    lines = [(MAIN, main_v2, T_SERVER), ("Readme.txt", README, T_SERVER + 61),
             ("LIB.DLL", LIBRARY, T_SERVER + 3600 * 9)]
    first = desk.publisher.publish2(desk.folder, lines, SEQUENCE, time.time() + WEEK, FOLDER)

    desk.run("one-file list", [list_get(), *object_gets(main_v2, README, LIBRARY)])
    expect_installed(s, MAIN, main_v2, T_SERVER, "one-file list")
    expect_installed(s, "Readme.txt", README_STAGED, T_SERVER + 61, "one-file list")
    expect_installed(s, "LIB.DLL", LIBRARY, T_SERVER + 3600 * 9, "one-file list")
    expect_nothing_staged(s, "one-file list")
    expect_sequence(s, SEQUENCE, "one-file list")

    # A later publication changes lib.dll; its text is served with the
    # signature line of the first.
    changed = [*lines[:2], ("LIB.DLL", LIBRARY[::-1], T_SERVER + 3600 * 10)]
    second = desk.publisher.publish2(desk.folder, changed, SEQUENCE + 1, time.time() + WEEK, FOLDER)
    borrowed = second[:second.rindex(b"signature ")] + first[first.rindex(b"signature "):]
    (desk.folder / MANIFEST).write_bytes(borrowed)
    desk.refused_run("signature line of another publication", "signature not valid")
    expect_sequence(s, SEQUENCE, "signature line of another publication")


def signed_other_scope(s: Scenario) -> None:
    """One key signs two folders. Folder stock's list and objects served in
    place of folder sales's are refused (nothing installed, the signature's
    box, both scopes in the log, the main program started), and its higher
    sequence does not lock out sales's own list, installed next."""
    desk = Desk(s, [MAIN, "lib.dll"])
    main_v1 = s.main_program(b"v1")
    files.put(s.app / MAIN, main_v1, T_LOCAL)
    files.put(s.app / "lib.dll", b"old library", T_LOCAL)
    stock = s.site / "stock"
    stock_main = s.main_program(b"stock")
    stock_list = desk.publisher.publish2(stock, [(MAIN, stock_main, T_SERVER), ("lib.dll", b"stock lib", T_SERVER)],
                                         SEQUENCE + 50, time.time() + WEEK, "stock")
    (desk.folder / "objects").mkdir(parents=True)
    for data in (stock_main, b"stock lib"):
        (desk.folder / object_name(data)).write_bytes(data)
    (desk.folder / MANIFEST).write_bytes(stock_list)
    desk.refused_run("another folder's list", 'list of another server folder (scope "stock", this desk\'s "sales"')
    s.expect(not (s.app / "Update" / "vxupdate.sequence").exists(), "another folder's list: its sequence was kept")

    main_v2 = s.main_program(b"v2")
    desk.publisher.publish2(desk.folder, [(MAIN, main_v2, T_SERVER), ("lib.dll", LIBRARY, T_SERVER)], SEQUENCE,
                            time.time() + WEEK, FOLDER)
    desk.run("own list after", [list_get(), *object_gets(main_v2, LIBRARY)])
    expect_installed(s, MAIN, main_v2, T_SERVER, "own list after")
    expect_installed(s, "lib.dll", LIBRARY, T_SERVER, "own list after")


def signed_publish_rollback(s: Scenario) -> None:
    """The publisher's day with the Windows vxpublish: v1 signed and
    installed; v2 uploaded into the folder but not yet signed leaves the desk
    on v1 without a word; v2 signed is installed; v1 put back and signed
    again rolls the desk back to v1's bytes, though its files are older.
    Signed without patches, so every file travels as its full object."""
    desk = Desk(s, [MAIN, "lib.dll"])
    files.put(s.app / MAIN, s.main_program(b"v0"), T_LOCAL)
    main_v1, main_v2 = s.main_program(b"v1"), s.main_program(b"v2")
    lib_v1, lib_v2 = LIBRARY, LIBRARY[::-1]

    def upload(main: bytes, lib: bytes, mtime: int) -> None:
        files.put(desk.folder / "main.exe", main, mtime)
        files.put(desk.folder / "lib.dll", lib, mtime)

    upload(main_v1, lib_v1, T_SERVER_OLD)
    desk.sign("--no-patches")
    desk.run("v1", [list_get(), *object_gets(main_v1, lib_v1)])
    expect_installed(s, MAIN, main_v1, T_SERVER_OLD, "v1")
    expect_installed(s, "lib.dll", lib_v1, T_SERVER_OLD, "v1")
    first_sequence = (s.app / "Update" / "vxupdate.sequence").read_bytes()

    upload(main_v2, lib_v2, T_SERVER)
    before = s.app_files()
    desk.run("v2 uploaded, not signed", [list_get()])
    expect_unchanged(s, before, "v2 uploaded, not signed")
    expect_nothing_staged(s, "v2 uploaded, not signed")

    desk.sign("--no-patches")
    desk.run("v2 signed", [list_get(), *object_gets(main_v2, lib_v2)])
    expect_installed(s, MAIN, main_v2, T_SERVER, "v2 signed")
    expect_installed(s, "lib.dll", lib_v2, T_SERVER, "v2 signed")

    upload(main_v1, lib_v1, T_SERVER_OLD)
    desk.sign("--no-patches")
    desk.run("v1 signed again", [list_get(), *object_gets(main_v1, lib_v1)])
    expect_installed(s, MAIN, main_v1, T_SERVER_OLD, "v1 signed again")
    expect_installed(s, "lib.dll", lib_v1, T_SERVER_OLD, "v1 signed again")
    s.expect((s.app / "Update" / "vxupdate.sequence").read_bytes() != first_sequence,
             "v1 signed again: the sequence did not rise")
    kept = sorted(p.name for p in (desk.folder / "publications").iterdir())
    s.expect_equal(len(kept), 3, "publications kept")
    log = [line.message for line in runlog.last_block(s.app / "VxUpdate.log") if line.area == "check"]
    s.expect(any(m.startswith("Main.exe: differs from the signed list") for m in log),
             f"v1 signed again: no decision line in {log}")

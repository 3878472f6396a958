"""The publisher's side with the Windows vxpublish: `check` reads the served
folder as the desks do, and `renew` signs the current list again for a
scheduled task, which the desks accept without fetching a file."""
import re
import time

from . import files, wine
from .checks import T_LOCAL, T_SERVER, expect_installed
from .context import MAIN, Scenario
from .scenarios_objects import FOLDER, Desk, list_get, object_gets
from .scenarios_signed import expect_nothing_staged, expect_sequence
from .scenarios_update import LIBRARY
from .signing import MANIFEST, object_name
from .winpath import win


def vxpublish_exit(desk: Desk, *args) -> tuple:
    """vxpublish.exe under Wine: its exit code and what it printed."""
    s = desk.s
    name = f"vxpublish{int(time.monotonic() * 1000)}"
    process = wine.run_tool([win(s.build.dir / "vxpublish.exe"), *args], s.logs, name, 120)
    if process.returncode is None or process.returncode < 0:
        raise RuntimeError(f"vxpublish {' '.join(args)} did not end")
    s.requests_seen()  # the check's own requests are no desk's
    return process.returncode, (s.logs / (name + ".out")).read_text(errors="replace")


def listed_sequence(desk: Desk) -> int:
    return int(re.search(rb"^sequence (\d+)$", (desk.folder / MANIFEST).read_bytes(), re.M).group(1))


def publisher_check_renew(s: Scenario) -> None:
    """A folder signed by vxpublish.exe passes its check and is installed;
    with an object gone the check names it and exits 1; renewed, the list
    has a higher sequence, objects/ is untouched, and the desk accepts it
    with the list request alone."""
    desk = Desk(s, [MAIN, "lib.dll"])
    files.put(s.app / MAIN, s.main_program(b"v0"), T_LOCAL)
    main_v1 = s.main_program(b"v1")
    files.put(desk.folder / "main.exe", main_v1, T_SERVER)
    files.put(desk.folder / "lib.dll", LIBRARY, T_SERVER)
    desk.sign()
    url = desk.nginx.url + FOLDER + "/"

    code, out = vxpublish_exit(desk, "check", url, "--pubkey", desk.publisher.public_key)
    s.expect_equal(code, 0, f"check of the whole folder: exit code; printed:\n{out}")
    s.expect("no faults" in out, f"check of the whole folder: no verdict in\n{out}")

    desk.run("signed", [list_get(), *object_gets(main_v1, LIBRARY)])
    expect_installed(s, MAIN, main_v1, T_SERVER, "signed")
    expect_installed(s, "lib.dll", LIBRARY, T_SERVER, "signed")

    lib_object = desk.folder / object_name(LIBRARY)
    kept = lib_object.read_bytes()
    lib_object.unlink()
    code, out = vxpublish_exit(desk, "check", url, "--pubkey", win(desk.publisher.key))
    s.expect_equal(code, 1, f"check with an object gone: exit code; printed:\n{out}")
    s.expect(re.search(r"^FAULT .* lib\.dll \(objects/[0-9a-f]{64}\): 404", out, re.M) is not None,
             f"check with an object gone: lib.dll not named in\n{out}")
    lib_object.write_bytes(kept)

    first = listed_sequence(desk)
    objects = {p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in (desk.folder / "objects").iterdir()}
    code, out = vxpublish_exit(desk, "renew", win(desk.folder), "--key", win(desk.publisher.key), "--expires", "45")
    s.expect_equal(code, 0, f"renew: exit code; printed:\n{out}")
    renewed = listed_sequence(desk)
    s.expect(renewed > first, f"renew: sequence {renewed} not above {first}")
    s.expect_equal({p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in (desk.folder / "objects").iterdir()},
                   objects, "renew: objects")

    # All but the accepted sequence, which must rise, the kept copy of the
    # list, which becomes the renewed one, and the record of the last run.
    bookkeeping = ("Update/vxupdate.sequence", "Update/vxupdate.kept", "Update/vxupdate.kept.validators",
                   "Update/vxupdate.desk")

    def installed() -> dict:
        return {name: facts for name, facts in s.app_files().items() if name not in bookkeeping}

    before = installed()
    desk.run("renewed", [list_get()])
    s.expect_equal(installed(), before, "renewed: application folder")
    expect_nothing_staged(s, "renewed")
    expect_sequence(s, renewed, "renewed")
    s.expect_equal((s.app / "Update" / "vxupdate.kept").read_bytes(), (desk.folder / MANIFEST).read_bytes(),
                   "renewed: the kept copy of the list")

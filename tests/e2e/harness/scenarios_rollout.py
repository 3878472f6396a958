"""Staged releases: the signed list carries the new publication beside the
stable set (the last full release), and each desk follows one of them from
its bucket (its machine identity and the release's salt) or its ring. The
publisher is the Windows vxpublish under Wine; the list decides, so a lower
share brings a desk back to the stable files."""
from . import files, runlog
from .checks import T_LOCAL, T_SERVER, T_SERVER_OLD, expect_installed
from .context import MAIN, Scenario
from .scenarios_objects import FOLDER, Desk, list_get, object_gets
from .scenarios_signed import expect_log_line
from .winpath import win


def expect_followed(s: Scenario, start: str, followed: str, what: str) -> None:
    """The run log names the share, the bucket or ring, and the set followed."""
    block = runlog.last_block(s.app / "VxUpdate.log")
    found = [line.message for line in block if line.area == "check" and line.message.startswith(start)]
    s.expect(found and followed in found[0], f"{what}: no line '{start}... follows {followed}' in "
             f"{[line.message for line in block if line.area == 'check']}")


def rollout_stages(s: Scenario) -> None:
    """v1 released to every desk; v2 staged at 0% leaves the desk on v1 (an
    unknown RING= is an error in the log and counts as none); at 100% it is
    installed; back at 0% the desk returns to v1's files; with RING=early
    a share of 1% installs v2 again."""
    desk = Desk(s, [MAIN, "lib.dll"])
    files.put(s.app / MAIN, s.main_program(b"v0"), T_LOCAL)
    main_v1, main_v2 = s.main_program(b"v1"), s.main_program(b"v2")
    lib_v1, lib_v2 = b"library v1", b"library v2"

    def settings(ring: str = None) -> None:
        extra = [("RING", ring)] if ring is not None else []
        s.write_settings(desk.nginx.url + FOLDER + "/", [MAIN, "lib.dll"],
                         server=[("PUBLICKEY", desk.publisher.public_key), *extra])

    def sign(share: int) -> None:
        # Whole objects only: what the desk fetches shows which set it follows.
        desk.vxpublish("sign", win(desk.folder), "--key", win(desk.publisher.key), "--rollout", str(share),
                       "--no-patches")

    files.put(desk.folder / "main.exe", main_v1, T_SERVER_OLD)
    files.put(desk.folder / "lib.dll", lib_v1, T_SERVER_OLD)
    desk.sign()
    desk.run("v1 released", [list_get(), *object_gets(main_v1, lib_v1)])
    expect_installed(s, MAIN, main_v1, T_SERVER_OLD, "v1 released")

    files.put(desk.folder / "main.exe", main_v2, T_SERVER)
    files.put(desk.folder / "lib.dll", lib_v2, T_SERVER)
    sign(0)
    settings("soon")
    desk.run("v2 at 0%", [list_get()])
    expect_installed(s, MAIN, main_v1, T_SERVER_OLD, "v2 at 0%")
    expect_installed(s, "lib.dll", lib_v1, T_SERVER_OLD, "v2 at 0%")
    expect_log_line(s, "check", "[SERVER] RING=soon", "its bucket decides", "v2 at 0%")
    expect_followed(s, "rollout 0%, bucket ", "the stable set (2 files)", "v2 at 0%")

    sign(100)
    settings()
    desk.run("v2 at 100%", [list_get(), *object_gets(main_v2, lib_v2)])
    expect_installed(s, MAIN, main_v2, T_SERVER, "v2 at 100%")
    expect_installed(s, "lib.dll", lib_v2, T_SERVER, "v2 at 100%")
    expect_followed(s, "rollout 100%, bucket ", "the new publication", "v2 at 100%")

    sign(0)
    desk.run("halted at 0%", [list_get(), *object_gets(main_v1, lib_v1)])
    expect_installed(s, MAIN, main_v1, T_SERVER_OLD, "halted at 0%")
    expect_installed(s, "lib.dll", lib_v1, T_SERVER_OLD, "halted at 0%")

    sign(1)
    settings("early")
    desk.run("RING=early at 1%", [list_get(), *object_gets(main_v2, lib_v2)])
    expect_installed(s, MAIN, main_v2, T_SERVER, "RING=early at 1%")
    expect_followed(s, "rollout 1%, bucket ", "ring early: follows the new publication", "RING=early at 1%")

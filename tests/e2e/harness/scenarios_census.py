"""The fleet census: every list request carries the desk's report header,
nginx logs it in the format docs/census.md gives, and `vxpublish census`
reads the log back. Three desks, each with its own machine identity (the
prefix's MachineGuid, set before each desk's run and put back at the end),
share one server folder: a staged release taken by the two early desks shows
as two desks on the new publication and one on the old; a desk whose list
is refused shows that outcome at its next contact."""
import json
import re

from . import files
from .checks import T_LOCAL, T_SERVER, T_SERVER_OLD, expect_installed
from .context import MAIN, Scenario
from .scenarios_objects import FOLDER, Desk
from .signing import Publisher
from .winpath import win

CRYPTOGRAPHY_KEY = r"HKLM\SOFTWARE\Microsoft\Cryptography"
GUIDS = {"a": "0c6a1f0e-6d5b-4c41-9b0e-1a2b3c4d5e01", "b": "0c6a1f0e-6d5b-4c41-9b0e-1a2b3c4d5e02",
         "c": "0c6a1f0e-6d5b-4c41-9b0e-1a2b3c4d5e03"}
RINGS = {"a": "early", "b": "early", "c": "late"}
REPORT = re.compile(r'"(id=[0-9a-f]{16}; v=[0-9.]+; seq=[0-9]+; ring=[a-z-]+; bucket=[0-9-]+; last=[a-z-]+)"$')


def machine_guid(s: Scenario) -> str:
    """The prefix's MachineGuid as reg.exe prints it."""
    s.reg(["query", CRYPTOGRAPHY_KEY, "/v", "MachineGuid"], "reg-guid-query")
    found = re.search(r"MachineGuid\s+REG_SZ\s+(\S+)", (s.logs / "reg-guid-query.out").read_text(errors="replace"))
    return found.group(1) if found else ""


def set_machine_guid(s: Scenario, guid: str) -> None:
    code = s.reg(["add", CRYPTOGRAPHY_KEY, "/v", "MachineGuid", "/t", "REG_SZ", "/d", guid, "/f"], "reg-guid")
    if code != 0:
        raise RuntimeError(f"reg add MachineGuid failed ({code})")


def census(s: Scenario, desk: Desk, what: str) -> dict:
    """`vxpublish census --json` of the nginx log, by the Windows build."""
    out = s.logs / "census.json"
    desk.vxpublish("census", win(desk.nginx.desk_log), "--json", "--html", win(s.dir / "census.html"))
    latest = max(s.logs.glob("vxpublish*.out"), key=lambda p: p.stat().st_mtime)
    out.write_bytes(latest.read_bytes())
    try:
        return json.loads(latest.read_text())
    except ValueError:
        s.expect(False, f"{what}: census printed no JSON: {latest.read_text()[:400]!r}")
        return {}


def fleet_census(s: Scenario) -> None:
    """Eleven runs of three desks and four of the publisher's tool."""
    desk = Desk(s, [MAIN, "lib.dll"])
    other = Publisher(s.dir / "keys", "other")
    apps = {}
    for label in GUIDS:
        s.new_app(label)
        s.install_updater()
        files.put(s.app / MAIN, s.main_program(b"v0"), T_LOCAL)
        apps[label] = s.app

    def settings(label: str, key: str = None) -> None:
        s.app = apps[label]
        s.write_settings(desk.nginx.url + FOLDER + "/", [MAIN, "lib.dll"],
                         server=[("PUBLICKEY", key or desk.publisher.public_key), ("RING", RINGS[label])])

    def run(label: str, what: str):
        s.app = apps[label]
        set_machine_guid(s, GUIDS[label])
        result = s.run()
        s.expect_clean_run(result, f"{what} ({label})")
        s.requests_seen()
        return result

    original = machine_guid(s)
    try:
        for label in GUIDS:
            settings(label)
        main_v1, main_v2 = s.main_program(b"v1"), s.main_program(b"v2")
        files.put(desk.folder / "main.exe", main_v1, T_SERVER_OLD)
        files.put(desk.folder / "lib.dll", b"library v1", T_SERVER_OLD)
        desk.sign()
        for label in GUIDS:
            run(label, "v1 released")
            s.app = apps[label]
            expect_installed(s, MAIN, main_v1, T_SERVER_OLD, f"v1 released ({label})")

        # Staged at 50%: the early desks follow any share, the late one only a full release.
        files.put(desk.folder / "main.exe", main_v2, T_SERVER)
        files.put(desk.folder / "lib.dll", b"library v2", T_SERVER)
        desk.sign("--rollout", "50", "--no-patches")
        for label in GUIDS:
            run(label, "v2 at 50%")
        for label, data in (("a", main_v2), ("b", main_v2), ("c", main_v1)):
            s.app = apps[label]
            expect_installed(s, MAIN, data, T_SERVER if data == main_v2 else T_SERVER_OLD, f"v2 at 50% ({label})")
        sequences = sorted(int(p.stem) for p in (desk.folder / "publications").glob("*.manifest"))
        s.expect_equal(len(sequences), 2, "publications kept")
        old, new = sequences[0], sequences[-1]

        # The next contact of each desk says what it holds.
        for label in GUIDS:
            run(label, "next contact")
        lines = desk.nginx.desk_log.read_text(encoding="latin-1").splitlines()
        reports = [m.group(1) for m in map(REPORT.search, lines) if m]
        s.expect_equal(len(reports), 9, "one report per run (its list request), none on object requests")
        s.expect(all(line.endswith('"-"') for line in lines if "/objects/" in line),
                 "object requests carry no report")
        s.expect(reports and reports[0].endswith("seq=0; ring=early; bucket=-; last=none"),
                 f"a first run reports nothing held: {reports[:1]}")
        fleet = census(s, desk, "after v2 at 50%")
        s.expect_equal(fleet.get("desks"), 3, "census: desks")
        s.expect_equal([(row["sequence"], row["desks"]) for row in fleet.get("by_sequence", [])],
                       [(new, 2), (old, 1)], "census: two desks on the new publication, one on the old")
        s.expect_equal(fleet.get("by_ring"), {"early": 2, "late": 1, "-": 0}, "census: rings")
        s.expect_equal(fleet.get("by_last"), {"installed": 2, "current": 1}, "census: last runs")
        s.expect_equal(fleet.get("stale"), [], "census: stale")
        s.expect((s.dir / "census.html").exists() and b"<svg" in (s.dir / "census.html").read_bytes(),
                 "census: the page with its chart")

        # Desk c is given another publisher's key: its list is refused, and
        # its next contact says so.
        settings("c", other.public_key)
        run("c", "list refused")
        run("c", "next contact after the refusal")
        fleet = census(s, desk, "after the refusal")
        trouble = fleet.get("in_trouble", [])
        s.expect_equal([(row["seq"], row["last"]) for row in trouble], [(old, "bad-signature")],
                       "census: the refused desk, in trouble, still on the old publication")
        s.expect_equal(fleet.get("by_last"), {"installed": 2, "bad-signature": 1}, "census: last runs")
    finally:
        if original:
            set_machine_guid(s, original)


# Eleven updater runs: about three times rollout_stages.
fleet_census.time_limit = 600

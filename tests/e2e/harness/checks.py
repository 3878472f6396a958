"""Checks shared by several scenarios."""
import re
from pathlib import Path

from . import files
from .context import MAIN, RunResult, Scenario
from .winpath import win

USER_AGENT = "Mozilla/3.0 (compatible; Indy Library)"
ACCEPT = "text/html, */*"

# File times used by the scenarios: local copies older than the server's,
# with seconds that a minute-resolution stamp must drop.
T_LOCAL = files.utc(2022, 6, 1, 9, 12, 7)
T_SERVER = files.utc(2024, 3, 5, 14, 37, 42)
T_SERVER_OLD = files.utc(2020, 1, 2, 3, 4, 5)


def find(folder: Path, name: str):
    """The file of that name in `folder`, in any letter case, as Windows finds it."""
    if not folder.is_dir():
        return None
    for entry in folder.iterdir():
        if entry.name.lower() == name.lower():
            return entry
    return None


def partial_files(folder: Path) -> list:
    """The names of the partial files (a transfer or a copy not finished)
    anywhere under `folder`: the staging folder keeps its transfers in a
    folder of its own, whose name carries the same suffix."""
    if not folder.is_dir():
        return []
    return sorted(p.name for p in folder.rglob("*") if p.is_file() and p.name.lower().endswith(".vxpart"))


RECEIVING_FOLDER = "receiving.vxpart"


# Update/vxupdate.desk: how the last run ended, for the desk's report header.
DESK_RECORD = "vxupdate.desk"
# Update/vxupdate.proxy: what proxy detection found today, kept for the day.
DETECTED_PROXY = "vxupdate.proxy"


def staging_entries(app: Path) -> list:
    """The names in the staging folder (files and folders) besides the
    folder the transfers stream into, which stays once made, the record
    of the last run that every run leaves for the desk's report, and what
    proxy detection found today."""
    staging = app / "Update"
    if not staging.is_dir():
        return []
    return sorted(e.name for e in staging.iterdir()
                  if not (e.name == RECEIVING_FOLDER and e.is_dir()) and e.name not in (DESK_RECORD, DETECTED_PROXY))


def methods(requests) -> list:
    return [(r.method, r.path) for r in requests]


def expect_requests(s: Scenario, requests, heads, gets, what: str) -> None:
    """The run sent HEAD for `heads` and GET for `gets`, each in that order, and nothing else."""
    s.expect_equal([r.path for r in requests if r.method == "HEAD"], heads, f"{what}: HEAD requests")
    s.expect_equal([r.path for r in requests if r.method == "GET"], gets, f"{what}: GET requests")
    others = [r for r in requests if r.method not in ("HEAD", "GET")]
    s.expect(not others, f"{what}: unexpected requests {others}")


def expect_installed(s: Scenario, name: str, data: bytes, server_mtime: int, what: str) -> None:
    """`name` in the application folder holds `data`, stamped with the
    server's time to the minute."""
    path = find(s.app, name)
    if not s.expect(path is not None, f"{what}: {name} is missing from the application folder"):
        return
    state = files.state_of(path)
    s.expect(state.digest == files.digest(data),
             f"{what}: {name} does not hold the expected bytes ({state.size} bytes, expected {len(data)})")
    s.expect_equal(state.mtime, files.minute_floor(server_mtime), f"{what}: last-write time of {name}")


def expect_unchanged(s: Scenario, before: dict, what: str, ignore=()) -> None:
    """No file of the application folder or its backup folder changed; the
    staging folder may have gained fetched copies."""
    after = s.app_files()
    for name in sorted(set(before) | set(after)):
        if name in ignore or name.startswith("Update/"):
            continue
        if name not in after:
            s.failures.append(f"{what}: {name} disappeared")
        elif name not in before:
            s.failures.append(f"{what}: {name} appeared")
        elif before[name] != after[name]:
            s.failures.append(f"{what}: {name} changed from {before[name]} to {after[name]}")


def main_command_line(s: Scenario, params: str, main: str = MAIN) -> str:
    return f'"{win(s.app)}\\{main}" {params}'


def expect_main_started(s: Scenario, runs_before: int, params: str, what: str, main: str = MAIN) -> None:
    """The main program was started once more, with the expected command line,
    in the updater's own current folder."""
    runs = s.runs(main)
    if not s.expect_equal(len(runs) - runs_before, 1, f"{what}: starts of the main program"):
        return
    command_line, folder = runs[-1]
    s.expect(command_line == main_command_line(s, params, main),
             f"{what}: main program command line {command_line!r}, expected "
             f"{main_command_line(s, params, main)!r}")
    s.expect_equal(folder.rstrip("\\").lower(), win(s.elsewhere).lower(), f"{what}: main program's current folder")


def expect_only_oracle_warning(s: Scenario, result: RunResult, what: str) -> None:
    """No message box beyond the warning about the missing Oracle client,
    which every run on a machine without the client shows."""
    s.expect_equal(s.messages_besides_oracle(result), [], f"{what}: message boxes")


def expect_box(s: Scenario, result: RunResult, text: str, what: str) -> None:
    """A box with this text appeared, captioned with the window caption and
    owned by the update window."""
    boxes = [b for b in result.boxes if (b.get("texts") or [""])[0] == text]
    if not s.expect(boxes, f"{what}: no message box {text!r}; boxes seen: {result.messages()}"):
        return
    s.expect_equal(boxes[0].get("title"), s.caption(), f"{what}: caption of the box {text!r}")
    s.expect_equal(boxes[0].get("owner_class"), "TVxUpdateMainForm", f"{what}: owner of the box {text!r}")


DATE_TEXT = re.compile(r"^\d{4}-\d{2}-\d{2} \S+\d{2}:\d{2}$")


def expect_rows(s: Scenario, result: RunResult, expected, what: str) -> None:
    """The list's rows: (name, size or None, status, icon index), in order."""
    rows = result.rows()
    got = [(cells[0], cells[3], image) for cells, image in rows]
    want = [(name, status, image) for name, _, status, image in expected]
    if not s.expect_equal(got, want, f"{what}: list rows (name, status, icon)"):
        return
    for (cells, _), (name, size, _, _) in zip(rows, expected):
        if size is not None:
            s.expect_equal(cells[1], f"{size:,}", f"{what}: size column of {name}")
        s.expect(DATE_TEXT.match(cells[2]), f"{what}: date column of {name} is {cells[2]!r}")


def expect_window(s: Scenario, result: RunResult, what: str, fetched_bytes: int = None, rows: int = None) -> None:
    """The update window as the user saw it at the end of a run: its size,
    fixed texts, the list's columns, the overall bar full, the current-file
    label cleared and the counter at its last row."""
    window = result.last_window()
    if not s.expect(window, f"{what}: the update window was never seen"):
        return
    s.expect_equal(window.get("client"), [500, 212], f"{what}: client area")
    controls = window.get("controls", [])
    visible_texts = {c.get("text") for c in controls if c.get("visible") and c.get("text")}
    for key in ("kCurrentFileLabel", "kTotalFilesLabel", "kCancelCaption"):
        s.expect(s.texts[key] in visible_texts, f"{what}: no visible {s.texts[key]!r} in the window")
    lists = [c for c in controls if "columns" in c]
    if s.expect(lists, f"{what}: no list in the window"):
        s.expect_equal(lists[0]["columns"], [s.texts[k] for k in ("kColumnFile", "kColumnSize", "kColumnDate",
                                                                   "kColumnState")], f"{what}: list columns")
    bars = [c for c in controls if "pos" in c]
    if s.expect_equal(len(bars), 2, f"{what}: progress bars"):
        overall = max(bars, key=lambda c: c["rect"][1])
        s.expect(overall["pos"] == overall["max"], f"{what}: the overall bar ended at {overall['pos']} of "
                                                   f"{overall['max']}")
        if fetched_bytes is not None:
            # The bar starts at 100 and every file to fetch adds its size.
            s.expect_equal(overall["max"], 100 + fetched_bytes, f"{what}: the overall bar's maximum")
    labels = sorted((c for c in controls if c.get("class") == "Static" and c["rect"][1] < 20 and c["rect"][0] > 70),
                    key=lambda c: c["rect"][0])
    if s.expect_equal(len(labels), 2, f"{what}: current-file and counter labels"):
        s.expect_equal(labels[0].get("text"), "", f"{what}: current-file label at the end")
        if rows is not None:
            s.expect_equal(labels[1].get("text"), f"{rows} / {rows}", f"{what}: counter at the end")

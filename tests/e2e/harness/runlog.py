"""The run log (VxUpdate.log) as an administrator reads it: blocks of lines,
one block per run, each line a time with its offset, a level, an area and a
message."""
import re
from dataclasses import dataclass
from datetime import datetime, timedelta, timezone
from pathlib import Path

LINE = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) ([+-]\d\d:\d\d) (DEBUG|INFO |WARN |ERROR) (\S+) +(.*)$")
BOM = b"\xef\xbb\xbf"


@dataclass
class LogLine:
    time: datetime
    offset: str
    level: str
    area: str
    message: str


def parse(data: bytes) -> list:
    """The blocks of a log file, each a list of LogLine. Raises ValueError on
    anything that is not a well-formed UTF-8 log: a line out of format, a
    line end other than CR LF, a missing byte-order mark."""
    if not data.startswith(BOM):
        raise ValueError("the log does not start with a byte-order mark")
    text = data[len(BOM):].decode("utf-8")  # strict: the log is UTF-8 throughout
    if not text.endswith("\r\n"):
        raise ValueError("the log does not end with CR LF")
    if "\n" in text.replace("\r\n", "") or "\r" in text.replace("\r\n", ""):
        raise ValueError("a line end other than CR LF")
    blocks = [[]]
    for raw in text[:-2].split("\r\n"):
        if raw == "":
            blocks.append([])
            continue
        match = LINE.match(raw)
        if not match:
            raise ValueError(f"a line out of format: {raw!r}")
        when, offset, level, area, message = match.groups()
        blocks[-1].append(LogLine(datetime.strptime(when, "%Y-%m-%d %H:%M:%S.%f"), offset, level.strip(), area,
                                  message))
    return blocks


def read(path: Path) -> list:
    return parse(path.read_bytes()) if path.exists() else []


def last_block(path: Path) -> list:
    """The lines of the log's last run; none without a log. Raises
    ValueError as parse() does."""
    blocks = read(path)
    return blocks[-1] if blocks else []


def utc(line: LogLine) -> datetime:
    """A line's time as an aware time, with the offset it was written with."""
    sign = -1 if line.offset.startswith("-") else 1
    return line.time.replace(tzinfo=timezone(sign * timedelta(hours=int(line.offset[1:3]),
                                                              minutes=int(line.offset[4:6]))))


def cancel_times(block: list):
    """(click, end of the request it cancelled) from a run's block: the
    window's "cancel requested" line and the first net line of a request
    cancelled by the user; None for either when absent."""
    clicked = [utc(line) for line in block if line.area == "window" and "cancel requested" in line.message]
    cut = [utc(line) for line in block if line.area == "net" and "cancelled by the user" in line.message]
    return (clicked[0] if clicked else None, cut[0] if cut else None)


def messages(block: list, area: str) -> list:
    return [line.message for line in block if line.area == area]


def utc_text(seconds: float) -> str:
    """A file time as the check decisions show it."""
    return datetime.fromtimestamp(int(seconds), timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")


def local_offset() -> str:
    """The offset from UTC of this machine's zone now, as the log writes it."""
    offset = datetime.now().astimezone().strftime("%z")
    return offset[:3] + ":" + offset[3:]


def version(build_dir: Path) -> str:
    """The version the build set, from the header it generated."""
    header = (build_dir / "generated" / "vx_version.h").read_text()
    return re.search(r'#define VX_VERSION_TEXT "([^"]+)"', header).group(1)

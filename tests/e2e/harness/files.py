"""Files of a scenario: the application folder, the server folder, settings."""
import calendar
import hashlib
import os
import shutil
from dataclasses import dataclass
from pathlib import Path


def utc(year, month, day, hour=0, minute=0, second=0) -> int:
    return calendar.timegm((year, month, day, hour, minute, second, 0, 0, 0))


def minute_floor(t: float) -> int:
    return int(t) // 60 * 60


def put(path: Path, data: bytes, mtime: int = None) -> Path:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    if mtime is not None:
        os.utime(path, (mtime, mtime))
    return path


def copy(source: Path, target: Path, mtime: int = None, suffix: bytes = b"") -> Path:
    """Copies a program, optionally with extra bytes after its image: Windows
    ignores data past the last section, so each copy still runs but the
    versions can be told apart by their bytes."""
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(source, target)
    if suffix:
        with open(target, "ab") as f:
            f.write(suffix)
    if mtime is not None:
        os.utime(target, (mtime, mtime))
    return target


def ini(sections) -> bytes:
    """A settings file in the users' code page with CR LF line ends, from
    [(section, [(key, value), ...]), ...]; a value of None writes the key
    without "=" (as a bare name in section LIST)."""
    lines = []
    for section, keys in sections:
        lines.append(f"[{section}]")
        for key, value in keys:
            lines.append(key if value is None else f"{key}={value}")
        lines.append("")
    return "\r\n".join(lines).encode("cp949")


@dataclass(frozen=True)
class FileState:
    size: int
    mtime: int
    digest: str

    def __repr__(self):
        return f"<{self.size} bytes, mtime {self.mtime}, {self.digest[:8]}>"


def state_of(path: Path) -> FileState:
    data = path.read_bytes()
    return FileState(len(data), int(path.stat().st_mtime), hashlib.sha256(data).hexdigest())


def digest(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


def snapshot(folder: Path, ignore=()) -> dict:
    """Relative path -> FileState of every file below `folder`."""
    out = {}
    if not folder.exists():
        return out
    for path in sorted(folder.rglob("*")):
        rel = path.relative_to(folder).as_posix()
        if path.is_file() and rel not in ignore:
            out[rel] = state_of(path)
    return out

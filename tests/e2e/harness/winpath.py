"""Unix paths as a Wine program sees them (drive Z: is the Unix root)."""
from pathlib import Path


def win(path) -> str:
    return "Z:" + str(Path(path).absolute()).replace("/", "\\")

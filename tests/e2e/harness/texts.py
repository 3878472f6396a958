"""The program's fixed Korean texts, read from the product's own header.

The header stores them as code page 949 byte escapes; reading them from there
keeps the tests byte-exact with the product without retyping any text.
"""
import re
from pathlib import Path

_ESCAPES = {"n": b"\n", "r": b"\r", "t": b"\t", "\\": b"\\", '"': b'"', "'": b"'"}


def _unescape(literal: str) -> bytes:
    out = bytearray()
    i = 0
    while i < len(literal):
        c = literal[i]
        if c != "\\":
            out += c.encode("latin-1")
            i += 1
            continue
        n = literal[i + 1]
        if n == "x":
            j = i + 2
            while j < len(literal) and literal[j] in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(literal[i + 2:j], 16))
            i = j
            continue
        out += _ESCAPES[n]
        i += 2
    return bytes(out)


def load(source_root: Path) -> dict:
    """Maps each constant of src/core/texts.h (kApplicationTitle, ...) to its text."""
    header = (source_root / "src" / "core" / "texts.h").read_text(encoding="latin-1")
    texts = {}
    pattern = r'inline constexpr char (\w+)\[\] =\s*((?:"(?:[^"\\]|\\.)*"\s*)+);'
    for match in re.finditer(pattern, header):
        raw = b"".join(_unescape(part) for part in re.findall(r'"((?:[^"\\]|\\.)*)"', match.group(2)))
        texts[match.group(1)] = raw.decode("cp949")
    return texts

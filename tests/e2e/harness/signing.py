"""A publisher made of standard tools only: keys and signatures from the
`openssl` command line, and the signed list written here from its documented
format (1: the list and a .sig file; 2: one file, signature line last, each
file's bytes under objects/SHA256). It shares no code with the updater or
with vxpublish, so every run that accepts its lists also checks that format
and signature meet."""
import base64
import hashlib
import subprocess
from datetime import datetime, timezone
from pathlib import Path

MANIFEST = "vxupdate.manifest"
SIGNATURE = MANIFEST + ".sig"

# Bytes a request path keeps as they are; every other byte is written %XX.
_KEPT = set(b"abcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/")


def request_path(name: str) -> str:
    """A listed name as the updater requests it: code page 949 bytes, ASCII
    letters lower-cased, back slashes as slashes, the rest percent-encoded."""
    raw = name.replace("\\", "/").encode("cp949")
    raw = bytes(b + 32 if 0x41 <= b <= 0x5A else b for b in raw)
    return "".join(chr(b) if b in _KEPT else f"%{b:02X}" for b in raw)


def utc_text(seconds: float) -> str:
    return datetime.fromtimestamp(int(seconds), timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def manifest_text(lines, sequence: int, expires: float) -> bytes:
    """`lines`: (listed name, bytes as served, last-write time). A line may
    also carry a fourth field, a size to write in place of the true one."""
    rows = []
    for line in lines:
        name, data, mtime = line[:3]
        size = line[3] if len(line) > 3 else len(data)
        digest = hashlib.sha256(data).hexdigest()
        rows.append(f"{request_path(name)} {size} {utc_text(mtime)} {digest}\n".encode("ascii"))
    head = f"vxupdate-manifest 1\nsequence {sequence}\nexpires {utc_text(expires)}\n".encode("ascii")
    return head + b"".join(sorted(rows))


def manifest2_body(lines, sequence: int, expires: float, scope: str) -> bytes:
    """The signed part of a format-2 list: `lines` as for manifest_text,
    `scope` the folder name as vxpublish writes it (request path encoding)."""
    rows = []
    for line in lines:
        name, data, mtime = line[:3]
        size = line[3] if len(line) > 3 else len(data)
        digest = hashlib.sha256(data).hexdigest()
        rows.append(f"file {request_path(name)} {size} {utc_text(mtime)} {digest}\n".encode("ascii"))
    head = (f"vxupdate-manifest 2\nsequence {sequence}\nexpires {utc_text(expires)}\n"
            f"scope {request_path(scope)}\n").encode("ascii")
    return head + b"".join(sorted(rows))


def object_name(data: bytes) -> str:
    return "objects/" + hashlib.sha256(data).hexdigest()


def _openssl(args, what: str) -> bytes:
    done = subprocess.run(["openssl", *args], capture_output=True, timeout=60)
    if done.returncode != 0:
        raise RuntimeError(f"openssl {what} failed: {done.stderr.decode(errors='replace').strip()}")
    return done.stdout


class Publisher:
    """One P-256 key pair, made by `openssl genpkey`."""

    def __init__(self, folder: Path, name: str):
        folder.mkdir(parents=True, exist_ok=True)
        self.key = folder / f"{name}.pem"
        _openssl(["genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", str(self.key)],
                 "genpkey")
        der = _openssl(["pkey", "-in", str(self.key), "-pubout", "-outform", "DER"], "pkey -pubout")
        # What `openssl pkey -pubout -outform DER | base64 -w0` prints.
        self.public_key = base64.b64encode(der).decode("ascii")

    def sign(self, path: Path) -> bytes:
        """The DER ECDSA-SHA256 signature of the file, as `openssl dgst` writes it."""
        out = path.with_name(path.name + ".sig.tmp")
        _openssl(["dgst", "-sha256", "-sign", str(self.key), "-out", str(out), str(path)], "dgst -sign")
        signature = out.read_bytes()
        out.unlink()
        return signature

    def signature_line(self, body: bytes, scratch: Path) -> bytes:
        """"signature " and the base64 of `openssl dgst -sha256 -sign` over `body`."""
        path = scratch / "body.tmp"
        path.write_bytes(body)
        signature = self.sign(path)
        path.unlink()
        return b"signature " + base64.b64encode(signature) + b"\n"

    def publish2(self, folder: Path, lines, sequence: int, expires: float, scope: str) -> bytes:
        """A format-2 publication into `folder`: every line's bytes as an
        object, then the list, signature inside, renamed into place last.
        Returns the list's bytes."""
        (folder / "objects").mkdir(parents=True, exist_ok=True)
        for line in lines:
            (folder / object_name(line[1])).write_bytes(line[1])
        text = manifest2_body(lines, sequence, expires, scope)
        text += self.signature_line(text, self.key.parent)
        (folder / (MANIFEST + ".tmp")).write_bytes(text)
        (folder / (MANIFEST + ".tmp")).replace(folder / MANIFEST)
        return text

    def publish(self, site: Path, lines, sequence: int, expires: float) -> tuple:
        """Writes the list and its signature into the server folder; returns
        both as bytes, for a later replay."""
        text = manifest_text(lines, sequence, expires)
        (site / MANIFEST).write_bytes(text)
        signature = self.sign(site / MANIFEST)
        (site / SIGNATURE).write_bytes(signature)
        return text, signature

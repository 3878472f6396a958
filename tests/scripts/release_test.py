#!/usr/bin/env python3
"""scripts/release end to end, on the build trees the test run already has:
the zip's file list and the sums, both unsigned and signed with a throw-away
code-signing certificate made here, and --verify catching a flipped byte in
the zip and in a signed executable.

    release_test.py [--build-dir-win32 DIR] [--build-dir-linux DIR]

The shipped 32-bit build tree defaults to build/win32 and the Linux release
tree to build/release-linux (made by scripts/release when missing).
"""
import argparse
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
RELEASE = ROOT / "scripts" / "release"
OPTIONS = argparse.Namespace(build_dir_win32=ROOT / "build" / "win32", build_dir_linux=ROOT / "build" / "release-linux")


def version() -> str:
    return re.search(r"project\(\s*VxUpdate\s+VERSION\s+([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


def release(dist: Path, *extra, env=None) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(RELEASE), "--dist", str(dist),
                           "--build-dir-win32", str(OPTIONS.build_dir_win32),
                           "--build-dir-linux", str(OPTIONS.build_dir_linux), *extra],
                          capture_output=True, text=True, env=env)


def verify(dist: Path, *extra) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(RELEASE), "--verify", "--dist", str(dist), *extra],
                          capture_output=True, text=True)


def openssl(*args, cwd: Path) -> None:
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_code_signing_pfx(folder: Path, password: str) -> tuple:
    """A throw-away CA and a code-signing certificate it issued, as the
    PKCS#12 file a release manager holds; returns (pfx, ca.pem)."""
    (folder / "leaf.ext").write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                     "extendedKeyUsage=codeSigning\n")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=VxUpdate Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "leaf.key", "-out", "leaf.csr",
            "-subj", "/CN=VxUpdate Test Publisher", cwd=folder)
    openssl("x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "leaf.pem", "-days", "2", "-extfile", "leaf.ext", cwd=folder)
    openssl("pkcs12", "-export", "-inkey", "leaf.key", "-in", "leaf.pem", "-certfile", "ca.pem",
            "-out", "signing.pfx", "-passout", f"pass:{password}", cwd=folder)
    return folder / "signing.pfx", folder / "ca.pem"


def flip_byte(path: Path, offset: int) -> None:
    data = bytearray(path.read_bytes())
    data[offset] ^= 0x01
    path.write_bytes(bytes(data))


def rewrite_sums(dist: Path) -> None:
    lines = []
    for line in (dist / "SHA256SUMS").read_text().splitlines():
        name = line.split("  ", 1)[1]
        lines.append(f"{hashlib.sha256((dist / name).read_bytes()).hexdigest()}  {name}\n")
    (dist / "SHA256SUMS").write_text("".join(lines))


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.folder = Path(cls.work.name)
        cls.version = version()

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_unsigned_release_lists_its_files_and_says_so(self):
        dist = self.folder / "unsigned"
        done = release(dist)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("UNSIGNED", done.stdout)
        self.assertTrue((dist / "UNSIGNED.txt").exists())
        v = self.version
        top = f"VxUpdate-{v}/"
        with zipfile.ZipFile(dist / f"VxUpdate-{v}.zip") as archive:
            names = archive.namelist()
            licence = archive.read(top + "LICENSE.txt").decode()
            sample = archive.read(top + "VxUpdate.ini").decode("ascii")
            notes = archive.read(top + "RELEASE-NOTES.md").decode()
            writer = archive.getinfo(top + "write-manifest.sh")
        expected = {top + n for n in ("VxUpdate.exe", "vxpublish.exe", "VxUpdate.ini", "LICENSE.txt", "README.md",
                                      "write-manifest.sh", "RELEASE-NOTES.md")}
        expected |= {top + "docs/" + p.name for p in (ROOT / "docs").iterdir() if p.suffix in (".md", ".png")}
        self.assertEqual(set(names), expected)
        self.assertIn(top + "docs/deploy.md", names)
        self.assertIn("MIT License", licence)
        self.assertIn("Zstandard", licence)
        self.assertIn("MAINPROGRAM=", sample)
        linux = dist / f"vxpublish-{v}-linux-x86_64"
        self.assertTrue(os.access(linux, os.X_OK))
        self.assertEqual(linux.read_bytes()[:4], b"\x7fELF")
        self.assertNotIn(b"AddressSanitizer", linux.read_bytes(), "the release tool is no sanitizer build")
        # The Linux tool loads neither libcrypto nor libzstd, and its notes
        # name what it does load; it says its version.
        loads = subprocess.run(["ldd", str(linux)], capture_output=True, text=True).stdout
        self.assertNotRegex(loads, r"libcrypto|libssl|libzstd|libstdc\+\+")
        self.assertIn("libc.so.6", notes)
        self.assertIn(f"# VxUpdate {v}", notes)
        self.assertEqual((dist / "RELEASE-NOTES.md").read_text(), notes)
        said = subprocess.run([str(linux), "--version"], capture_output=True, text=True)
        self.assertEqual((said.returncode, said.stdout), (0, f"vxpublish {v}\n"))
        self.assertEqual(writer.external_attr >> 16, 0o755, "write-manifest.sh is executable")
        listed = sorted(line.split("  ", 1)[1] for line in (dist / "SHA256SUMS").read_text().splitlines())
        self.assertEqual(listed, sorted(n for n in os.listdir(dist) if n not in ("SHA256SUMS", "UNSIGNED.txt")))
        check = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=dist, capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

        self.assertNotEqual(verify(dist).returncode, 0, "an unsigned release is refused by default")
        done = verify(dist, "--allow-unsigned")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        flip_byte(dist / f"VxUpdate-{v}.zip", 100)
        done = verify(dist, "--allow-unsigned")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(f"VxUpdate-{v}.zip: SHA-256 differs", done.stderr)

    def test_signed_release_verifies_and_a_flipped_byte_is_caught(self):
        password = "throw away 'quoted' $pass"
        pfx, ca = make_code_signing_pfx(self.folder, password)
        dist = self.folder / "signed"
        done = release(dist, "--sign-cert", str(pfx), env={**os.environ, "VX_SIGN_PASSWORD": password})
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn(password, done.stdout + done.stderr, "the password is never on a command line")
        self.assertFalse((dist / "UNSIGNED.txt").exists())
        done = release(self.folder / "no-password", "--sign-cert", str(pfx),
                       env={k: v for k, v in os.environ.items() if k != "VX_SIGN_PASSWORD"})
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("VX_SIGN_PASSWORD", done.stderr)

        zip_path = dist / f"VxUpdate-{self.version}.zip"
        with zipfile.ZipFile(zip_path) as archive:
            members = {Path(n).name: (n, archive.read(n)) for n in archive.namelist()}
        for name in ("VxUpdate.exe", "vxpublish.exe"):
            exe = self.folder / name
            exe.write_bytes(members[name][1])
            check = subprocess.run(["osslsigncode", "verify", "-in", str(exe), "-CAfile", str(ca)],
                                   capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, f"{name}: {check.stdout}{check.stderr}")
        done = verify(dist, "--ca-file", str(ca))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotEqual(verify(dist).returncode, 0, "the throw-away CA is no system root")

        # A byte of the signed updater changed, the zip and the sums made
        # anew around it: only the signature can tell.
        exe = self.folder / "VxUpdate.exe"
        exe.write_bytes(members["VxUpdate.exe"][1])
        flip_byte(exe, len(exe.read_bytes()) // 3)
        with zipfile.ZipFile(zip_path) as old, zipfile.ZipFile(self.folder / "altered.zip", "w") as new:
            for info in old.infolist():
                data = exe.read_bytes() if info.filename == members["VxUpdate.exe"][0] else old.read(info)
                new.writestr(info, data)
        os.replace(self.folder / "altered.zip", zip_path)
        rewrite_sums(dist)
        done = verify(dist, "--ca-file", str(ca))
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertIn("VxUpdate.exe: the signature does not verify", done.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir-win32", type=Path, default=OPTIONS.build_dir_win32)
    parser.add_argument("--build-dir-linux", type=Path, default=OPTIONS.build_dir_linux)
    OPTIONS, rest = parser.parse_known_args()
    if not (OPTIONS.build_dir_win32 / "CMakeCache.txt").exists():
        print(f"skipped: no 32-bit build tree at {OPTIONS.build_dir_win32}")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0], *rest])

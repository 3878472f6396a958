#!/usr/bin/env python3
"""vxpublish check against a real nginx on loopback, and vxpublish renew.

    vxpublish_check_test.py VXPUBLISH

One nginx serves one server folder per case below its root, each signed by
vxpublish sign and then broken in one way a publisher's server breaks: the
check must pass the whole folder and, for each broken one, exit 1 naming
the object or the reason. Renew must sign the same list again with a
higher sequence and a new expiry, leave objects/ as it was, and refuse a
list it cannot vouch for.
"""
import gzip
import hashlib
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
from harness.servers import Nginx  # noqa: E402

VXPUBLISH = ""
MAIN = bytes(range(256)) * 400  # 100 KiB: several reads per object
README = b"readme v1\r\n"

# nginx's own ways of breaking a folder: a compressed copy served in place
# of every object, and objects sent elsewhere by a redirection.
SERVER_EXTRA = """
    location ^~ /gzipped/objects/ { gzip_static always; }
    location ^~ /redirected/objects/ { rewrite ^/redirected/(.*)$ /whole/$1 permanent; }
    location ^~ /mirror/whole/ { alias ROOT/whole/; }
    location ~ "^/[^/]+/objects/[0-9a-f]{64}$" {
        add_header Cache-Control "public, max-age=31536000, immutable";
    }
    location ~ /vxupdate\\.manifest$ { add_header Cache-Control "no-cache"; }
"""


def run(*args, check=True):
    done = subprocess.run([VXPUBLISH, *map(str, args)], capture_output=True, text=True, timeout=120)
    if check and done.returncode != 0:
        raise AssertionError(f"vxpublish {' '.join(map(str, args))}: {done.returncode}\n{done.stderr}")
    return done


def object_of(folder: Path, data: bytes) -> Path:
    return folder / "objects" / hashlib.sha256(data).hexdigest()


def listed_sequence(folder: Path) -> int:
    return int(re.search(rb"^sequence (\d+)$", (folder / "vxupdate.manifest").read_bytes(), re.M).group(1))


class Publication(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="vxpublish-check-"))
        cls.site = cls.work / "site"
        cls.key = cls.work / "publisher.pem"
        cls.public = run("keygen", cls.key).stdout.strip()
        cls.other_key = cls.work / "other.pem"
        run("keygen", cls.other_key)
        cls.nginx = Nginx(cls.work / "nginx", cls.site, server_extra=SERVER_EXTRA.replace("ROOT", str(cls.site)))
        cls.nginx.start()
        # The whole folder, also the target of the redirected one.
        cls.publish(cls, "whole")

    @classmethod
    def tearDownClass(cls):
        cls.nginx.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def publish(self, name: str, *options, key=None) -> Path:
        folder = self.site / name
        folder.mkdir(parents=True)
        (folder / "main.exe").write_bytes(MAIN)
        (folder / "readme.txt").write_bytes(README)
        run("sign", folder, "--key", key or self.key, *options)
        return folder

    def check(self, url: str, *options):
        return run("check", url, "--pubkey", self.public, *options, check=False)

    def test_whole_folder_passes(self):
        base = self.nginx.url + "whole/"
        public_pem = self.work / "public.pem"
        subprocess.run(["openssl", "pkey", "-in", self.key, "-pubout", "-out", public_pem], check=True, timeout=60)
        for key in (self.public, self.public.removeprefix("PUBLICKEY="), self.key, public_pem):
            with self.subTest(key=str(key)):
                done = run("check", base, "--pubkey", key, "--mirror", self.nginx.url + "mirror/whole/")
                self.assertIn("no faults", done.stdout)
                self.assertNotIn("FAULT", done.stdout)
                self.assertRegex(done.stdout, r"signature: valid")
                self.assertRegex(done.stdout, r'scope "whole"')
                self.assertRegex(done.stdout, r"\(29 days 23 h left\)|\(30 days 0 h left\)")
                self.assertRegex(done.stdout, r"(?m)^ok    readme\.txt: 200, 11 bytes")
                main_line = next(l for l in done.stdout.splitlines() if l.startswith("ok    main.exe: "))
                self.assertIn(f"200, {len(MAIN)} bytes, SHA-256 {hashlib.sha256(MAIN).hexdigest()}", main_line)
                self.assertIn("coding identity, no redirect, Range bytes", main_line)
                self.assertIn('Cache-Control "public, max-age=31536000, immutable"', main_line)
                # Not a terminal: plain lines, no bar drawn over itself.
                self.assertNotIn("\r", done.stdout + done.stderr)

    def test_each_fault_is_named(self):
        def missing(folder):
            object_of(folder, README).unlink()

        def altered(folder):
            path = object_of(folder, MAIN)
            data = bytearray(path.read_bytes())
            data[5000] ^= 1
            path.write_bytes(bytes(data))

        def gzipped(folder):
            for path in (folder / "objects").iterdir():
                (path.parent / (path.name + ".gz")).write_bytes(gzip.compress(path.read_bytes()))

        past = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() - 3 * 86400))
        cases = [
            # folder, sign options, the break, the signing key, what the report names
            ("missing", [], missing, None, [r"FAULT .*/missing/ readme\.txt \(objects/[0-9a-f]{64}\): 404"]),
            ("altered", [], altered, None,
             [r"FAULT .*/altered/ main\.exe \(objects/[0-9a-f]{64}\): served bytes differ from the list"]),
            ("gzipped", [], gzipped, None,
             [r"FAULT .*/gzipped/ main\.exe .*Content-Encoding gzip", r"FAULT .*/gzipped/ readme\.txt .*gzip"]),
            ("redirected", [], None, None,
             [r"FAULT .*/redirected/ main\.exe .*redirected to http://127\.0\.0\.1:\d+/whole/objects/"]),
            ("expired", ["--expires-at", past], None, None,
             [r"FAULT .*/expired/ vxupdate\.manifest: manifest expired \(expiry " + past]),
            ("scoped", ["--scope", "stock"], None, None,
             [r'FAULT .*/scoped/ vxupdate\.manifest: list of another server folder \(scope "stock", '
              r'desks expect "scoped"\)']),
            ("foreign", [], None, "other",
             [r"FAULT .*/foreign/ vxupdate\.manifest: signature not valid"]),
        ]
        for name, options, breaking, key, expected in cases:
            with self.subTest(case=name):
                folder = self.publish(name, *options, key=self.other_key if key else None)
                if breaking:
                    breaking(folder)
                done = self.check(self.nginx.url + name + "/")
                self.assertEqual(done.returncode, 1, done.stdout)
                for pattern in expected:
                    self.assertRegex(done.stdout, pattern)
                self.assertIn("vxpublish: check found", done.stderr)
                if key:
                    # Nothing of a list that did not verify: no format,
                    # scope, expiry or files (no object is fetched).
                    self.assertNotRegex(done.stdout, r"format |expires |sequence |main\.exe|readme\.txt")

    def test_expiring_list_warns_but_passes(self):
        self.publish("soon", "--expires", "3")
        done = self.check(self.nginx.url + "soon/")
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertIn("warning: the list expires within 7 days", done.stdout)

    def test_renew_changes_only_sequence_and_expiry(self):
        folder = self.publish("renewed", "--expires", "2")
        before = (folder / "vxupdate.manifest").read_bytes()
        objects = {p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in (folder / "objects").iterdir()}
        # An upload meanwhile is not published by a renewal.
        (folder / "main.exe").write_bytes(b"uploaded, not signed")
        done = run("renew", folder, "--key", self.key, "--expires", "40")
        after = (folder / "vxupdate.manifest").read_bytes()
        self.assertIn("renewed", done.stdout)
        self.assertGreater(listed_sequence(folder), int(re.search(rb"^sequence (\d+)$", before, re.M).group(1)))

        def body(text):
            lines = text.split(b"\n")
            return [l for l in lines if not l.startswith((b"sequence ", b"expires ", b"signature "))]

        self.assertEqual(body(after), body(before))
        self.assertNotEqual(after, before)
        self.assertEqual({p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in (folder / "objects").iterdir()},
                         objects)
        self.assertTrue((folder / "publications" / f"{listed_sequence(folder)}.manifest").exists())
        checked = self.check(self.nginx.url + "renewed/")
        self.assertEqual(checked.returncode, 0, checked.stdout)
        self.assertRegex(checked.stdout, r"\((39 days 23 h|40 days 0 h) left\)")

    def test_renew_refuses_what_it_cannot_vouch_for(self):
        foreign = self.publish("renew-foreign", key=self.other_key)
        incomplete = self.publish("renew-incomplete")
        object_of(incomplete, MAIN).unlink()
        cases = [
            (foreign, "was not signed with this key"),
            (incomplete, "main.exe: its object"),
            (self.site / "renew-none", "cannot read"),
        ]
        for folder, message in cases:
            with self.subTest(folder=folder.name):
                listed = (folder / "vxupdate.manifest").read_bytes() if folder.exists() else None
                done = run("renew", folder, "--key", self.key, check=False)
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertIn(message, done.stderr)
                if listed is not None:
                    self.assertEqual((folder / "vxupdate.manifest").read_bytes(), listed)


class HostileServer(unittest.TestCase):
    """A server that does what nginx never would: streams an object without
    end, trickles the list, or puts terminal escapes in its headers. The
    check must stay bounded in bytes and time and print no control byte."""

    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="vxpublish-hostile-"))
        cls.key = cls.work / "publisher.pem"
        cls.public = run("keygen", cls.key).stdout.strip()
        cls.folder = cls.work / "site" / "hostile"
        cls.folder.mkdir(parents=True)
        (cls.folder / "main.exe").write_bytes(MAIN)
        run("sign", cls.folder, "--key", cls.key)
        cls.listed = (cls.folder / "vxupdate.manifest").read_bytes()
        cls.behaviour = "endless"
        cls.object_bytes_sent = 0
        cls.listener = socket.socket()
        cls.listener.bind(("127.0.0.1", 0))
        cls.listener.listen(16)
        cls.port = cls.listener.getsockname()[1]
        threading.Thread(target=cls.serve, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        cls.listener.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def serve(cls):
        while True:
            try:
                conn, _ = cls.listener.accept()
            except OSError:
                return
            threading.Thread(target=cls.answer, args=(conn,), daemon=True).start()

    @classmethod
    def answer(cls, conn):
        with conn:
            try:
                request = b""
                while b"\r\n\r\n" not in request:
                    piece = conn.recv(4096)
                    if not piece:
                        return
                    request += piece
                path = request.split(b" ")[1].decode()
                if path.endswith("vxupdate.manifest"):
                    head = (b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nCache-Control: no-cache\r\n"
                            % len(cls.listed))
                    if cls.behaviour == "escapes":
                        head += b'ETag: "\x1b]0;owned\x07\x1b[2J"\r\n'
                    conn.sendall(head + b"\r\n")
                    if cls.behaviour == "trickle":
                        for byte in cls.listed:
                            conn.sendall(bytes([byte]))
                            time.sleep(0.2)
                    else:
                        conn.sendall(cls.listed)
                    return
                # Any object: announced and sent as far more than listed.
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n")
                chunk = b"x" * 65536
                for _ in range(4096):  # 256 MiB at most, should nothing stop the check
                    conn.sendall(chunk)
                    cls.object_bytes_sent += len(chunk)
            except OSError:
                return

    def check(self, *options):
        start = time.monotonic()
        done = run("check", f"http://127.0.0.1:{self.port}/hostile/", "--pubkey", self.public, *options,
                   check=False)
        return done, time.monotonic() - start

    def test_endless_object_is_read_to_one_byte_past_its_size(self):
        type(self).behaviour = "endless"
        done, took = self.check()
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertRegex(done.stdout, r"FAULT .* main\.exe \(objects/[0-9a-f]{64}\): could not be fetched: "
                                      r"more bytes than listed")
        self.assertIn("main.exe: 200 (more bytes than listed), %d bytes" % (len(MAIN) + 1), done.stdout)
        self.assertLess(took, 30)

    def test_trickled_list_ends_within_the_time_limit(self):
        type(self).behaviour = "trickle"
        done, took = self.check("--timeout", "2")
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn("vxupdate.manifest: could not be fetched", done.stdout)
        self.assertLess(took, 10)
        bad = run("check", "http://127.0.0.1:1/x/", "--pubkey", self.public, "--timeout", "0", check=False)
        self.assertEqual(bad.returncode, 2)
        self.assertIn("--timeout takes seconds", bad.stderr)

    def test_control_bytes_from_a_server_are_shown_escaped(self):
        type(self).behaviour = "escapes"
        done, _ = self.check()
        for stream in (done.stdout, done.stderr):
            self.assertFalse(any(ord(c) < 0x20 and c not in "\n" or ord(c) == 0x7F for c in stream),
                             repr(stream[:2000]))


if __name__ == "__main__":
    VXPUBLISH = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)

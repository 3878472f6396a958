#!/usr/bin/env python3
"""vxpublish over a server folder that uploaders and build jobs also write.

    vxpublish_hostile_folder_test.py VXPUBLISH

A link planted anywhere in the folder stops sign before anything is
written, with its name and target; a link planted at a name vxpublish once
wrote its temporary files under is never written through by sign or renew.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

VXPUBLISH = ""


def run(*args):
    return subprocess.run([VXPUBLISH, *map(str, args)], capture_output=True, text=True, timeout=120)


class HostileFolder(unittest.TestCase):
    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="vxpublish-hostile-folder-"))
        self.key = self.work / "publisher.pem"
        self.assertEqual(run("keygen", self.key).returncode, 0)
        self.secret = self.work / "outside" / "secret.pem"
        self.secret.parent.mkdir()
        self.secret.write_bytes(b"-----BEGIN PRIVATE KEY-----\nnot for publishing\n")
        self.folder = self.work / "site" / "sales"
        (self.folder / "sub").mkdir(parents=True)
        (self.folder / "main.exe").write_bytes(b"program")
        (self.folder / "sub" / "lib.dll").write_bytes(b"library")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def test_a_link_anywhere_stops_sign(self):
        cases = [
            ("readme.txt", self.secret),
            ("sub/notes.txt", self.secret),
            ("docs", self.secret.parent),
            ("gone.txt", self.work / "missing"),
            ("objects", self.secret.parent),
            ("publications", self.secret.parent),
        ]
        for name, target in cases:
            with self.subTest(link=name):
                shutil.rmtree(self.folder / "objects", ignore_errors=True)
                shutil.rmtree(self.folder / "publications", ignore_errors=True)
                link = self.folder / name
                os.symlink(target, link)
                try:
                    done = run("sign", self.folder, "--key", self.key)
                finally:
                    link.unlink()
                self.assertNotEqual(done.returncode, 0, done.stdout)
                self.assertIn(f"{name} is a link to {target}", done.stderr)
                self.assertFalse((self.folder / "vxupdate.manifest").exists(), "nothing may be signed")
                self.assertEqual(list(self.secret.parent.iterdir()), [self.secret], "nothing written outside")

    def test_links_at_old_temporary_names_are_never_written_through(self):
        self.assertEqual(run("sign", self.folder, "--key", self.key).returncode, 0)
        before = self.secret.read_bytes()
        # The names earlier releases wrote to, which an uploader could foresee.
        planted = [self.folder / "vxupdate.manifest.tmp"]
        for path in planted:
            os.symlink(self.secret, path)
        done = run("renew", self.folder, "--key", self.key)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.secret.read_bytes(), before)
        self.assertEqual(list((self.folder).glob("vxupdate.manifest.tmp.*")), [], "no temporary left behind")


if __name__ == "__main__":
    VXPUBLISH = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)

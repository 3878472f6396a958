#!/usr/bin/env python3
"""vxpublish over a server folder that uploaders and build jobs also write.

    vxpublish_hostile_folder_test.py VXPUBLISH

A link planted anywhere in the folder stops sign before anything is
written, with its name and target; a link planted at a name vxpublish once
wrote its temporary files under is never written through by sign or renew.
A folder swapped for a link at the worst moment of sign, renew or prune
(the tool held at that moment by its test hook VXPUBLISH_TEST_PAUSE)
publishes nothing from outside and writes or deletes nothing outside, both
through openat2 and through the part-by-part walk of older kernels. A FIFO
or socket anywhere in the folder is named and refused without waiting.
"""
import hashlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

VXPUBLISH = ""


def run(*args):
    return subprocess.run([VXPUBLISH, *map(str, args)], capture_output=True, text=True, timeout=20)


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


    def run_paused(self, moment, swap, *args, env_extra=None):
        """Runs vxpublish held at `moment`, calls swap() there, lets it go on."""
        go = self.work / "go"
        reached = self.work / "go.paused"
        go.unlink(missing_ok=True)
        reached.unlink(missing_ok=True)
        env = dict(os.environ, VXPUBLISH_TEST_PAUSE=f"{moment}={go}", **(env_extra or {}))
        tool = subprocess.Popen([VXPUBLISH, *map(str, args)], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 60
        while not reached.exists() and tool.poll() is None and time.monotonic() < deadline:
            time.sleep(0.01)
        paused = reached.exists()
        if paused:
            swap()
        go.touch()
        out, err = tool.communicate(timeout=60)
        self.assertTrue(paused, f"vxpublish never reached {moment}: {err}")
        return tool.returncode, out, err

    def test_a_folder_swapped_for_a_link_at_the_worst_moment(self):
        walks = [("openat2", {}), ("walk", {"VXPUBLISH_TEST_NO_OPENAT2": "1"})]
        for walk, env in walks:
            with self.subTest(walk=walk, swap="a listed folder during sign"):
                self.fresh_site()
                (self.folder / "cfg").mkdir()
                (self.folder / "cfg" / "secret.pem").write_bytes(b"x" * self.secret.stat().st_size)

                def swap():
                    (self.folder / "cfg").rename(self.work / "cfg-moved")
                    os.symlink(self.secret.parent, self.folder / "cfg")

                code, _, err = self.run_paused("sign-listed", swap, "sign", self.folder, "--key", self.key,
                                               env_extra=env)
                self.assertNotEqual(code, 0, "a list was signed over a swapped folder")
                self.assertIn("cfg", err)
                self.assertFalse((self.folder / "vxupdate.manifest").exists())
                secret = hashlib.sha256(self.secret.read_bytes()).hexdigest()
                self.assertFalse((self.folder / "objects" / secret).exists(), "the key was copied into objects/")

            with self.subTest(walk=walk, swap="objects/ during sign"):
                self.fresh_site()
                before = sorted(self.secret.parent.iterdir())

                def swap():
                    shutil.rmtree(self.folder / "objects", ignore_errors=True)
                    os.symlink(self.secret.parent, self.folder / "objects")

                (self.folder / "objects").mkdir()
                code, _, err = self.run_paused("sign-listed", swap, "sign", self.folder, "--key", self.key,
                                               env_extra=env)
                self.assertNotEqual(code, 0, err)
                self.assertIn("objects", err)
                self.assertEqual(sorted(self.secret.parent.iterdir()), before, "written through the link")

            with self.subTest(walk=walk, swap="publications/ during renew"):
                self.fresh_site()
                self.assertEqual(run("sign", self.folder, "--key", self.key).returncode, 0)
                before = sorted(self.secret.parent.iterdir())

                def swap():
                    (self.folder / "publications").rename(self.work / "publications-moved")
                    os.symlink(self.secret.parent, self.folder / "publications")

                code, _, err = self.run_paused("renew-signed", swap, "renew", self.folder, "--key", self.key,
                                               env_extra=env)
                self.assertNotEqual(code, 0, err)
                self.assertEqual(sorted(self.secret.parent.iterdir()), before, "written through the link")

            with self.subTest(walk=walk, swap="objects/ during prune"):
                self.fresh_site()
                self.assertEqual(run("sign", self.folder, "--key", self.key).returncode, 0)
                (self.folder / "main.exe").write_bytes(b"program 2")
                self.assertEqual(run("sign", self.folder, "--key", self.key, "--sequence", "99990101000000").returncode, 0)
                other = self.secret.parent / ("e" * 64)  # another product's only object
                other.write_bytes(b"another product")

                def swap():
                    (self.folder / "objects").rename(self.work / "objects-moved")
                    os.symlink(self.secret.parent, self.folder / "objects")

                code, _, err = self.run_paused("prune-chosen", swap, "prune", self.folder, "--keep", "1",
                                               "--pubkey", self.key, env_extra=env)
                self.assertEqual(code, 0, err)
                self.assertTrue(other.exists(), "prune deleted through the link")
                self.assertEqual(len(list((self.work / "objects-moved").iterdir())), 2, "pruned in the held folder")
                other.unlink()
                (self.folder / "objects").unlink()

    def fresh_site(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        Path(str(self.key) + ".state").unlink(missing_ok=True)
        for moved in self.work.glob("*-moved"):
            shutil.rmtree(moved, ignore_errors=True)
        (self.folder / "sub").mkdir(parents=True)
        (self.folder / "main.exe").write_bytes(b"program")
        (self.folder / "sub" / "lib.dll").write_bytes(b"library")

    def test_a_fifo_or_socket_is_named_and_refused_without_waiting(self):
        self.assertEqual(run("sign", self.folder, "--key", self.key).returncode, 0)
        # A kept list that is no file is named in its warning and counts for
        # nothing, like any kept list that fails its check; elsewhere the
        # command stops.
        cases = [
            ("sign", "sub/pipe", "fifo", True),
            ("sign", "sub/sock", "socket", True),
            ("sign", "vxupdate.manifest", "fifo", True),
            ("renew", "vxupdate.manifest", "fifo", True),
            ("status", "vxupdate.manifest", "fifo", True),
            ("status", "publications/99.manifest", "fifo", True),
            ("sign", "publications/99.manifest", "fifo", False),
        ]
        for command, name, kind, stops in cases:
            with self.subTest(command=command, name=name):
                path = self.folder / name
                saved = None
                if path.exists():
                    saved = path.read_bytes()
                    path.unlink()
                holder = None
                if kind == "fifo":
                    os.mkfifo(path)
                else:
                    holder = socket.socket(socket.AF_UNIX)
                    holder.bind(str(path))
                args = [command, self.folder] + (["--key", self.key] if command != "status" else [])
                try:
                    # The bound is the hang's, not a speed goal: a FIFO read waits for ever.
                    done = run(*args)
                finally:
                    if holder:
                        holder.close()
                    path.unlink()
                    if saved is not None:
                        path.write_bytes(saved)
                self.assertEqual(done.returncode != 0, stops, done.stdout + done.stderr)
                self.assertIn(Path(name).name, done.stderr)
                self.assertIn("FIFO, socket or device", done.stderr)


    def sha(self, data):
        return hashlib.sha256(data).hexdigest()

    def lines(self, word):
        text = (self.folder / "vxupdate.manifest").read_text()
        return [line for line in text.splitlines() if line.startswith(word + " ")]

    def sequence(self):
        return int(self.lines("sequence")[0].split()[1])

    def test_the_record_not_the_folder_gives_the_stable_set_and_the_sequence(self):
        first = run("sign", self.folder, "--key", self.key)
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertIn("no record of scope sales", first.stderr, "a first run says it starts afresh")
        (self.folder / "main.exe").write_bytes(b"program 2")
        self.assertEqual(run("sign", self.folder, "--key", self.key).returncode, 0)
        second = self.sequence()
        kept = self.folder / "publications" / f"{second}.manifest"
        # Release 2's kept list deleted: release 3's stable set is still release 2.
        kept.unlink()
        (self.folder / "main.exe").write_bytes(b"program 3")
        staged = run("sign", self.folder, "--key", self.key, "--rollout", "10")
        self.assertEqual(staged.returncode, 0, staged.stderr)
        self.assertIn(f"stable set of publication {second}", staged.stdout)
        stable = {line.split()[1]: line.split()[4] for line in self.lines("stable")}
        self.assertEqual(stable["main.exe"], self.sha(b"program 2"))
        third = self.sequence()
        current = (self.folder / "vxupdate.manifest").read_bytes()
        oldest = sorted((self.folder / "publications").iterdir())[0].read_bytes()

        cases = [
            ("deleted", None, "the folder holds none"),
            ("rolled back", oldest, "the folder holds sequence"),
            ("replaced by junk", b"vxupdate-manifest 2\n", "does not verify"),
        ]
        for name, replacement, said in cases:
            with self.subTest(current=name):
                listing = self.folder / "vxupdate.manifest"
                listing.unlink()
                if replacement is not None:
                    listing.write_bytes(replacement)
                refused = run("sign", self.folder, "--key", self.key)
                renewed = run("renew", self.folder, "--key", self.key)
                listing.unlink(missing_ok=True)
                listing.write_bytes(current)
                self.assertNotEqual(refused.returncode, 0, refused.stdout)
                self.assertIn("is not the list this publisher last wrote", refused.stderr)
                self.assertIn(f"says sequence {third}", refused.stderr)
                self.assertIn(said, refused.stderr)
                self.assertIn("--adopt", refused.stderr)
                self.assertNotEqual(renewed.returncode, 0, renewed.stdout)
                self.assertEqual((self.folder / "vxupdate.manifest").read_bytes(), current)

        # Adopting a rolled-back list after a look never lowers the sequence.
        (self.folder / "vxupdate.manifest").write_bytes(oldest)
        adopted = run("sign", self.folder, "--key", self.key, "--adopt")
        self.assertEqual(adopted.returncode, 0, adopted.stderr)
        self.assertIn("adopted", adopted.stderr)
        self.assertGreater(self.sequence(), third)
        # A damaged record is never taken as no record.
        record = Path(str(self.key) + ".state")
        record.write_text("vxpublish-record 1\nscope sales x\n")
        damaged = run("sign", self.folder, "--key", self.key)
        self.assertNotEqual(damaged.returncode, 0)
        self.assertIn("damaged", damaged.stderr)

    def test_state_option_keeps_the_record_elsewhere(self):
        record = self.work / "records" / "sales.state"
        record.parent.mkdir()
        done = run("sign", self.folder, "--key", self.key, "--state", record)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(record.read_text().startswith("vxpublish-record 1\nscope sales "))
        self.assertFalse(Path(str(self.key) + ".state").exists())
        self.assertEqual(record.stat().st_mode & 0o077, 0, "the record is the publisher's alone")
        renewed = run("renew", self.folder, "--key", self.key, "--state", record)
        self.assertEqual(renewed.returncode, 0, renewed.stderr)
        self.assertIn(f" {self.sequence()} ", record.read_text())


if __name__ == "__main__":
    VXPUBLISH = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)

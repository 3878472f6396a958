#!/usr/bin/env python3
"""scripts/apt-mirror, which scripts/setup asks for the mirror to add the
backports from, over apt folders made here: one-line and deb822 sources,
options, comments, disabled and source-only stanzas, other suites, and a
machine with no source at all, where it names the problem and exits 1
rather than fall back to a host of its own."""
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
MIRROR = ROOT / "scripts" / "apt-mirror"

# (case, {file under the apt folder: text}, what it prints, or None: none found)
CASES = [
    ("one-line", {"sources.list": "deb http://ftp.kr.debian.org/debian bookworm main\n"},
     "http://ftp.kr.debian.org/debian"),
    ("one-line with options and key",
     {"sources.list": "# deb http://commented.example/debian bookworm main\n"
                      "deb-src http://src.example/debian bookworm main\n"
                      "deb http://security.debian.org/debian-security bookworm-security main\n"
                      "deb [arch=amd64 signed-by=/usr/share/keyrings/a.gpg] http://mirror.example/debian bookworm main\n"},
     "http://mirror.example/debian /usr/share/keyrings/a.gpg"),
    ("deb822", {"sources.list.d/debian.sources":
                "Types: deb-src\nURIs: http://src.example/debian\nSuites: bookworm\nComponents: main\n\n"
                "Types: deb\nURIs: http://off.example/debian\nSuites: bookworm\nEnabled: no\n\n"
                "# a comment\nTypes: deb deb-src\nURIs: http://deb822.example/debian http://second.example/debian\n"
                "Suites: bookworm bookworm-updates\nComponents: main\n"
                "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n"},
     "http://deb822.example/debian /usr/share/keyrings/debian-archive-keyring.gpg"),
    ("another suite only", {"sources.list": "deb http://old.example/debian bullseye main\n",
                            "sources.list.d/x.sources": "Types: deb\nURIs: http://x.example/\nSuites: trixie\n"},
     None),
    ("empty files", {"sources.list": "", "sources.list.d/empty.list": "\n"}, None),
    ("no apt folder contents", {}, None),
]


class AptMirror(unittest.TestCase):
    def test_the_machines_own_mirror_or_a_clear_stop(self):
        for case, files, expected in CASES:
            with self.subTest(case=case), tempfile.TemporaryDirectory() as apt:
                (Path(apt) / "sources.list.d").mkdir()
                for name, text in files.items():
                    (Path(apt) / name).write_text(text)
                done = subprocess.run(["bash", str(MIRROR), "bookworm", apt], capture_output=True, text=True,
                                      timeout=60)
                if expected is None:
                    self.assertEqual(done.returncode, 1, done.stdout)
                    self.assertEqual(done.stdout, "")
                    self.assertIn("no apt source for bookworm", done.stderr)
                    self.assertNotIn("deb.debian.org", done.stdout + done.stderr)
                else:
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(done.stdout.strip(), expected)

    def test_setup_names_no_mirror_of_its_own(self):
        setup = (ROOT / "scripts" / "setup").read_text()
        self.assertNotRegex(setup, r"uri=https?://", "setup takes the mirror from the machine's sources only")
        self.assertIn("apt-mirror", setup)


if __name__ == "__main__":
    unittest.main()

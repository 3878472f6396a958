#!/usr/bin/env python3
"""The signing half of scripts/release without a Windows build: a small MSI
(made here with wixl) and a stand-in tool file, their SHA256SUMS signed with
a release key and with a throw-away code-signing certificate, the MSI
Authenticode-signed. What an administrator runs passes on the release
(sha256sum -c, openssl dgst -verify, osslsigncode verify) and fails on a
flipped byte; so do the checks of scripts/release --verify.

    release_signing_test.py
"""
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(Path(__file__).resolve().parent))
from release_test import flip_byte, make_code_signing_pfx  # noqa: E402

loader = importlib.machinery.SourceFileLoader("release", str(ROOT / "scripts" / "release"))
spec = importlib.util.spec_from_loader("release", loader)
release = importlib.util.module_from_spec(spec)
loader.exec_module(release)

PROBE_WXS = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Probe" Language="1033" Version="1.0.0" Manufacturer="Probe"
           UpgradeCode="6f1f7d1c-8a7e-4c53-9b9e-2b2d8f0c1a11">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="p.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir"><Directory Id="ProgramFilesFolder"><Directory Id="D" Name="Probe">
      <Component Id="C" Guid="4a4c7a5e-2b1d-4e0b-8a55-0d3c1f2e9b77"><File Id="F" Source="a.txt"/></Component>
    </Directory></Directory></Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="C"/></Feature>
  </Product>
</Wix>
"""

PASSWORD = "throw away"


def run(*args, cwd=None):
    return subprocess.run([*map(str, args)], capture_output=True, text=True, cwd=cwd)


class ReleaseSigning(unittest.TestCase):
    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="release-signing-"))
        os.environ["VX_SIGN_PASSWORD"] = PASSWORD
        self.pfx, self.ca = make_code_signing_pfx(self.work, PASSWORD)
        self.key = self.work / "release.pem"
        run("openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", self.key)
        self.public = self.work / "release.pub"
        run("openssl", "pkey", "-in", self.key, "-pubout", "-out", self.public)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def make_dist(self, sums_key):
        dist = self.work / ("dist-key" if sums_key else "dist-cert")
        dist.mkdir()
        (self.work / "a.txt").write_text("probe")
        (self.work / "probe.wxs").write_text(PROBE_WXS)
        msi = "VxUpdate-9.9.9.msi"
        made = run("wixl", "-o", dist / msi, self.work / "probe.wxs", cwd=self.work)
        self.assertEqual(made.returncode, 0, made.stderr)
        (dist / "vxpublish-9.9.9-linux-x86_64").write_bytes(b"\x7fELF stand-in")
        release.sign(dist / msi, self.pfx, "")
        release.write_sums(dist, [msi, "vxpublish-9.9.9-linux-x86_64"])
        release.sign_sums(dist, sums_key, self.pfx)
        return dist, msi

    def test_an_admin_verifies_the_download_and_a_flipped_byte_fails(self):
        for route in ("release key", "certificate"):
            with self.subTest(route=route):
                dist, msi = self.make_dist(self.key if route == "release key" else None)
                public = self.public
                if route == "certificate":
                    public = self.work / "cert.pub"
                    run("openssl", "x509", "-in", dist / "SHA256SUMS.cert.pem", "-pubkey", "-noout", "-out", public)
                verify_sums = ("openssl", "dgst", "-sha256", "-verify", public, "-signature",
                               dist / "SHA256SUMS.sig", dist / "SHA256SUMS")
                sums = ("sha256sum", "-c", "SHA256SUMS")
                authenticode = ("osslsigncode", "verify", "-in", dist / msi, "-CAfile", self.ca)
                sums_key = self.public if route == "release key" else None
                for command in (verify_sums, sums, authenticode):
                    done = run(*command, cwd=dist)
                    self.assertEqual(done.returncode, 0, f"{command[0]}: {done.stdout}{done.stderr}")
                self.assertEqual(release.check_sums_signature(dist, sums_key, self.ca, False), [])
                self.assertEqual(release.check_authenticode(dist / msi, msi, self.ca, False), [])

                saved = (dist / "SHA256SUMS").read_bytes()
                flip_byte(dist / "SHA256SUMS", 3)
                self.assertNotEqual(run(*verify_sums).returncode, 0, "a changed SHA256SUMS verified")
                self.assertIn("does not verify", " ".join(release.check_sums_signature(dist, sums_key, self.ca, False)))
                (dist / "SHA256SUMS").write_bytes(saved)

                # A byte of the packed file itself (the cabinet inside the MSI).
                flip_byte(dist / msi, (dist / msi).read_bytes().find(b"MSCF") + 48)
                self.assertNotEqual(run(*sums, cwd=dist).returncode, 0, "a changed MSI passed its sum")
                self.assertNotEqual(run(*authenticode).returncode, 0, "a changed MSI kept its signature")
                self.assertNotEqual(release.check_authenticode(dist / msi, msi, self.ca, False), [])

    def test_an_unsigned_sums_file_is_refused_unless_allowed(self):
        dist = self.work / "plain"
        dist.mkdir()
        (dist / "tool").write_bytes(b"tool")
        release.write_sums(dist, ["tool"])
        self.assertIn("unsigned", " ".join(release.check_sums_signature(dist, None, None, False)))
        self.assertEqual(release.check_sums_signature(dist, None, None, True), [])


if __name__ == "__main__":
    for tool in ("wixl", "osslsigncode", "openssl"):
        if shutil.which(tool) is None:
            print(f"skipped: no {tool}")
            sys.exit(77)
    unittest.main(verbosity=2)

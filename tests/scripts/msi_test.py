#!/usr/bin/env python3
"""scripts/msi's packages read back with msiinfo: each program's own codes,
derived from its name and the same at every build; the generic package's
codes as earlier releases had them; an INI line for every setting of the
reference; the application folder's lock and its LOCKDOWN=0; names that
would make a bad file or registry key refused. Installing them is the e2e
scenario msi_two_programs (tests/e2e/harness/scenarios_msi.py).

    msi_test.py        (exits 77, skipped, without wixl and msibuild)
"""
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
MSI = ROOT / "scripts" / "msi"
GENERIC_UPGRADE_CODE = "{6B0F3C1E-5A7D-4D2B-9A51-0D7E2F6C9B11}"
UUID = r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}"


def table(msi: Path, name: str) -> list:
    """The rows of one table as msiinfo export writes them, without the
    three header lines."""
    done = subprocess.run(["msiinfo", "export", str(msi), name], capture_output=True, text=True, check=True)
    return [line.split("\t") for line in done.stdout.replace("\r\n", "\n").splitlines()[3:]]


class Packages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="vx-msi-test-"))
        cls.updater = cls.work / "VxUpdate.exe"
        cls.updater.write_bytes(b"MZ a stand-in for the updater")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def build(self, out: str, *options, version="1.0.0") -> subprocess.CompletedProcess:
        return subprocess.run([sys.executable, str(MSI), "--version", version, "--updater", str(self.updater),
                               "--out", str(self.work / out), *options], capture_output=True, text=True)

    def built(self, out: str, *options, version="1.0.0") -> Path:
        done = self.build(out, *options, version=version)
        self.assertEqual(done.returncode, 0, done.stderr)
        return self.work / out

    def codes(self, msi: Path) -> dict:
        return {row[0]: row[1] for row in table(msi, "Property") if row[0] in ("ProductCode", "UpgradeCode")}

    def test_each_program_has_its_own_codes_at_every_build(self):
        sales = self.codes(self.built("sales.msi", "--name", "Sales"))
        again = self.codes(self.built("sales-again.msi", "--name", "Sales"))
        stock = self.codes(self.built("stock.msi", "--name", "Stock"))
        newer = self.codes(self.built("sales-newer.msi", "--name", "Sales", version="1.0.1"))
        generic = self.codes(self.built("generic.msi"))
        for codes in (sales, stock, newer):
            self.assertRegex(codes["ProductCode"], UUID)
            self.assertRegex(codes["UpgradeCode"], UUID)
        self.assertEqual(sales, again, "the same name, the same codes")
        self.assertNotEqual(sales["UpgradeCode"], stock["UpgradeCode"])
        self.assertNotEqual(sales["ProductCode"], stock["ProductCode"])
        self.assertEqual(newer["UpgradeCode"], sales["UpgradeCode"], "a new version upgrades the same program")
        self.assertNotEqual(newer["ProductCode"], sales["ProductCode"])
        self.assertEqual(generic["UpgradeCode"], GENERIC_UPGRADE_CODE)
        self.assertNotIn(generic["UpgradeCode"], (sales["UpgradeCode"], stock["UpgradeCode"]))

        # No component is shared between two programs but the Event Log
        # source, which is the machine's.
        def components(msi):
            return {row[0]: row[1] for row in table(msi, "Component")}

        sales_components = components(self.work / "sales.msi")
        stock_components = components(self.work / "stock.msi")
        shared = {name for name, code in sales_components.items() if code in stock_components.values()}
        self.assertEqual(shared, {"EventSource"})
        self.assertEqual(sales_components, components(self.work / "sales-again.msi"))

        # Its own record and shortcut name.
        registry = table(self.work / "sales.msi", "Registry")
        self.assertTrue(all(row[2] == "Software\\VxUpdate\\Installed\\Sales" for row in registry
                            if row[5] != "EventSource"), registry)
        event = {row[3]: row[4] for row in registry if row[5] == "EventSource"}
        self.assertEqual(event, {"EventMessageFile": "#%[APPDIR]VxUpdate.exe", "TypesSupported": "#7"})
        self.assertTrue(all(row[1] == "2" and row[2].endswith("\\EventLog\\Application\\VxUpdate")
                            for row in registry if row[5] == "EventSource"))
        self.assertEqual({row[2] for row in table(self.work / "sales.msi", "Shortcut")}, {"Sales"})
        self.assertEqual({row[2] for row in table(self.work / "generic.msi", "Shortcut")}, {"VxUpdate"})

    def test_every_setting_is_a_property(self):
        text = (ROOT / "docs" / "settings.md").read_text()
        settings = re.findall(r"^\| `([A-Z]+)` \| `([A-Za-z]+)` \|", text, re.M)
        self.assertGreaterEqual(len(settings), 25)
        lines = {(row[3], row[4]): row[5] for row in table(self.built("lines.msi", "--name", "Lines"), "IniFile")}
        for section, key in settings:
            prop = key.upper() if section in ("PROGRAM", "SERVER") else section + key.upper()
            self.assertEqual(lines.get((section, key)), f"[{prop}]", f"[{section}] {key}")
        self.assertEqual(lines[("LIST", "[MAINPROGRAM]")], "1")
        # An optional line is its own component, there only when given.
        conditions = {row[0]: row[4] for row in table(self.work / "lines.msi", "Component")}
        self.assertEqual(conditions["IniDbip"], "DBIP")
        self.assertEqual(conditions["IniTimeout"], "TIMEOUT")
        self.assertEqual(conditions["Updater"], "")

    def test_the_application_folder_is_locked_unless_lockdown_is_0(self):
        msi = self.built("locked.msi", "--name", "Locked")
        GENERIC_ALL, READ_EXECUTE = "268435456", str(0xA0000000 - (1 << 32))
        self.assertEqual(sorted(table(msi, "LockPermissions")),
                         [["APPDIR", "CreateFolder", "", "Administrators", GENERIC_ALL],
                          ["APPDIR", "CreateFolder", "", "SYSTEM", GENERIC_ALL],
                          ["APPDIR", "CreateFolder", "", "Users", READ_EXECUTE]])
        folders = table(msi, "CreateFolder")
        self.assertEqual(folders, [["APPDIR", "FolderLock"]])
        lock = [row for row in table(msi, "Component") if row[0] == "FolderLock"]
        self.assertEqual(lock[0][4], 'ALLUSERS AND NOT LOCKDOWN="0"', "per machine only, and not with LOCKDOWN=0")
        actions = {row[0] for row in table(msi, "InstallExecuteSequence")}
        self.assertLessEqual({"CreateFolders", "RemoveFolders", "WriteIniValues", "RemoveIniValues"}, actions)

    def test_bad_names_are_refused(self):
        for name in ("", "..\\Sales", "Sales/Stock", "Sales:1", 'a"b', "-x", "x" * 61, "Sales\t"):
            with self.subTest(name=name):
                done = self.build("bad.msi", "--name", name)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("--name", done.stderr)
                self.assertFalse((self.work / "bad.msi").exists())
        done = self.build("bad.msi", "--name", "Sales", version="1.0")
        self.assertEqual(done.returncode, 2)
        self.assertIn("--version", done.stderr)


if __name__ == "__main__":
    if shutil.which("wixl") is None or shutil.which("msibuild") is None or shutil.which("msiinfo") is None:
        print("msi_test: wixl, msibuild or msiinfo missing (Debian packages wixl, msitools): skipped")
        sys.exit(77)
    unittest.main()

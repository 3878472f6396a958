#!/usr/bin/env python3
"""The Group Policy templates under deploy/admx/ hold together: the ADMX and
both ADML files (en-US, ko-KR) pass xmllint against the PolicyDefinitions
schema subset in tests/deploy/, every policy value name is a key of the
settings table (docs/settings.md, itself held to the code's table) and every
key has its policy, and every string and presentation the ADMX names is in
both ADML files. Each check also runs against a small broken copy, so a
check that would pass anything fails here."""
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCHEMA = ROOT / "tests" / "deploy" / "policy_definitions_subset.xsd"
NS = {"pd": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}
LANGUAGES = ("en-US", "ko-KR")
ROW = re.compile(r"^\| `(\w+)` \| `(\w+)` \|", re.M)


def settings_keys(root: Path) -> set:
    page = (root / "docs" / "settings.md").read_text(encoding="utf-8")
    table = page.split("<!-- settings table begin", 1)[1].split("<!-- settings table end", 1)[0]
    return {f"{section}.{key}" for section, key in ROW.findall(table)}


def schema_errors(files) -> list:
    errors = []
    for path in files:
        done = subprocess.run(["xmllint", "--noout", "--schema", str(SCHEMA), str(path)],
                              capture_output=True, text=True)
        if done.returncode != 0:
            errors.append(f"{path}: {done.stderr.strip()}")
    return errors


def policy_value_names(admx: Path) -> dict:
    """Value name -> policy class, for every element of every policy."""
    names = {}
    for policy in ET.parse(admx).getroot().iterfind(".//pd:policy", NS):
        if policy.get("key") != "Software\\Policies\\VxUpdate":
            raise AssertionError(f"{policy.get('name')}: key {policy.get('key')}")
        for element in policy.find("pd:elements", NS):
            names[element.get("valueName")] = policy.get("class")
    return names


def references(admx: Path):
    text = admx.read_text(encoding="utf-8")
    return set(re.findall(r"\$\(string\.([\w.\-]+)\)", text)), set(re.findall(r"\$\(presentation\.([\w.\-]+)\)", text))


def missing_resources(folder: Path) -> list:
    strings, presentations = references(folder / "VxUpdate.admx")
    problems = []
    for language in LANGUAGES:
        adml = ET.parse(folder / language / "VxUpdate.adml").getroot()
        have_strings = {s.get("id") for s in adml.iterfind(".//pd:stringTable/pd:string", NS)}
        have_presentations = {p.get("id") for p in adml.iterfind(".//pd:presentationTable/pd:presentation", NS)}
        problems += [f"{language}: string {s}" for s in sorted(strings - have_strings)]
        problems += [f"{language}: presentation {p}" for p in sorted(presentations - have_presentations)]
    return problems


class Templates(unittest.TestCase):
    def setUp(self):
        self.folder = ROOT / "deploy" / "admx"
        self.files = [self.folder / "VxUpdate.admx"] + [self.folder / l / "VxUpdate.adml" for l in LANGUAGES]

    def test_each_file_passes_the_schema(self):
        self.assertEqual(schema_errors(self.files), [])

    def test_the_policies_are_the_settings_table(self):
        names = policy_value_names(self.files[0])
        self.assertEqual(set(names), settings_keys(ROOT))
        # A user's policy may set only WINDOW and RING.
        self.assertEqual({n for n, c in names.items() if c != "Machine"}, {"PROGRAM.WINDOW", "SERVER.RING"})

    def test_every_text_is_in_both_languages(self):
        self.assertEqual(missing_resources(self.folder), [])


class BrokenCopies(unittest.TestCase):
    """The checks above, each against a copy broken in one way."""

    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp())
        shutil.copytree(ROOT / "deploy" / "admx", self.tmp / "admx")
        self.admx = self.tmp / "admx" / "VxUpdate.admx"

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def edit(self, path: Path, old: str, new: str):
        text = path.read_text(encoding="utf-8")
        self.assertIn(old, text)
        path.write_text(text.replace(old, new, 1), encoding="utf-8")

    def test_an_unknown_attribute_fails_the_schema(self):
        self.edit(self.admx, 'class="Machine"', 'class="Machine" colour="red"')
        self.assertNotEqual(schema_errors([self.admx]), [])

    def test_a_policy_left_out_is_missed(self):
        self.edit(self.admx, 'valueName="SERVER.MIRRORS"', 'valueName="SERVER.MIRROR"')
        self.assertNotEqual(set(policy_value_names(self.admx)), settings_keys(ROOT))

    def test_a_string_missing_in_korean_is_found(self):
        adml = self.tmp / "admx" / "ko-KR" / "VxUpdate.adml"
        self.edit(adml, '<string id="SERVER_URL">', '<string id="SERVER_URL_gone">')
        self.assertEqual(missing_resources(self.tmp / "admx"), ["ko-KR: string SERVER_URL"])


if __name__ == "__main__":
    if shutil.which("xmllint") is None:
        print("xmllint is missing (package libxml2-utils)", file=sys.stderr)
        sys.exit(1)
    unittest.main()

#!/usr/bin/env python3
"""The guide holds together: every page under docs/ is reachable from
README.md by relative links, every relative link (and its #anchor) resolves,
and every fixed text of src/core/texts.h has a row in docs/troubleshooting.md.
The checks run against the source tree, and each is also run against a small
broken tree, so a check that would pass anything fails here."""
import re
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
TEXT = re.compile(r'inline constexpr char (k\w+)\[\] =\s*((?:"(?:[^"\\]|\\.)*"\s*)+);')


def without_code(text: str) -> str:
    """The page without fenced code blocks and inline code, where a bracket
    is not a link."""
    text = re.sub(r"^```.*?^```", "", text, flags=re.M | re.S)
    return re.sub(r"`[^`\n]*`", "", text)


def slug(heading: str) -> str:
    """GitHub's anchor for a heading."""
    text = re.sub(r"`", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(page: Path) -> set:
    found, seen = set(), {}
    for line in re.sub(r"^```.*?^```", "", page.read_text(encoding="utf-8"), flags=re.M | re.S).splitlines():
        m = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not m:
            continue
        base = slug(m.group(1))
        n = seen.get(base, 0)
        seen[base] = n + 1
        found.add(base if n == 0 else f"{base}-{n}")
    return found


def relative_links(page: Path):
    """(target path or None for the page itself, anchor) of each relative link."""
    for target in LINK.findall(without_code(page.read_text(encoding="utf-8"))):
        if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
            continue  # http:, https:, mailto:
        path, _, anchor = target.partition("#")
        yield ((page.parent / path).resolve() if path else page.resolve()), anchor


def link_problems(root: Path) -> list:
    """Broken links and pages under docs/ that README.md does not reach."""
    problems, seen, todo = [], set(), [(root / "README.md").resolve()]
    while todo:
        page = todo.pop()
        if page in seen:
            continue
        seen.add(page)
        for target, anchor in relative_links(page):
            where = page.relative_to(root)
            if not target.exists():
                problems.append(f"{where}: link to missing {target}")
                continue
            if anchor and target.suffix == ".md" and anchor not in anchors(target):
                problems.append(f"{where}: link to missing anchor #{anchor} in {target.relative_to(root)}")
            if target.suffix == ".md":
                todo.append(target)
    for page in sorted((root / "docs").glob("*.md")):
        if page.resolve() not in seen:
            problems.append(f"docs/{page.name} is not reachable from README.md")
    return problems


def fixed_texts(header: Path) -> dict:
    """Name -> text (UTF-8) of each fixed text, its literals read as code page 949."""
    texts = {}
    for name, literals in TEXT.findall(header.read_text(encoding="ascii", errors="replace")):
        raw = b"".join(bytes(lit, "ascii").decode("unicode_escape").encode("latin-1")
                       for lit in re.findall(r'"((?:[^"\\]|\\.)*)"', literals))
        texts[name] = raw.decode("cp949")
    return texts


def missing_text_rows(header: Path, page: Path) -> list:
    rows = [line for line in page.read_text(encoding="utf-8").splitlines() if line.startswith("|")]
    return [name for name, text in fixed_texts(header).items() if not any(text.strip() in row for row in rows)]


class Guide(unittest.TestCase):
    def test_every_page_reachable_and_every_link_resolves(self):
        self.assertEqual(link_problems(ROOT), [])

    def test_every_fixed_text_has_a_troubleshooting_row(self):
        header = ROOT / "src" / "core" / "texts.h"
        self.assertGreater(len(fixed_texts(header)), 20, "the texts were not found in texts.h")
        self.assertEqual(missing_text_rows(header, ROOT / "docs" / "troubleshooting.md"), [])

    def test_checks_find_broken_trees(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            (root / "docs").mkdir()
            (root / "README.md").write_text("See [a](docs/a.md#gone) and [b](docs/b.md) `[c](docs/c.md)`.\n",
                                            encoding="utf-8")
            (root / "docs" / "a.md").write_text("# A page\n[back](../README.md#nothing)\n", encoding="utf-8")
            (root / "docs" / "c.md").write_text("# C\n", encoding="utf-8")
            problems = link_problems(root)
            self.assertTrue(any("missing anchor #gone" in p for p in problems), problems)
            self.assertTrue(any("missing anchor #nothing" in p for p in problems), problems)
            self.assertTrue(any("link to missing" in p and p.endswith("b.md") for p in problems), problems)
            self.assertIn("docs/c.md is not reachable from README.md", problems)
            (root / "texts.h").write_text(
                'inline constexpr char kOne[] = "\\xbf\\xcf\\xb7\\xe1";\n'
                'inline constexpr char kTwo[] =\n    "\\xc3\\xeb" "\\xbc\\xd2";\n', encoding="ascii")
            (root / "rows.md").write_text("| 완료 | done |\n취소 outside a row\n", encoding="utf-8")
            self.assertEqual(missing_text_rows(root / "texts.h", root / "rows.md"), ["kTwo"])


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False, verbosity=1).result.wasSuccessful() else 1)

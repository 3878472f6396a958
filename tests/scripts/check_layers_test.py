#!/usr/bin/env python3
"""scripts/check-layers against small source trees, one rule at a time: a
tree that keeps every rule passes, and each kind of break fails naming the
rule, the file and the line."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parents[2] / "scripts" / "check-layers"

# A tree that keeps every rule: a portable header with its platform files,
# a header beside it, and a layer above including both.
GOOD = {
    "sys/files.h": "#pragma once\n#include <string>\n",
    "sys/files_win.cpp": '#include <windows.h>\n#include "sys/files.h"\n#include "sys/handles_win.h"\n',
    "sys/files_posix.cpp": '#include <unistd.h>\n#include <sys/stat.h>\n#include "sys/files.h"\n',
    "sys/handles_win.h": "#pragma once\n#include <windows.h>\n",
    "net/url.h": '#pragma once\n#include <cstdint>\n#include "sys/files.h"\n',
    "net/url.cpp": '#include "net/url.h"\n#include <errno.h>\n',
    "core/paths.h": '#pragma once\n#include "net/url.h"\n',
    "core/paths.cpp": '#include "core/paths.h"\n#include "vx_version.h"\n',
}


# A tool beside src/ that keeps every rule: its folders in their order, a
# platform file beside its header, src/ included up to core/.
GOOD_TOOL = {
    "tools/pub/main.cpp": '#include "commands/table.h"\n',
    "tools/pub/commands/table.h": '#pragma once\n#include "publication/folder.h"\n#include "core/paths.h"\n',
    "tools/pub/publication/folder.h": '#pragma once\n#include "keys/key.h"\n#include "platform/path.h"\n',
    "tools/pub/keys/key.h": '#pragma once\n#include "platform/path.h"\n#include "sys/files.h"\n',
    "tools/pub/platform/path.h": "#pragma once\n#include <string>\n",
    "tools/pub/platform/path_win.cpp": '#include <windows.h>\n#include "platform/path.h"\n#ifdef _WIN32\n#endif\n',
    "tools/pub/platform/path_posix.cpp": '#include <unistd.h>\n#include "platform/path.h"\n',
}


def run(changes, tree=None):
    """Writes GOOD (and `tree`, a tool beside src/) with `changes` over them
    and runs the check on that src/."""
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        for name, text in {**GOOD, **(tree or {}), **changes}.items():
            path = root / (name if name.startswith("tools/") else "src/" + name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, str(CHECK), str(root / "src")], capture_output=True, text=True)
        return done.returncode, done.stderr.replace(str(root / "src") + "/", "").replace(str(root) + "/", "")


class CheckLayers(unittest.TestCase):
    def test_a_tree_that_keeps_every_rule_passes(self):
        self.assertEqual(run({}), (0, ""))

    def test_each_break_fails_with_its_rule_file_and_line(self):
        cases = [
            ("Windows header in portable code", {"net/url.h": "#pragma once\n#include <winsock2.h>\n"},
             "net/url.h:2: [platform] Windows header <winsock2.h>"),
            ("POSIX header in portable code", {"core/paths.cpp": "#include <dirent.h>\n"},
             "core/paths.cpp:1: [platform] POSIX header <dirent.h>"),
            ("OpenSSL in a Windows file", {"sys/files_win.cpp": "#include <openssl/evp.h>\n"},
             "sys/files_win.cpp:1: [platform] POSIX header <openssl/evp.h>"),
            ("a Windows SDK header the list does not name", {"net/url.cpp": "#include <shlwapi.h>\n"},
             "net/url.cpp:1: [platform] Windows header <shlwapi.h>"),
            ("a platform header of src/ in portable code", {"sys/files.h": '#include "sys/handles_win.h"\n'},
             'sys/files.h:1: [platform] "sys/handles_win.h" is platform code'),
            ("angle brackets around a file of src/", {"core/paths.cpp": "#include <net/url.h>\n"},
             "core/paths.cpp:1: [form] <net/url.h> names a file of src/"),
            ("a path through ../", {"core/paths.cpp": '#include "../net/url.h"\n'},
             "core/paths.cpp:1: [form] relative include"),
            ("a file of src/ without its layer", {"net/url.cpp": '#include "url.h"\n'},
             'net/url.cpp:1: [form] "url.h" names a file of src/ without its layer'),
            ("a layer above", {"net/url.cpp": '#include "core/paths.h"\n'},
             "net/url.cpp:1: [order] net/ may not include core/"),
            ("a layer above in angle brackets", {"sys/files_posix.cpp": "#include <net/url.h>\n"},
             "sys/files_posix.cpp:1: [order] sys/ may not include net/"),
            ("a layer above through ../", {"sys/files_win.cpp": '#include "../core/paths.h"\n'},
             "sys/files_win.cpp:1: [order] sys/ may not include core/"),
            ("an unknown folder", {"misc/x.h": "#pragma once\n"}, "misc/x.h: [order] folder 'misc'"),
            ("two headers", {"sys/files.h": '#include "sys/text.h"\n', "sys/text.h": '#include "sys/files.h"\n'},
             "[loop] sys/files, sys/text include each other"),
            ("a .cpp and the header that includes its own",
             {"net/url.cpp": '#include "net/date.h"\n', "net/date.h": '#include "net/url.h"\n'},
             "[loop] net/date, net/url include each other"),
            ("a platform .cpp and a header that includes its own",
             {"sys/files_posix.cpp": '#include "sys/text.h"\n', "sys/text.h": '#include "sys/files.h"\n'},
             "[loop] sys/files, sys/text include each other"),
        ]
        for what, changes, expected in cases:
            with self.subTest(what):
                code, errors = run(changes)
                self.assertEqual(code, 1, errors)
                self.assertIn(expected, errors)

    def test_a_loop_names_every_include_of_its_circle(self):
        code, errors = run({
            "net/a.h": '#include "net/b.h"\n',
            "net/b.h": '#include "net/c.h"\n',
            "net/c.cpp": '#include "net/c.h"\n#include "net/a.h"\n',
            "net/c.h": "#pragma once\n",
        })
        self.assertEqual(code, 1)
        self.assertIn("[loop] net/a, net/b, net/c include each other", errors)
        for step in ('net/a.h:1: #include "net/b.h"', 'net/b.h:1: #include "net/c.h"',
                     'net/c.cpp:2: #include "net/a.h"'):
            self.assertIn(step, errors)


class CheckLayersTools(unittest.TestCase):
    def test_a_tool_that_keeps_every_rule_passes(self):
        self.assertEqual(run({}, GOOD_TOOL), (0, ""))

    def test_each_break_in_a_tool_fails_with_its_rule_file_and_line(self):
        cases = [
            ("a part of the updater above core", {"tools/pub/commands/run.cpp": '#include "worker/pass.h"\n'},
             "tools/pub/commands/run.cpp:1: [order] tools/ may not include worker/"),
            ("a folder of the tool above", {"tools/pub/keys/key.cpp": '#include "commands/table.h"\n'},
             "tools/pub/keys/key.cpp:1: [order] keys/ may not include commands/"),
            ("a file of the tool without its folder", {"tools/pub/commands/run.cpp": '#include "folder.h"\n'},
             'tools/pub/commands/run.cpp:1: [form] "folder.h" names a file without its folder'),
            ("a path through ../", {"tools/pub/commands/run.cpp": '#include "../keys/key.h"\n'},
             "tools/pub/commands/run.cpp:1: [form] relative include"),
            ("a test of the platform in a portable file",
             {"tools/pub/publication/folder.cpp": "#ifdef _WIN32\n#endif\n"},
             "tools/pub/publication/folder.cpp:1: [platform] a portable file tests the platform"),
            ("a Windows header in a portable file", {"tools/pub/keys/key.cpp": "#include <bcrypt.h>\n"},
             "tools/pub/keys/key.cpp:1: [platform] Windows header <bcrypt.h>"),
            ("a platform header of the tool in a portable file",
             {"tools/pub/keys/key.cpp": '#include "platform/path_win.h"\n',
              "tools/pub/platform/path_win.h": "#pragma once\n"},
             'tools/pub/keys/key.cpp:1: [platform] "platform/path_win.h" is platform code'),
            ("an unknown folder", {"tools/pub/misc/x.h": "#pragma once\n"},
             "tools/pub/misc/x.h: [order] folder 'misc'"),
            ("two headers of the tool",
             {"tools/pub/keys/key.h": '#include "keys/store.h"\n', "tools/pub/keys/store.h": '#include "keys/key.h"\n'},
             "[loop] keys/key, keys/store include each other"),
        ]
        for what, changes, expected in cases:
            with self.subTest(what):
                code, errors = run(changes, GOOD_TOOL)
                self.assertEqual(code, 1, errors)
                self.assertIn(expected, errors)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Tests of scripts/check-headers.py on a small source tree: headers that compile on their own
pass; a header that leans on what another header happened to include before it fails, naming
it; a header that passed is not compiled again until it or anything it includes changes, however
deep, or a new file of the name of one it includes could be found first (the change that breaks it
then fails)."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "scripts", "check-headers.py")

GOOD = {
    "src/a/Sizes.h": "#pragma once\n#include <cstddef>\nnamespace a { std::size_t Count(); }\n",
    "src/a/Uses.h": '#pragma once\n#include "a/Sizes.h"\nnamespace a { inline std::size_t Twice() { return 2 * Count(); } }\n',
    "apps/tool/Tool.h": "#pragma once\n#include <string>\nstd::string Name();\n",
}


def write(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run(root, *extra):
    args = list(extra) if extra else [root]
    p = subprocess.run([sys.executable, SCRIPT, "--jobs", "2", "--cache", os.path.join(root, "cache"), *args],
                       capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


class CheckHeaders(unittest.TestCase):
    def test_headers_alone_pass_and_a_missing_include_fails(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, GOOD)
            rc, out = run(root)
            self.assertEqual(rc, 0, out)
            self.assertIn("3 headers with", out)
            self.assertIn("3 compiled", out)
            # size_t without <cstddef>: compiles only after a header that included it.
            write(root, {"src/a/Leans.h": "#pragma once\nnamespace a { void Write(const char* p, size_t n); }\n"})
            rc, out = run(root)
            self.assertEqual(rc, 1, out)
            self.assertIn("src/a/Leans.h does not compile on its own", out)
            self.assertIn("size_t", out)
            self.assertNotIn("Sizes.h does not compile", out)
            # The others passed before and are unchanged: not compiled again.
            self.assertIn("0 compiled, 3 unchanged since they passed, 1 failed", out)

    def test_a_change_deep_in_the_includes_is_compiled_again(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, GOOD)
            self.assertEqual(run(root)[0], 0)
            rc, out = run(root)
            self.assertEqual(rc, 0, out)
            self.assertIn("0 compiled, 3 unchanged", out)
            # Sizes.h loses its include: Sizes.h and Uses.h, which includes it, fail.
            write(root, {"src/a/Sizes.h": "#pragma once\nnamespace a { std::size_t Count(); }\n"})
            rc, out = run(root)
            self.assertEqual(rc, 1, out)
            self.assertIn("src/a/Sizes.h does not compile on its own", out)
            self.assertIn("src/a/Uses.h does not compile on its own", out)
            self.assertIn("0 compiled, 1 unchanged since they passed, 2 failed", out)

    def test_a_new_file_found_before_an_included_one_is_seen(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, GOOD)
            self.assertEqual(run(root)[0], 0)
            # Uses.h includes "a/Sizes.h": a file of that name beside Uses.h (src/a/a/Sizes.h) is
            # found first from now on, although no file Uses.h included changed.
            write(root, {"src/a/a/Sizes.h": "#pragma once\nnamespace a { int Other(); }\n"})
            rc, out = run(root, "--", root, os.path.join(root, "src/a/Uses.h"))
            self.assertEqual(rc, 1, out)
            self.assertIn("src/a/Uses.h does not compile on its own", out)

    def test_only_the_headers_named(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, GOOD)
            write(root, {"src/a/Leans.h": "#pragma once\nvoid Write(size_t n);\n"})
            rc, out = run(root)
            self.assertEqual(rc, 1, out)
            p = subprocess.run([sys.executable, SCRIPT, "--cache", "", root, os.path.join(root, "apps/tool/Tool.h")],
                               capture_output=True, text=True)
            self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
            self.assertIn("1 headers with", p.stdout)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Tests of scripts/check-programs.py on small source trees: a clean tree passes, and a program
that no installed package provides fails with the file and line that start it, whichever way it
is started (QProcess, a shell command, execute_process, subprocess)."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "scripts", "check-programs.py")

INSTALL = "#!/usr/bin/env bash\nPACKAGES=(\n  cmake sqlite3 # the shell\n  mariadb-client\n)\n"

CLEAN = {
    "scripts/install-deps.sh": INSTALL,
    "scripts/run.sh": (
        "#!/usr/bin/env bash\n"
        "set -euo pipefail\n"
        "die() { echo \"run: $*\" >&2; exit 1; }\n"
        "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
        "if command -v jq >/dev/null 2>&1; then echo has jq; fi\n"   # only asked for
        "for f in sqlite3 cmake; do [ -x \"$f\" ] || die missing; done\n"
        "case \"${1:-}\" in\n  start) sqlite3 x.db '.tables' ;;\n  *) die usage ;;\nesac\n"
        "mariadb <<SQL\nunzip everything\nSQL\n"                     # a heredoc body is data
        "n=$(( 1 + (2 * 3) ))\n"
        "\"$here/tool\" --flag | sort | uniq -c\n"),
    "tests/CMakeLists.txt": "find_program(TL_SQLITE3 sqlite3 REQUIRED)\n"
                            "add_test(NAME t COMMAND mytool --version)\nadd_executable(mytool main.cpp)\n",
    "tests/Reader.cpp": 'void f() { QProcess p; p.start(QStringLiteral("sqlite3"), {}); }\n',
    "tests/check.py": 'import subprocess\nsubprocess.run(["cmake", "--version"])\n',
}


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckProgramsTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, out = run(CLEAN)
        self.assertEqual(code, 0, out)
        self.assertIn("every one installed", out)

    def test_missing_programs_fail_with_their_place(self):
        cases = [
            ("a test that starts a program the table does not know",
             {"tests/AgingTest.cpp": 'QString Part() {\n  QProcess p;\n  p.start(QStringLiteral("zipinfo2"), {});\n}\n'},
             "tests/AgingTest.cpp:3: starts 'zipinfo2', which is not in the table"),
            ("a script behind a variable that may be empty",
             {"scripts/more.sh": 'SUDO=""\n$SUDO apt-get install -y jq\njq . file.json\n'},
             "scripts/more.sh:3: starts 'jq', which is not in the table"),
            ("a command substitution inside double quotes",
             {".ci/run": 'echo "pages: $(pdftotext -layout a.pdf - | wc -l)"\n'},
             ".ci/run:1: starts 'pdftotext' of the Debian package poppler-utils, which scripts/install-deps.sh does not install"),
            ("a program CMake looks for",
             {"tests/print/CMakeLists.txt": "\n# finds it\nfind_program(TL_PDFINFO NAMES pdfinfo)\n"},
             "tests/print/CMakeLists.txt:3: starts 'pdfinfo' of the Debian package poppler-utils"),
            ("a Python helper",
             {"tests/excel/read.py": 'import shutil\nshutil.which("soffice")\n'},
             "tests/excel/read.py:2: starts 'soffice' of the Debian package libreoffice-calc-nogui"),
            ("a fixed path in a test",
             {"tests/Cab.cpp": 'const char* const kTool = "/usr/bin/cabextract";\n'},
             "tests/Cab.cpp:1: starts 'cabextract' of the Debian package cabextract"),
        ]
        for label, extra, expected in cases:
            with self.subTest(label):
                code, out = run({**CLEAN, **extra})
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)


if __name__ == "__main__":
    unittest.main()

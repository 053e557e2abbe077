#!/usr/bin/env python3
"""Tests of scripts/check-layers.py on small source trees: a clean tree passes, and each kind of
fault (an upward include, a sideways include, a cycle in the declared dependencies) fails with a
line that names it."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "scripts", "check-layers.py")

# shared <- data <- shell <- {workspace, audit (engine) <- audit_ui}
CLEAN = {
    "src/shared/CMakeLists.txt": "tl_add_library(tl_shared PUBLIC_DEPS Qt6::Core)\n",
    "src/shared/Log.h": "#pragma once\n",
    "src/data/CMakeLists.txt": "tl_add_library(tl_data RECURSE PUBLIC_DEPS tl_shared Qt6::Core)\n",
    "src/data/ado/Ado.h": '#pragma once\n#include "shared/Log.h"\n',
    "src/shell/CMakeLists.txt": "tl_add_library(tl_shell RECURSE PUBLIC_DEPS tl_data)\n",
    "src/shell/frmMain.h": '#pragma once\n#include "data/ado/Ado.h"\n#include <QMainWindow>\n',
    "src/shell/frmMain.cpp": '#include "shell/frmMain.h"\n#include "shared/Log.h"\n#include "frmMain.moc"\n',
    "src/workspace/CMakeLists.txt": "tl_add_library(tl_workspace RECURSE PUBLIC_DEPS tl_shell)\n",
    "src/workspace/Window.cpp": '#include "shell/frmMain.h"\n',
    "src/audit/CMakeLists.txt": "tl_add_library(tl_audit PUBLIC_DEPS tl_shell)\nadd_subdirectory(ui)\n",
    "src/audit/Trail.h": '#pragma once\n#include "shell/frmMain.h"\n',
    "src/audit/ui/CMakeLists.txt": "tl_add_library(tl_audit_ui PUBLIC_DEPS tl_audit)\n",
    "src/audit/ui/frmTrail.cpp": '#include "audit/Trail.h"\n',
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


class CheckLayersTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, out = run(CLEAN)
        self.assertEqual(code, 0, out)
        self.assertIn("6 libraries, 7 files", out)

    def test_faults_fail_with_their_line(self):
        cases = [
            ("upward include from the shell core into the workspace",
             {"src/shell/frmMain.cpp": '#include "shell/frmMain.h"\n\n#include "workspace/Window.h"\n',
              "src/workspace/Window.h": "#pragma once\n"},
             "src/shell/frmMain.cpp:3: includes workspace/Window.h of tl_workspace, which tl_shell does not depend on"),
            ("engine includes its own dialogs",
             {"src/audit/Trail.cpp": '#include "audit/ui/frmTrail.h"\n', "src/audit/ui/frmTrail.h": "#pragma once\n"},
             "src/audit/Trail.cpp:1: includes audit/ui/frmTrail.h of tl_audit_ui, which tl_audit does not depend on"),
            ("sideways include between two subsystems",
             {"src/audit/Trail.cpp": '#include "workspace/Window.h"\n', "src/workspace/Window.h": "#pragma once\n"},
             "src/audit/Trail.cpp:1: includes workspace/Window.h of tl_workspace, which tl_audit does not depend on"),
            ("lowest library includes the data layer",
             {"src/shared/Log.cpp": '#include "data/ado/Ado.h"\n'},
             "src/shared/Log.cpp:1: includes data/ado/Ado.h of tl_data, which tl_shared does not depend on"),
            ("libraries that link each other",
             {"src/shell/CMakeLists.txt": "tl_add_library(tl_shell RECURSE PUBLIC_DEPS tl_data)\n"
                                          "target_link_libraries(tl_shell PUBLIC tl_workspace)\n"},
             "dependency cycle between libraries: tl_shell -> tl_workspace -> tl_shell"),
        ]
        for what, change, expected in cases:
            with self.subTest(what):
                code, out = run({**CLEAN, **change})
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_commented_out_dependency_does_not_count(self):
        code, out = run({**CLEAN, "src/workspace/CMakeLists.txt":
                         "# tl_workspace once linked tl_audit\ntl_add_library(tl_workspace RECURSE PUBLIC_DEPS tl_shell)\n",
                         "src/workspace/Window.cpp": '#include "audit/Trail.h"\n'})
        self.assertEqual(code, 1, out)
        self.assertIn("which tl_workspace does not depend on", out)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
# The moc cache (cmake/moc-cache.py.in) gives what moc gives: the first run and a repeat match moc's
# own output, and a change to a header the input only includes is seen (a stale output would
# compile to the wrong signals). With the compiler's own include folders and Qt's on the command
# line, as AUTOMOC gives them, the output is moc's own and the standard library's headers are left
# out of the dependency list (a Qt header's Q_MOC_INCLUDE still reaches the output).
# Usage: moc_cache_test.py WRAPPER REAL_MOC [QT_CORE_INCLUDE_DIRS] (the Qt6::Core target's, "|" between)
import filecmp
import os
import subprocess
import sys
import tempfile

wrapper, real_moc = sys.argv[1], sys.argv[2]
qt_core_dirs = [d for d in (sys.argv[3] if len(sys.argv) > 3 else "").split("|") if d]
qt_include = next((d for d in qt_core_dirs if os.path.isdir(os.path.join(d, "QtWidgets"))), "")
with open(wrapper, encoding="utf-8") as f:
    dropped = next((line.split('"')[1].split(";") for line in f if line.startswith("DROPPED_INCLUDES")), [])
dropped = [d for d in dropped if d]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


with tempfile.TemporaryDirectory() as work:
    env = dict(os.environ, TL_MOC_CACHE_DIR=os.path.join(work, "cache"), TL_MOC_CACHE="1")
    src = os.path.join(work, "src")
    os.makedirs(src)
    with open(os.path.join(src, "names.h"), "w") as f:
        f.write("#define TL_NOTICE_NAME firstNotice\n")
    with open(os.path.join(src, "item.h"), "w") as f:
        f.write('#include <QObject>\n#include "names.h"\n'
                "class Item : public QObject {\n  Q_OBJECT\n signals:\n  void TL_NOTICE_NAME();\n};\n")

    def run(program, out):
        args = [program, "-I" + src, "--output-dep-file", "-o", out, os.path.join(src, "item.h")]
        r = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(r.returncode == 0, "%s failed: %s" % (os.path.basename(program), r.stderr.decode()))
        return out

    def deps(out):
        # The files after the rule's target (the target is the output's own name).
        with open(out + ".d") as f:
            return f.read().split(":", 1)[1]

    def same_as_moc(label):
        mine = run(wrapper, os.path.join(work, "mine.cpp"))
        theirs = run(real_moc, os.path.join(work, "theirs.cpp"))
        check(filecmp.cmp(mine, theirs, shallow=False), label + ": the output differs from moc's")
        check(deps(mine) == deps(theirs), label + ": the dependency list differs")
        with open(mine) as f:
            return f.read()

    first = same_as_moc("first run")
    check("firstNotice" in first, "the signal's name is missing from the output")
    again = same_as_moc("repeat")
    check(again == first, "a repeat gave another output")
    check(any(n.endswith(".json") for _b, _d, fs in os.walk(env["TL_MOC_CACHE_DIR"]) for n in fs),
          "nothing was kept in the cache")
    with open(os.path.join(src, "names.h"), "w") as f:
        f.write("#define TL_NOTICE_NAME secondNotice\n")
    changed = same_as_moc("after the included header changed")
    check("secondNotice" in changed and "firstNotice" not in changed,
          "a change to an included header was not seen")

    # The command line AUTOMOC gives: the target's folders, Qt's, then the compiler's own.
    check(any(d.endswith(("/include", "/include/c++")) or "/c++/" in d for d in dropped),
          "the wrapper leaves no compiler include folder out: %s" % dropped)
    if qt_include and dropped:
        with open(os.path.join(src, "editor.h"), "w") as f:
            f.write("#include <QtWidgets/QPlainTextEdit>\n#include <vector>\n"
                    "class Editor : public QPlainTextEdit {\n  Q_OBJECT\n signals:\n"
                    "  void moved(QTextCursor at);\n  void picked(std::vector<int> rows);\n};\n")
        qt_dirs = qt_core_dirs + [os.path.join(qt_include, m) for m in ("QtGui", "QtWidgets")]

        def full(program, out):
            args = ([program, "-I" + src] + ["-I" + d for d in qt_dirs] + ["-I" + d for d in dropped]
                    + ["--output-dep-file", "-o", out, os.path.join(src, "editor.h")])
            r = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            check(r.returncode == 0, "%s failed: %s" % (os.path.basename(program), r.stderr.decode()))
            with open(out) as f, open(out + ".d") as g:
                return f.read(), g.read().split(":", 1)[1].replace("\\\n", " ").split()

        theirs, their_deps = full(real_moc, os.path.join(work, "theirs-editor.cpp"))
        for label in ("first run with every folder", "repeat with every folder"):
            mine, my_deps = full(wrapper, os.path.join(work, "mine-editor.cpp"))
            check(mine == theirs, label + ": the output differs from moc's with every folder")
            check("qtextcursor.h" in mine, label + ": the Qt header's Q_MOC_INCLUDE was lost")
            kept = [p for p in their_deps if p.startswith(tuple(os.path.join(d, "") for d in [src] + qt_dirs))]
            check(set(my_deps) <= set(their_deps) and set(kept) <= set(my_deps),
                  label + ": the dependency list is not moc's less the standard library's headers")
            check(any(p.endswith("/vector") for p in their_deps) and not any(p.endswith("/vector") for p in my_deps),
                  label + ": the standard library's <vector> was read")

for f in failures:
    print("FAIL:", f)
print("moc cache: %d checks failed" % len(failures) if failures else "moc cache: outputs match moc's")
sys.exit(1 if failures else 0)

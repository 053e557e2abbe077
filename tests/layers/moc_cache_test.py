#!/usr/bin/env python3
# The moc cache (cmake/moc-cache.py.in) gives what moc gives: the first run and a repeat match moc's
# own output, and a change to a header the input only includes is seen (a stale output would
# compile to the wrong signals). Usage: moc_cache_test.py WRAPPER REAL_MOC
import filecmp
import os
import subprocess
import sys
import tempfile

wrapper, real_moc = sys.argv[1], sys.argv[2]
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

for f in failures:
    print("FAIL:", f)
print("moc cache: %d checks failed" % len(failures) if failures else "moc cache: outputs match moc's")
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""Judges ThreadSanitizer's report files (scripts/tsan.sh): which reports name the program's own
code. Prints each such report whole and fails when there is one.

A data race is ours when any of the first frames of either access is in the program's code. The
frames of the access are read from the top, past the frames that are not code of their own:
those of system and library headers compiled into the program (a race on one of our QString or
std::vector members is made inside Qt's or the C++ library's header, called from our code) and
the sanitizer's wrappers (pthread_create, free, memcpy: no source line, in the program itself);
of the frames left, the first FIRST_FRAMES count, down to the first frame of a library (its
module, without a source line): the access is then the library's, and the frames below it are
not to be trusted either (the sanitizer walks the frame pointers, which a library built without
them does not keep: a string of the web engine's threads copied through a C++ library header the
program holds shows the engine's frame and then "main"). One of our callbacks beneath the
engine's frames is our frame at the top.

Any other report (a lock order inversion, a use after free, a call unsafe in a signal handler, a
thread left running) is ours when any frame of its stacks is ours; the stacks of where a thread
was created and of where the memory was allocated are not looked at (a library's thread started
by the program has the program's frames there), except for a thread leak, which is ours when the
first frame of its creation past std::thread's and QThread's own is.

The program's code: a source file of this tree or of its build folders (an absolute path outside
/usr, since the compiler cache may hand over an object compiled in another checkout of the tree,
whose lines name that checkout), not of the sanitizer's runtime.

Usage: tsan-reports.py [--expect NAME,...] REPORT...
  --expect: the files hold planted races (tests/support/tsan/); succeeds when each NAME is a
            function among the first frames of an access judged ours, and fails naming each one
            that is not.
"""

import argparse
import os
import re
import sys

FIRST_FRAMES = 3

FRAME = re.compile(r"^\s+#\d+ (?P<func>.*?) (?P<loc>\S+) \((?P<module>[^()]*)\+0x[0-9a-f]+\)( \(BuildId: [0-9a-f]+\))?\s*$")
ACCESS = re.compile(r"^  (Previous )?(atomic )?(read|write) of size \d+", re.IGNORECASE)
CREATED = re.compile(r"^  Thread T\d+ .*created by ")
LOCATION = re.compile(r"^  Location is ")
RUNTIME = ("/compiler-rt/", "/sanitizer_common/", "/llvm-toolchain")


def source_of(loc):
    """The source file of a frame's location ('/x/y.cpp:61:27'), or None ('<null>')."""
    if loc == "<null>":
        return None
    path = re.sub(r"(:\d+)+$", "", loc)
    return os.path.normpath(path) if path.startswith("/") else path


def ours_source(path):
    return bool(path) and path.startswith("/") and not path.startswith("/usr/") and not any(r in path for r in RUNTIME)


def parse_frame(line):
    m = FRAME.match(line)
    if not m:
        return None
    return {"func": m.group("func"), "source": source_of(m.group("loc")), "module": m.group("module")}


def skipped(frame, programs):
    """A frame that is not code of its own: a header outside the tree, or a sanitizer wrapper."""
    src = frame["source"]
    if src is None:
        return os.path.basename(frame["module"]) in programs  # a wrapper in the program itself
    return not ours_source(src)


def first_frames(frames, programs):
    """The first frames of an access that are looked at: past the skipped ones, FIRST_FRAMES at
    most, and none from the first frame of a library on (its frames below are not to be trusted)."""
    looked = []
    for f in [f for f in frames if not skipped(f, programs)][:FIRST_FRAMES]:
        if f["source"] is None:
            break
        looked.append(f)
    return looked


def first_frames_ours(frames, programs):
    return any(ours_source(f["source"]) for f in first_frames(frames, programs))


def read_reports(path):
    """Each report of a file: (its lines, the kind, the sections [(header, frames)])."""
    reports = []
    current = None
    if not os.path.exists(path):  # a pattern the shell found nothing for
        return reports
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("WARNING: ThreadSanitizer:"):
                current = {"lines": [line], "kind": line, "sections": [["", []]]}
                continue
            if current is None:
                continue
            current["lines"].append(line)
            if line.startswith("SUMMARY: ThreadSanitizer:"):
                reports.append(current)
                current = None
            elif line.startswith("  ") and not line.startswith("   "):
                current["sections"].append([line, []])
            else:
                frame = parse_frame(line)
                if frame:
                    current["sections"][-1][1].append(frame)
    return reports


def programs_of(reports):
    """The modules that are programs (their wrappers have no source): those of frames with a source
    line, which only code compiled here has, that are not shared libraries."""
    names = set()
    for r in reports:
        for _, frames in r["sections"]:
            for f in frames:
                if f["source"] is not None and ".so" not in os.path.basename(f["module"]):
                    names.add(os.path.basename(f["module"]))
    return names


def ours(report, programs):
    kind = report["kind"]
    sections = report["sections"]
    if "data race" in kind:
        return any(first_frames_ours(frames, programs) for header, frames in sections if ACCESS.match(header))
    if "thread leak" in kind:
        # Who started the thread: the first frame past the wrappers, the headers and the libraries
        # that start threads for their callers (std::thread, QThread); a library's own thread (the
        # web engine's) is not ours.
        for header, frames in sections:
            if CREATED.match(header):
                left = [f for f in frames if not skipped(f, programs)
                        and not re.match(r"lib(stdc\+\+|Qt6Core)\.so", os.path.basename(f["module"]))]
                if left and left[0]["source"] and ours_source(left[0]["source"]):
                    return True
        return False
    for header, frames in sections:
        if LOCATION.match(header) or CREATED.match(header):
            continue
        if any(f["source"] and ours_source(f["source"]) for f in frames):
            return True
    return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--expect", default="")
    ap.add_argument("reports", nargs="*")
    args = ap.parse_args()
    all_reports = [(p, r) for p in args.reports for r in read_reports(p)]
    programs = programs_of([r for _, r in all_reports])
    mine = [(p, r) for p, r in all_reports if ours(r, programs)]
    if args.expect:
        # A planted race is seen when its function is among the first frames of an access that is
        # judged ours on its own (not merely somewhere in a report that the other access made ours).
        def seen(name):
            return any(name in f["func"]
                       for _, r in mine for header, frames in r["sections"] if ACCESS.match(header)
                       and first_frames_ours(frames, programs) for f in first_frames(frames, programs))
        missing = [name for name in args.expect.split(",") if not seen(name)]
        for name in missing:
            print(f"tsan: the planted race in {name} was not counted as the program's own", file=sys.stderr)
        return 1 if missing else 0
    for path, r in mine:
        print("\n".join(r["lines"]))
        print(f"tsan: the report above, in {path}, names the program's own code\n", file=sys.stderr)
    print(f"tsan: {len(all_reports)} report(s), {len(mine)} naming the program's own code")
    return 1 if mine else 0


if __name__ == "__main__":
    sys.exit(main())

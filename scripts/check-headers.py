#!/usr/bin/env python3
"""Checks that every header of src/ and apps/ compiles on its own: each is compiled alone as a
translation unit of its own (-fsyntax-only), with the include folders and Qt's flags the build
uses. A header that leans on what another header of a batch (or a source) included before it
fails here, whichever compiler the build would have used.

A header that compiled is not compiled again while its preprocessed text (the header with
everything it includes, as the compiler sees it), the compiler and the flags stay the same: the
header is preprocessed, the result hashed with the compiler's identity and the flags, and compiled
from that same text only when the hash differs from the one of its last pass (kept in the cache
folder). A change in any header it includes, however deep, changes the hash.

Preprocessing alone costs about a sixth of the compile, so a header is not even preprocessed again
while nothing it was made of changed: the contents of the files it included last time (their
hashes), and every file of the tree and of the compiler's include folders that has the name of one
of them (a new "Log.h" anywhere could be found before the one included). Anything else changed,
and it is preprocessed again. The hashes name the files by their paths inside the tree, so a new
clone of the tree finds the passes of another.

Usage: check-headers.py [--compiler CXX] [--jobs N] [--cache DIR] [ROOT [HEADER...]]
  ROOT     the source tree (by default the one holding this script); the include folders are
           ROOT/src, ROOT/apps and ROOT/apps/brivex
  HEADER   only these headers (paths under ROOT, or absolute); by default every *.h of ROOT/src
           and ROOT/apps
  CXX      clang++ (the default: about half the time of g++) or g++
  N        compilers at once (default: the processors this process may use)
  DIR      where the hashes of the headers that passed are kept (default ROOT/.cache/check-headers;
           "" keeps none)
Exit status 1 when a header does not compile on its own; its errors are printed.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

PKG_CONFIG_MODULES = ["Qt6Widgets", "Qt6Core", "Qt6Gui", "Qt6Sql", "Qt6Network", "Qt6PrintSupport",
                      "Qt6Charts", "Qt6WebEngineWidgets", "libgcab-1.0", "libzip"]
CACHE_FILE = "passed.json"


def default_root():
    return os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def flags_for():
    out = subprocess.run(["pkg-config", "--cflags"] + PKG_CONFIG_MODULES, check=True,
                         capture_output=True, text=True).stdout
    return ["-std=c++20", "-fPIC", "-Isrc", "-Iapps", "-Iapps/brivex"] + shlex.split(out)


def compiler_identity(cxx):
    path = shutil.which(cxx)
    if not path:
        sys.exit(f"check-headers: the compiler {cxx} is not installed")
    version = subprocess.run([path, "--version"], check=True, capture_output=True, text=True).stdout
    return os.path.realpath(path), version


def find_headers(root):
    found = []
    for top in ("src", "apps"):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            found += [os.path.relpath(os.path.join(folder, f), root) for f in sorted(files) if f.endswith(".h")]
    return found


def include_folders(cxx):
    """The compiler's own include folders (those it searches for <...>)."""
    out = subprocess.run([cxx, "-E", "-v", "-x", "c++", os.devnull], capture_output=True, text=True).stderr
    folders, inside = [], False
    for line in out.splitlines():
        if line.startswith("#include <...> search starts here"):
            inside = True
        elif line.startswith("End of search list"):
            break
        elif inside and line.startswith(" "):
            folders.append(os.path.normpath(line.strip()))
    return folders


class Files:
    """The names a header's includes could be found under, and the contents of files, hashed once."""

    def __init__(self, root, cxx, flags):
        self.root = root
        self.by_name = {}
        folders = [os.path.join(root, "src"), os.path.join(root, "apps")] + include_folders(cxx)
        folders += [f[2:] for f in flags if f.startswith("-I") and f[2:].startswith("/")]
        for i, f in enumerate(flags):
            if f == "-isystem" and i + 1 < len(flags):
                folders.append(flags[i + 1])
        seen = set()
        for top in folders:
            for folder, dirs, files in os.walk(top):
                dirs.sort()
                for name in files:
                    path = os.path.join(folder, name)
                    if path in seen:
                        continue
                    seen.add(path)
                    shown = os.path.relpath(path, root) if path.startswith(root + os.sep) else path
                    self.by_name.setdefault(name, []).append(shown)
        self.hashes = {}

    def content(self, path):
        h = self.hashes.get(path)
        if h is None:
            try:
                with open(os.path.join(self.root, path), "rb") as f:
                    h = hashlib.sha256(f.read()).hexdigest()
            except OSError:
                h = "missing"
            self.hashes[path] = h
        return h

    def made_of(self, salt, header, deps):
        """The hash of what the header was made of: its included files and the files of their names."""
        h = hashlib.sha256(salt + header.encode() + b"\0")
        for d in sorted(set(deps)):
            h.update(f"{d}\0{self.content(d)}\n".encode())
        for name in sorted({os.path.basename(d) for d in deps}):
            h.update(("\0".join(sorted(self.by_name.get(name, []))) + "\n").encode())
        return h.hexdigest()


def read_deps(path, root):
    """The files of a make rule the compiler wrote (-MD), as paths inside the tree or absolute."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    text = text.split(":", 1)[1] if ":" in text else ""
    deps = []
    for word in text.replace("\\\n", " ").split():
        p = os.path.normpath(word if os.path.isabs(word) else os.path.join(root, word))
        deps.append(os.path.relpath(p, root) if p.startswith(root + os.sep) else p)
    return deps


def check_one(root, cxx, flags, salt, header, known, files, scratch):
    """(header, record or None, 'unchanged'|'compiled'|'failed', errors)"""
    last = known.get(header) if isinstance(known.get(header), dict) else None
    if last and last.get("made_of") == files.made_of(salt, header, last.get("deps", [])):
        return header, last, "unchanged", ""
    deps_file = os.path.join(scratch, header.replace(os.sep, "%") + ".d")
    pre = subprocess.run([cxx] + flags + ["-E", "-MD", "-MF", deps_file, "-x", "c++", header], cwd=root,
                         capture_output=True)
    if pre.returncode != 0:
        return header, None, "failed", pre.stderr.decode(errors="replace")
    deps = read_deps(deps_file, root)
    record = {"text": hashlib.sha256(salt + header.encode() + b"\0" + pre.stdout).hexdigest(), "deps": deps,
              "made_of": files.made_of(salt, header, deps)}
    if last and last.get("text") == record["text"]:
        return header, record, "unchanged", ""
    # The same text the hash was taken of is what is compiled; its line markers name the files.
    # The include folders and macros are in the text already.
    language = [f for f in flags if not f.startswith(("-I", "-D"))]
    run = subprocess.run([cxx] + language + ["-fsyntax-only", "-x", "c++-cpp-output", "-"], cwd=root, input=pre.stdout,
                         capture_output=True)
    if run.returncode != 0:
        return header, None, "failed", run.stderr.decode(errors="replace")
    return header, record, "compiled", ""


def main():
    ap = argparse.ArgumentParser(add_help=True)
    ap.add_argument("--compiler", default="clang++")
    ap.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    ap.add_argument("--cache")
    ap.add_argument("root", nargs="?", default=default_root())
    ap.add_argument("headers", nargs="*")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    cache = os.path.join(root, ".cache", "check-headers") if args.cache is None else args.cache
    headers = [os.path.relpath(os.path.abspath(h), root) for h in args.headers] or find_headers(root)

    start = time.monotonic()
    cxx, version = compiler_identity(args.compiler)
    flags = flags_for()
    salt = (cxx + "\0" + version + "\0" + "\0".join(flags) + "\0").encode()

    known = {}
    cache_file = os.path.join(cache, CACHE_FILE) if cache else ""
    if cache_file and os.path.exists(cache_file):
        try:
            with open(cache_file, encoding="utf-8") as f:
                known = json.load(f)
        except (OSError, ValueError):
            known = {}

    files = Files(root, cxx, flags)
    results = []
    with tempfile.TemporaryDirectory() as scratch:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            futures = [pool.submit(check_one, root, cxx, flags, salt, h, known, files, scratch) for h in headers]
            for fut in futures:
                results.append(fut.result())

    failed = [(h, err) for h, _, state, err in results if state == "failed"]
    for h, err in failed:
        lines = err.rstrip("\n").split("\n")
        shown = "\n".join(lines[:40]) + (f"\n... ({len(lines) - 40} more lines)" if len(lines) > 40 else "")
        print(f"check-headers: {h} does not compile on its own:\n{shown}\n", file=sys.stderr)

    if cache_file:
        # The hashes of this run's passes, with those of headers not checked this time kept.
        passed = {h: k for h, k in known.items() if h not in {r[0] for r in results}}
        passed.update({h: k for h, k, state, _ in results if k})
        os.makedirs(cache, exist_ok=True)
        tmp = cache_file + f".{os.getpid()}"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(passed, f, sort_keys=True)
        os.replace(tmp, cache_file)

    compiled = sum(1 for r in results if r[2] == "compiled")
    cached = sum(1 for r in results if r[2] == "unchanged")
    print(f"check-headers: {len(results)} headers with {os.path.basename(cxx)}: {compiled} compiled, "
          f"{cached} unchanged since they passed, {len(failed)} failed ({time.monotonic() - start:.1f} s, "
          f"{args.jobs} at once)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

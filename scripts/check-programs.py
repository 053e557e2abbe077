#!/usr/bin/env python3
"""Checks that every program the tests, benchmarks, build and scripts start comes from a Debian
package that scripts/install-deps.sh installs, so that CI passes on a fresh Debian 12 machine.

Where programs are found:

  - shell scripts (scripts/*.sh, .ci/run, *.sh and *.sh.in under tests/ and bench/): the command
    word of every simple command, in command substitutions too; heredoc bodies, quoted texts
    (`bash -c "..."`), variables (`"$b"`) and paths into the tree are not followed;
  - CMake files: find_program() names, and the literal first word after COMMAND of
    execute_process, add_test, add_custom_command and add_custom_target;
  - C++ under tests/ and bench/: a string literal given to QProcess start/startDetached/execute
    or QStandardPaths::findExecutable, and any literal path "/usr/bin/<name>" or "/bin/<name>";
  - Python under scripts/ and tests/: a literal program in subprocess calls and shutil.which.

A program passes when it is a shell builtin or keyword, a program of the base system every Debian
machine has (coreutils and the other "required" packages), a program this project builds (an
add_executable target), a function of the same script, or listed in PROGRAMS below with a
package that scripts/install-deps.sh names. Anything else fails with the program, the file and
the line that starts it.

Usage: check-programs.py [ROOT]   (ROOT is the source tree, by default the one holding this script)
"""

import os
import re
import sys

# Program -> the Debian package that scripts/install-deps.sh names for it (the package itself or
# one that depends on it). None: the program is optional where it is started (the caller checks
# for it and does without); the comment says why.
PROGRAMS = {
    "apt-get": "apt", "apt-cache": "apt", "dpkg-query": "dpkg", "dpkg": "dpkg",
    "cmake": "cmake", "ctest": "cmake", "cpack": "cmake", "ninja": "ninja-build", "ccache": "ccache",
    "pkg-config": "pkg-config", "git": "git", "make": "build-essential",
    "gcc": "build-essential", "g++": "build-essential", "cc": "build-essential", "c++": "build-essential",
    "clang": "clang", "clang++": "clang",
    # binutils, which build-essential brings (dpkg-dev needs it).
    "nm": "build-essential",
    "python3": "python3", "python": "python3",
    "sqlite3": "sqlite3",
    "odbcinst": "unixodbc", "isql": "unixodbc",
    "mariadbd": "mariadb-server", "mysqld": "mariadb-server",
    "mariadb-install-db": "mariadb-server", "mysql_install_db": "mariadb-server",
    "mariadb": "mariadb-client", "mysql": "mariadb-client", "mariadb-admin": "mariadb-client",
    "gcab": "gcab", "cabextract": "cabextract",
    "xvfb-run": "xvfb", "Xvfb": "xvfb", "xauth": "xauth", "openbox": "openbox", "xprop": "x11-utils", "xdotool": "xdotool", "dbus-daemon": "dbus-daemon",
    "pdftotext": "poppler-utils", "pdfinfo": "poppler-utils",
    "lua5.4": "lua5.4",
    "ld.lld": "lld", "lld": "lld",
    "unzip": "unzip",
    # libc-bin's, which the locales package depends on.
    "locale": "locales", "localedef": "locales",
    "xdg-open": "xdg-utils", "xdg-email": "xdg-utils",
    "soffice": "libreoffice-calc-nogui", "libreoffice": "libreoffice-calc-nogui",
    # mariadb-test-server.sh tries `ss` first and falls back to bash's /dev/tcp when it is missing.
    "ss": None,
    # Only when the script runs as a user other than root; install-deps.sh then needs it anyway.
    "sudo": None,
}

# Packages every Debian 12 machine has (priority "required", present in a minimal root), with the
# programs of theirs that scripts use.
BASE_PACKAGES = {"apt", "dpkg", "coreutils", "bash", "dash", "grep", "sed", "mawk", "findutils", "diffutils",
                 "gzip", "tar", "util-linux", "debianutils", "hostname", "perl-base", "login", "libc-bin"}
BASE_PROGRAMS = set("""
    [ arch b2sum base32 base64 basename basenc cat chcon chgrp chmod chown cksum comm cp csplit cut date dd df
    dir dircolors dirname du echo env expand expr factor false fmt fold groups head hostid id install join link
    ln logname ls md5sum mkdir mkfifo mknod mktemp mv nice nl nohup nproc numfmt od paste pathchk pinky pr
    printenv printf ptx pwd readlink realpath rm rmdir runcon seq sha1sum sha224sum sha256sum sha384sum
    sha512sum shred shuf sleep sort split stat stdbuf stty sum sync tac tail tee test timeout touch tr true
    truncate tsort tty uname unexpand uniq unlink users vdir wc who whoami yes
    bash sh dash grep egrep fgrep sed awk mawk find xargs diff cmp diff3 sdiff gzip gunzip zcat tar
    kill flock getopt logger mount umount taskset renice setsid setpriv script lsblk more rev column
    which run-parts tempfile savelog hostname perl su locale localedef
""".split())

SHELL_WORDS = set("""
    if then else elif fi for while until do done case esac in function select time ! { } [[ ]]
    : . source alias bg bind break builtin caller cd command compgen complete compopt continue declare
    dirs disown echo enable eval exec exit export fc fg getopts hash help history jobs kill let local
    logout mapfile popd printf pushd pwd read readarray readonly return set shift shopt suspend test
    times trap type typeset ulimit umask unalias unset wait true false
""".split())

# Words after which the next word is again a command.
PREFIX_COMMANDS = {"exec", "command", "builtin", "time", "nohup", "env", "!", "then", "do", "else", "elif", "if",
                   "while", "until", "{"}

SKIP_DIRS = {".git", "corpus", "findings", "node_modules", "__pycache__"}


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


# ---- Shell --------------------------------------------------------------------------------------

class ShellScanner:
    """A small reader of shell text: enough of the grammar to find the command words."""

    def __init__(self, text):
        self.text = text
        self.found = []  # (program, offset)
        self.functions = set(m.group(2) for m in re.finditer(
            r"^[ \t]*(function[ \t]+)?([A-Za-z_][\w-]*)[ \t]*\(\)", text, re.M))

    def scan(self):
        self.commands(0, len(self.text))
        return [(p, o) for p, o in self.found if p not in self.functions]

    # Words and operators of text[start:end]: (kind, value, offset), kind "word", "op" or "nl".
    def tokens(self, start, end):
        t, i = self.text, start
        heredocs = []
        while i < end:
            c = t[i]
            if c == "\n":
                yield ("nl", "\n", i)
                i += 1
                for tag in heredocs:  # skip each pending heredoc body
                    m = re.compile(r"^[ \t]*" + re.escape(tag) + r"[ \t]*$", re.M).search(t, i, end)
                    i = m.end() if m else end
                heredocs = []
                continue
            if c in " \t":
                i += 1
                continue
            if c == "\\" and i + 1 < end and t[i + 1] == "\n":
                i += 2
                continue
            if c == "#":
                while i < end and t[i] != "\n":
                    i += 1
                continue
            m = re.compile(r"\d*(<<<|<<-|<<|>>|&>>|&>|>&|<&|>\||<>|<|>)").match(t, i)
            if m and m.end() <= end:
                op = m.group(1)
                i = m.end()
                while i < end and t[i] in " \t":
                    i += 1
                if op in ("<<", "<<-"):
                    tag = re.compile(r"['\"]?([\w.-]+)['\"]?").match(t, i)
                    if tag:
                        heredocs.append(tag.group(1))
                        i = tag.end()
                    continue
                if op in (">&", "<&") and i < end and (t[i].isdigit() or t[i] == "-"):
                    i += 1
                    continue
                _, i = self.word(i, end)  # the redirection's target
                continue
            for op in ("&&", "||", ";;", "|&", ";", "|", "&", "(", ")"):
                if t.startswith(op, i):
                    yield ("op", op, i)
                    i += len(op)
                    break
            else:
                w, j = self.word(i, end)
                yield ("word", w, i)
                i = j

    def word(self, i, end):
        """One word from i: quotes kept, substitutions scanned for commands. (word, next offset)"""
        t, start = self.text, i
        while i < end and t[i] not in " \t\n;&|<>()":
            c = t[i]
            if c == "\\":
                i += 2
            elif c == "'":
                j = t.find("'", i + 1, end)
                i = end if j < 0 else j + 1
            elif c == '"':
                i = self.double_quoted(i + 1, end)
            elif c == "`":
                j = t.find("`", i + 1, end)
                j = end if j < 0 else j
                self.commands(i + 1, j)
                i = j + 1
            elif c == "$" and t.startswith("$((", i):
                i = self.balanced(i + 1, end)
            elif c == "$" and t.startswith("$(", i):
                j = self.balanced(i + 1, end)
                self.commands(i + 2, j - 1)
                i = j
            elif c == "$" and t.startswith("${", i):
                j = t.find("}", i, end)
                i = end if j < 0 else j + 1
            elif c == "=" and i + 1 < end and t[i + 1] == "(" and re.fullmatch(r"[A-Za-z_]\w*\+?", t[start:i]):
                i = self.balanced(i + 1, end)  # an array assignment: NAME=( ... )
            else:
                i += 1
        return t[start:i], i

    def double_quoted(self, i, end):
        t = self.text
        while i < end and t[i] != '"':
            if t[i] == "\\":
                i += 2
            elif t.startswith("$((", i):
                i = self.balanced(i + 1, end)
            elif t.startswith("$(", i):
                j = self.balanced(i + 1, end)
                self.commands(i + 2, j - 1)
                i = j
            elif t[i] == "`":
                j = t.find("`", i + 1, end)
                j = end if j < 0 else j
                self.commands(i + 1, j)
                i = j + 1
            else:
                i += 1
        return i + 1

    def balanced(self, i, end):
        """From an opening parenthesis at i to just after its match (quotes respected)."""
        t, depth = self.text, 0
        while i < end:
            c = t[i]
            if c == "\\":
                i += 2
                continue
            if c == "'":
                j = t.find("'", i + 1, end)
                i = end if j < 0 else j + 1
                continue
            if c == '"':
                i = self.double_quoted(i + 1, end)
                continue
            if c == "(":
                depth += 1
            elif c == ")":
                depth -= 1
                if depth == 0:
                    return i + 1
            i += 1
        return end

    def commands(self, start, end):
        expect = True          # the next word is a command word
        cases = []             # per open `case`: "subject" (before `in`), "pattern" or "body"
        data = False           # the rest of the simple command is data (`for x in ...`, `command -v x`)
        after_command = False  # the word before was `command`
        after_variable = False  # the command word was a bare `$VAR`
        for kind, value, offset in self.tokens(start, end):
            if kind == "nl" or (kind == "op" and value != ")"):
                if value == ";;" and cases:
                    cases[-1] = "pattern"
                expect, data, after_command, after_variable = True, False, False, False
                continue
            if kind == "op":  # ")": the end of a case pattern or of a subshell
                if cases and cases[-1] == "pattern":
                    cases[-1] = "body"
                expect, data = True, False
                continue
            word = value
            if cases and cases[-1] == "subject":
                if word == "in":
                    cases[-1] = "pattern"
                continue
            if cases and cases[-1] in ("pattern", "body") and word == "esac" and (expect or cases[-1] == "pattern"):
                cases.pop()
                expect = False
                continue
            if (cases and cases[-1] == "pattern") or data:
                continue
            if after_command:
                after_command = False
                if word.startswith("-"):
                    data = True  # `command -v x` only asks whether x exists
                    continue
            if after_variable:
                after_variable = False
                expect = False
                # `$SUDO apt-get ...`: the variable may be empty, so the next word runs.
                if re.fullmatch(r"[A-Za-z][\w.+-]*", word):
                    self.note(word, offset)
                continue
            if not expect:
                continue
            if word == "case":
                cases.append("subject")
                continue
            if word in ("for", "select"):
                data = True
                continue
            if re.fullmatch(r"[A-Za-z_]\w*\+?=.*", word, re.S):
                continue  # an assignment before the command (or alone)
            if word == "command":
                after_command = True
                continue
            if word in PREFIX_COMMANDS:
                continue
            if word in ("local", "export", "declare", "readonly", "typeset"):
                expect = False
                continue
            if re.fullmatch(r"\$\{?[A-Za-z_]\w*\}?", word):
                after_variable = True
                continue
            expect = False
            self.note(word, offset)

    def note(self, word, offset):
        if not word or any(ch in word for ch in "$`\"'*?"):
            return  # a variable, a quoted text or a pattern: not a program name we can read
        if "/" in word:
            m = re.fullmatch(r"/(usr/)?(s)?bin/([\w.+-]+)", word)
            if not m:
                return  # a file of the tree or of the build
            word = m.group(3)
        if re.fullmatch(r"[\w.+\[-]+", word):
            self.found.append((word, offset))


# ---- CMake, C++ and Python ------------------------------------------------------------------------

CMAKE_COMMENT = re.compile(r"#[^\n]*")
CMAKE_FIND = re.compile(r"\bfind_program\s*\(\s*\w+\s+([^)]*)\)", re.S | re.I)
CMAKE_CALL = re.compile(r"\b(execute_process|add_test|add_custom_command|add_custom_target)\s*\(", re.I)
CMAKE_KEYWORDS = {"NAMES", "HINTS", "PATHS", "PATH_SUFFIXES", "DOC", "REQUIRED", "NO_DEFAULT_PATH", "NO_CACHE",
                  "NAMES_PER_DIR", "ENV", "NO_CMAKE_PATH", "NO_SYSTEM_ENVIRONMENT_PATH", "NO_CMAKE_SYSTEM_PATH"}

CPP_START = re.compile(
    r"(?:\.start|startDetached|QProcess::execute|findExecutable)\s*\(\s*"
    r"(?:QStringLiteral|QString::fromLatin1|QLatin1String|Q)?\s*\(?\s*\"([^\"]+)\"")
CPP_PATH = re.compile(r"\"/(?:usr/)?s?bin/([\w.+-]+)\"")
PY_CALL = re.compile(r"\bsubprocess\.(?:run|call|check_call|check_output|Popen)\s*\(\s*\[\s*[rbuf]?[\"']([^\"']+)[\"']")
PY_WHICH = re.compile(r"\bshutil\.which\s*\(\s*[\"']([^\"']+)[\"']")


def cmake_programs(text):
    text = CMAKE_COMMENT.sub(lambda m: " " * len(m.group(0)), text)
    found = []
    for m in CMAKE_FIND.finditer(text):
        for word in m.group(1).split():
            word = word.strip('"')
            if word in CMAKE_KEYWORDS or "$" in word or "/" in word:
                if word in ("HINTS", "PATHS", "DOC"):
                    break
                continue
            found.append((word, m.start()))
    for m in CMAKE_CALL.finditer(text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        for c in re.finditer(r"\bCOMMAND\s+(\"[^\"]*\"|[^\s)]+)", text[m.end():i]):
            word = c.group(1).strip('"')
            if "$" in word or "::" in word or word.startswith("-"):
                continue  # a variable, a generator expression or an imported target
            found.append((os.path.basename(word) if word.startswith("/") else word, m.end() + c.start()))
    return found


def cmake_targets(root):
    targets = set()
    for path in walk(root, lambda n: n == "CMakeLists.txt" or n.endswith(".cmake")):
        for m in re.finditer(r"\b(?:add_executable|tl_add_test)\s*\(\s*([\w.-]+)", read(path), re.I):
            targets.add(m.group(1))
    return targets


def walk(root, wanted, top=None):
    base = os.path.join(root, top) if top else root
    if os.path.isfile(base):
        if wanted(os.path.basename(base)):
            yield base
        return
    for folder, dirs, files in os.walk(base):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("build"))
        for name in sorted(files):
            if wanted(name):
                yield os.path.join(folder, name)


def installed_packages(root):
    text = read(os.path.join(root, "scripts", "install-deps.sh"))
    m = re.search(r"^PACKAGES=\(\s*(.*?)^\)", text, re.S | re.M)
    if not m:
        raise SystemExit("check-programs: no PACKAGES=( ... ) list in scripts/install-deps.sh")
    return set(CMAKE_COMMENT.sub("", m.group(1)).split())


def sources(root):
    """(path, [(program, offset)], text) of every file that may start a program."""
    def shell(name):
        return name.endswith(".sh") or name.endswith(".sh.in")
    for path in list(walk(root, shell, "scripts")) + list(walk(root, lambda n: n == "run", ".ci")) + \
            list(walk(root, shell, "tests")) + list(walk(root, shell, "bench")):
        text = read(path)
        yield path, ShellScanner(text).scan(), text
    for path in walk(root, lambda n: n == "CMakeLists.txt" or n.endswith(".cmake")):
        text = read(path)
        yield path, cmake_programs(text), text
    for top in ("tests", "bench"):
        for path in walk(root, lambda n: n.endswith((".cpp", ".h", ".hpp", ".cc")), top):
            text = read(path)
            found = [(m.group(1), m.start()) for m in CPP_START.finditer(text)]
            found += [(m.group(1), m.start()) for m in CPP_PATH.finditer(text)]
            yield path, [(os.path.basename(p), o) for p, o in found], text
    for top in ("scripts", "tests"):
        for path in walk(root, lambda n: n.endswith(".py"), top):
            text = read(path)
            found = [(m.group(1), m.start()) for m in PY_CALL.finditer(text)]
            found += [(m.group(1), m.start()) for m in PY_WHICH.finditer(text)]
            yield path, [(os.path.basename(p), o) for p, o in found], text


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    packages = installed_packages(root)
    targets = cmake_targets(root)
    faults, programs, files = [], set(), 0
    for path, found, text in sources(root):
        files += 1
        rel = os.path.relpath(path, root)
        for program, offset in found:
            if program in SHELL_WORDS or program in BASE_PROGRAMS or program in targets:
                continue
            programs.add(program)
            where = "%s:%d" % (rel, line_of(text, offset))
            if program not in PROGRAMS:
                faults.append("%s: starts '%s', which is not in the table of scripts/check-programs.py: add it with "
                              "its Debian package, and that package to scripts/install-deps.sh" % (where, program))
                continue
            package = PROGRAMS[program]
            if package is not None and package not in packages and package not in BASE_PACKAGES:
                faults.append("%s: starts '%s' of the Debian package %s, which scripts/install-deps.sh does not "
                              "install" % (where, program, package))
    faults = list(dict.fromkeys(faults))  # one line per place, however many patterns found it
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print("check-programs: %d files, %d programs from packages, every one installed by scripts/install-deps.sh"
          % (files, len(programs)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

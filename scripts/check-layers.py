#!/usr/bin/env python3
"""Checks that the libraries under src/ depend on each other one way only.

The libraries and their dependencies are read from the CMakeLists.txt files under src/:
tl_add_library(<name> ... PUBLIC_DEPS ... PRIVATE_DEPS ...), add_library(<name> ...) and
target_link_libraries(<name> ...). A source file belongs to the library declared in the nearest
CMakeLists.txt at or above its folder. The check fails when

  - the libraries' dependencies form a cycle, or
  - a file includes a header of another library that its own library does not depend on
    (directly or through others): an include that runs upwards or sideways.

Usage: check-layers.py [ROOT]   (ROOT is the source tree, by default the one holding this script)
Prints one line per fault and exits 1 when there is any, else prints a summary and exits 0.
"""

import os
import re
import sys

LIBRARY_CALL = re.compile(r"\b(tl_add_library|add_library)\s*\(([^)]*)\)", re.S)
LINK_CALL = re.compile(r"\btarget_link_libraries\s*\(([^)]*)\)", re.S)
INCLUDE_LINE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
COMMENT = re.compile(r"#[^\n]*")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def read_libraries(src):
    """The library of each folder that declares one, and each library's declared dependencies."""
    folder_library = {}
    dependencies = {}
    links = []
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        if "CMakeLists.txt" not in files:
            continue
        text = COMMENT.sub("", read(os.path.join(folder, "CMakeLists.txt")))
        for call in LIBRARY_CALL.finditer(text):
            words = call.group(2).split()
            if not words:
                continue
            name = words[0]
            # The first library a folder declares owns the folder's files.
            folder_library.setdefault(os.path.normpath(folder), name)
            dependencies.setdefault(name, set()).update(words[1:])
        for call in LINK_CALL.finditer(text):
            words = call.group(1).split()
            if words:
                links.append((words[0], words[1:]))
    for name, words in links:
        if name in dependencies:
            dependencies[name].update(words)
    # Only the project's own libraries count; keywords and outside packages drop out here.
    for name in dependencies:
        dependencies[name] = {d for d in dependencies[name] if d in dependencies and d != name}
    return folder_library, dependencies


def find_cycle(dependencies):
    """One cycle of the dependency graph as a list of names (first repeated at the end), or None."""
    state = {}
    stack = []

    def visit(name):
        state[name] = "open"
        stack.append(name)
        for dep in sorted(dependencies[name]):
            if state.get(dep) == "open":
                return stack[stack.index(dep):] + [dep]
            if dep not in state:
                found = visit(dep)
                if found:
                    return found
        stack.pop()
        state[name] = "done"
        return None

    for name in sorted(dependencies):
        if name not in state:
            found = visit(name)
            if found:
                return found
    return None


def reachable(dependencies):
    """Every library each library may include from: itself and all it depends on, transitively."""
    closure = {}
    for name in dependencies:
        seen = {name}
        todo = [name]
        while todo:
            for dep in dependencies[todo.pop()]:
                if dep not in seen:
                    seen.add(dep)
                    todo.append(dep)
        closure[name] = seen
    return closure


def owner(path, src, folder_library):
    folder = os.path.dirname(path)
    while True:
        library = folder_library.get(os.path.normpath(folder))
        if library or os.path.normpath(folder) == os.path.normpath(src):
            return library
        folder = os.path.dirname(folder)


def check(root):
    src = os.path.join(root, "src")
    folder_library, dependencies = read_libraries(src)
    faults = []

    cycle = find_cycle(dependencies)
    if cycle:
        faults.append("dependency cycle between libraries: " + " -> ".join(cycle))
    allowed = reachable(dependencies)

    files = 0
    for folder, dirs, names in os.walk(src):
        dirs.sort()
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            library = owner(path, src, folder_library)
            if not library:
                continue
            files += 1
            text = read(path)
            for match in INCLUDE_LINE.finditer(text):
                included = match.group(1)
                target = os.path.join(src, included)
                if not os.path.isfile(target):
                    target = os.path.join(folder, included)
                    if not os.path.isfile(target):
                        continue
                target_library = owner(target, src, folder_library)
                if not target_library or target_library in allowed[library]:
                    continue
                line = text.count("\n", 0, match.start(1)) + 1
                faults.append(f"{os.path.relpath(path, root)}:{line}: includes {included} of {target_library}, "
                              f"which {library} does not depend on")
    return faults, files, dependencies


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults, files, dependencies = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} fault(s)")
        return 1
    print(f"check-layers: {len(dependencies)} libraries, {files} files, dependencies run one way")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
# Writes the lazy stub of one shared C library (cmake/LazyLibrary.cmake runs it, python3 -S -E):
# one C++ file whose top-level assembly defines every function the library exports as a hidden
# x86-64 trampoline `jmp *slot(%rip)`. Each slot starts at the library's resolver entry, which
# saves the argument registers, asks shared/lazy/LazyLibrary.cpp for the real address (loading the
# library at the first call), restores them and jumps there; later calls go straight through.
#
#   lazy-library.py <nm> <library.so> <soname> <id> <output.cpp>
import os
import re
import subprocess
import sys


def exported_functions(nm, library):
    out = subprocess.run([nm, "-D", "--defined-only", library], check=True,
                         stdout=subprocess.PIPE, universal_newlines=True).stdout
    default, plain = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) != 3 or parts[1] not in ("T", "W", "i"):
            continue  # data symbols are never stubbed: code that needs one links the library
        name = parts[2]
        if "@@" in name:  # the default version, the one dlsym answers
            default.add(name.split("@@", 1)[0])
        elif "@" in name:  # an older version kept for old programs
            continue
        else:
            plain.add(name)
    names = sorted(default | plain)
    bad = [n for n in names if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", n)]
    if bad:
        sys.exit("lazy-library.py: %s exports names the stub cannot carry: %s" % (library, bad[:5]))
    return names


def main():
    nm, library, soname, ident, output = sys.argv[1:6]
    names = exported_functions(nm, library)
    if not names:
        sys.exit("lazy-library.py: %s exports no functions" % library)
    slots = "tl_lazy_slots_" + ident
    resolve = "tl_lazy_resolve_" + ident
    enter = ".Ltl_lazy_enter_" + ident
    lines = []
    add = lines.append
    add("// Written by cmake/lazy-library.py from %s: do not edit." % os.path.basename(library))
    add('#include "shared/lazy/LazyLibrary.h"')
    add("")
    add('extern "C" void* %s[];' % slots)
    add("")
    add("namespace {")
    add("const char* const kNames[] = {")
    for n in names:
        add('    "%s",' % n)
    add("};")
    add("constinit tl::lazy::Library library{\"%s\", kNames, %s, %d};" % (soname, slots, len(names)))
    add("} // namespace")
    add("")
    add('extern "C" __attribute__((visibility("hidden"), used)) void* %s(void** slot)' % resolve)
    add("{")
    add("    return library.resolve(slot);")
    add("}")
    add("")
    add("asm(R\"(")
    add("    .text")
    # The resolver entry: the caller's frame and return address stay as they were, so stack
    # arguments and varargs (%al) reach the real function; the stack is aligned for the call.
    add("    .p2align 4")
    add("%s:" % enter)
    add("    .cfi_startproc")
    add("    pushq %rbp")
    add("    .cfi_def_cfa_offset 16")
    add("    .cfi_offset %rbp, -16")
    add("    movq %rsp, %rbp")
    add("    .cfi_def_cfa_register %rbp")
    add("    subq $192, %rsp")
    for i, reg in enumerate(("rdi", "rsi", "rdx", "rcx", "r8", "r9", "rax")):
        add("    movq %%%s, %d(%%rsp)" % (reg, 8 * i))
    for i in range(8):
        add("    movaps %%xmm%d, %d(%%rsp)" % (i, 64 + 16 * i))
    add("    movq %r11, %rdi")
    add("    call %s" % resolve)
    add("    movq %rax, %r11")
    for i in range(8):
        add("    movaps %d(%%rsp), %%xmm%d" % (64 + 16 * i, i))
    for i, reg in enumerate(("rdi", "rsi", "rdx", "rcx", "r8", "r9", "rax")):
        add("    movq %d(%%rsp), %%%s" % (8 * i, reg))
    add("    leave")
    add("    .cfi_def_cfa %rsp, 8")
    add("    jmp *%r11")
    add("    .cfi_endproc")
    for i, n in enumerate(names):
        add("    .p2align 3")
        add("    .globl %s" % n)
        add("    .hidden %s" % n)
        add("    .type %s, @function" % n)
        add("%s:" % n)
        add("    jmp *%s+%d(%%rip)" % (slots, 8 * i))
        add(".Ltl_lazy_first_%s_%d:" % (ident, i))
        add("    leaq %s+%d(%%rip), %%r11" % (slots, 8 * i))
        add("    jmp %s" % enter)
        add("    .size %s, .-%s" % (n, n))
    add("    .data")
    add("    .p2align 3")
    add("    .globl %s" % slots)
    add("    .hidden %s" % slots)
    add("    .type %s, @object" % slots)
    add("%s:" % slots)
    for i in range(len(names)):
        add("    .quad .Ltl_lazy_first_%s_%d" % (ident, i))
    add("    .size %s, .-%s" % (slots, slots))
    add("    .text")
    add(")\");")
    text = "\n".join(lines) + "\n"
    # Written only when it changed, so that a library rebuilt the same compiles nothing again.
    try:
        with open(output) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = output + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, output)


main()

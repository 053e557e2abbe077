#!/usr/bin/env python3
"""Closes a top-level window of the X display in $DISPLAY as its close box does: the window
manager's close request (WM_DELETE_WINDOW) is sent to every window of the process with the given
pid whose title contains the given text.

    close_window.py PID TEXT      exit status 0 when a window was asked, 1 when none matched
    close_window.py PID --list    prints the titles of the process's mapped windows
    close_window.py PID --ids     prints the id and title of each of them, a line each

A close request prints the id of each window it was sent to.
"""
import ctypes
import ctypes.util
import sys

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
                                   ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


def prop(d, w, name, kind):
    atom = x11.XInternAtom(d, name, 0)
    actual, fmt, n, after, data = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x11.XGetWindowProperty(d, w, atom, 0, 4096, 0, kind, ctypes.byref(actual), ctypes.byref(fmt), ctypes.byref(n),
                              ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
        return None
    try:
        if fmt.value == 8:
            return ctypes.string_at(data.value, n.value).decode("utf-8", "replace")
        if fmt.value == 32 and n.value:
            return ctypes.cast(data.value, ctypes.POINTER(ctypes.c_long))[0]
        return None
    finally:
        x11.XFree(data)


def windows(d, w):
    root, parent, children, n = Window(), Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
    if not x11.XQueryTree(d, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(n)):
        return
    found = [children[i] for i in range(n.value)]
    if children:
        x11.XFree(children)
    for c in found:
        yield c
        yield from windows(d, c)


def main():
    pid, text = int(sys.argv[1]), sys.argv[2]
    d = x11.XOpenDisplay(None)
    if not d:
        print("no display", file=sys.stderr)
        return 2
    utf8 = x11.XInternAtom(d, b"UTF8_STRING", 0)
    cardinal = x11.XInternAtom(d, b"CARDINAL", 0)
    mapped = []
    for w in windows(d, x11.XDefaultRootWindow(d)):
        if prop(d, w, b"_NET_WM_PID", cardinal) != pid:
            continue
        attrs = XWindowAttributes()
        x11.XGetWindowAttributes(d, w, ctypes.byref(attrs))
        if attrs.map_state != 2:  # IsViewable
            continue
        title = prop(d, w, b"_NET_WM_NAME", utf8) or ""
        mapped.append((w, title))
    if text in ("--list", "--ids"):
        for w, title in mapped:
            print(f"{w:#x} {title}" if text == "--ids" else title)
        x11.XCloseDisplay(d)
        return 0
    protocols = x11.XInternAtom(d, b"WM_PROTOCOLS", 0)
    delete = x11.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    asked = 0
    for w, title in mapped:
        if text not in title:
            continue
        e = XEvent()
        e.xclient.type = 33  # ClientMessage
        e.xclient.window = w
        e.xclient.message_type = protocols
        e.xclient.format = 32
        e.xclient.data[0] = delete
        e.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(d, w, 0, 0, ctypes.byref(e))
        print(f"{w:#x}")
        asked += 1
    x11.XFlush(d)
    x11.XCloseDisplay(d)
    return 0 if asked else 1


if __name__ == "__main__":
    sys.exit(main())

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
import sys

sys.dont_write_bytecode = True  # nothing is left in the source tree
from xdisplay import Atom, Window, open_display, prop, shown, windows, x11


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]


def main():
    pid, text = int(sys.argv[1]), sys.argv[2]
    d = open_display()
    if not d:
        return 2
    utf8 = x11.XInternAtom(d, b"UTF8_STRING", 0)
    cardinal = x11.XInternAtom(d, b"CARDINAL", 0)
    mapped = []
    for w in windows(d, x11.XDefaultRootWindow(d)):
        if prop(d, w, b"_NET_WM_PID", cardinal) != pid:
            continue
        if not shown(d, w):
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

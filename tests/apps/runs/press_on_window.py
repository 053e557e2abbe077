#!/usr/bin/env python3
"""Presses a key combination on the X display in $DISPLAY as a keyboard does (the server's XTEST
extension, so the window manager's key bindings see it), but only while the given window has the
focus as both the server and the window manager see it: the server's input focus is on the window
(or inside it), and the window manager's _NET_ACTIVE_WINDOW names it. The server is held
(XGrabServer) from the check to the press: no other client's request (a window that maps itself and
takes the focus) can come in between.

Both are needed. The window manager acts on a key it has bound (Alt+F4: close) for the client it
last saw take the focus, and it learns of a focus change from the server's FocusIn event, later:
a window that has just been mapped and given the focus (a status window shown over a dialog) holds
the server's focus while _NET_ACTIVE_WINDOW still names the dialog, and a key pressed then is
handled after that FocusIn, on the new window. When the server's focus is on the window, every
FocusIn the window manager has still to read ends on it, so the key reaches the window it is meant
for. The program's own toolkit follows the same FocusIn events for the keys it takes itself.

    press_on_window.py WINDOW KEYS    WINDOW: the window's id (decimal or 0x...); KEYS: keysym
                                      names joined by "+", pressed in order and let go in reverse
                                      ("alt+F4", "Escape"); several such, separated by blanks, are
                                      pressed one after the other ("shift+a b 1": text typed)
    press_on_window.py WINDOW KEYS --mapped OTHER
                                      the same, pressed only while window OTHER (its id) is
                                      mapped too: a window the program has asked to show (a
                                      status window over a dialog) whose map the window manager
                                      has still to make would take the focus, and a key the
                                      window manager binds, after the press
    press_on_window.py WINDOW click X Y
                                      clicks the first mouse button at X, Y of the window (its own
                                      pixels, from its top left corner), as a mouse does, but only
                                      while the window is mapped and nothing covers that point:
                                      the click goes to the window or to nothing

Exit status 0 when pressed, 3 when another window was active or had the focus, OTHER was not
mapped, or the window was not there to take the click (nothing pressed), 2 on an error.
"""
import ctypes
import sys

sys.dont_write_bytecode = True  # nothing is left in the source tree
from xdisplay import Atom, Window, on_screen, open_display, shown, x11

xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")

x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]

ALIASES = {"alt": "Alt_L", "ctrl": "Control_L", "shift": "Shift_L", "super": "Super_L"}


def active_window(d):
    root = x11.XDefaultRootWindow(d)
    atom = x11.XInternAtom(d, b"_NET_ACTIVE_WINDOW", 0)
    window_type = x11.XInternAtom(d, b"WINDOW", 0)
    actual, fmt, n, after, data = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x11.XGetWindowProperty(d, root, atom, 0, 1, 0, window_type, ctypes.byref(actual), ctypes.byref(fmt),
                              ctypes.byref(n), ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
        return None
    try:
        return ctypes.cast(data.value, ctypes.POINTER(ctypes.c_ulong))[0] if fmt.value == 32 and n.value else None
    finally:
        x11.XFree(data)


x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(Window), ctypes.POINTER(ctypes.c_int)]


def focus_within(d, window):
    """The server's input focus window, and whether it is window or one of its descendants."""
    focus, revert = Window(), ctypes.c_int()
    x11.XGetInputFocus(d, ctypes.byref(focus), ctypes.byref(revert))
    root = x11.XDefaultRootWindow(d)
    at = focus.value
    # None (0) and PointerRoot (1) are no window.
    while at > 1 and at != root:
        if at == window:
            return focus.value, True
        r, parent, children, n = Window(), Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
        if not x11.XQueryTree(d, at, ctypes.byref(r), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(n)):
            break
        if children:
            x11.XFree(children)
        at = parent.value
    return focus.value, False


def click(d, window, x, y):
    """Clicks at x, y of window when the window is the one a click there reaches (the server is
    held by the caller); whether it clicked."""
    root = x11.XDefaultRootWindow(d)
    # An unmapped or destroyed window has no place on the screen: nothing is clicked.
    place = on_screen(d, window, x, y)
    if not place:
        return False
    rx, ry = ctypes.c_int(place[0]), ctypes.c_int(place[1])
    # The windows under the point, from the top-level one (the window manager's frame) down to the
    # deepest: the window must be one of them.
    under, at = [], root
    while True:
        dx, dy, below = ctypes.c_int(), ctypes.c_int(), Window()
        if not x11.XTranslateCoordinates(d, root, at, rx.value, ry.value, ctypes.byref(dx), ctypes.byref(dy),
                                         ctypes.byref(below)) or not below.value:
            break
        under.append(below.value)
        at = below.value
    if window not in under:
        print("under the point: " + " ".join(f"{w:#x}" for w in under))
        return False
    xtst.XTestFakeMotionEvent(d, -1, rx.value, ry.value, 0)
    xtst.XTestFakeButtonEvent(d, 1, 1, 0)
    xtst.XTestFakeButtonEvent(d, 1, 0, 0)
    return True


def main():
    if len(sys.argv) == 5 and sys.argv[2] == "click":
        window, x, y = int(sys.argv[1], 0), int(sys.argv[3]), int(sys.argv[4])
        d = open_display()
        if not d:
            return 2
        x11.XGrabServer(d)
        clicked = click(d, window, x, y)
        x11.XUngrabServer(d)
        x11.XSync(d, 0)
        x11.XCloseDisplay(d)
        return 0 if clicked else 3
    other = None
    if len(sys.argv) == 5 and sys.argv[3] == "--mapped":
        other = int(sys.argv[4], 0)
    elif len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    window = int(sys.argv[1], 0)
    d = open_display()
    if not d:
        return 2
    combinations = []
    for combination in sys.argv[2].split():
        codes = []
        for name in combination.split("+"):
            code = x11.XKeysymToKeycode(d, x11.XStringToKeysym(ALIASES.get(name.lower(), name).encode()))
            if not code:
                print(f"no key for {name}", file=sys.stderr)
                x11.XCloseDisplay(d)
                return 2
            codes.append(code)
        combinations.append(codes)
    x11.XGrabServer(d)
    active = active_window(d)
    focus, focused = focus_within(d, window)
    # A window mapped is one whose map request the window manager has made: none of it is waiting.
    other_mapped = other is None or shown(d, other) is not None
    pressed = active == window and focused and other_mapped
    if pressed:
        for codes in combinations:
            for code in codes:
                xtst.XTestFakeKeyEvent(d, code, 1, 0)
            for code in reversed(codes):
                xtst.XTestFakeKeyEvent(d, code, 0, 0)
    x11.XUngrabServer(d)
    x11.XSync(d, 0)
    x11.XCloseDisplay(d)
    if not pressed:
        print((f"active: {active:#x}" if active else "active: none") + f", focus: {focus:#x}" +
              ("" if other_mapped else f", {other:#x} not mapped"))
    return 0 if pressed else 3


if __name__ == "__main__":
    sys.exit(main())

"""What the window scripts of the run tests (close_window.py, cover_window.py, press_on_window.py)
share: the X library and its types, the display in $DISPLAY, a window's properties, the windows of
the screen, and where a window shown on the screen is. A request about a window that has gone
meanwhile answers false or nothing, not an end of the script (the library's default handler would
end it)."""
import ctypes
import sys

# By its name: ctypes.util.find_library would run the system's library search (ldconfig, a
# compiler) at each start of a script.
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong
IS_VIEWABLE = 2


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
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(Window)]
for _name in ("XGrabServer", "XUngrabServer", "XFlush", "XCloseDisplay", "XFree"):
    getattr(x11, _name).argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
IGNORE_ERRORS = ErrorHandler(lambda display, event: 0)
x11.XSetErrorHandler.argtypes = [ErrorHandler]
x11.XSetErrorHandler.restype = ctypes.c_void_p


def open_display():
    """The display in $DISPLAY, its errors not ending the script; None (said on the error stream)
    when there is none."""
    d = x11.XOpenDisplay(None)
    if not d:
        print("no display", file=sys.stderr)
        return None
    x11.XSetErrorHandler(IGNORE_ERRORS)
    return d


def prop(d, w, name, kind):
    """Window w's property name (a text, or the first number), or None."""
    atom = x11.XInternAtom(d, name, 0)
    actual, fmt, n, after, data = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x11.XGetWindowProperty(d, w, atom, 0, 4096, 0, kind, ctypes.byref(actual), ctypes.byref(fmt), ctypes.byref(n),
                              ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
        return None
    try:
        if fmt.value == 8:
            return ctypes.string_at(data.value, n.value).decode("utf-8", "replace")
        if fmt.value == 32 and n.value:
            return ctypes.cast(data.value, ctypes.POINTER(ctypes.c_ulong))[0]
        return None
    finally:
        x11.XFree(data)


def windows(d, w):
    """Every window under w, depth first."""
    root, parent, children, n = Window(), Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
    if not x11.XQueryTree(d, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(n)):
        return
    found = [children[i] for i in range(n.value)]
    if children:
        x11.XFree(children)
    for c in found:
        yield c
        yield from windows(d, c)


def shown(d, window):
    """The window's attributes when it is on the screen (mapped and viewable), else None."""
    attributes = XWindowAttributes()
    if not x11.XGetWindowAttributes(d, window, ctypes.byref(attributes)) or attributes.map_state != IS_VIEWABLE:
        return None
    return attributes


def on_screen(d, window, x=0, y=0):
    """Where x, y of the window is on the screen, or None when the window has no place there (unmapped
    or gone)."""
    rx, ry, child = ctypes.c_int(), ctypes.c_int(), Window()
    if not x11.XTranslateCoordinates(d, window, x11.XDefaultRootWindow(d), x, y, ctypes.byref(rx), ctypes.byref(ry),
                                     ctypes.byref(child)):
        return None
    return rx.value, ry.value

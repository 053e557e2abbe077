#!/usr/bin/env python3
"""Puts a window of another client over a top-level window of the X display in $DISPLAY, takes it
away again, and watches the screen until the window has drawn itself again: whether a program
keeps its windows painted. The covering window is of one colour that no window of the program
draws (magenta). A window's own background is left empty (as a toolkit's windows are), so that the
area a window does not paint itself again keeps the cover's pixels.

    cover_window.py WINDOW MS     WINDOW: the window's id (decimal or 0x...); MS: how long to
                                  wait for it to draw itself again

The screen is read (XGetImage of the root window) within the window's area. The window has drawn
itself again when no pixel of the cover's colour is left there and the area holds more than one
colour; the lines printed say how long that took and how much of the area is as it was before the
cover came.

Exit status 0 when redrawn within MS, 1 when not (the share of the area still the cover's is
printed), 2 on an error (no display, no such window, the cover never showed).
"""
import ctypes
import sys
import time

sys.dont_write_bytecode = True  # nothing is left in the source tree
from xdisplay import Window, XWindowAttributes, on_screen, open_display, shown, x11

COVER = 0xFF00FF
ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


CW_BACK_PIXEL = 1 << 1
CW_OVERRIDE_REDIRECT = 1 << 9

x11.XCreateWindow.restype = Window
x11.XCreateWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p, ctypes.c_ulong,
                              ctypes.POINTER(XSetWindowAttributes)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
for name in ("XMapRaised", "XDestroyWindow"):
    getattr(x11, name).argtypes = [ctypes.c_void_p, Window]


def pixels(d, root, x, y, w, h):
    """The area's pixels (0xRRGGBB), or None when it could not be read."""
    image = x11.XGetImage(d, root, x, y, w, h, ALL_PLANES, Z_PIXMAP)
    if not image:
        return None
    try:
        im = image.contents
        if im.bits_per_pixel != 32:
            return None
        raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        words = memoryview(raw).cast("I")
        stride = im.bytes_per_line // 4
        return [words[r * stride + c] & 0xFFFFFF for r in range(im.height) for c in range(im.width)]
    finally:
        x11.XDestroyImage(image)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    window, bound_ms = int(sys.argv[1], 0), int(sys.argv[2])
    d = open_display()
    if not d:
        return 2
    root = x11.XDefaultRootWindow(d)
    attributes = shown(d, window)
    place = on_screen(d, window) if attributes else None
    if not place:
        print("no such window, or it is not shown", file=sys.stderr)
        return 2
    x, y = place
    screen = XWindowAttributes()
    x11.XGetWindowAttributes(d, root, ctypes.byref(screen))
    # The part of the window on the screen.
    left, top = max(x, 0), max(y, 0)
    w = min(x + attributes.width, screen.width) - left
    h = min(y + attributes.height, screen.height) - top
    if w <= 0 or h <= 0:
        print("the window is off the screen", file=sys.stderr)
        return 2
    before = pixels(d, root, left, top, w, h)
    if before is None:
        print("the screen could not be read", file=sys.stderr)
        return 2

    cover_attributes = XSetWindowAttributes()
    cover_attributes.background_pixel = COVER
    cover_attributes.override_redirect = 1
    cover = x11.XCreateWindow(d, root, left, top, w, h, 0, 0, 0, None, CW_BACK_PIXEL | CW_OVERRIDE_REDIRECT,
                              ctypes.byref(cover_attributes))
    x11.XMapRaised(d, cover)
    x11.XSync(d, 0)
    started = time.monotonic()
    while True:
        seen = pixels(d, root, left, top, w, h)
        if seen is not None and all(p == COVER for p in seen):
            break
        if time.monotonic() - started > 10:
            x11.XDestroyWindow(d, cover)
            x11.XSync(d, 0)
            print("the cover never showed", file=sys.stderr)
            return 2
        time.sleep(0.02)
    x11.XDestroyWindow(d, cover)
    x11.XSync(d, 0)
    gone = time.monotonic()

    left_over = 1.0
    while True:
        now = pixels(d, root, left, top, w, h)
        if now is not None:
            covered = sum(1 for p in now if p == COVER)
            left_over = covered / len(now)
            if covered == 0 and len(set(now)) > 1:
                same = sum(1 for a, b in zip(before, now) if a == b) / len(now)
                print(f"redrawn after {int((time.monotonic() - gone) * 1000)} ms; {same:.0%} of the area as before the cover")
                x11.XCloseDisplay(d)
                return 0
        if (time.monotonic() - gone) * 1000 > bound_ms:
            break
        time.sleep(0.05)
    print(f"not redrawn within {bound_ms} ms: {left_over:.0%} of the area still shows the cover")
    x11.XCloseDisplay(d)
    return 1


if __name__ == "__main__":
    sys.exit(main())

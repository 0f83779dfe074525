"""Reads window pixels and sends key presses on an X display, for bench/measure.py.

Talks to libX11 and libXtst directly through ctypes (no python-xlib, no child
processes), so one look at a window costs one XGetImage round trip and polling can
follow the program's frames closely. Keys go in through XTEST, the same way xdotool
sends them, without timing a separate process start each time.
"""
import ctypes
import ctypes.util

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

_Window = ctypes.c_ulong
_ALL_COLOUR_PLANES = 0xFFFFFF  # the padding byte of 32-bit pixels then reads as 0
_Z_PIXMAP = 2


class _XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
    ]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = _Window
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XSetErrorHandler.restype = ctypes.c_void_p
_x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, _Window, ctypes.POINTER(_Window), ctypes.POINTER(_Window),
                            ctypes.POINTER(ctypes.POINTER(_Window)), ctypes.POINTER(ctypes.c_uint)]
_x11.XFetchName.argtypes = [ctypes.c_void_p, _Window, ctypes.POINTER(ctypes.c_char_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XGetGeometry.argtypes = [ctypes.c_void_p, _Window, ctypes.POINTER(_Window),
                              ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                              ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint),
                              ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint)]
_x11.XGetImage.restype = ctypes.POINTER(_XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, _Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
_x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XSetInputFocus.argtypes = [ctypes.c_void_p, _Window, ctypes.c_int, ctypes.c_ulong]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def _ignore_error(_display, _event):
    # A window that is not (yet) viewable answers XGetImage with BadMatch: poll again.
    return 0


_error_handler = _ERROR_HANDLER(_ignore_error)  # kept alive for the process
_x11.XSetErrorHandler(_error_handler)


class Display:
    def __init__(self, name):
        self.handle = _x11.XOpenDisplay(name.encode())
        if not self.handle:
            raise RuntimeError(f"cannot open display {name}")
        self.root = _x11.XDefaultRootWindow(self.handle)
        self.screen_width = _x11.XDisplayWidth(self.handle, 0)
        self.screen_height = _x11.XDisplayHeight(self.handle, 0)

    def close(self):
        _x11.XCloseDisplay(self.handle)

    def children(self, window):
        root, parent = _Window(), _Window()
        children = ctypes.POINTER(_Window)()
        count = ctypes.c_uint()
        if not _x11.XQueryTree(self.handle, window, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            return []
        try:
            return [children[i] for i in range(count.value)]
        finally:
            if children:
                _x11.XFree(children)

    def find_window(self, title, prefix=False, deep=False):
        """The first top-level window named title (or whose name starts with it), or 0.
        deep: searched among all descendants of the root, breadth first (a window
        manager puts each program's window inside a frame of its own)."""
        level = self.children(self.root)
        while level:
            for window in level:
                name = ctypes.c_char_p()
                if _x11.XFetchName(self.handle, window, ctypes.byref(name)) and name.value is not None:
                    shown = name.value.decode("latin-1")
                    matches = shown.startswith(title) if prefix else shown == title
                    _x11.XFree(name)
                    if matches:
                        return window
            level = [child for window in level for child in self.children(window)] if deep else []
        return 0

    def visible_rect(self, window):
        """(x, y, width, height) of the part of the window inside the screen, in window
        coordinates; without a window manager freeglut places it at (-1, -1)."""
        root = _Window()
        x, y = ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not _x11.XGetGeometry(self.handle, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                 ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)):
            return None
        left, top = max(0, -x.value), max(0, -y.value)
        right = min(w.value, self.screen_width - x.value)
        bottom = min(h.value, self.screen_height - y.value)
        return left, top, right - left, bottom - top

    def grab(self, window, x, y, width, height):
        """Pixels as bytes, 4 per pixel (B, G, R, 0), rows packed; None when the window
        cannot be read (not mapped yet, gone)."""
        image = _x11.XGetImage(self.handle, window, x, y, width, height, _ALL_COLOUR_PLANES, _Z_PIXMAP)
        if not image:
            return None
        try:
            img = image.contents
            if img.bits_per_pixel != 32 or img.byte_order != 0 or img.red_mask != 0xFF0000:
                raise RuntimeError("only 32-bit LSB-first TrueColor pixels are handled")
            row = width * 4
            raw = ctypes.string_at(img.data, img.bytes_per_line * height)
            if img.bytes_per_line == row:
                return raw
            return b"".join(raw[r * img.bytes_per_line:r * img.bytes_per_line + row] for r in range(height))
        finally:
            _x11.XDestroyImage(image)

    def focus(self, window):
        _x11.XSetInputFocus(self.handle, window, 2, 0)  # RevertToParent, CurrentTime
        _x11.XSync(self.handle, 0)

    def key(self, keysym_name):
        """Press and release one key (XTEST), flushed to the server."""
        code = _x11.XKeysymToKeycode(self.handle, _x11.XStringToKeysym(keysym_name.encode()))
        if code == 0:
            raise RuntimeError(f"no key code for {keysym_name}")
        _xtst.XTestFakeKeyEvent(self.handle, code, 1, 0)
        _xtst.XTestFakeKeyEvent(self.handle, code, 0, 0)
        _x11.XFlush(self.handle)


def to_ppm(pixels, width, height, x=0, y=0, full_width=640, full_height=400):
    """A binary PPM of full_width x full_height with the grabbed pixels placed at (x, y)
    and black elsewhere (the part of the window off the screen)."""
    canvas = bytearray(full_width * full_height * 3)
    for r in range(height):
        src = pixels[r * width * 4:(r + 1) * width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = src[2::4], src[1::4], src[0::4]
        start = ((y + r) * full_width + x) * 3
        canvas[start:start + width * 3] = rgb
    return b"P6\n%d %d\n255\n" % (full_width, full_height) + bytes(canvas)

"""Fast in-process reading of the game's window: a screenshot (`xwd -silent -id WIN`)
cut into the 80x25 text cells and matched against the program's 8x16 font (the glyph
table that tools/screen_to_text.py parses). Only exact two-colour matches are read;
anything else (a half-drawn frame, the cursor over a glyph) reads as "~".
"""
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import screen_to_text  # noqa: E402


def _glyph_index():
    glyphs = screen_to_text.load_glyphs(screen_to_text.default_font_source())
    index = {}
    for code in range(255, -1, -1):  # the lowest code wins for identical bitmaps
        index[glyphs[code]] = code
    index[glyphs[32]] = 32
    return index


GLYPHS = _glyph_index()


def screenshot(window):
    """The raw XWD bytes of the window (b"" when it cannot be taken)."""
    try:
        r = subprocess.run(["xwd", "-silent", "-id", str(window)], capture_output=True, timeout=10)
        if r.returncode != 0 and os.environ.get("SCREEN_DEBUG"):
            sys.stderr.write("xwd %s: %s\n" % (r.returncode, r.stderr.decode(errors="replace")))
            subprocess.run(["xwininfo", "-id", str(window)])
        return r.stdout
    except subprocess.TimeoutExpired:
        return b""


def decode(data):
    """The 25 text rows of a 32-bit XWD of the 640x400 window ([] if it is not one)."""
    if len(data) < 100:
        return []
    h = struct.unpack(">25I", data[:100])
    header_size, width, height, byte_order, bpp, bpl, ncolours = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
    # With another window over ours, xwd reads the screen and labels the image 24 bits per
    # pixel while the lines still hold 4 bytes per pixel: go by the line length.
    if bpp not in (24, 32) or byte_order != 0 or width < 640 or height < 400 or bpl < width * 4 or bpl % 4:
        return []
    pos = header_size + ncolours * 12
    if len(data) < pos + bpl * height:
        return []
    pixels = memoryview(data[pos:pos + bpl * height]).cast("I")
    stride = bpl // 4
    rows = []
    for r in range(25):
        line = []
        for c in range(80):
            base = r * 16 * stride + c * 8
            cell = [tuple(pixels[base + y * stride:base + y * stride + 8]) for y in range(16)]
            colours = {p & 0xFFFFFF for row in cell for p in row}
            if len(colours) == 1:
                line.append(" ")
                continue
            code = None
            if len(colours) == 2:
                for fore in colours:
                    code = GLYPHS.get(tuple(sum(0x80 >> i for i in range(8) if row[i] & 0xFFFFFF == fore)
                                            for row in cell))
                    if code is not None:
                        break
            line.append("~" if code is None else chr(code) if 32 <= code < 127 else "?")
        rows.append("".join(line))
    return rows


def screen(window):
    data = screenshot(window)
    rows = decode(data)
    if not rows and os.environ.get("SCREEN_DEBUG"):
        h = struct.unpack(">25I", data[:100]) if len(data) >= 100 else None
        sys.stderr.write("undecodable screenshot: %d bytes, header %r\n" % (len(data), h))
    return rows

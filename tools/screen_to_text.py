#!/usr/bin/env python3
"""Decode a screenshot of the 640x400 text-mode window back into its 80x25 cells.

Reads an XWD (as written by `xwd -silent -id WIN`) or a binary PPM (P6) image, cuts it
into 8x16 cells and matches each cell against the 8x16 glyph table the program draws
with (parsed from the generated runtime/screen/font_data.cpp, or a raw 4096-byte font
file given with --font). Each cell gives a character and the foreground and background
colours as indexes of the 16 text colours.

Output (stdout): 25 lines of 80 characters (codes 32-126 as themselves, others as '?').
With --colours, each text line is followed by a line of 80 "FB" hex pairs
(foreground index, background index), separated by spaces.
A cell that matches no glyph exactly (the blinking cursor, a half-drawn frame) takes
the nearest glyph; with --strict such a cell is printed as '~'.
"""
import argparse
import os
import re
import struct
import sys

COLUMNS, ROWS, CELL_W, CELL_H = 80, 25, 8, 16
TEXT_COLOURS = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]


def default_font_source():
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.join(here, "..", "runtime", "screen", "font_data.cpp")


def load_glyphs(path):
    """256 glyphs of 16 row bytes (bit 7 = leftmost pixel)."""
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".cpp") or path.endswith(".h"):
        text = data.decode("latin-1")
        match = re.search(r"font_8x16_packed\s*\[[^\]]*\]\s*=\s*\{(.*?)\};", text, re.S)
        if not match:
            sys.exit("screen_to_text: no font_8x16_packed table in " + path)
        body = re.sub(r"//[^\n]*", "", match.group(1))
        data = bytes(int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{2})", body))
    if len(data) != 256 * CELL_H:
        sys.exit("screen_to_text: expected 4096 glyph bytes, got %d" % len(data))
    return [tuple(data[n * CELL_H:(n + 1) * CELL_H]) for n in range(256)]


def read_image(path):
    """(width, height, rows of 0xRRGGBB ints)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"P6":
        return read_ppm(data)
    return read_xwd(data)


def read_ppm(data):
    fields = []
    pos = 2
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(int(data[start:pos]))
    pos += 1
    width, height, maxval = fields
    if maxval != 255:
        sys.exit("screen_to_text: only 8-bit PPM is read")
    pixels = []
    for y in range(height):
        row = data[pos + y * width * 3:pos + (y + 1) * width * 3]
        pixels.append([(row[i] << 16) | (row[i + 1] << 8) | row[i + 2] for i in range(0, width * 3, 3)])
    return width, height, pixels


def read_xwd(data):
    header = struct.unpack(">25I", data[:100])
    (header_size, _version, _format, _depth, width, height, _xoff, byte_order, _unit, _bit_order, _pad,
     bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb, _cmap_entries,
     ncolours) = header[:20]
    if bits_per_pixel not in (24, 32):
        sys.exit("screen_to_text: XWD with %d bits per pixel is not read" % bits_per_pixel)
    pos = header_size + ncolours * 12
    step = bits_per_pixel // 8
    endian = "little" if byte_order == 0 else "big"

    def shift_of(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift_of(red_mask), shift_of(green_mask), shift_of(blue_mask)
    pixels = []
    for y in range(height):
        line = data[pos + y * bytes_per_line:pos + y * bytes_per_line + width * step]
        row = []
        for x in range(0, width * step, step):
            v = int.from_bytes(line[x:x + step], endian)
            row.append((((v & red_mask) >> rs) << 16) | (((v & green_mask) >> gs) << 8) | ((v & blue_mask) >> bs))
        pixels.append(row)
    return width, height, pixels


def colour_index(rgb):
    def distance(c):
        return sum((((rgb >> s) & 255) - ((c >> s) & 255)) ** 2 for s in (16, 8, 0))
    return min(range(16), key=lambda i: distance(TEXT_COLOURS[i]))


def decode_cell(pixels, x0, y0, glyph_index):
    cell = [pixels[y0 + y][x0:x0 + CELL_W] for y in range(CELL_H)]
    counts = {}
    for row in cell:
        for p in row:
            counts[p] = counts.get(p, 0) + 1
    colours = sorted(counts, key=lambda c: -counts[c])
    if len(colours) == 1:
        return 32, colour_index(colours[0]), colour_index(colours[0]), True
    bg, fg = colours[0], colours[1]
    best = None
    for fore, back in ((fg, bg), (bg, fg)):
        rows = tuple(sum(0x80 >> x for x in range(CELL_W) if row[x] == fore) for row in cell)
        exact = glyph_index.get(rows)
        if exact is not None:
            return exact, colour_index(fore), colour_index(back), True
        for code, glyph in enumerate(glyph_index["__list__"]):
            d = sum(bin(a ^ b).count("1") for a, b in zip(rows, glyph))
            if best is None or d < best[0]:
                best = (d, code, fore, back)
    return best[1], colour_index(best[2]), colour_index(best[3]), False


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("image")
    parser.add_argument("--font", default=default_font_source())
    parser.add_argument("--colours", action="store_true")
    parser.add_argument("--strict", action="store_true")
    parser.add_argument("--offset", default="0,0", help="x,y of the text screen in the image")
    args = parser.parse_args()

    glyphs = load_glyphs(args.font)
    index = {"__list__": glyphs}
    for code in range(255, -1, -1):  # lower codes win for identical bitmaps (0/32/255)
        index[glyphs[code]] = code
    index[glyphs[32]] = 32
    width, height, pixels = read_image(args.image)
    ox, oy = (int(v) for v in args.offset.split(","))
    if width < ox + COLUMNS * CELL_W or height < oy + ROWS * CELL_H:
        sys.exit("screen_to_text: image %dx%d is smaller than the text screen" % (width, height))
    out = []
    for r in range(ROWS):
        chars, attrs = [], []
        for c in range(COLUMNS):
            code, fg, bg, exact = decode_cell(pixels, ox + c * CELL_W, oy + r * CELL_H, index)
            ch = chr(code) if 32 <= code < 127 else "?"
            if args.strict and not exact:
                ch = "~"
            chars.append(ch)
            attrs.append("%X%X" % (fg, bg))
        out.append("".join(chars))
        if args.colours:
            out.append(" ".join(attrs))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Check X window dumps (xwd -silent -id WIN) for the end-to-end tests.

usage: xwd_compare.py frame SHOT.xwd FRAME.raw WIDTH HEIGHT [SCALE]
           the window equals the frame: WIDTH x HEIGHT little-endian 0xAARRGGBB words,
           top row first (alpha ignored); with SCALE, each frame pixel is a SCALE x SCALE
           block of the window
       xwd_compare.py black SHOT.xwd FIRST_ROW LAST_ROW
           every pixel of rows FIRST_ROW..LAST_ROW (inclusive) is black
       xwd_compare.py size SHOT.xwd
           prints WIDTHxHEIGHT
Exit 0 when the check holds, 1 when not (the first differences are printed), 2 when a
file cannot be read as expected.
"""
import struct
import sys


def read_xwd(path):
    data = open(path, "rb").read()
    if len(data) < 100:
        raise ValueError("short xwd file")
    fields = struct.unpack(">25I", data[:100])
    (header_size, version, _fmt, _depth, width, height, _xoff, byte_order, _unit, _bit_order, _pad,
     bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb, _cmap_entries,
     ncolors) = fields[:20]
    if version != 7:
        raise ValueError("xwd version %d" % version)
    if bits_per_pixel not in (24, 32):
        raise ValueError("%d bits per pixel not handled" % bits_per_pixel)
    offset = header_size + ncolors * 12
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def shift(mask):
        s = 0
        while mask and not (mask >> s) & 1:
            s += 1
        return s

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    pixels = []
    for y in range(height):
        row = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        for x in range(width):
            v = int.from_bytes(row[x * step: x * step + step], order)
            pixels.append((((v & red_mask) >> rs) << 16) | (((v & green_mask) >> gs) << 8) | ((v & blue_mask) >> bs))
    return width, height, pixels


def compare_frame(shot_path, raw_path, width, height, scale=1):
    shot_w, shot_h, shot = read_xwd(shot_path)
    raw = open(raw_path, "rb").read()
    if len(raw) != width * height * 4:
        print("frame file has %d bytes, expected %d" % (len(raw), width * height * 4))
        return 2
    frame = [v & 0xFFFFFF for v in struct.unpack("<%dI" % (width * height), raw)]
    if scale != 1:
        # Every frame pixel repeated into a scale x scale block: the frame as the window shows it.
        grown = []
        for y in range(height * scale):
            row = frame[(y // scale) * width: (y // scale + 1) * width]
            grown.extend(v for v in row for _ in range(scale))
        frame, width, height = grown, width * scale, height * scale
    if (shot_w, shot_h) != (width, height):
        print("window is %dx%d, frame is %dx%d" % (shot_w, shot_h, width, height))
        return 1
    bad = [i for i in range(width * height) if frame[i] != shot[i]]
    if bad:
        for i in bad[:5]:
            print("pixel (%d, %d): window %06X, frame %06X" % (i % width, i // width, shot[i], frame[i]))
        print("%d of %d pixels differ" % (len(bad), width * height))
        return 1
    return 0


def check_black(shot_path, first, last):
    width, height, shot = read_xwd(shot_path)
    if not (0 <= first <= last < height):
        print("rows %d..%d outside the %d rows of the window" % (first, last, height))
        return 1
    for y in range(first, last + 1):
        for x in range(width):
            if shot[y * width + x] != 0:
                print("pixel (%d, %d) is %06X, not black" % (x, y, shot[y * width + x]))
                return 1
    return 0


def main():
    args = sys.argv[1:]
    try:
        if len(args) in (5, 6) and args[0] == "frame":
            return compare_frame(args[1], args[2], int(args[3]), int(args[4]), int(args[5]) if len(args) == 6 else 1)
        if len(args) == 4 and args[0] == "black":
            return check_black(args[1], int(args[2]), int(args[3]))
        if len(args) == 2 and args[0] == "size":
            width, height, _ = read_xwd(args[1])
            print("%dx%d" % (width, height))
            return 0
    except (OSError, ValueError) as error:
        print("cannot read: %s" % error)
        return 2
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())

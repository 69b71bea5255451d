#!/usr/bin/env python3
"""Builds ../Quillmere.ico from the pixel grids Quillmere-32.txt and
Quillmere-16.txt: one 16-colour (4 bits per pixel) image per grid.

In a grid each character is a pixel: '.' is transparent and the hex digits
0-F are the colours of the standard 16-colour palette below. Edit a grid and
run this script again; the .ico is committed so that the build needs no
Python.
"""
import os
import struct
import sys

PALETTE = [  # the 16 colours of the Windows standard palette, as R, G, B
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]


def read_grid(path, size):
    rows = [line.rstrip("\n") for line in open(path, encoding="ascii")]
    rows = [r for r in rows if r]
    if len(rows) != size or any(len(r) != size for r in rows):
        sys.exit(f"{path}: expected {size} rows of {size} pixels")
    for r in rows:
        for ch in r:
            if ch != "." and ch.upper() not in "0123456789ABCDEF":
                sys.exit(f"{path}: bad pixel {ch!r}")
    return rows


def padded(row_bytes):
    return row_bytes + b"\0" * (-len(row_bytes) % 4)


def image(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    xor = b""
    mask = b""
    for row in reversed(rows):  # bitmaps are stored bottom-up
        indices = [0 if ch == "." else int(ch, 16) for ch in row]
        xor += padded(bytes((indices[i] << 4) | indices[i + 1] for i in range(0, size, 2)))
        bits = [1 if ch == "." else 0 for ch in row]
        mask += padded(bytes(sum(bits[i + j] << (7 - j) for j in range(8)) for i in range(0, size, 8)))
    return header + palette + xor + mask


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    images = [(size, image(read_grid(os.path.join(here, f"Quillmere-{size}.txt"), size))) for size in (32, 16)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(os.path.join(here, "..", "Quillmere.ico"), "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()

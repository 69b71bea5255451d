#!/usr/bin/env python3
"""Builds ../Quillmere.ico from the pixel grids Quillmere-32.txt and
Quillmere-16.txt: one 16-colour (4 bits per pixel) image per grid. The same
grids become Quillmere-32.png and Quillmere-16.png here, the icon of the
Linux programs (window icon, hicolor theme).

In a grid each character is a pixel: '.' is transparent and the hex digits
0-F are the colours of the standard 16-colour palette below. Edit a grid and
run this script again; the .ico is committed so that the build needs no
Python.
"""
import os
import struct
import sys
import zlib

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


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b""
    for row in rows:
        raw += b"\0"  # no filter
        for ch in row:
            raw += b"\0\0\0\0" if ch == "." else bytes(PALETTE[int(ch, 16)]) + b"\xff"
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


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
    for size in (32, 16):
        with open(os.path.join(here, f"Quillmere-{size}.png"), "wb") as f:
            f.write(png(read_grid(os.path.join(here, f"Quillmere-{size}.txt"), size)))


if __name__ == "__main__":
    main()

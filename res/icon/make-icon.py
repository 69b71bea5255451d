#!/usr/bin/env python3
"""Builds ../Quillmere.ico from the pixel grids Quillmere-32.txt and
Quillmere-16.txt: one 16-colour (4 bits per pixel) image per grid. The same
grids become the icon of the Linux programs (window icon, hicolor theme):
Quillmere-16.png from the 16-pixel grid; Quillmere-32.png, -64, -128 and
-256 from the 32-pixel grid, each pixel a square of 1, 2, 4 or 8; -24 and
-48 from the same grid by averaging it over the smaller pixels (a pixel of
the grid covers 3/4 or 3/2 of one of theirs); and Quillmere.svg, the
32-pixel grid as squares, drawn with crisp edges at any size.

In a grid each character is a pixel: '.' is transparent and the hex digits
0-F are the colours of the standard 16-colour palette below. Edit a grid and
run this script again; the images are committed so that the build needs no
Python. With --check it writes nothing and fails when a committed image is
not what the grids make.
"""
import math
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


def rgba(ch):
    return (0, 0, 0, 0) if ch == "." else PALETTE[int(ch, 16)] + (0xFF,)


def scaled(rows, size):
    """The grid at size pixels a side, as rows of RGBA tuples. The grid is
    enlarged by whole pixels to the least common multiple of both sizes,
    then each pixel of the result is the average of the square it covers,
    weighted by opacity, so that transparent pixels lend no colour."""
    grid = len(rows)
    common = grid * size // math.gcd(grid, size)
    up, down = common // grid, common // size
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0
            for sy in range(y * down, (y + 1) * down):
                for sx in range(x * down, (x + 1) * down):
                    pr, pg, pb, pa = rgba(rows[sy // up][sx // up])
                    r, g, b, a = r + pr * pa, g + pg * pa, b + pb * pa, a + pa
            n = down * down
            row.append((0, 0, 0, 0) if a == 0 else (round(r / a), round(g / a), round(b / a), round(a / n)))
        pixels.append(row)
    return pixels


def png(pixels):
    size = len(pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)  # no filter
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def svg(rows):
    """The grid as squares, one rectangle per run of one colour in a row."""
    size = len(rows)
    rects = []
    for y, row in enumerate(rows):
        x = 0
        while x < size:
            end = x
            while end < size and row[end] == row[x]:
                end += 1
            if row[x] != ".":
                colour = "#%02x%02x%02x" % PALETTE[int(row[x], 16)]
                rects.append(f'  <rect x="{x}" y="{y}" width="{end - x}" height="1" fill="{colour}"/>')
            x = end
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}"'
        ' shape-rendering="crispEdges">\n' + "\n".join(rects) + "\n</svg>\n"
    ).encode("ascii")


# Each PNG of the Linux icon and the grid it is made from.
PNG_SIZES = {16: 16, 24: 32, 32: 32, 48: 32, 64: 32, 128: 32, 256: 32}


def outputs(here):
    grids = {size: read_grid(os.path.join(here, f"Quillmere-{size}.txt"), size) for size in (32, 16)}
    images = [(size, image(grids[size])) for size in (32, 16)]
    ico = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        ico += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    ico += b"".join(data for _, data in images)
    files = {os.path.join(here, "..", "Quillmere.ico"): ico, os.path.join(here, "Quillmere.svg"): svg(grids[32])}
    for size, grid in PNG_SIZES.items():
        files[os.path.join(here, f"Quillmere-{size}.png")] = png(scaled(grids[grid], size))
    return files


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    check = sys.argv[1:] == ["--check"]
    stale = []
    for path, data in outputs(here).items():
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                stale.append(os.path.normpath(path))
        else:
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        sys.exit("not what the grids make (run make-icon.py): " + ", ".join(stale))


if __name__ == "__main__":
    main()

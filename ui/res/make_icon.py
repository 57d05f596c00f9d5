#!/usr/bin/env python3
"""Draws the program's icon, a small sheet with a two-way arrow, and writes it as a Windows
icon file with two images, 32 x 32 and 16 x 16, in 16 colours.

    make_icon.py [OUTPUT]        writes OUTPUT (default: converter.ico beside this script)
    make_icon.py --check FILE    exits 1 when FILE differs from what this script writes

Icon file layout (all numbers little-endian):

    offset  size  field
    0       2     reserved, 0
    2       2     type, 1 = icon
    4       2     image count
    6       16*n  directory entries:
                    +0  1  width in pixels          +1  1  height in pixels
                    +2  1  colour count (16)        +3  1  reserved, 0
                    +4  2  planes (1)               +6  2  bits per pixel (4)
                    +8  4  bytes of the image       +12 4  offset of the image in the file
    each image:
                    BITMAPINFOHEADER (40 bytes; its height is twice the icon's, XOR + AND)
                    palette, 16 entries of blue, green, red, 0
                    XOR bits: 4 bits per pixel, rows bottom-up, each row padded to 4 bytes
                    AND mask: 1 bit per pixel (1 = transparent), rows bottom-up, padded to 4
"""
import struct
import sys
from pathlib import Path

HEADER_SIZE = 6
ENTRY_SIZE = 16
INFO_HEADER_SIZE = 40
COLOURS = 16
BITS_PER_PIXEL = 4

# The 16 standard colours, as red, green, blue.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GREEN, NAVY, GREY, DARK_GREY, GREEN, YELLOW, BLUE, WHITE = 0, 2, 4, 7, 8, 10, 11, 12, 15
TRANSPARENT = None


def draw(size):
    """Returns rows of palette indexes (None = transparent), top row first."""
    s = size / 32.0
    px = [[TRANSPARENT] * size for _ in range(size)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(round(y0 * s), round(y1 * s)):
            for x in range(round(x0 * s), round(x1 * s)):
                if 0 <= x < size and 0 <= y < size:
                    px[y][x] = colour

    # The sheet: a white page with a black outline, a navy title band and a grid.
    rect(2, 2, 26, 28, BLACK)
    rect(3, 3, 25, 27, WHITE)
    rect(3, 3, 25, 8, NAVY)
    for x in (10, 17):
        rect(x, 8, x + 1, 27, GREY)
    for y in (13, 18, 23):
        rect(3, y, 25, y + 1, GREY)
    rect(4, 9, 10, 13, YELLOW)
    # The two-way arrow across the lower right corner: to the sheet and back.
    rect(13, 19, 26, 22, DARK_GREEN)  # shaft pointing right
    rect(19, 25, 31, 28, BLUE)  # shaft pointing left
    for i in range(5):
        rect(26 + i, 16 + i, 27 + i, 25 - i, DARK_GREEN)  # head at the right
        rect(18 - i, 22 + i, 19 - i, 31 - i, BLUE)  # head at the left
    rect(13, 20, 26, 21, GREEN)
    return px


def image_bytes(size):
    px = draw(size)
    xor_row = ((size * BITS_PER_PIXEL + 31) // 32) * 4
    and_row = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(px):
        line = bytearray(xor_row)
        bits = bytearray(and_row)
        for x, colour in enumerate(row):
            index = 0 if colour is TRANSPARENT else colour
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if colour is TRANSPARENT:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    info = struct.pack("<IiiHHIIiiII", INFO_HEADER_SIZE, size, size * 2, 1, BITS_PER_PIXEL, 0,
                       len(xor) + len(mask), 0, 0, COLOURS, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return info + palette + bytes(xor) + bytes(mask)


def icon_file():
    sizes = [32, 16]
    images = [image_bytes(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = HEADER_SIZE + ENTRY_SIZE * len(images)
    for n, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, COLOURS, 0, 1, BITS_PER_PIXEL, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main(argv):
    data = icon_file()
    if len(argv) == 3 and argv[1] == "--check":
        return 0 if Path(argv[2]).read_bytes() == data else 1
    target = Path(argv[1]) if len(argv) > 1 else Path(__file__).with_name("converter.ico")
    target.write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

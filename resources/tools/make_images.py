#!/usr/bin/env python3
"""Draws the module's bitmaps and icon and writes them beside the resource script.

    python3 resources/tools/make_images.py [output-directory]

WizHeader.bmp     49 x 49, 8 bits per pixel: header bitmap of the wizards
ResultMarks.bmp   64 x 16, 4 bits per pixel: four 16 x 16 marks on magenta
                  (0 information, 1 success, 2 error, 3 warning)
WizWatermark.bmp  164 x 325, 8 bits per pixel: watermark of the wizards
Password.ico      32 x 32 and 16 x 16, 32 bits per pixel: a padlock

Only the standard library is used; the output is deterministic.
"""
import math
import os
import struct
import sys

MAGENTA = (255, 0, 255)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


class Canvas:
    """An RGB (or RGBA) raster with a few filled shapes; (0, 0) is the top-left pixel."""

    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def shape(self, inside, c):
        """Fills the pixels whose centre satisfies inside(x, y)."""
        for y in range(self.h):
            for x in range(self.w):
                if inside(x + 0.5, y + 0.5):
                    self.set(x, y, c)

    def disc(self, cx, cy, r, c):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, c)

    def ring(self, cx, cy, r0, r1, c, upper_only=False):
        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            return r0 * r0 <= d <= r1 * r1 and (not upper_only or y <= cy)
        self.shape(inside, c)

    def polygon(self, pts, c):
        def inside(x, y):
            hit = False
            j = len(pts) - 1
            for i in range(len(pts)):
                (xi, yi), (xj, yj) = pts[i], pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        self.shape(inside, c)

    def line(self, x0, y0, x1, y1, width, c):
        def inside(x, y):
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy)))
            px, py = x0 + t * dx, y0 + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (width / 2.0) ** 2
        self.shape(inside, c)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def bmp_bytes(canvas, bpp, palette=None):
    """A Windows bitmap (BITMAPINFOHEADER, bottom-up rows) with a palette of 2**bpp entries."""
    size = 1 << bpp
    if palette is None:
        palette = []
        for row in canvas.px:
            for c in row:
                if c not in palette:
                    palette.append(c)
    if len(palette) > size:
        raise ValueError("%d colours do not fit %d bits per pixel" % (len(palette), bpp))
    palette = list(palette) + [BLACK] * (size - len(palette))
    index = {c: i for i, c in reversed(list(enumerate(palette)))}
    stride = ((canvas.w * bpp + 31) // 32) * 4
    rows = []
    for row in reversed(canvas.px):
        if bpp == 8:
            data = bytes(index[c] for c in row)
        else:
            nib = [index[c] for c in row] + [0]
            data = bytes((nib[i] << 4) | nib[i + 1] for i in range(0, canvas.w, 2))
        rows.append(data + b"\0" * (stride - len(data)))
    pixels = b"".join(rows)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + 40 + len(pal)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h, 1, bpp, 0, len(pixels), 2835, 2835, size, 0)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + info + pal + pixels


def ico_bytes(canvases):
    """An icon file of 32-bit images (BGRA with the AND mask), one entry per canvas."""
    images = []
    for cv in canvases:
        xor = b"".join(struct.pack("<BBBB", c[2], c[1], c[0], c[3]) for row in reversed(cv.px) for c in row)
        mask_stride = ((cv.w + 31) // 32) * 4
        mask = bytearray()
        for row in reversed(cv.px):
            bits = bytearray(mask_stride)
            for x, c in enumerate(row):
                if c[3] == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        header = struct.pack("<IiiHHIIiiII", 40, cv.w, cv.h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        images.append((cv.w, cv.h, header + xor + bytes(mask)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for w, h, data in images:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(d for _, _, d in images)


def header_bitmap():
    """A blue disc with a yellow folder and a green arrow going into it, on white."""
    cv = Canvas(49, 49, WHITE)
    for i in range(12):
        cv.disc(24.5, 24.5, 22.5 - i * 0.9, mix((20, 60, 140), (90, 150, 225), i / 11.0))
    cv.polygon([(11, 22), (19, 22), (22, 25), (38, 25), (38, 38), (11, 38)], (205, 160, 40))
    cv.rect(12, 27, 37, 37, (250, 210, 80))
    cv.rect(21, 8, 27, 18, (40, 160, 60))
    cv.polygon([(16, 18), (33, 18), (24.5, 27)], (40, 160, 60))
    return bmp_bytes(cv, 8)


def marks_bitmap():
    """Four 16 x 16 marks side by side on the transparent magenta."""
    cv = Canvas(64, 16, MAGENTA)
    blue, green, red, yellow = (0, 0, 192), (0, 160, 0), (208, 0, 0), (255, 204, 0)
    # 0: information
    cv.disc(8, 8, 7, blue)
    cv.rect(7, 3, 8, 4, WHITE)
    cv.rect(7, 6, 8, 12, WHITE)
    # 1: success, a green tick
    cv.line(18.5, 8.5, 22.5, 12.5, 3, green)
    cv.line(22.5, 12.5, 29.5, 3.5, 3, green)
    # 2: error, a red cross
    cv.line(35.5, 3.5, 44.5, 12.5, 3, red)
    cv.line(44.5, 3.5, 35.5, 12.5, 3, red)
    # 3: warning, a yellow triangle with an exclamation mark
    cv.polygon([(56, 1), (63.5, 15), (48.5, 15)], BLACK)
    cv.polygon([(56, 3.5), (62, 14), (50, 14)], yellow)
    cv.rect(55, 6, 56, 10, BLACK)
    cv.rect(55, 12, 56, 12, BLACK)
    palette = [BLACK, (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
               (0, 128, 128), (192, 192, 192), (128, 128, 128), red, green, yellow, blue,
               MAGENTA, (0, 255, 255), WHITE]
    return bmp_bytes(cv, 4, palette)


def watermark_bitmap():
    """A vertical blue gradient with a stack of archive discs in its lower part."""
    cv = Canvas(164, 325, WHITE)
    top, bottom = (16, 40, 110), (120, 170, 230)
    for y in range(325):
        c = mix(top, bottom, (y * 64 // 325) / 63.0)
        for x in range(164):
            cv.px[y][x] = c
    for i in range(8):
        cv.ring(82, 120, 30 + i * 14, 32 + i * 14, mix((60, 100, 180), (150, 190, 240), i / 7.0))
    for k in range(3):
        y0 = 230 - k * 26
        cv.rect(42, y0, 121, y0 + 20, (230, 235, 245))
        cv.rect(42, y0, 121, y0 + 2, (180, 190, 210))
        cv.rect(74, y0 + 8, 89, y0 + 12, (40, 160, 60))
    return bmp_bytes(cv, 8)


def padlock(size):
    """A golden padlock with a grey shackle and a keyhole on a transparent background."""
    s = size / 32.0
    cv = Canvas(size, size, (0, 0, 0, 0))
    grey, gold, dark = (120, 120, 130, 255), (230, 180, 40, 255), (90, 60, 10, 255)

    def r(v):
        return int(round(v * s))
    cv.ring(16 * s, 14 * s, 6 * s, 10 * s, grey, upper_only=True)
    cv.rect(r(6), r(14), r(10) - 1, r(17), grey)
    cv.rect(r(22), r(14), r(26) - 1, r(17), grey)
    cv.rect(r(4), r(16), r(28) - 1, r(30) - 1, dark)
    cv.rect(r(4) + 1, r(16) + 1, r(28) - 2, r(30) - 2, gold)
    cv.disc(16 * s, 21.5 * s, max(1.2, 2.2 * s), dark)
    cv.rect(r(16) - 1, r(21.5), r(16), r(26) - 1, dark)
    return cv


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    files = {
        "WizHeader.bmp": header_bitmap(),
        "ResultMarks.bmp": marks_bitmap(),
        "WizWatermark.bmp": watermark_bitmap(),
        "Password.ico": ico_bytes([padlock(32), padlock(16)]),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

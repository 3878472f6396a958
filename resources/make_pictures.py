#!/usr/bin/env python3
"""Draws the window's side picture and the three list state icons.

Writes side.bmp (100 x 202, 8 bits per pixel with a 256-entry palette) and
pending.ico, done.ico, skipped.ico (16 x 16, 32-bit with alpha and an AND
mask for old renderers). Everything is drawn here from simple shapes, so the
pictures can be regenerated and changed by editing this file:

    python3 resources/make_pictures.py resources/
"""
import math
import struct
import sys
from pathlib import Path

SIDE_W, SIDE_H = 100, 202


def clamp(v):
    return max(0, min(255, int(round(v))))


def side_palette():
    """Index 0..191: a blue ramp for the background; 192..255: drawing colours."""
    pal = []
    top, bottom = (34, 78, 150), (150, 196, 236)
    for i in range(192):
        t = i / 191
        pal.append(tuple(clamp(a + (b - a) * t) for a, b in zip(top, bottom)))
    # A white-to-orange ramp for the arrow and a grey ramp for the tray.
    for i in range(32):
        t = i / 31
        pal.append((clamp(255 - 10 * t), clamp(255 - 110 * t), clamp(255 - 215 * t)))
    for i in range(32):
        t = i / 31
        pal.append((clamp(235 - 120 * t), clamp(240 - 120 * t), clamp(245 - 115 * t)))
    return pal


def in_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def side_pixels():
    arrow = [(38, 34), (62, 34), (62, 78), (78, 78), (50, 110), (22, 78), (38, 78)]
    tray = [(16, 112), (28, 112), (28, 126), (72, 126), (72, 112), (84, 112), (84, 138), (16, 138)]
    rows = []
    for y in range(SIDE_H):
        row = []
        for x in range(SIDE_W):
            # Diagonal ramp with soft rings so the panel is not flat.
            t = 0.75 * y / (SIDE_H - 1) + 0.25 * x / (SIDE_W - 1)
            ring = 0.06 * math.sin(math.hypot(x - 80, y - 170) / 9.0)
            idx = clamp((t + ring) * 191)
            idx = min(idx, 191)
            if in_polygon(x + 0.5, y + 0.5, arrow):
                idx = 192 + min(31, int(31 * (y - 34) / 76))
            elif in_polygon(x + 0.5, y + 0.5, tray):
                idx = 224 + min(31, int(31 * (y - 112) / 26))
            # Three dots below the tray: the files that are coming.
            for cx in (34, 50, 66):
                if math.hypot(x + 0.5 - cx, y + 0.5 - 156) <= 4.2:
                    idx = 192
            row.append(idx)
        rows.append(row)
    return rows


def write_side_bmp(path):
    pal = side_palette()
    rows = side_pixels()
    stride = (SIDE_W + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # BMP rows run bottom-up
        pixels += bytes(row) + bytes(stride - SIDE_W)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in pal)
    header_size = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, SIDE_W, SIDE_H, 1, 8, 0, len(pixels), 3780, 3780, 256, 0)
    file_header = struct.pack("<2sIHHI", b"BM", header_size + len(pixels), 0, 0, header_size)
    Path(path).write_bytes(file_header + info + palette + pixels)


def icon_bytes(pixel):
    """pixel(x, y) -> (r, g, b, a) for a 16 x 16 icon, y from the top."""
    size = 16
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(size)):
        bits = 0
        for x in range(size):
            r, g, b, a = pixel(x + 0.5, y + 0.5)
            xor += struct.pack("<BBBB", b, g, r, a)
            if a == 0:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)  # 16 bits used, rows padded to 32
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22)
    return directory + image


def coverage(inside, x, y):
    """Four-sample coverage for smoother edges."""
    hits = sum(inside(x + dx, y + dy) for dx in (-0.25, 0.25) for dy in (-0.25, 0.25))
    return hits / 4


def seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - ax - t * vx, py - ay - t * vy)


def disc_icon(fill, edge, mark):
    """A filled disc with a white mark drawn by `mark(x, y) -> bool`."""

    def pixel(x, y):
        a = coverage(lambda u, v: math.hypot(u - 8, v - 8) <= 7.4, x, y)
        if a == 0:
            return (0, 0, 0, 0)
        colour = edge if math.hypot(x - 8, y - 8) > 6.4 else fill
        m = coverage(mark, x, y)
        rgb = tuple(clamp(c * (1 - m) + 255 * m) for c in colour)
        return rgb + (clamp(255 * a),)

    return pixel


def pending_mark(u, v):
    # A down arrow: shaft and head.
    shaft = abs(u - 8) <= 1.3 and 3.5 <= v <= 9
    head = in_polygon(u, v, [(4, 8), (12, 8), (8, 12.8)])
    return shaft or head


def done_mark(u, v):
    return seg_dist(u, v, 4.2, 8.2, 7, 11) <= 1.2 or seg_dist(u, v, 7, 11, 11.8, 5) <= 1.2


def skipped_mark(u, v):
    return seg_dist(u, v, 5.2, 5.2, 10.8, 10.8) <= 1.1 or seg_dist(u, v, 10.8, 5.2, 5.2, 10.8) <= 1.1


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    write_side_bmp(out / "side.bmp")
    (out / "pending.ico").write_bytes(icon_bytes(disc_icon((52, 120, 210), (30, 80, 160), pending_mark)))
    (out / "done.ico").write_bytes(icon_bytes(disc_icon((46, 160, 80), (28, 118, 56), done_mark)))
    (out / "skipped.ico").write_bytes(icon_bytes(disc_icon((205, 60, 55), (150, 36, 32), skipped_mark)))


if __name__ == "__main__":
    main()

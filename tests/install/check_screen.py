#!/usr/bin/env python3
"""Checks a screenshot of the game's 640 x 480 window (a binary PPM) against
the game's own pictures: the title picture is drawn where the game puts it,
the figures are drawn, and the board is not plain white (as it is when no
picture could be loaded).

usage: check_screen.py SHOT.ppm DATA_FOLDER
Exit status 0 when all holds; otherwise 1 and one line saying what was
expected and what was seen. Standard library only.
"""

import os
import struct
import sys

WIDTH, HEIGHT = 640, 480
BLACK, MAGENTA, WHITE = (0, 0, 0), (255, 0, 246), (255, 255, 255)
TITLE_X, TITLE_Y = 200, 200  # bottom-left corner, y counted upwards


def read_ppm(path):
    with open(path, "rb") as f:
        blob = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while blob[pos:pos + 1].isspace():
            pos += 1
        if blob[pos:pos + 1] == b"#":
            pos = blob.index(b"\n", pos) + 1
            continue
        end = pos
        while not blob[end:end + 1].isspace():
            end += 1
        fields.append(blob[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    if fields[0] != b"P6" or int(fields[3]) != 255 or width < WIDTH or height < HEIGHT:
        raise SystemExit(f"{path}: not an 8-bit PPM of at least {WIDTH} x {HEIGHT}")
    data = blob[pos + 1:]
    return lambda x, y: tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3])


def read_bmp(path):
    """Rows of (r, g, b) of a 24-bit BMP, bottom row first."""
    with open(path, "rb") as f:
        blob = f.read()
    offset, = struct.unpack_from("<I", blob, 10)
    width, height = struct.unpack_from("<ii", blob, 18)
    stride = (width * 3 + 3) // 4 * 4
    rows = [[(blob[offset + i * stride + j * 3 + 2], blob[offset + i * stride + j * 3 + 1],
              blob[offset + i * stride + j * 3]) for j in range(width)] for i in range(abs(height))]
    return rows if height > 0 else rows[::-1]


def main():
    pixel = read_ppm(sys.argv[1])
    data = sys.argv[2]

    title = read_bmp(os.path.join(data, "bmp_scr", "intro1.bmp"))
    shown = total = 0
    for i, row in enumerate(title):
        for j, colour in enumerate(row):
            y, x = HEIGHT - 1 - (TITLE_Y + i), TITLE_X + j
            if colour in (BLACK, MAGENTA) or not (0 <= y < HEIGHT and x < WIDTH):
                continue
            total += 1
            shown += pixel(x, y) == colour
    title_share = shown / max(total, 1)

    # Colours that only the figures have (not the floor, not the title).
    others = set()
    for name in ("bmp_floor/brickold2.bmp", "bmp_floor/grass1.bmp", "bmp_scr/intro1.bmp"):
        for row in read_bmp(os.path.join(data, name)):
            others.update(row)
    figure_colours = set()
    folder = os.path.join(data, "bmp_unit")
    for name in sorted(os.listdir(folder)):
        for row in read_bmp(os.path.join(folder, name)):
            figure_colours.update(c for c in row if c not in others)
    figure_colours -= {BLACK, MAGENTA, WHITE}

    figure_pixels = white = 0
    for y in range(HEIGHT):
        for x in range(WIDTH):
            c = pixel(x, y)
            figure_pixels += c in figure_colours
            white += c == WHITE
    white_share = white / (WIDTH * HEIGHT)

    seen = (f"title picture {title_share:.0%} of its {total} pixels, {figure_pixels} pixels in figure "
            f"colours, {white_share:.0%} of the window white")
    faults = []
    if title_share < 0.98:
        faults.append("the title picture drawn at (200, 200)")
    if figure_pixels < 100:
        faults.append("at least 100 pixels of figures")
    if white_share > 0.25:
        faults.append("a board that is not white (at most 25% white)")
    if faults:
        print("expected " + ", ".join(faults) + "; saw " + seen)
        return 1
    print("drawn: " + seen)
    return 0


if __name__ == "__main__":
    sys.exit(main())

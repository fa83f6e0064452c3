#!/usr/bin/env python3
"""Checks a screenshot of the game's 640 x 480 window (a binary PPM) against
the game's own pictures: the title picture is drawn where the game puts it,
the figures are drawn, and the board is not plain white (as it is when no
picture could be loaded).

usage: check_screen.py SHOT.ppm DATA_FOLDER
Exit status 0 when all holds; otherwise 1 and one line saying what was
expected and what was seen.
"""

import os
import sys

# The screenshot and picture readers of the end-to-end tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from keldmark_e2e import parse_ppm, read_bmp  # noqa: E402

WIDTH, HEIGHT = 640, 480
BLACK, MAGENTA, WHITE = (0, 0, 0), (255, 0, 246), (255, 255, 255)
TITLE_X, TITLE_Y = 200, 200  # bottom-left corner, y counted upwards


def read_ppm(path):
    """The screenshot's pixel at (x, y), row 0 at the top."""
    with open(path, "rb") as f:
        shot = parse_ppm(f.read())
    if shot.width < WIDTH or shot.height < HEIGHT:
        raise SystemExit(f"{path}: expected at least {WIDTH} x {HEIGHT} pixels, got {shot.width} x {shot.height}")
    return shot.pixel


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

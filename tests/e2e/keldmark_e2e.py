#!/usr/bin/env python3
"""End-to-end tests of the real game program.

Each case starts the real `keldmark` executable. The `play` case gives it an
X server of its own (Xvfb), drives it with real keyboard and mouse input
(xdotool) and reads what it shows from screenshots (ImageMagick's import):
the heads-up lines are read glyph by glyph against the game's own font,
rendered by the `hud_text_render` helper. The `no-display` case starts it
without any display.

Only the standard library is used. Every wait polls for its condition
with a deadline generous enough for a loaded 2-core machine (SLACK seconds,
KELDMARK_E2E_SLACK to change it), and every failure says what was expected
and what was seen.
"""

import argparse
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

WIDTH, HEIGHT = 640, 480
WHITE = (255, 255, 255)
GREEN = (0, 255, 0)
RED = (255, 0, 0)
BLUE = (0, 0, 255)
HUD_X = 40

# How long any one wait may take: frames and screenshots can be slow when
# other builds share the machine's two cores. Passing runs never wait this
# long; a failing one says what it waited for.
SLACK = float(os.environ.get("KELDMARK_E2E_SLACK", "90"))


class Failure(Exception):
    pass


def log(message):
    print(f"[{time.monotonic() - START:6.2f}s] {message}", flush=True)


START = time.monotonic()


def wait_for(what, probe, timeout=None, interval=0.1, seen=None):
    """Calls probe until it returns something true; returns that value. On
    timeout the failure names what was awaited and what was last seen:
    seen() when given, else the probe's last answer."""
    timeout = SLACK if timeout is None else timeout
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            last = seen() if seen is not None else repr(value)
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}; last seen: {last}")
        time.sleep(interval)


def run_tool(args, env=None, text=True):
    """Runs a helper program to its end within SLACK seconds."""
    try:
        return subprocess.run(list(args), env=env, capture_output=True, text=text, timeout=SLACK)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(args)} did not finish within {SLACK:.0f} s")
    except OSError as error:
        raise Failure(f"cannot run {args[0]}: {error}")


# ---------------------------------------------------------------- pictures

class Shot:
    """A screenshot of the game window's 640 x 480 pixels, row 0 at the top."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        i = (y * self.width + x) * 3
        return (self.data[i], self.data[i + 1], self.data[i + 2])

    def save_png(self, path):
        rows = b"".join(b"\0" + self.data[y * self.width * 3:(y + 1) * self.width * 3]
                        for y in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                    + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def parse_ppm(blob):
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
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise Failure(f"expected an 8-bit PPM screenshot, got header {b' '.join(fields)!r}")
    width, height = int(fields[1]), int(fields[2])
    data = blob[pos + 1:pos + 1 + width * height * 3]
    if len(data) != width * height * 3:
        raise Failure(f"screenshot cut short: expected {width * height * 3} bytes of pixels, got {len(data)}")
    return Shot(width, height, data)


def read_bmp(path):
    """A 24-bit uncompressed BMP as rows of (r, g, b), bottom row first."""
    with open(path, "rb") as f:
        blob = f.read()
    offset, = struct.unpack_from("<I", blob, 10)
    width, height = struct.unpack_from("<ii", blob, 18)
    bits, = struct.unpack_from("<H", blob, 28)
    if bits != 24:
        raise Failure(f"{path}: expected a 24-bit picture, got {bits}-bit")
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for i in range(abs(height)):
        base = offset + i * stride
        rows.append([(blob[base + j * 3 + 2], blob[base + j * 3 + 1], blob[base + j * 3])
                     for j in range(width)])
    if height < 0:
        rows.reverse()
    return rows


# ---------------------------------------------------------------- text

class Font:
    """The heads-up font as the game draws it, from the helper program: each
    glyph is a 96-bit mask of its 8 x 12 cell, bit r * 8 + c for row r
    (from the top) and column c."""

    def __init__(self, helper):
        self.helper = helper
        out = self.run("glyphs")
        self.glyphs = {}
        for line in out.splitlines():
            code, bits = line.split()
            self.glyphs[chr(int(code))] = sum(1 << i for i, b in enumerate(bits) if b == "1")
        if len(self.glyphs) != 95:
            raise Failure(f"expected the 95 glyphs of the heads-up font from {helper}, got {len(self.glyphs)}")
        self.rendered = {}

    def run(self, *args):
        result = run_tool([self.helper, *args])
        if result.returncode != 0:
            raise Failure(f"{self.helper} {' '.join(args)} ended with status {result.returncode}: {result.stderr}")
        return result.stdout

    def render(self, mode, text):
        key = (mode, text)
        if key not in self.rendered:
            out = self.run(mode, text)
            self.rendered[key] = [[c == "1" for c in row] for row in out.splitlines()]
        return self.rendered[key]


def popcount(n):
    return bin(n).count("1")


def cell_white(shot, left, top):
    """Mask of the white pixels of the 8 x 12 cell at (left, top)."""
    mask = 0
    for r in range(12):
        start = ((top + r) * shot.width + left) * 3
        row = shot.data[start:start + 24]
        for c in range(8):
            if row[c * 3:c * 3 + 3] == b"\xff\xff\xff":
                mask |= 1 << (r * 8 + c)
    return mask


def read_cell(font, shot, left, top, allowed=None):
    """The glyph (among the allowed ones) whose ink is all white here, with
    the least other white; and whether there was no other white at all.
    Unit labels drawn before the heads-up text can leave white around it,
    and then a bigger glyph can fit as well as the true one."""
    white = cell_white(shot, left, top)
    best, best_stray = "?", None
    for ch, ink in font.glyphs.items():
        if (allowed is not None and ch not in allowed) or ink & ~white:
            continue
        stray = popcount(white & ~ink)
        if best_stray is None or stray < best_stray:
            best, best_stray = ch, stray
    return best, best_stray == 0


def read_line(font, shot, y, cells=48, allowed=None):
    """The heads-up line drawn at overlay height y (y upwards from the
    bottom), and whether every cell read without doubt."""
    top = HEIGHT - y
    cells = [read_cell(font, shot, HUD_X + 8 * i, top, allowed) for i in range(cells)]
    return "".join(ch for ch, _ in cells).rstrip(), all(certain for _, certain in cells)


def ink_shown(shot, rows, left, top):
    return all(shot.pixel(left + c, top + r) == WHITE
               for r, row in enumerate(rows) for c, ink in enumerate(row) if ink)


def line_ink_shown(font, shot, y, text):
    """Every ink pixel of the game's own rendering of text is white on screen."""
    return ink_shown(shot, font.render("line", text), HUD_X, HEIGHT - y)


def is_mine(font, shot, mark):
    """A mine carries the label "Mine Gold : ..." 30 pixels left of and below
    its point; the label font's first row is one pixel above the line."""
    sx, sy = mark
    return ink_shown(shot, font.render("label", "Mine Gold :"), sx - 30, HEIGHT - 1 - (sy - 30 + 1))


# ---------------------------------------------------------------- the view

def project(dx, dy, lift=1.5999999 / 2, zoom=-30.0, tilt=-45.0):
    """Window position (x right, y up) of the centre of the cell at offset
    (dx, dy) from the view centre, lifted by half a figure: the point the
    game's labels and bars hang from, with the start-of-game camera."""
    import math
    x, y, z = dx + 0.5, dy + 0.5, lift
    a = math.radians(tilt)
    y, z = y * math.cos(a) - z * math.sin(a), y * math.sin(a) + z * math.cos(a)
    z += zoom
    f = 1.0 / math.tan(math.radians(45.0) / 2)
    aspect = 640.0 / 480.0
    clip_x, clip_y, clip_w = f / aspect * x, f * y, -z
    return (WIDTH * (clip_x / clip_w + 1) / 2, HEIGHT * (clip_y / clip_w + 1) / 2)


def pointer_for_offset(dx, dy):
    """A client pixel whose cursor cell is offset (dx, dy) from the centre:
    the game spans 40 cells across and 40 up, truncating towards zero."""
    if dx > 0:
        x = (dx + 20) * 16 + 8
    elif dx < 0:
        x = (dx + 20) * 16 - 8
    else:
        x = 320
    if dy > 0:
        y = 234 - 12 * dy
    elif dy < 0:
        y = 246 - 12 * dy
    else:
        y = 240
    return x, y


def pixels_of(shot, colour):
    """Every (x, y) of the shot in exactly this colour."""
    found, needle = set(), bytes(colour)
    pos = shot.data.find(needle)
    while pos >= 0:
        if pos % 3 == 0:
            found.add(((pos // 3) % shot.width, (pos // 3) // shot.width))
        pos = shot.data.find(needle, pos + 1)
    return found


# The light page behind the summary's graphs (summary/summary_graphs.h).
SUMMARY_PAGE = (236, 233, 222)


def summary_page_shown(shot):
    """Most of the window shows the summary's page (624 x 406 pixels, less
    its lines and text)."""
    return len(pixels_of(shot, SUMMARY_PAGE)) > 150000


def flag_marks(shot, flag=GREEN):
    """Window positions (x, y up) of units drawn with a flag of this colour
    (green: neutral, red: empire 1, blue: empire 0) and a full green health
    bar: the flag runs 21 pixels down from 10 pixels left of the unit's
    point, the bar 15 pixels right from 16 pixels above it."""
    green = pixels_of(shot, GREEN)
    flags = green if flag == GREEN else pixels_of(shot, flag)
    found = []
    for x, top in flags:
        if (x, top - 1) in flags or x + 24 >= shot.width:
            continue  # not the top of a run
        if not all((x, top + i) in flags for i in range(21)):
            continue
        bar = top - 16
        if bar >= 0 and all((x + 10 + i, bar) in green for i in range(15)):
            found.append((x + 10, HEIGHT - 1 - top))
    return sorted(found)


def neutral_marks(shot):
    return flag_marks(shot, GREEN)


def cell_of_mark(mark):
    """The cell offset whose projected point lies where the mark was drawn."""
    best, best_distance = None, None
    for dx in range(-19, 20):
        for dy in range(-18, 20):
            px, py = project(dx, dy)
            distance = abs(int(px) - mark[0]) + abs(int(py) - mark[1])
            if best_distance is None or distance < best_distance:
                best, best_distance = (dx, dy), distance
    return best if best_distance is not None and best_distance <= 2 else None


# ---------------------------------------------------------------- processes

def end_process(process):
    """Asks a helper process (an X server, a compositor) to end, and kills it
    if it has not within SLACK seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(SLACK)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Xvfb:
    """An X server of its own, with a screen of the given size."""

    def __init__(self, screen="1024x768x24"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + SLACK
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                self.stop()
                raise Failure(f"Xvfb gave no display number within {SLACK:.0f} s (read {number!r})")
            piece = os.read(read_end, 16)
            if not piece:
                self.stop()
                raise Failure(f"Xvfb ended at start, status {self.process.poll()}, before giving a display number")
            number += piece
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)

    def stop(self):
        end_process(self.process)

    def run(self, *args):
        return run_tool(args, env=self.env)

    def shot(self, x=0, y=0, width=WIDTH, height=HEIGHT):
        """The screen's pixels in the given box, by default the game window's
        640 x 480 at the top-left."""
        result = run_tool(["import", "-display", self.display, "-window", "root",
                           "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "ppm:-"],
                          env=self.env, text=False)
        if result.returncode != 0:
            raise Failure(f"screenshot failed with status {result.returncode}: "
                          + result.stderr.decode(errors="replace"))
        return parse_ppm(result.stdout)

    def xdotool(self, *args):
        result = self.run("xdotool", *args)
        if result.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)} ended with status {result.returncode}: {result.stderr.strip()}")
        return result.stdout


class Game:
    def __init__(self, executable, env, cwd, args=()):
        # In the sanitizer build, memory errors and undefined behaviour still
        # end the game with a failing status; leak reports are left out, as
        # the system's GL driver and D-Bus library keep memory at exit.
        env = dict(env)
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        # Every run records a replay: into the scratch folder, not the home.
        env.setdefault("XDG_STATE_HOME", os.path.join(cwd, "state"))
        self.stderr_file = tempfile.TemporaryFile()
        self.process = subprocess.Popen([executable, *args], env=env, cwd=cwd,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr_file)

    def stderr(self):
        self.stderr_file.seek(0)
        return self.stderr_file.read().decode(errors="replace")

    def wait_exit(self, timeout=None):
        timeout = SLACK if timeout is None else timeout
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"expected the game to end within {timeout:.0f} s; it is still running")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# ---------------------------------------------------------------- the play case

class Play:
    def __init__(self, args):
        self.args = args
        self.font = Font(args.text_render)
        folder = os.path.dirname(os.path.abspath(args.game))
        self.title = read_bmp(os.path.join(folder, "bmp_scr", "intro1.bmp"))
        self.artifacts = args.artifacts
        self.last_shot = None

    def shot(self):
        self.last_shot = self.x.shot()
        return self.last_shot

    def keep(self, name):
        """Keeps the last screenshot among the test's artifacts."""
        if self.artifacts and self.last_shot is not None:
            os.makedirs(self.artifacts, exist_ok=True)
            self.last_shot.save_png(os.path.join(self.artifacts, f"e2e-{name}.png"))

    def line(self, y):
        return read_line(self.font, self.shot(), y)[0]

    def field(self, y, pattern, allowed, patience=3.0):
        """The groups of pattern in the line at y, from a screenshot where
        every cell read without doubt; after `patience` seconds of doubtful
        reads (a unit label that stays over the line), the last good guess."""
        allowed = set(allowed) | {" "}
        deadline = time.monotonic() + patience
        guess = None
        while True:
            text, certain = read_line(self.font, self.shot(), y, allowed=allowed)
            match = re.fullmatch(pattern, text)
            if match and certain:
                return match.groups()
            guess = match.groups() if match else guess
            if time.monotonic() > deadline:
                return guess
            time.sleep(0.05)

    def title_share(self, shot):
        """Share of the title picture's drawn pixels that are on screen."""
        n = len(self.title[0])
        shown = total = 0
        for i in range(min(n, len(self.title))):
            for j in range(n):
                colour = self.title[i][j]
                if colour in ((0, 0, 0), (255, 0, 246)):
                    continue
                row, column = HEIGHT - 1 - (200 + i), 200 + j
                if not (0 <= row < HEIGHT and column < WIDTH):
                    continue
                total += 1
                shown += shot.pixel(column, row) == colour
        if total == 0:
            raise Failure("expected drawn pixels in the title picture bmp_scr/intro1.bmp, found none")
        return shown / total

    def seen_line(self, y):
        """What the last screenshot shows at line y, for failure messages."""
        if self.last_shot is None:
            return "no screenshot yet"
        return repr(read_line(self.font, self.last_shot, y)[0])

    def map_centre(self):
        values = self.field(380, r"map_sx=(-?\d+) map_sy=(-?\d+)", "map_sxy= -0123456789")
        return (int(values[0]), int(values[1])) if values else None

    def cursor_cell(self):
        values = self.field(340, r"map_ex=(-?\d+) map_ey=(-?\d+)", "map_exy= -0123456789")
        return (int(values[0]), int(values[1])) if values else None

    def gold(self):
        values = self.field(320, r"empire_0_gold=(-?\d+\.\d\d)", "empire_0gold=.-0123456789")
        return float(values[0]) if values else None

    def tap(self, key, hold=0.15):
        self.x.xdotool("keydown", key)
        time.sleep(hold)
        self.x.xdotool("keyup", key)

    def run(self):
        self.x = Xvfb()
        self.cwd = tempfile.mkdtemp(prefix="keldmark-e2e-")
        self.game = None
        try:
            # Started from a folder without data: the pictures and the
            # sound are found beside the executable.
            self.game = Game(self.args.game, self.x.env, self.cwd)
            self.check_window()
            self.check_start_screen()
            self.check_recruiting()
            self.check_scrolling()
            self.check_board_map()
            self.check_help()
            self.check_new_game()
            self.check_window_move()
            self.check_escape()
            self.check_close_request()
        except Failure:
            if self.last_shot is not None and self.artifacts:
                os.makedirs(self.artifacts, exist_ok=True)
                path = os.path.join(self.artifacts, "e2e-failure.png")
                self.last_shot.save_png(path)
                log(f"last screenshot: {path}")
            if self.game is not None:
                log("game's stderr:\n" + self.game.stderr())
            raise
        finally:
            if self.game is not None:
                self.game.stop()
            self.x.stop()
            shutil.rmtree(self.cwd, ignore_errors=True)

    def check_window(self):
        window = wait_for("the KELDMARK window",
                          lambda: self.x.run("xdotool", "search", "--name", "^KELDMARK$").stdout.split(),
                          seen=lambda: f"no window named KELDMARK; game running: {self.game.process.poll() is None}, "
                                       f"its stderr: {self.game.stderr()!r}")
        if len(window) != 1:
            raise Failure(f"expected one KELDMARK window, found the windows {window}")
        self.window = window[0]
        info = self.x.run("xwininfo", "-id", self.window).stdout
        fields = {k.strip(): v.strip() for k, v in
                  (line.split(":", 1) for line in info.splitlines() if ":" in line)}
        geometry = (fields.get("Absolute upper-left X"), fields.get("Absolute upper-left Y"),
                    fields.get("Width"), fields.get("Height"))
        if geometry != ("0", "0", "640", "480"):
            raise Failure(f"expected the window 640x480 at (0, 0), saw (x, y, width, height) = {geometry}")
        if '"KELDMARK"' not in info:
            raise Failure("expected the window title KELDMARK, xwininfo says:\n" + info)
        # The pointer over the window gives it the keyboard (no window manager).
        self.x.xdotool("mousemove", "320", "240")
        log(f"window {self.window}: 640x480 at (0, 0), titled KELDMARK")

    def check_start_screen(self):
        wait_for("the first status line 'WIN32KELDMARKREZUVURAR006' at y=420",
                 lambda: line_ink_shown(self.font, self.shot(), 420, "WIN32KELDMARKREZUVURAR006"),
                 seen=lambda: self.seen_line(420))
        shot = self.last_shot
        expected = {400: "Press H for help.", 380: "map_sx=32 map_sy=32", 360: None, 340: None, 320: None}
        for y, text in expected.items():
            if text is not None and not line_ink_shown(self.font, shot, y, text):
                raise Failure(f"expected the line {text!r} at y={y}, read {read_line(self.font, shot, y)[0]!r}")
        if not line_ink_shown(self.font, shot, 360, "selected_unit="):
            raise Failure(f"expected 'selected_unit=...' at y=360, read {read_line(self.font, shot, 360)[0]!r}")
        wait_for("the gold line 'empire_0_gold=...' at y=320", self.gold, seen=lambda: self.seen_line(320))
        share = self.title_share(self.shot())
        if share < 0.98:
            raise Failure(f"expected the title picture (at least 98% of its pixels), saw {share:.0%} of them")
        missing = [line for line in self.game.stderr().splitlines() if "cannot load" in line]
        if missing:
            raise Failure("expected every picture found beside the executable; the game says:\n" + "\n".join(missing))
        self.keep("start")
        log(f"status lines, title picture ({share:.1%} of its pixels) shown")

    def point_at(self, cell):
        if cell is None:
            raise Failure("expected a cell offset to point at, got none (a screen point that maps to no cell)")
        x, y = pointer_for_offset(*cell)
        self.x.xdotool("mousemove", str(x), str(y))

    def check_cursor_cell(self):
        """The cell under the pointer, shown as map_ex and map_ey."""
        for offset in ((-7, 5), (12, -9)):
            self.point_at(offset)
            expected = (32 + offset[0], 32 + offset[1])
            shown = wait_for(f"the cursor cell {expected} in the line 'map_ex=... map_ey=...' at y=340",
                             lambda: self.cursor_cell() == expected and expected,
                             seen=lambda: self.seen_line(340))
        log(f"the pointer picks the cell it is over (last {shown})")

    def neutral_targets(self, shot):
        """Neutral units in sight whose point maps to a cell near the view
        centre, mines first: (cell, is_mine), in screen order."""
        targets = []
        for mark in neutral_marks(shot):
            cell = cell_of_mark(mark)
            if cell is not None:
                targets.append((cell, is_mine(self.font, shot, mark)))
        return sorted(targets, key=lambda target: not target[1])

    def hold_on_neutral_units(self, gold_before):
        """Holds the left button down on neutral units until the gold line
        shows 9 gold or more spent, or for at most 10 s; returns what was
        aimed at. A mine is the best aim: it never moves. Monsters walk a cell
        every 33 frames, so the pointer follows them from screenshot to
        screenshot."""
        targets = self.neutral_targets(self.shot())
        if not targets:
            return None
        cell, mine = targets[0]
        self.point_at(cell)
        self.x.xdotool("mousedown", "1")
        try:
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                gold = self.gold()
                if gold is not None and gold_before - gold >= 9.0:
                    break
                if not mine:
                    walking = [c for c, is_a_mine in self.neutral_targets(self.last_shot) if not is_a_mine]
                    if walking:
                        self.point_at(walking[0])
                time.sleep(0.1)
        finally:
            self.x.xdotool("mouseup", "1")
        return "a mine" if mine else "walking monsters"

    def check_recruiting(self):
        """Holding the left button on a neutral unit costs 10 gold per frame."""
        self.check_cursor_cell()
        deadline = time.monotonic() + SLACK
        tries = []
        while time.monotonic() < deadline:
            before = wait_for("the gold line at y=320", self.gold, seen=lambda: self.seen_line(320))
            aimed = self.hold_on_neutral_units(before)
            if aimed is None:
                tries.append("no neutral unit in sight")
                time.sleep(0.5)
                continue
            time.sleep(0.2)
            after = wait_for("the gold line at y=320", self.gold, seen=lambda: self.seen_line(320))
            log(f"left button held on {aimed}: gold {before:.2f} -> {after:.2f}")
            tries.append(f"{aimed}: {before:.2f} -> {after:.2f}")
            if before - after >= 9.0:
                if not line_ink_shown(self.font, self.last_shot, 320, f"empire_0_gold={after:.2f}"):
                    raise Failure(f"expected the game's own rendering of 'empire_0_gold={after:.2f}' at y=320, "
                                  f"read {self.seen_line(320)}")
                self.keep("recruit")
                return
        raise Failure(f"expected holding the left button on neutral units to spend 9 gold or more within "
                      f"{SLACK:.0f} s; tries: {tries}")

    def check_scrolling(self):
        self.x.xdotool("mousemove", "320", "240")
        self.x.xdotool("keydown", "Right")
        try:
            wait_for("map_sx to grow above 32 while Right is held", lambda: (self.map_centre() or (32, 32))[0] > 32,
                     seen=lambda: self.seen_line(380))
        finally:
            self.x.xdotool("keyup", "Right")
        time.sleep(0.3)
        centre = wait_for("the line 'map_sx=... map_sy=...' at y=380", self.map_centre,
                          seen=lambda: self.seen_line(380))
        if centre[0] <= 32 or centre[1] != 32:
            raise Failure(f"expected Right to move the view to map_sx > 32, map_sy = 32; saw {centre}")
        text = f"map_sx={centre[0]} map_sy={centre[1]}"
        if not line_ink_shown(self.font, self.last_shot, 380, text):
            raise Failure(f"expected the game's own rendering of {text!r} at y=380, read {self.seen_line(380)}")
        self.scrolled_to = centre
        log(f"Right arrow scrolled the view: {text}")

    # The board map: the whole board in the top-right corner, two pixels a
    # cell, cell (0, 0) at client pixel (506, 133), framed in grey.
    MAP_FRAME = (160, 160, 160)
    MAP_FRAME_PIXELS = ((505, 70), (634, 70), (570, 5), (570, 134))

    def board_map_shown(self, shot):
        return all(shot.pixel(x, y) == self.MAP_FRAME for x, y in self.MAP_FRAME_PIXELS)

    def check_board_map(self):
        """The board map shows from the start with the player's dots; a click
        on it moves the view there and is no order (no gold spent); N hides
        it and shows it again."""
        shot = wait_for("the board map's grey frame in the top-right corner",
                        lambda: (lambda s: s if self.board_map_shown(s) else None)(self.shot()))
        blue = [(x, y) for x in range(506, 634) for y in range(6, 134) if shot.pixel(x, y) == BLUE]
        if not blue:
            raise Failure("expected the player's units as blue dots on the board map, saw none")
        gold = wait_for("the gold line at y=320", self.gold, seen=lambda: self.seen_line(320))
        cell = (20, 50)
        self.x.xdotool("mousemove", str(506 + 2 * cell[0] + 1), str(133 - 2 * cell[1]))
        # The button is held until the view moved: a slow build (the
        # sanitizers', on a loaded machine) may run no frame at all while a
        # quick click is down, and the game looks at the button each frame.
        self.x.xdotool("mousedown", "1")
        try:
            wait_for(f"the view centre at {cell} after a click on the board map", lambda: self.map_centre() == cell,
                     seen=lambda: self.seen_line(380))
        finally:
            self.x.xdotool("mouseup", "1")
        after = wait_for("the gold line at y=320", self.gold, seen=lambda: self.seen_line(320))
        if after < gold:
            raise Failure(f"a click on the board map spent gold ({gold:.2f} before, {after:.2f} after): it became an order")
        self.x.xdotool("mousemove", "320", "240")
        # N held until the map changes: a slow build (the sanitizers') may
        # take longer than a quick tap to look at the keys again. N switches
        # the map when it goes down; a release and the next press that reach
        # the game between two of its frames are no press at all, so after
        # each release the game is given a second to see it, and a press
        # that changed nothing is made again.
        for shown, what in ((False, "hidden"), (True, "shown again")):
            deadline = time.monotonic() + SLACK
            while self.board_map_shown(self.shot()) != shown:
                if time.monotonic() > deadline:
                    raise Failure(f"timed out after {SLACK:.0f} s waiting for the board map {what} after N; "
                                  f"the map is {'shown' if not shown else 'hidden'}")
                self.x.xdotool("keydown", "n")
                try:
                    wait_for(f"the board map {what} after N", lambda: self.board_map_shown(self.shot()) == shown,
                             timeout=15)
                except Failure:
                    pass
                finally:
                    self.x.xdotool("keyup", "n")
                time.sleep(1.0)
        log(f"the board map: shown at start, a click moved the view to {cell} without an order, N hid and showed it")

    def help_state(self):
        shot = self.shot()
        if (line_ink_shown(self.font, shot, 420, "WIN32KELDMARKREZUVURAR006 HELP")
                and line_ink_shown(self.font, shot, 240, "ESC quit.")):
            return "help"
        if (line_ink_shown(self.font, shot, 420, "WIN32KELDMARKREZUVURAR006")
                and line_ink_shown(self.font, shot, 400, "Press H for help.")):
            return "status"
        return None

    def switch_help(self, wanted):
        # H is read from the live keyboard once per frame, and each switch
        # pauses the game for 400 ms: a press shorter than that switches at
        # most once, and a longer one is seen even when frames are slow.
        states = []
        for attempt in range(8):
            self.tap("h", (0.15, 0.3, 0.38)[attempt % 3])
            time.sleep(0.6)  # each switch pauses the game for 400 ms
            state = wait_for("the help or the status screen", self.help_state,
                             seen=lambda: f"line 420 reads {self.seen_line(420)}")
            states.append(state)
            if state == wanted:
                return self.last_shot
        raise Failure(f"expected H to bring the {wanted} screen; after each of {len(states)} presses saw {states}")

    def check_help(self):
        shot = self.switch_help("help")
        for y, text in ((400, "F1 start new game."), (200, "M move window.")):
            if not line_ink_shown(self.font, shot, y, text):
                raise Failure(f"expected the help line {text!r} at y={y}, read {read_line(self.font, shot, y)[0]!r}")
        share = self.title_share(shot)
        if share > 0.5:
            raise Failure(f"expected the title picture hidden under the help, saw {share:.0%} of its pixels")
        self.last_shot = shot
        self.keep("help")
        log("H shows the help screen (title picture hidden)")
        self.switch_help("status")
        log("H again brings the status lines back")

    def check_new_game(self):
        centre = self.map_centre()
        if centre == (32, 32):
            raise Failure(f"expected the view still scrolled before F1, saw map_sx, map_sy = {centre}")
        self.x.xdotool("keydown", "F1")
        try:
            wait_for("the view centre back at map_sx=32 map_sy=32 after F1", lambda: self.map_centre() == (32, 32),
                     seen=lambda: self.seen_line(380))
        finally:
            self.x.xdotool("keyup", "F1")
        time.sleep(0.3)
        gold = wait_for("the gold line at y=320", self.gold, seen=lambda: self.seen_line(320))
        if not 1000.0 <= gold < 1100.0:
            raise Failure(f"expected a new game to start with 1000 to 1100 gold, saw {gold}")
        share = self.title_share(self.shot())
        if share < 0.98:
            raise Failure(f"expected the title picture after F1 (at least 98% of its pixels), saw {share:.0%}")
        log(f"F1 started a new game: view back at 32,32, gold {gold:.2f}, title shown")

    def window_place(self):
        info = self.x.run("xwininfo", "-id", self.window).stdout
        fields = {k.strip(): v.strip() for k, v in
                  (line.split(":", 1) for line in info.splitlines() if ":" in line)}
        return (fields.get("Absolute upper-left X"), fields.get("Absolute upper-left Y"),
                fields.get("Width"), fields.get("Height"))

    def check_window_move(self):
        """While M is held the window's top-left corner follows the pointer."""
        self.x.xdotool("mousemove", "60", "40")
        self.x.xdotool("keydown", "m")
        try:
            wait_for("the window at the pointer: (x, y, width, height) = ('60', '40', '640', '480')",
                     lambda: self.window_place() == ("60", "40", "640", "480"), seen=self.window_place)
        finally:
            self.x.xdotool("keyup", "m")
        log("M moved the window to the pointer (60, 40), still 640x480")

    def check_escape(self):
        self.x.xdotool("keydown", "Escape")
        try:
            status = self.game.wait_exit()
        finally:
            self.x.run("xdotool", "keyup", "Escape")
        if status != 0:
            raise Failure(f"expected Escape to end the game with status 0, saw status {status}")
        log("Escape ended the game with status 0")

    def check_close_request(self):
        """A request to close from outside (here the terminating signal,
        which SDL turns into a quit request) ends the game cleanly too."""
        self.game = Game(self.args.game, self.x.env, self.cwd)
        wait_for("the KELDMARK window of the second game",
                 lambda: self.x.run("xdotool", "search", "--name", "^KELDMARK$").stdout.strip(),
                 seen=lambda: f"no such window; game running: {self.game.process.poll() is None}")
        self.game.process.send_signal(signal.SIGTERM)
        status = self.game.wait_exit()
        if status != 0:
            raise Failure(f"expected a quit request to end the game with status 0, saw status {status}")
        log("a quit request ended the game with status 0")


# ---------------------------------------------------------------- replays

def replay_file_summary(path):
    """Frames, finished flag and the last recorded state hash of a replay,
    read straight from the bytes as docs/replay-format.md describes them."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:8] != b"KMREPLAY":
        raise Failure(f"{path} is not a replay")
    version, = struct.unpack_from("<I", blob, 8)
    flags, frames = struct.unpack_from("<II", blob, 28)
    at, counted, last_hash = header_bytes(version), 0, None
    while at + 20 <= len(blob):
        block_frames, payload, state_hash = struct.unpack_from("<IIQ", blob, at)
        at += 20 + payload
        counted += block_frames
        last_hash = state_hash
    if flags & 1 and counted != frames:
        raise Failure(f"{path}: header says {frames} frames, blocks hold {counted}")
    return counted, bool(flags & 1), last_hash


def header_bytes(version):
    """The header's size in a replay of that format version."""
    return 64 if version == 1 else 80 if version < 4 else 192


def whole_blocks_frames(path):
    """The frames in the whole blocks of a recording that may still be
    growing (a block cut short by the writer counts for nothing)."""
    try:
        with open(path, "rb") as f:
            blob = f.read()
    except OSError:
        return 0
    if blob[:8] != b"KMREPLAY" or len(blob) < 12:
        return 0
    version, = struct.unpack_from("<I", blob, 8)
    at, counted = header_bytes(version), 0
    while at + 20 <= len(blob):
        block_frames, payload, _ = struct.unpack_from("<IIQ", blob, at)
        if at + 20 + payload > len(blob):
            break
        at += 20 + payload
        counted += block_frames
    return counted


def replay_inputs(path):
    """What the player did, as the replay recorded it frame by frame (the
    frame parts of docs/replay-format.md, either format version): every
    pointer position, the buttons (bit 0 left, 1 middle, 2 right) and the key
    codes ever down."""
    with open(path, "rb") as f:
        blob = f.read()
    version, = struct.unpack_from("<I", blob, 8)
    at = header_bytes(version)

    def number():
        nonlocal at
        value, shift = 0, 0
        while True:
            byte = blob[at]
            at += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                return value

    def signed():
        n = number()
        return (n >> 1) ^ -(n & 1)
    x = y = buttons = 0
    keys = set()
    seen = {"pointer": set(), "buttons": 0, "keys": set()}
    while at + 20 <= len(blob):
        frames, payload = struct.unpack_from("<II", blob, at)
        end = at + 20 + payload
        at += 20
        for _ in range(frames):
            parts = blob[at]
            at += 1
            if parts & 1:
                x, y = x + (blob[at] & 15) - 8, y + (blob[at] >> 4) - 8
                at += 1
            if parts & 2:
                x, y = x + signed(), y + signed()
            if parts & 4:
                buttons = blob[at] & 7
                at += 1
            if parts & 8:
                for _ in range(number()):
                    keys ^= {blob[at]}
                    at += 1
            if parts & 16:
                for _ in range(number()):
                    number()
                    at += 1
            if parts & 32:
                for _ in range(number()):
                    signed()
            if parts & 64:
                # Both empires' orders: a flag byte, the cell when a button
                # is held, the seed of a new game.
                for _ in range(2):
                    flags = blob[at]
                    at += 1 + (2 if flags & 6 else 0) + (8 if flags & 8 else 0)
            seen["pointer"].add((x, y))
            seen["buttons"] |= buttons
            seen["keys"] |= keys
        if at != end:
            raise Failure(f"{path}: a block's frames take {at - end + payload} bytes, its header says {payload}")
    return seen


class Scenes(Play):
    """Short games played by hand, as the fixtures and the replay case
    record them."""

    def start(self, args):
        self.game = Game(self.args.game, self.x.env, self.cwd, args)
        self.check_window()
        wait_for("the first status line",
                 lambda: line_ink_shown(self.font, self.shot(), 420, "WIN32KELDMARKREZUVURAR006"), 30)

    def hold_key(self, key, seconds):
        self.x.xdotool("keydown", key)
        time.sleep(seconds)
        self.x.xdotool("keyup", key)

    def click(self, button, cell, seconds=0.2):
        self.point_at(cell)
        self.x.xdotool("mousedown", button)
        time.sleep(seconds)
        self.x.xdotool("mouseup", button)

    def recruit_and_move(self):
        for _ in range(3):
            before = wait_for("the gold line at y=320", self.gold, seen=lambda: self.seen_line(320))
            if self.hold_on_neutral_units(before):
                break
            time.sleep(0.5)
        self.click("3", (6, -4))
        self.hold_key("Right", 0.4)
        self.hold_key("Up", 0.3)
        self.x.xdotool("keydown", "shift")
        self.hold_key("Left", 0.3)
        self.x.xdotool("keyup", "shift")
        self.hold_key("Prior", 0.3)
        self.hold_key("Next", 0.2)
        time.sleep(1.0)

    def fight(self):
        # While 0 is held the view jumps at every count of units so that the
        # computer's first unit stands at the centre; with the right button
        # held there, the selected unit (the leader unless one was
        # recruited) is sent against it, walks there and they fight.
        self.point_at((0, 0))
        self.x.xdotool("keydown", "0")
        time.sleep(0.5)
        self.x.xdotool("mousedown", "3")
        time.sleep(2.5)
        self.x.xdotool("mouseup", "3")
        self.x.xdotool("keyup", "0")
        self.hold_key("F5", 0.2)
        time.sleep(30)
        self.hold_key("BackSpace", 0.8)

    def keys(self):
        self.hold_key("h", 0.3)
        time.sleep(0.8)
        self.hold_key("h", 0.3)
        self.hold_key("F8", 0.2)
        time.sleep(1.0)
        self.hold_key("F6", 0.2)
        self.hold_key("F4", 0.2)
        self.x.xdotool("keydown", "space")
        for x in (100, 250, 400, 550):
            self.x.xdotool("mousemove", str(x), "200")
            time.sleep(0.1)
        self.x.xdotool("keyup", "space")
        self.hold_key("F2", 0.2)
        self.hold_key("e", 0.2)
        self.hold_key("F5", 0.2)
        self.hold_key("F1", 0.15)
        time.sleep(0.5)
        self.click("1", (3, 3), 0.5)

    def quit(self):
        self.x.xdotool("keydown", "Escape")
        try:
            status = self.game.wait_exit(30)
        finally:
            self.x.run("xdotool", "keyup", "Escape")
        if status != 0:
            raise Failure(f"Escape ended the game with status {status}:\n{self.game.stderr()}")

    def session(self, body):
        self.x = Xvfb()
        self.cwd = tempfile.mkdtemp(prefix="keldmark-replay-")
        self.game = None
        try:
            body()
        except Failure:
            if self.last_shot is not None and self.artifacts:
                os.makedirs(self.artifacts, exist_ok=True)
                self.last_shot.save_png(os.path.join(self.artifacts, "e2e-replay-failure.png"))
            if self.game is not None:
                log("game's stderr:\n" + self.game.stderr())
            raise
        finally:
            if self.game is not None:
                self.game.stop()
            self.x.stop()
            shutil.rmtree(self.cwd, ignore_errors=True)


FIXTURES = {
    "recruit_scroll_keys": ("recruit_and_move", "keys"),
    "fight": ("recruit_and_move", "fight"),
    "keys_and_new_game": ("keys", "keys"),
}


def record_fixtures(args):
    """Plays each fixture game in the window and keeps its replay."""
    scenes = Scenes(args)
    os.makedirs(args.out, exist_ok=True)
    for name, steps in FIXTURES.items():
        if args.only and name != args.only:
            continue
        path = os.path.abspath(os.path.join(args.out, name + ".kmreplay"))

        def body():
            scenes.start(["--record", path])
            for step in steps:
                getattr(scenes, step)()
            scenes.quit()
        scenes.session(body)
        frames, finished, last_hash = replay_file_summary(path)
        log(f"{name}: {frames} frames, {os.path.getsize(path)} bytes, final hash {last_hash:#018x}")


def replay_case(args):
    """A game recorded in the window plays back headless to the same final
    state hash; the window shows it again to its end and says that every
    hash matched, and Tab there shows and hides the summary; a run without
    --record keeps its replay in the state folder."""
    scenes = Scenes(args)

    def body():
        path = os.path.join(scenes.cwd, "played.kmreplay")
        scenes.start(["--record", path])
        scenes.recruit_and_move()
        scenes.keys()
        scenes.quit()
        frames, finished, last_hash = replay_file_summary(path)
        if not finished or frames < 60:
            raise Failure(f"the game left {frames} frames, finished={finished}")
        log(f"recorded {frames} frames, final state hash {last_hash:#018x}")

        sim = subprocess.run([args.sim, "--replay", path], capture_output=True, text=True, timeout=120)
        if sim.returncode != 0:
            raise Failure(f"keldmark-sim --replay failed ({sim.returncode}):\n{sim.stdout}{sim.stderr}")
        expected = f"final state hash {last_hash:#018x}"
        if expected not in sim.stdout or f"frames played {frames} of {frames}" not in sim.stdout:
            raise Failure(f"keldmark-sim did not reach {expected!r} after {frames} frames:\n{sim.stdout}")
        log("keldmark-sim played it back to the same final state hash")

        # The window shows it again, "Replay" and its keys in the bottom
        # right corner, then fast (F), to the end line.
        scenes.start(["--replay", path])
        corner = "Replay  F fast  Enter play on  ESC quit"
        corner_rows = scenes.font.render("line", corner)
        wait_for("the replay's corner line at the bottom right",
                 lambda: ink_shown(scenes.shot(), corner_rows, WIDTH - 8 - 8 * len(corner), HEIGHT - 20), 60)
        scenes.hold_key("f", 0.2)
        end = f"Replay ended after {frames} frames."
        wait_for("the end line of the replay", lambda: line_ink_shown(scenes.font, scenes.shot(), 60, end), 180)
        if not line_ink_shown(scenes.font, scenes.last_shot, 44, "All "):
            raise Failure("the end screen does not say that every hash matched")
        scenes.keep("replay-end")

        # Tab shows how the game went over the board, the end lines still
        # readable below it; Tab again hides it.
        scenes.hold_key("Tab", 0.1)
        wait_for("the summary over the replay's end", lambda: summary_page_shown(scenes.shot()), 30)
        if not line_ink_shown(scenes.font, scenes.last_shot, 60, end):
            raise Failure("the summary hides the end line of the replay")
        scenes.keep("replay-summary")
        scenes.hold_key("Tab", 0.1)
        wait_for("the summary hidden again", lambda: not summary_page_shown(scenes.shot()), 30)
        scenes.quit()
        if "state hashes matched" not in scenes.game.stderr():
            raise Failure("the window's replay did not match:\n" + scenes.game.stderr())
        if "Enter plays on" not in scenes.game.stderr():
            raise Failure("the replay's end line does not name Enter:\n" + scenes.game.stderr())
        log("the window showed the replay to its end, every hash matching")

        # Without --record, the run is kept in $XDG_STATE_HOME/keldmark/replays.
        scenes.start([])
        time.sleep(1.5)
        scenes.quit()
        folder = os.path.join(scenes.cwd, "state", "keldmark", "replays")
        kept = os.listdir(folder) if os.path.isdir(folder) else []
        if len(kept) != 1 or not kept[0].endswith(".kmreplay"):
            raise Failure(f"expected one replay in {folder}, found {kept}")
        frames, finished, _ = replay_file_summary(os.path.join(folder, kept[0]))
        if not finished or frames == 0:
            raise Failure(f"the default replay {kept[0]} holds {frames} frames, finished={finished}")
        log(f"a run without options kept {kept[0]} ({frames} frames)")
    scenes.session(body)


# ---------------------------------------------------------------- continuing

def continue_case(args):
    """A game killed with SIGKILL goes on with --continue, from its recording:
    the catching up ends on the recorded board, the person plays on, and the
    new recording replays cleanly and holds more frames than the old one;
    Enter while that recording is shown takes the game over."""
    scenes = Scenes(args)

    def replays():
        folder = os.path.join(scenes.cwd, "state", "keldmark", "replays")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def checked(name):
        path = os.path.join(scenes.cwd, "state", "keldmark", "replays", name)
        frames, finished, last_hash = replay_file_summary(path)
        sim = subprocess.run([args.sim, "--replay", path], capture_output=True, text=True, timeout=120)
        if sim.returncode != 0 or f"final state hash {last_hash:#018x}" not in sim.stdout:
            raise Failure(f"expected {name} to replay with every hash matching, keldmark-sim said "
                          f"(status {sim.returncode}):\n{sim.stdout}{sim.stderr}")
        return frames, finished

    def body():
        scenes.start([])
        scenes.recruit_and_move()
        # Two whole blocks on the disk at least (a busy machine makes frames
        # and the disk slower: waited for, not timed), then a kill that
        # leaves no time to finish.
        wait_for("two whole blocks of frames (120) of the recording on the disk",
                 lambda: len(replays()) == 1 and whole_blocks_frames(
                     os.path.join(scenes.cwd, "state", "keldmark", "replays", replays()[0])) >= 120,
                 seen=lambda: f"recordings {replays()}")
        scenes.game.process.send_signal(signal.SIGKILL)
        scenes.game.wait_exit()
        killed = replays()
        if len(killed) != 1:
            raise Failure(f"expected the killed run's recording, found {killed}")
        old_frames, finished = checked(killed[0])
        if finished or old_frames < 120:
            raise Failure(f"expected an unfinished recording of 120 frames or more, saw {old_frames}, "
                          f"finished={finished}")
        log(f"killed the game; its recording holds {old_frames} frames")

        scenes.start(["--continue"])
        wait_for("the line saying the game was continued",
                 lambda: f"after {old_frames} frames" in scenes.game.stderr(),
                 seen=lambda: scenes.game.stderr())
        scenes.hold_key("Left", 0.3)
        time.sleep(1.5)
        scenes.quit()
        new = [name for name in replays() if name not in killed]
        if len(new) != 1:
            raise Failure(f"expected one new recording beside {killed}, found {replays()}")
        new_frames, finished = checked(new[0])
        if not finished or new_frames <= old_frames:
            raise Failure(f"expected the continued run to hold more than {old_frames} frames, "
                          f"saw {new_frames} (finished={finished})")
        log(f"--continue caught up and played on: {new[0]} holds {new_frames} frames, all matching")

        # Enter while that game is shown takes it over.
        shown = os.path.join(scenes.cwd, "state", "keldmark", "replays", new[0])
        before = replays()
        scenes.start(["--replay", shown])
        time.sleep(1.0)
        scenes.hold_key("Return", 0.2)
        wait_for("the line saying the replay was taken over", lambda: "took over" in scenes.game.stderr(),
                 seen=lambda: scenes.game.stderr())
        scenes.hold_key("Right", 0.3)
        time.sleep(1.0)
        scenes.quit()
        taken = [name for name in replays() if name not in before]
        if len(taken) != 1:
            raise Failure(f"expected one recording of the game taken over, found {replays()}")
        frames, finished = checked(taken[0])
        if not finished:
            raise Failure(f"the recording of the game taken over, {taken[0]}, was not finished")
        log(f"Enter took the shown game over: {taken[0]} holds {frames} frames, all matching")
    scenes.session(body)


# ---------------------------------------------------------------- two players

def free_udp_port():
    """A UDP port of 127.0.0.1 that nobody uses right now."""
    import socket
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Side(Scenes):
    """One of the two windows of a network game, seen where it lies on the
    shared screen, and the empire it commands."""

    def __init__(self, args, x, left, empire):
        super().__init__(args)
        self.x, self.left, self.empire = x, left, empire

    def shot(self):
        self.last_shot = self.x.shot(self.left, 0)
        return self.last_shot

    def point_at(self, cell):
        if cell is None:
            raise Failure("expected a cell offset to point at, got none")
        x, y = pointer_for_offset(*cell)
        self.x.xdotool("mousemove", str(self.left + x), str(y))

    def gold(self):
        values = self.field(320, rf"empire_{self.empire}_gold=(-?\d+\.\d\d)", f"empire_{self.empire}gold=.-0123456789")
        return float(values[0]) if values else None

    def notice(self, text):
        return line_ink_shown(self.font, self.shot(), 60, text)

    def quit(self):
        # Without a window manager the keyboard stays with the window that
        # took it last, even once that window is gone: give it back.
        self.x.xdotool("mousemove", str(self.left + 320), "240")
        self.x.xdotool("windowfocus", self.window)
        super().quit()


def network_case(args):
    """Two game windows on one screen play one game over loopback: the host
    waits and says so, the guest joins; what the guest recruits turns its
    flag red on the host's screen; the guest quits and the host is told;
    both recordings play back headless with every hash matching."""
    x = Xvfb("1320x500x24")
    cwd = tempfile.mkdtemp(prefix="keldmark-network-")
    host = Side(args, x, 0, 0)
    guest = Side(args, x, 660, 1)
    host.cwd = guest.cwd = cwd
    port = free_udp_port()
    paths = {"host": os.path.join(cwd, "host.kmreplay"), "guest": os.path.join(cwd, "guest.kmreplay")}
    host.game = guest.game = None
    try:
        host.game = Game(args.game, x.env, cwd, ["--host", str(port), "--record", paths["host"]])
        host.check_window()
        waiting = f"Waiting for another player on port {port}."
        wait_for(f"the host's line {waiting!r}", lambda: host.notice(waiting), seen=lambda: host.seen_line(60))
        log(f"the host waits on port {port} and says so")

        guest.game = Game(args.game, x.env, cwd, ["--join", f"127.0.0.1:{port}", "--record", paths["guest"]])
        windows = wait_for("a second KELDMARK window",
                           lambda: (lambda w: w if len(w) == 2 else None)(
                               x.run("xdotool", "search", "--name", "^KELDMARK$").stdout.split()),
                           seen=lambda: f"guest running: {guest.game.process.poll() is None}, "
                                        f"its stderr: {guest.game.stderr()!r}")
        guest.window = [w for w in windows if w != host.window][0]
        x.xdotool("windowmove", guest.window, str(guest.left), "0")
        wait_for("the host's waiting line gone", lambda: not host.notice(waiting), seen=lambda: host.seen_line(60))
        for side in (host, guest):
            wait_for(f"empire {side.empire}'s gold line at y=320", side.gold, seen=lambda: side.seen_line(320))
        log("the guest joined; each window shows its own empire's gold")

        red_before = len(flag_marks(host.shot(), RED))
        recruited = None
        deadline = time.monotonic() + SLACK
        gold_before = guest.gold()
        while recruited is None and time.monotonic() < deadline:
            targets = [cell for cell, mine in guest.neutral_targets(guest.shot()) if not mine]
            if not targets:
                time.sleep(0.3)
                continue
            guest.point_at(targets[0])
            x.xdotool("mousedown", "1")
            try:
                until = time.monotonic() + 3
                while time.monotonic() < until:
                    reds = flag_marks(host.shot(), RED)
                    if len(reds) > red_before:
                        recruited = reds
                        break
                    time.sleep(0.2)
            finally:
                x.xdotool("mouseup", "1")
        if recruited is None:
            raise Failure(f"expected a unit the guest recruits to show a red flag on the host's screen within "
                          f"{SLACK:.0f} s; red flags there: {len(flag_marks(host.shot(), RED))}, "
                          f"guest's gold {gold_before} -> {guest.gold()}")
        host.keep("network-host-sees-recruit")
        log(f"the guest recruited: the host's screen shows red flags at {recruited}")

        guest.quit()
        told = "The other player left."
        wait_for(f"the host's line {told!r}", lambda: host.notice(told), seen=lambda: host.seen_line(60))
        host.keep("network-host-alone")
        log("the guest quit with status 0; the host is told and plays on")
        host.quit()
        log("the host quit with status 0")

        # How many frames the game ran depends on how fast the machine draws
        # them (a loaded sanitizer build managed 21 before the guest left):
        # the host's recording reaches the last frame it names on leaving
        # (the frame at which it saw its guest leave, or, when it quit before
        # it ran the guest's last orders, the frame it quit after), the
        # guest's about that frame, less the input delay.
        left = re.search(r"the other player left at frame (\d+)|both players closed the game: .*, this side "
                         r"after frame (\d+)", host.game.stderr())
        if left is None:
            raise Failure(f"expected the host's line 'the other player left at frame N' (or that both closed the "
                          f"game) on stderr, saw:\n{host.game.stderr()}")
        left = int(left.group(1) or left.group(2))
        least = {"host": left, "guest": max(1, left - 30)}
        for side, path in paths.items():
            frames, finished, last_hash = replay_file_summary(path)
            if not finished or frames < least[side]:
                raise Failure(f"expected the {side}'s recording finished with at least {least[side]} frames (the "
                              f"guest left at frame {left}); it holds {frames} frames, finished={finished}")
            sim = subprocess.run([args.sim, "--replay", path], capture_output=True, text=True, timeout=120)
            expected = f"final state hash {last_hash:#018x}"
            if sim.returncode != 0 or expected not in sim.stdout:
                raise Failure(f"keldmark-sim --replay of the {side}'s recording: expected status 0 and "
                              f"{expected!r}, saw status {sim.returncode}:\n{sim.stdout}{sim.stderr}")
            log(f"the {side}'s recording ({frames} frames) plays back with every hash matching")
    except Failure:
        for side in (host, guest):
            if side.game is not None:
                log(f"empire {side.empire}'s stderr:\n" + side.game.stderr())
            if side.last_shot is not None and args.artifacts:
                os.makedirs(args.artifacts, exist_ok=True)
                side.last_shot.save_png(os.path.join(args.artifacts, f"e2e-network-{side.empire}-failure.png"))
        raise
    finally:
        for side in (guest, host):
            if side.game is not None:
                side.game.stop()
        x.stop()
        shutil.rmtree(cwd, ignore_errors=True)


def yellow_pixels(shot, top, bottom):
    """How many pixels of rows top..bottom (from the top) are pure yellow:
    the large invite code."""
    return len([1 for _, y in pixels_of(shot, (255, 255, 0)) if top <= y < bottom])


def invite_case(args):
    """Two game windows met through a meeting server on loopback: the host
    shows its invite code large, puts it on the clipboard and prints it; the
    guest joins with the code; both say they connected directly; the guest
    quits and the host is told; both recordings play back."""
    import re
    x = Xvfb("1320x500x24")
    cwd = tempfile.mkdtemp(prefix="keldmark-invite-")
    host = Side(args, x, 0, 0)
    guest = Side(args, x, 660, 1)
    host.cwd = guest.cwd = cwd
    port = free_udp_port()
    server = subprocess.Popen([args.meet, "--port", str(port), "--bind", "127.0.0.1"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    meet = f"127.0.0.1:{port}"
    paths = {"host": os.path.join(cwd, "host.kmreplay"), "guest": os.path.join(cwd, "guest.kmreplay")}
    host.game = guest.game = None
    try:
        host.game = Game(args.game, x.env, cwd, ["--host", "--meet", meet, "--record", paths["host"]])
        host.check_window()
        code = wait_for("the host's line 'invite code: CODE'",
                        lambda: (lambda m: m.group(1) if m else None)(
                            re.search(r"^invite code: ([23456789ABCDEFGHJKMNPQRSTUVWXYZ]{6})$", host.game.stderr(),
                                      re.M)),
                        seen=lambda: host.game.stderr())
        asking = "Give the other player this invite code (it is on the clipboard)."
        wait_for(f"the host's line {asking!r}", lambda: host.notice(asking), seen=lambda: host.seen_line(60))
        # The code large: six glyphs of 6 x 6 pixel squares, yellow, below the title.
        large = yellow_pixels(host.shot(), HEIGHT - 200, HEIGHT - 200 + 72)
        if large < 6 * 36 * 10:
            raise Failure(f"expected the invite code drawn large in yellow; saw {large} yellow pixels there")
        clip = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=x.env, capture_output=True,
                              text=True, timeout=20)
        if clip.stdout.strip() != code:
            raise Failure(f"expected the clipboard to hold {code}; xclip gave {clip.stdout!r} {clip.stderr!r}")
        host.keep("invite-host-waits")
        log(f"the host shows invite code {code} large ({large} yellow pixels) and on the clipboard")

        guest.game = Game(args.game, x.env, cwd, ["--join", code.lower(), "--meet", meet, "--record",
                                                  paths["guest"]])
        windows = wait_for("a second KELDMARK window",
                           lambda: (lambda w: w if len(w) == 2 else None)(
                               x.run("xdotool", "search", "--name", "^KELDMARK$").stdout.split()),
                           seen=lambda: f"guest running: {guest.game.process.poll() is None}, "
                                        f"its stderr: {guest.game.stderr()!r}")
        guest.window = [w for w in windows if w != host.window][0]
        x.xdotool("windowmove", guest.window, str(guest.left), "0")
        for side in (host, guest):
            wait_for(f"empire {side.empire}'s line 'connected directly'", lambda: side.notice("connected directly"),
                     seen=lambda: side.seen_line(60))
            if "connected directly" not in side.game.stderr():
                raise Failure(f"expected empire {side.empire}'s stderr to say 'connected directly': "
                              f"{side.game.stderr()!r}")
        if yellow_pixels(host.shot(), HEIGHT - 200, HEIGHT - 200 + 72) != 0:
            raise Failure("expected the invite code gone once the game began")
        for side in (host, guest):
            wait_for(f"empire {side.empire}'s gold line at y=320", side.gold, seen=lambda: side.seen_line(320))
        host.keep("invite-connected")
        log("the guest joined with the code; both windows say 'connected directly'")

        guest.quit()
        told = "The other player left."
        wait_for(f"the host's line {told!r}", lambda: host.notice(told), seen=lambda: host.seen_line(60))
        host.quit()
        log("the guest quit, the host was told, both quit with status 0")
        for side, path in paths.items():
            frames, finished, last_hash = replay_file_summary(path)
            sim = subprocess.run([args.sim, "--replay", path], capture_output=True, text=True, timeout=120)
            expected = f"final state hash {last_hash:#018x}"
            if not finished or sim.returncode != 0 or expected not in sim.stdout:
                raise Failure(f"keldmark-sim --replay of the {side}'s recording: expected status 0 and "
                              f"{expected!r}, saw status {sim.returncode}:\n{sim.stdout}{sim.stderr}")
            log(f"the {side}'s recording ({frames} frames) plays back with every hash matching")
    except Failure:
        for side in (host, guest):
            if side.game is not None:
                log(f"empire {side.empire}'s stderr:\n" + side.game.stderr())
            if side.last_shot is not None and args.artifacts:
                os.makedirs(args.artifacts, exist_ok=True)
                side.last_shot.save_png(os.path.join(args.artifacts, f"e2e-invite-{side.empire}-failure.png"))
        raise
    finally:
        for side in (guest, host):
            if side.game is not None:
                side.game.stop()
        server.terminate()
        try:
            server.wait(10)
        except subprocess.TimeoutExpired:
            server.kill()
        x.stop()
        shutil.rmtree(cwd, ignore_errors=True)


def watch_case(args):
    """A window watches a game two keldmark-sim players play over loopback,
    the computer at the host's level (easy, not the window's normal): it
    comes late, catches up, follows the game to its end and says so;
    Escape quits, and its recording (a watched game) plays back headless to
    the host's last trace. With --meet, the players meet through an invite
    code and the window watches by that code (watch-code)."""
    x = Xvfb("660x500x24")
    cwd = tempfile.mkdtemp(prefix="keldmark-watch-")
    watcher = Side(args, x, 0, 0)
    port = free_udp_port()
    path = os.path.join(cwd, "watched.kmreplay")
    frames = 3600
    players = []
    watcher.game = None
    meet = server = None
    if args.meet:
        meet_port = free_udp_port()
        server = subprocess.Popen([args.meet, "--port", str(meet_port), "--bind", "127.0.0.1"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        meet = f"127.0.0.1:{meet_port}"
    try:
        common = ["--frames", str(frames), "--trace", "600", "--fps", "60"]
        host_out = open(os.path.join(cwd, "host.out"), "w+")
        host_err = open(os.path.join(cwd, "host.err"), "w+")
        hosting = ["--host", str(port)] + (["--meet", meet] if meet else [])
        players.append(subprocess.Popen([args.sim] + hosting + ["--seed", "1766002410", "--player", "random:51",
                                                                "--computer", "easy"] + common,
                                        stdout=host_out, stderr=host_err, cwd=cwd))
        wait_for("the host to wait for a player", lambda: "waiting for another player" in open(host_err.name).read(),
                 seen=lambda: open(host_err.name).read())
        where = f"127.0.0.1:{port}"
        joining = ["--join", where]
        if meet:
            code = wait_for("the host's invite code", lambda: re.search(r"invite code: (\w{6})$",
                                                                        open(host_err.name).read(), re.MULTILINE),
                            seen=lambda: open(host_err.name).read()).group(1)
            where = code
            joining = ["--join", code, "--meet", meet]
        players.append(subprocess.Popen([args.sim] + joining + ["--player", "random:52"] + common,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd))
        wait_for("the game to begin", lambda: "the game begins" in open(host_err.name).read())
        time.sleep(5)  # late: some 300 frames into the game
        watching = ["--watch", where] + (["--meet", meet] if meet else [])
        watcher.game = Game(args.game, x.env, cwd, watching + ["--record", path])
        watcher.check_window()
        joined = wait_for("the host to take the watcher",
                          lambda: re.search(r"watches \(1 watching\) from frame (\d+)", open(host_err.name).read()),
                          seen=lambda: open(host_err.name).read())
        log(f"the window came to watch {where} at frame {joined.group(1)} of the game")
        wait_for("the window to be with the game", lambda: "with the game at frame" in watcher.game.stderr(),
                 seen=watcher.game.stderr)
        ended = f"the game ended after frame {frames}"
        wait_for(f"the window's line {ended!r} on stderr", lambda: ended in watcher.game.stderr(),
                 timeout=frames / 60 + SLACK, seen=watcher.game.stderr)
        wait_for(f"the window's notice {ended!r}", lambda: watcher.notice(ended),
                 seen=lambda: watcher.seen_line(60))
        watcher.keep("watch-ended")
        log("the window followed the game to its end and says so")
        watcher.quit()
        for p in players:
            if p.wait(SLACK) != 0:
                raise Failure(f"expected both players to end with status 0; host's stderr: "
                              f"{open(host_err.name).read()}")
        last = [line for line in open(host_out.name).read().splitlines() if line.startswith(f"trace {frames} ")]
        if not last:
            raise Failure(f"expected the host's trace line of frame {frames}; saw {open(host_out.name).read()!r}")
        sim = subprocess.run([args.sim, "--replay", path], capture_output=True, text=True, timeout=120)
        expected = f"final state hash {last[0].split()[2]}"
        if sim.returncode != 0 or expected not in sim.stdout or f"frames played {frames} of {frames}" not in sim.stdout:
            raise Failure(f"expected the watched recording to replay {frames} frames to {expected!r}; saw status "
                          f"{sim.returncode}:\n{sim.stdout}{sim.stderr}")
        log(f"the watched recording plays back {frames} frames to the host's last trace")
    except Failure:
        if watcher.game is not None:
            log("the watcher's stderr:\n" + watcher.game.stderr())
        raise
    finally:
        if watcher.game is not None:
            watcher.game.stop()
        for p in players + ([server] if server is not None else []):
            if p.poll() is None:
                p.kill()
                p.wait()
        x.stop()
        shutil.rmtree(cwd, ignore_errors=True)


# ---------------------------------------------------------------- no display

def no_display(args):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    with tempfile.TemporaryDirectory() as cwd:
        # Nothing of the machine's own reaches the game: no compositor under
        # the runtime folder's default socket names, no settings or
        # recordings of the person who runs the tests.
        for folder in ("runtime", "config", "home"):
            os.makedirs(os.path.join(cwd, folder), mode=0o700)
        env.update(XDG_RUNTIME_DIR=os.path.join(cwd, "runtime"), XDG_CONFIG_HOME=os.path.join(cwd, "config"),
                   HOME=os.path.join(cwd, "home"))
        game = Game(args.game, env, cwd)
        try:
            status = game.wait_exit()
        finally:
            game.stop()
        err = game.stderr()
    log(f"the game ended with status {status}; its standard error:\n{err}")
    if status == 0:
        raise Failure("expected a failing status without a display, saw status 0")
    if "ERROR: Failed To Register The Window Class." not in err.splitlines():
        raise Failure("expected the line 'ERROR: Failed To Register The Window Class.' on stderr, saw:\n" + err)
    log(f"without a display: status {status}, stderr says the window class failed")


class SimRun:
    """A keldmark-sim run of the test, its standard error kept."""

    def __init__(self, sim, cwd, args):
        self.stderr_file = tempfile.TemporaryFile()
        self.process = subprocess.Popen([sim, *[str(a) for a in args]], cwd=cwd, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr_file)

    def stderr(self):
        self.stderr_file.seek(0)
        return self.stderr_file.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def host_loses_its_guest(args, x, cwd, host, paths, runs):
    """The window (host, empire 0) hosts with --rejoin-wait 300, recording
    into paths["host"]; a keldmark-sim guest (runs["guest"]) joins, plays and
    is killed (SIGKILL) once its recording holds a few blocks; returns once
    the host says on stderr that it waits for it."""
    port = free_udp_port()
    host.game = Game(args.game, x.env, cwd, ["--host", str(port), "--rejoin-wait", "300", "--record",
                                             paths["host"]])
    host.check_window()
    wait_for("the host's 'waiting for another player' line",
             lambda: "waiting for another player" in host.game.stderr(), seen=host.game.stderr)
    guest = runs["guest"] = SimRun(args.sim, cwd, ["--join", f"127.0.0.1:{port}", "--player", "random:72",
                                                   "--frames", 100000, "--fps", 60, "--record", paths["guest"]])
    wait_for("the host's 'the game begins'", lambda: "the game begins" in host.game.stderr(),
             seen=lambda: host.game.stderr() + guest.stderr())
    # Killed once a few blocks of its recording reached the disk.
    wait_for("the guest's recording past 1500 bytes",
             lambda: os.path.exists(paths["guest"]) and os.path.getsize(paths["guest"]) > 1500,
             seen=lambda: f"{os.path.getsize(paths['guest']) if os.path.exists(paths['guest']) else 0} bytes")
    if guest.process.poll() is not None:
        raise Failure(f"expected the guest still playing when killed; it ended: {guest.stderr()}")
    guest.process.send_signal(signal.SIGKILL)
    guest.process.wait()
    waiting = re.compile(r"the other player lost the connection .* at frame (\d+): waiting 300 s for them "
                         r"to come back")
    wait_for("the host's line that it waits 300 s for the guest",
             lambda: waiting.search(host.game.stderr()), seen=host.game.stderr)


def rejoin_case(args):
    """The window hosts with --rejoin-wait; its keldmark-sim guest is killed
    (SIGKILL) mid-game: the window pauses and says it waits, the guest comes
    back with keldmark-sim --continue on its recording, play resumes, the
    guest plays its frames out and leaves, and the two games stayed in step:
    both recordings play back with every hash matching."""
    x = Xvfb("800x600x24")
    cwd = tempfile.mkdtemp(prefix="keldmark-rejoin-")
    host = Side(args, x, 0, 0)
    host.cwd = cwd
    paths = {name: os.path.join(cwd, f"{name}.kmreplay") for name in ("host", "guest", "back")}
    runs = {}
    host.game = back = None
    try:
        host_loses_its_guest(args, x, cwd, host, paths, runs)
        host.shot()
        host.keep("rejoin-host-waits")
        if host.game.process.poll() is not None:
            raise Failure(f"expected the host to wait, running; it ended: {host.game.stderr()}")
        log("the guest was killed; the host waits for it")

        held = replay_file_summary(paths["guest"])[0]
        back = SimRun(args.sim, cwd, ["--continue", paths["guest"], "--player", "random:72", "--frames",
                                      held + 1200, "--fps", 60, "--record", paths["back"]])
        resumed = re.compile(r"the other player came back from 127\.0\.0\.1:\d+ at frame (\d+) \(\d+ frames "
                             r"sent\); play resumes")
        wait_for("the host's line that the guest came back", lambda: resumed.search(host.game.stderr()),
                 seen=lambda: host.game.stderr() + back.stderr())
        log("the guest came back: " + resumed.search(host.game.stderr()).group(0))
        # 1200 frames at the window host's pace: a sanitizer build on a
        # loaded machine draws five or six frames a second.
        try:
            status = back.process.wait(SLACK * 5)
        except subprocess.TimeoutExpired:
            raise Failure(f"expected the returner to play its frames out; still running: {back.stderr()}")
        if status != 0:
            raise Failure(f"expected the returner to end with status 0, saw {status}: {back.stderr()}")
        wait_for("the host's line that the other player left",
                 lambda: "the other player left" in host.game.stderr(), seen=host.game.stderr)
        for name, program in (("host", host.game), ("returner", back)):
            if "out of step" in program.stderr():
                raise Failure(f"expected the {name} in step; it says: {program.stderr()}")
        host.quit()
        log("the returner played its frames out and left; the host quit with status 0")
        for name in ("host", "back"):
            frames, finished, last_hash = replay_file_summary(paths[name])
            sim = subprocess.run([args.sim, "--replay", paths[name]], capture_output=True, text=True, timeout=300)
            expected = f"final state hash {last_hash:#018x}"
            if not finished or sim.returncode != 0 or expected not in sim.stdout:
                raise Failure(f"keldmark-sim --replay of the {name}'s recording (finished={finished}): expected "
                              f"status 0 and {expected!r}, saw status {sim.returncode}:\n{sim.stdout}{sim.stderr}")
            log(f"the {name}'s recording ({frames} frames) plays back with every hash matching")
    except Failure:
        for name, program in (("host", host.game), ("guest", runs.get("guest")), ("returner", back)):
            if program is not None:
                log(f"the {name}'s stderr:\n" + program.stderr())
        if host.last_shot is not None and args.artifacts:
            os.makedirs(args.artifacts, exist_ok=True)
            host.last_shot.save_png(os.path.join(args.artifacts, "e2e-rejoin-failure.png"))
        raise
    finally:
        for program in (back, runs.get("guest"), host.game):
            if program is not None:
                program.stop()
        x.stop()
        shutil.rmtree(cwd, ignore_errors=True)


class Pause:
    """What one side of a network game shows and says while the other
    side's connection is gone and it may come back (the host waits, the
    guest dials the host again), and once ESC stops that."""

    TOP = "The other player lost the connection:"

    def __init__(self, who, below, glyphs, stopped, left, news):
        self.who, self.below, self.glyphs = who, re.compile(below), set(glyphs + "0123456789")
        self.stopped, self.left, self.news = stopped, re.compile(left), news

    def seconds_shown(self, side):
        """The seconds left on side's screen, or None when the two lines are
        not shown."""
        shot = side.shot()
        if not line_ink_shown(side.font, shot, 60, self.TOP):
            return None
        below = self.below.fullmatch(read_line(side.font, shot, 44, cells=70, allowed=self.glyphs)[0])
        return int(below.group(1)) if below else None

    def seen(self, side):
        if side.last_shot is None:
            return "no screenshot yet"
        return f"{side.seen_line(60)} / {read_line(side.font, side.last_shot, 44, cells=70)[0]!r}"

    def counts_down(self, side, wait_s):
        """Both lines on side's screen, the seconds going down from at most
        wait_s; returns the first seconds read."""
        first = wait_for(f"the pause lines on the {self.who}'s screen: {self.TOP!r} / {self.below.pattern!r}",
                         lambda: self.seconds_shown(side), seen=lambda: self.seen(side))
        if not 0 < first <= wait_s:
            raise Failure(f"expected the {self.who}'s countdown to start at most at {wait_s} s, the screen says "
                          f"{first} s")

        def fewer():
            seconds = self.seconds_shown(side)
            return seconds is not None and seconds < first

        wait_for(f"the {self.who}'s countdown to go below {first} s", fewer, seen=lambda: self.seen(side))
        return first

    def escape_goes_on(self, args, x, side, record, name):
        """ESC, held until side says on stderr that it stopped: the pause
        lines go, the news that the other player left shows, the game goes
        on (its recording grows), a second ESC quits with status 0 and the
        recording plays back."""
        # Held until the window heard it: held, it does not quit the game.
        x.xdotool("keydown", "Escape")
        try:
            wait_for(f"the {self.who}'s line {self.stopped!r}", lambda: self.stopped in side.game.stderr(),
                     seen=side.game.stderr)
        finally:
            x.run("xdotool", "keyup", "Escape")
        wait_for(f"the {self.who}'s line matching {self.left.pattern!r}", lambda: self.left.search(side.game.stderr()),
                 seen=side.game.stderr)
        if side.game.process.poll() is not None:
            raise Failure(f"expected ESC to stop the pause and the game to go on; the {self.who}'s window ended "
                          f"with status {side.game.process.poll()}: {side.game.stderr()}")

        def news_shown():
            shot = side.shot()
            return (line_ink_shown(side.font, shot, 60, "The other player left.")
                    and line_ink_shown(side.font, shot, 44, self.news))
        wait_for(f"'The other player left.' / {self.news!r} on the {self.who}'s screen", news_shown,
                 seen=lambda: self.seen(side))
        if self.below.search(read_line(side.font, side.last_shot, 44, cells=70)[0]) or \
                line_ink_shown(side.font, side.last_shot, 60, self.TOP):
            raise Failure(f"expected the pause lines gone from the {self.who}'s screen, saw {self.seen(side)}")
        side.keep(f"{name}-goes-on")
        log(f"ESC stopped the pause: the {self.who}'s window says the other player left and {self.news!r}")

        # The game goes on: a few more blocks of its recording (a block of 60
        # frames takes some 100 bytes; a sanitizer build runs ~9 frames a second).
        size = os.path.getsize(record)
        wait_for(f"the {self.who}'s recording to grow by 300 bytes after ESC",
                 lambda: os.path.getsize(record) > size + 300, timeout=max(SLACK, 300),
                 seen=lambda: f"{os.path.getsize(record)} bytes, {size} when ESC was heard")
        if "out of step" in side.game.stderr():
            raise Failure(f"expected no desync with the other player gone; the {self.who} says: "
                          f"{side.game.stderr()}")
        side.quit()
        frames = recording_plays_back(args, record, self.who)
        log(f"the {self.who}'s window quit with status 0; its recording ({frames} frames) plays back with every "
            "hash matching")


HOST_PAUSE = Pause("host", r"waiting (\d+) s for them to come back\. ESC stops waiting\.",
                   "waiting s for them to come back. ESC stops waiting.",
                   "stopped waiting for the other player to come back",
                   r"the other player lost the connection .* at frame \d+; the computer plays empire 1 again",
                   "The computer plays empire 1 again.")
GUEST_PAUSE = Pause("guest", r"trying to reach them again for (\d+) s\. ESC stops trying\.",
                    "trying to reach them again for s. ESC stops trying.",
                    "stopped trying to reach the other player",
                    r"the other player lost the connection .* at frame \d+; empire 0 stands idle",
                    "Empire 0 stands idle.")


def recording_plays_back(args, path, who):
    """keldmark-sim --replay of a finished recording ends with status 0 and
    its last hash; returns its frames."""
    frames, finished, last_hash = replay_file_summary(path)
    sim = subprocess.run([args.sim, "--replay", path], capture_output=True, text=True, timeout=300)
    expected = f"final state hash {last_hash:#018x}"
    if not finished or sim.returncode != 0 or expected not in sim.stdout:
        raise Failure(f"keldmark-sim --replay of the {who}'s recording (finished={finished}): expected status 0 "
                      f"and {expected!r}, saw status {sim.returncode}:\n{sim.stdout}{sim.stderr}")
    return frames


def rejoin_escape_case(args):
    """The window hosts with --rejoin-wait 300; its keldmark-sim guest is
    killed (SIGKILL): the window shows that it waits (both lines, each on
    one row, counting down), ESC stops the wait: the waiting lines go, the
    window says the other player left and the computer plays empire 1
    again, stderr says it stopped waiting, the game goes on (its recording
    grows), the window quits with status 0 and its recording plays back."""
    x = Xvfb("800x600x24")
    cwd = tempfile.mkdtemp(prefix="keldmark-rejoin-escape-")
    host = Side(args, x, 0, 0)
    host.cwd = cwd
    paths = {name: os.path.join(cwd, f"{name}.kmreplay") for name in ("host", "guest")}
    runs = {}
    host.game = None
    try:
        host_loses_its_guest(args, x, cwd, host, paths, runs)
        seconds = HOST_PAUSE.counts_down(host, 300)
        host.keep("rejoin-escape-waits")
        log(f"the host's window shows that it waits ({seconds} s left, counting down)")
        HOST_PAUSE.escape_goes_on(args, x, host, paths["host"], "rejoin-escape")
    except Failure:
        for name, program in (("host", host.game), ("guest", runs.get("guest"))):
            if program is not None:
                log(f"the {name}'s stderr:\n" + program.stderr())
        if host.last_shot is not None and args.artifacts:
            os.makedirs(args.artifacts, exist_ok=True)
            host.last_shot.save_png(os.path.join(args.artifacts, "e2e-rejoin-escape-failure.png"))
        raise
    finally:
        for program in (runs.get("guest"), host.game):
            if program is not None:
                program.stop()
        x.stop()
        shutil.rmtree(cwd, ignore_errors=True)


def window_guest_joins(args, x, cwd, guest, host, port, record, extra=()):
    """The window joins the keldmark-sim host (already started on port),
    with the extra options, and plays until its recording holds some
    blocks."""
    wait_for("the host's 'waiting for another player'", lambda: "waiting for another player" in host.stderr(),
             seen=host.stderr)
    guest.game = Game(args.game, x.env, cwd, ["--join", f"127.0.0.1:{port}", "--record", record, *extra])
    wait_for("the host's 'the game begins'", lambda: "the game begins" in host.stderr(),
             seen=lambda: host.stderr() + guest.game.stderr())
    wait_for("the guest's recording past 1500 bytes",
             lambda: os.path.exists(record) and os.path.getsize(record) > 1500,
             seen=lambda: f"{os.path.getsize(record) if os.path.exists(record) else 0} bytes")


def rejoin_redial_case(args):
    """The window joins with --rejoin-wait 300 a keldmark-sim host that is
    killed (SIGKILL) mid-game: the window pauses and shows that it tries to
    reach the host again (both lines, counting down), stderr says so; ESC
    stops trying: the lines go, the window says the other player left and
    empire 0 stands idle, the game goes on (its recording grows), a second
    ESC quits with status 0 and the recording plays back."""
    x = Xvfb("800x600x24")
    cwd = tempfile.mkdtemp(prefix="keldmark-rejoin-redial-")
    guest = Side(args, x, 0, 1)
    guest.cwd = cwd
    port = free_udp_port()
    paths = {name: os.path.join(cwd, f"{name}.kmreplay") for name in ("host", "guest")}
    host = guest.game = None
    try:
        host = SimRun(args.sim, cwd, ["--host", port, "--seed", 1766002404, "--player", "random:71", "--frames",
                                      100000, "--fps", 60, "--rejoin-wait", 300, "--record", paths["host"]])
        window_guest_joins(args, x, cwd, guest, host, port, paths["guest"], ["--rejoin-wait", "300"])
        guest.check_window()
        if host.process.poll() is not None:
            raise Failure(f"expected the host still playing when killed; it ended: {host.stderr()}")
        host.process.send_signal(signal.SIGKILL)
        host.process.wait()
        trying = re.compile(r"the other player lost the connection .* at frame \d+: trying to reach them again "
                            r"for 300 s")
        wait_for("the window's line that it tries to reach the host again for 300 s",
                 lambda: trying.search(guest.game.stderr()), seen=guest.game.stderr)
        log("the host was killed; the window says: " + trying.search(guest.game.stderr()).group(0))
        seconds = GUEST_PAUSE.counts_down(guest, 300)
        guest.keep("rejoin-redial-dials")
        log(f"the window shows that it tries to reach the host again ({seconds} s left, counting down)")
        GUEST_PAUSE.escape_goes_on(args, x, guest, paths["guest"], "rejoin-redial")
    except Failure:
        for name, program in (("host", host), ("window", guest.game)):
            if program is not None:
                log(f"the {name}'s stderr:\n" + program.stderr())
        if guest.last_shot is not None and args.artifacts:
            os.makedirs(args.artifacts, exist_ok=True)
            guest.last_shot.save_png(os.path.join(args.artifacts, "e2e-rejoin-redial-failure.png"))
        raise
    finally:
        for program in (guest.game, host):
            if program is not None:
                program.stop()
        x.stop()
        shutil.rmtree(cwd, ignore_errors=True)


def together_then_window_quits(args, window, other, other_name, path, joined):
    """The window, back in its network game at frame `joined` and recording
    into `path`, plays on in step with the keldmark-sim `other` for some
    blocks, then quits; the other side is told, and the window's new
    recording plays back whole with every hash matching."""
    # Some blocks of play together, with the hashes traded meanwhile: a
    # block of 60 idle frames takes some 100 bytes, and the sanitizer
    # build's window runs ten frames a second or fewer.
    size = os.path.getsize(path) if os.path.exists(path) else 0
    wait_for("the window's new recording to grow by 600 bytes",
             lambda: os.path.exists(path) and os.path.getsize(path) > size + 600, timeout=max(SLACK, 300),
             seen=lambda: f"{os.path.getsize(path) if os.path.exists(path) else 0} bytes")
    for name, text in ((other_name, other.stderr()), ("window", window.game.stderr())):
        for sign in ("out of step", "the other player left", "stopped waiting", "stopped trying"):
            if sign in text:
                raise Failure(f"expected the {name} still playing in step; it says {sign!r}: {text}")
    window.quit()
    wait_for(f"the {other_name}'s line that the other player left", lambda: "the other player left" in other.stderr(),
             seen=other.stderr)
    log(f"the window quit with status 0; the {other_name} is told")
    frames, finished, last_hash = replay_file_summary(path)
    sim = subprocess.run([args.sim, "--replay", path], capture_output=True, text=True, timeout=300)
    expected = f"final state hash {last_hash:#018x}"
    if not finished or frames <= joined or sim.returncode != 0 or expected not in sim.stdout:
        raise Failure(f"keldmark-sim --replay of the window's new recording ({frames} frames, finished="
                      f"{finished}): expected more than {joined} frames, status 0 and {expected!r}, saw status "
                      f"{sim.returncode}:\n{sim.stdout}{sim.stderr}")
    log(f"the window's new recording ({frames} frames, the whole game) plays back with every hash matching")


def rejoin_guest_case(args):
    """The window joins a keldmark-sim host that waits (--rejoin-wait) and is
    killed (SIGKILL) mid-game; 'keldmark --continue' on its recording comes
    back into the game as the guest: it catches up, the host sends the
    frames missed, play resumes in step; the window then quits and its new
    recording plays back with every hash matching."""
    x = Xvfb("800x600x24")
    cwd = tempfile.mkdtemp(prefix="keldmark-rejoin-guest-")
    guest = Side(args, x, 0, 1)
    guest.cwd = cwd
    port = free_udp_port()
    paths = {name: os.path.join(cwd, f"{name}.kmreplay") for name in ("host", "guest", "back")}
    host = guest.game = None
    try:
        host = SimRun(args.sim, cwd, ["--host", port, "--seed", 1766002404, "--player", "random:71", "--frames",
                                      100000, "--fps", 60, "--rejoin-wait", 300, "--record", paths["host"]])
        window_guest_joins(args, x, cwd, guest, host, port, paths["guest"])
        guest.game.process.send_signal(signal.SIGKILL)
        guest.game.process.wait()
        wait_for("the host's line that it waits 300 s for the guest",
                 lambda: "waiting 300 s for them to come back" in host.stderr(), seen=host.stderr)
        log("the window's guest was killed; the host waits for it")

        guest.game = Game(args.game, x.env, cwd, ["--continue", paths["guest"], "--record", paths["back"]])
        back_line = re.compile(r"came back into the game at frame (\d+)")
        wait_for("the window's line that it came back", lambda: back_line.search(guest.game.stderr()),
                 seen=lambda: guest.game.stderr() + host.stderr())
        wait_for("the host's line that the guest came back", lambda: "play resumes" in host.stderr(),
                 seen=host.stderr)
        guest.check_window()
        joined = int(back_line.search(guest.game.stderr()).group(1))
        log(f"'keldmark --continue' came back into the game at frame {joined}")
        together_then_window_quits(args, guest, host, "host", paths["back"], joined)
    except Failure:
        for name, program in (("host", host), ("window", guest.game)):
            if program is not None:
                log(f"the {name}'s stderr:\n" + program.stderr())
        raise
    finally:
        for program in (guest.game, host):
            if program is not None:
                program.stop()
        x.stop()
        shutil.rmtree(cwd, ignore_errors=True)


def rejoin_host_case(args):
    """The window hosts a keldmark-sim guest that dials its host again after
    a drop; the window is killed (SIGKILL) mid-game; 'keldmark --continue' on
    its recording takes the game back: it catches up, listens on its port
    again and waits, the guest reaches it by itself, the two meet at one
    frame and play on in step; the window then quits and its new recording
    plays back with every hash matching."""
    x = Xvfb("800x600x24")
    cwd = tempfile.mkdtemp(prefix="keldmark-rejoin-host-")
    host = Side(args, x, 0, 0)
    host.cwd = cwd
    port = free_udp_port()
    paths = {name: os.path.join(cwd, f"{name}.kmreplay") for name in ("host", "guest", "back")}
    guest = host.game = None
    try:
        host.game = Game(args.game, x.env, cwd, ["--host", str(port), "--rejoin-wait", "300", "--record",
                                                 paths["host"]])
        host.check_window()
        wait_for("the host's 'waiting for another player' line",
                 lambda: "waiting for another player" in host.game.stderr(), seen=host.game.stderr)
        guest = SimRun(args.sim, cwd, ["--join", f"127.0.0.1:{port}", "--player", "random:72", "--frames", 100000,
                                       "--fps", 60, "--rejoin-wait", 300, "--record", paths["guest"]])
        wait_for("the host's 'the game begins'", lambda: "the game begins" in host.game.stderr(),
                 seen=lambda: host.game.stderr() + guest.stderr())
        wait_for("the host's recording past 1500 bytes",
                 lambda: os.path.exists(paths["host"]) and os.path.getsize(paths["host"]) > 1500,
                 timeout=max(SLACK, 300), seen=host.game.stderr)
        host.game.process.send_signal(signal.SIGKILL)
        host.game.process.wait()
        log("the window's host was killed")

        host.game = Game(args.game, x.env, cwd, ["--continue", paths["host"], "--rejoin-wait", "300", "--record",
                                                 paths["back"]])
        wait_for("the window's line that it took the game back on its port",
                 lambda: f"took the game back on port {port}" in host.game.stderr(),
                 seen=lambda: host.game.stderr() + guest.stderr())
        resumed = re.compile(r"the other player came back from 127\.0\.0\.1:\d+ at frame (\d+) \(\d+ frames "
                             r"sent\); play resumes")
        wait_for("the window's line that the guest came back", lambda: resumed.search(host.game.stderr()),
                 timeout=max(SLACK, 120), seen=lambda: host.game.stderr() + guest.stderr())
        joined = int(resumed.search(host.game.stderr()).group(1))
        wait_for("the guest's line that it is back in the game at the same frame",
                 lambda: f"back in the game at frame {joined}," in guest.stderr(), seen=guest.stderr)
        host.check_window()
        log(f"'keldmark --continue' took the host's game back; both met at frame {joined}")
        together_then_window_quits(args, host, guest, "guest", paths["back"], joined)
    except Failure:
        for name, program in (("guest", guest), ("window", host.game)):
            if program is not None:
                log(f"the {name}'s stderr:\n" + program.stderr())
        raise
    finally:
        for program in (host.game, guest):
            if program is not None:
                program.stop()
        x.stop()
        shutil.rmtree(cwd, ignore_errors=True)


def rejoin_give_up_case(args):
    """'keldmark --continue' of a window guest's recording whose host is
    gone dials it for up to 10 s: meanwhile the window shows that it comes
    back and hears its events; ESC gives up at once with a line on stderr,
    and so does a close request (SIGTERM), neither waiting out the dial."""
    x = Xvfb("800x600x24")
    cwd = tempfile.mkdtemp(prefix="keldmark-rejoin-give-up-")
    guest = Side(args, x, 0, 1)
    guest.cwd = cwd
    port = free_udp_port()
    paths = {name: os.path.join(cwd, f"{name}.kmreplay") for name in ("host", "guest", "Escape", "close request")}
    host = guest.game = None
    try:
        host = SimRun(args.sim, cwd, ["--host", port, "--seed", 1766002404, "--player", "random:71", "--frames",
                                      100000, "--fps", 60, "--rejoin-wait", 300, "--record", paths["host"]])
        window_guest_joins(args, x, cwd, guest, host, port, paths["guest"])
        # Both killed: nobody answers the one coming back.
        for process in (guest.game.process, host.process):
            process.send_signal(signal.SIGKILL)
            process.wait()
        log("the window's guest and its host were killed")

        dialling = re.compile(r"coming back to 127\.0\.0\.1:\d+ after frame \d+ \(trying for 10 seconds\)")
        progress = "Coming back into the game... ESC gives up."
        for way, why in (("Escape", "ESC was pressed"), ("close request", "the window was closed")):
            guest.game = Game(args.game, x.env, cwd, ["--continue", paths["guest"], "--record", paths[way]])
            wait_for("the window's line that it dials the host", lambda: dialling.search(guest.game.stderr()),
                     seen=guest.game.stderr)
            if way == "Escape":
                guest.check_window()
                wait_for(f"{progress!r} on the window's progress screen",
                         lambda: ink_shown(guest.shot(), guest.font.render("line", progress), 100, HEIGHT - 256),
                         seen=lambda: repr(guest.game.stderr()))
                guest.keep("rejoin-give-up-dials")
                x.xdotool("keydown", "Escape")
                try:
                    status = guest.game.wait_exit()
                finally:
                    x.run("xdotool", "keyup", "Escape")
            else:
                guest.game.process.send_signal(signal.SIGTERM)
                status = guest.game.wait_exit()
            err = guest.game.stderr()
            if "nobody answered" in err:
                raise Failure(f"expected the {way} heard while the window dials, before the dial ran out (10 s); "
                              f"the dial ran out first:\n{err}")
            if f"gave up coming back into the game: {why}" not in err or status != 1:
                raise Failure(f"expected the {way} to end the window with status 1 and the line 'gave up coming "
                              f"back into the game: {why}', saw status {status}:\n{err}")
            log(f"the window gave up coming back on a {way}: 'gave up coming back into the game: {why}'")
    except Failure:
        for name, program in (("host", host), ("window", guest.game)):
            if program is not None:
                log(f"the {name}'s stderr:\n" + program.stderr())
        if guest.last_shot is not None and args.artifacts:
            os.makedirs(args.artifacts, exist_ok=True)
            guest.last_shot.save_png(os.path.join(args.artifacts, "e2e-rejoin-give-up-failure.png"))
        raise
    finally:
        for program in (guest.game, host):
            if program is not None:
                program.stop()
        x.stop()
        shutil.rmtree(cwd, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["play", "no-display", "replay", "record-fixtures", "network", "continue",
                                         "invite", "watch", "watch-code", "rejoin", "rejoin-escape", "rejoin-guest",
                                         "rejoin-give-up", "rejoin-redial", "rejoin-host"])
    parser.add_argument("--game", required=True)
    parser.add_argument("--text-render")
    parser.add_argument("--artifacts")
    parser.add_argument("--sim", help="keldmark-sim, for the replay and network cases")
    parser.add_argument("--meet", help="keldmark-meet, for the invite and watch-code cases")
    parser.add_argument("--out", help="where record-fixtures writes the replays")
    parser.add_argument("--only", help="record-fixtures: only this fixture")
    args = parser.parse_args()
    args.game = os.path.abspath(args.game)
    if args.text_render:
        args.text_render = os.path.abspath(args.text_render)
    try:
        if args.case == "play":
            Play(args).run()
        elif args.case == "replay":
            replay_case(args)
        elif args.case == "record-fixtures":
            record_fixtures(args)
        elif args.case == "network":
            network_case(args)
        elif args.case == "invite":
            invite_case(args)
        elif args.case == "watch":
            watch_case(args)
        elif args.case == "watch-code":
            if not args.meet:
                raise Failure("expected --meet KELDMARK_MEET for the watch-code case")
            watch_case(args)
        elif args.case == "rejoin":
            rejoin_case(args)
        elif args.case == "rejoin-escape":
            rejoin_escape_case(args)
        elif args.case == "rejoin-guest":
            rejoin_guest_case(args)
        elif args.case == "rejoin-host":
            rejoin_host_case(args)
        elif args.case == "rejoin-give-up":
            rejoin_give_up_case(args)
        elif args.case == "rejoin-redial":
            rejoin_redial_case(args)
        elif args.case == "continue":
            continue_case(args)
        else:
            no_display(args)
    except Failure as failure:
        print(f"FAILED: {failure}", flush=True)
        return 1
    except Exception:
        # A fault of this script, not a finding about the game: say so.
        import traceback
        traceback.print_exc()
        print("FAILED: the test script itself broke (see the traceback above), so nothing was checked "
              "after that point", flush=True)
        return 1
    print("passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

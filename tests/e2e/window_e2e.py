#!/usr/bin/env python3
"""End-to-end tests of the game window: its pacing, the enlarged and
fullscreen frame, the pointer mapped back to the game's pixels, the window
move key and the settings file.

Each case starts the real `keldmark` under an X server of its own (Xvfb)
and reads what the rules see straight from the running game's memory: the
addresses of `frame_counter`, `mouse_x` and `mouse_y` come from the
executable's symbol table (nm), the load address from /proc/PID/maps, and
the values from /proc/PID/mem (the test started the game, so it may read
it). Pixels come from screenshots (ImageMagick's import).

Pacing is judged on what a loaded machine cannot change: never more
frames than the rate allows, and the deadlines the game sleeps until (its
clock_nanosleep calls, seen by strace), one period apart whenever it had the
time to sleep. How close the real rate comes to the set one is the
benchmark's (scripts/bench.sh), beside the machine's load.

Only the standard library is used. Every wait polls with a deadline.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from keldmark_e2e import SLACK, Failure, Xvfb, wait_for  # noqa: E402

WIDTH, HEIGHT = 640, 480
START = time.monotonic()


def log(message):
    print(f"[{time.monotonic() - START:6.2f}s] {message}", flush=True)


class Game:
    """The running game, with its memory readable by symbol name."""

    SYMBOLS = ("frame_counter", "mouse_x", "mouse_y", "window_pacing")

    def __init__(self, executable, args, env, cwd, wrapper=()):
        env = dict(env)
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        # The run's replay goes to a scratch folder, not the home.
        self.state_home = tempfile.TemporaryDirectory(prefix="keldmark-state-")
        env["XDG_STATE_HOME"] = self.state_home.name
        self.executable = os.path.realpath(executable)
        self.stderr_file = tempfile.TemporaryFile()
        self.process = subprocess.Popen(list(wrapper) + [executable] + list(args), env=env, cwd=cwd,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr_file)
        self.offsets = symbol_offsets(self.executable, self.SYMBOLS)
        self.base = None

    def stderr(self):
        self.stderr_file.seek(0)
        return self.stderr_file.read().decode(errors="replace")

    def load_address(self):
        with open(f"/proc/{self.process.pid}/maps") as maps:
            for line in maps:
                fields = line.split()
                if len(fields) >= 6 and os.path.realpath(fields[5]) == self.executable and int(fields[2], 16) == 0:
                    return int(fields[0].split("-")[0], 16)
        raise Failure("the game's executable is not mapped")

    def read_int(self, name):
        if self.process.poll() is not None:
            raise Failure(f"the game ended with status {self.process.returncode}:\n{self.stderr()}")
        if self.base is None:
            self.base = self.load_address()
        with open(f"/proc/{self.process.pid}/mem", "rb") as mem:
            mem.seek(self.base + self.offsets[name])
            return struct.unpack("<i", mem.read(4))[0]

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def symbol_offsets(executable, names):
    out = subprocess.run(["nm", "--defined-only", executable], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2] in names:
            found[fields[2]] = int(fields[0], 16)
    missing = set(names) - set(found)
    if missing:
        raise Failure(f"no symbols {sorted(missing)} in {executable}")
    return found


class Session:
    """An X server and the game on it; stops both at the end."""

    def __init__(self, args, screen="1280x1024x24", game_args=(), env=None, trace_sleeps=False):
        self.x = Xvfb(screen)
        self.cwd = tempfile.mkdtemp(prefix="keldmark-window-e2e-")
        self.game = None
        try:
            genv = dict(self.x.env)
            if env:
                genv.update(env)
            self.sleeps = SleepTrace(self.cwd) if trace_sleeps else None
            wrapper = self.sleeps.command() if self.sleeps else ()
            self.game = Game(args.game, game_args, genv, self.cwd, wrapper)
            ids = wait_for("the KELDMARK window",
                           lambda: self.x.run("xdotool", "search", "--name", "^KELDMARK$").stdout.split())
            self.window = ids[0]
            # Frames have begun once the counter moves.
            wait_for("the first frames", lambda: self.game.read_int("frame_counter") > 5)
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.game is not None:
            self.game.stop()
        self.x.stop()
        shutil.rmtree(self.cwd, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None and self.game is not None:
            log("game's stderr:\n" + self.game.stderr())
        self.close()

    def geometry(self):
        info = self.x.run("xwininfo", "-id", self.window).stdout
        fields = {k.strip(): v.strip() for k, v in
                  (line.split(":", 1) for line in info.splitlines() if ":" in line)}
        try:
            return tuple(int(fields[k]) for k in
                         ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        except (KeyError, ValueError):
            return None

    def pointer_reaches(self, window_xy, game_xy):
        """Moves the pointer to a window pixel and waits until the rules
        see it as the given game pixel; returns what they saw last."""
        left, top = self.geometry()[:2]
        self.x.xdotool("mousemove", str(left + window_xy[0]), str(top + window_xy[1]))
        seen = [None]

        def probe():
            seen[0] = (self.game.read_int("mouse_x"), self.game.read_int("mouse_y"))
            return seen[0] == game_xy
        try:
            wait_for(f"pointer at window pixel {window_xy} to reach the game as {game_xy}", probe)
        except Failure as failure:
            raise Failure(f"{failure}; the game saw {seen[0]}")


# ---------------------------------------------------------------- cases

class SleepTrace:
    """The game's sleeps until a deadline on the steady clock, as strace
    sees them. `strace -D` keeps the game the direct child of this script
    (so its memory stays readable) and, with seccomp-bpf, stops it only at
    clock_nanosleep."""

    CALL = re.compile(r"^(\d+) +clock_nanosleep\(CLOCK_MONOTONIC, TIMER_ABSTIME, "
                      r"\{tv_sec=(\d+), tv_nsec=(\d+)\}")

    def __init__(self, folder):
        self.path = os.path.join(folder, "sleeps.strace")

    def command(self):
        return ("strace", "-D", "-f", "--seccomp-bpf", "-qq", "-e", "signal=none", "-e", "trace=clock_nanosleep",
                "-o", self.path, "--")

    def deadlines(self, thread):
        """The absolute deadlines (ns) the given thread slept until, in order."""
        try:
            with open(self.path) as f:
                text = f.read()
        except FileNotFoundError:
            return []
        found = []
        for line in text.splitlines():
            match = self.CALL.match(line)
            if match and int(match.group(1)) == thread:
                found.append(int(match.group(2)) * 1000000000 + int(match.group(3)))
        return found


# After a stall the pacer makes up at most this many frames at once
# (PACER_CATCH_UP_FRAMES in src/platform/sdl/frame_pacing.h).
CATCH_UP_FRAMES = 4


def check_pacing(s, fps, what):
    """The game paces at fps frames a second, judged on what load cannot
    change. The rate: the window's pacer holds fps (its first field, read
    from the game's memory). Never faster: in any spell, no more frames than
    the rate allows (plus the few a stall lets it make up). The deadlines:
    every sleep of the main loop ends at a deadline at least one period
    after the one before, and whenever the game had the time to sleep in two
    frames in a row, exactly one period after (to the nanosecond of
    rounding), which a pacer that sleeps whole milliseconds, follows the
    display or ignores --fps never does. A busy machine leaves the game
    little time to sleep: spells of five seconds are watched, with a
    generous limit, until a few such back-to-back sleeps are seen (on an
    idle machine, hundreds in the first spell)."""
    period = 1e9 / fps
    wanted = 5
    thread = s.game.process.pid  # the main loop runs on the first thread
    paced = s.game.read_int("window_pacing")
    if paced != fps:
        raise Failure(f"{what}: expected the window's pacer at {fps} frames a second, it holds {paced}")
    spells = []
    summary = {}

    def enough():
        t0, f0 = time.monotonic(), s.game.read_int("frame_counter")
        time.sleep(5)
        f1, t1 = s.game.read_int("frame_counter"), time.monotonic()
        load = " ".join(open("/proc/loadavg").read().split()[:3])
        spells.append(f"{f1 - f0} in {t1 - t0:.2f} s (load {load})")
        allowed = fps * (t1 - t0) + CATCH_UP_FRAMES + 2
        if f1 - f0 > allowed:
            raise Failure(f"expected at most {allowed:.0f} frames in {t1 - t0:.2f} s at {fps} a second, "
                          f"saw {f1 - f0}")
        deadlines = s.sleeps.deadlines(thread)
        gaps = [b - a for a, b in zip(deadlines, deadlines[1:])]
        early = [g for g in gaps if g < period - 1]
        if early:
            raise Failure(f"expected each deadline at least {period / 1e6:.3f} ms after the one before, "
                          f"saw gaps of {sorted(set(g / 1e6 for g in early))[:5]} ms among {len(gaps)}")
        summary["steady"] = sum(1 for g in gaps if abs(g - period) <= 1)
        summary["sleeps"] = len(deadlines)
        summary["gaps"] = sorted(set(gaps))[:8]
        return summary["steady"] >= wanted

    try:
        wait_for(f"{wanted} sleeps of the main loop, each one period ({period / 1e6:.3f} ms) after the one before",
                 enough, timeout=2 * SLACK, interval=0,
                 seen=lambda: f"{summary.get('steady', 0)} such of {summary.get('sleeps', 0)} sleeps, "
                              f"smallest gaps {[g / 1e6 for g in summary.get('gaps', [])]} ms; "
                              f"frames per spell: {', '.join(spells)}")
    except Failure as failure:
        raise Failure(f"{what}: {failure}")
    log(f"{what}: the pacer at {paced} frames a second; {summary['steady']} of {summary['sleeps']} sleeps exactly "
        f"one period after the one before; frames per spell: {', '.join(spells)}")


def case_frame_rate(args):
    """By default 60 frames a second, with --fps 30 half that, paced by the
    game's own deadlines whatever vsync does (see check_pacing)."""
    for fps_args, fps in (((), 60), (("--fps", "30"), 30)):
        with Session(args, game_args=fps_args, trace_sleeps=True) as s:
            check_pacing(s, fps, " ".join(fps_args) or "no option")


def enlarged_blocks_uniform(shot, scale, left, top):
    """Every scale x scale block of the frame in shot is one colour; returns
    the first block that is not, or None."""
    row_bytes = shot.width * 3
    for fy in range(HEIGHT):
        base_y = top + fy * scale
        first = shot.data[base_y * row_bytes + left * 3:base_y * row_bytes + (left + WIDTH * scale) * 3]
        # Each row of the block equals the first, and each pixel is repeated.
        for dy in range(1, scale):
            y = base_y + dy
            if shot.data[y * row_bytes + left * 3:y * row_bytes + (left + WIDTH * scale) * 3] != first:
                return (0, fy)
        for fx in range(WIDTH):
            pixel = first[fx * scale * 3:fx * scale * 3 + 3]
            if first[fx * scale * 3:(fx + 1) * scale * 3] != pixel * scale:
                return (fx, fy)
    return None


def check_enlarged(s, scale, left, top, window_size):
    geometry = wait_for(f"a {window_size[0]}x{window_size[1]} window",
                        lambda: (s.geometry() or (0, 0, 0, 0))[2:] == window_size and s.geometry())
    shot = s.x.shot(geometry[0], geometry[1], window_size[0], window_size[1])
    bad = enlarged_blocks_uniform(shot, scale, left, top)
    if bad is not None:
        raise Failure(f"scale {scale}: frame pixel {bad} is not one colour over its {scale}x{scale} block")
    colours = {shot.pixel(left + x * scale, top + y * scale) for x in range(0, WIDTH, 7) for y in range(0, HEIGHT, 7)}
    if len(colours) < 20:
        raise Failure(f"scale {scale}: the frame shows only {len(colours)} colours; is anything drawn?")
    bars = [(x, y) for x in range(0, window_size[0], 5) for y in range(0, window_size[1], 5)
            if not (left <= x < left + WIDTH * scale and top <= y < top + HEIGHT * scale)
            and shot.pixel(x, y) != (0, 0, 0)]
    if bars:
        raise Failure(f"the bars around the frame are not black at {bars[:5]}")
    return geometry


def case_scale(args):
    """--scale 2 and 3: the window shows each frame pixel as a block, and a
    pointer over a window pixel reaches the rules as the frame pixel under
    it. On a 1280x960 screen --scale 2 fills it and --scale 3 is cut to 2.
    --fullscreen on a 1920x1080 screen: scale 2, centred, black bars."""
    for scale in (2, 3):
        with Session(args, screen="2048x1536x24", game_args=("--scale", str(scale))) as s:
            check_enlarged(s, scale, 0, 0, (WIDTH * scale, HEIGHT * scale))
            for wx, wy in ((0, 0), (WIDTH * scale - 1, HEIGHT * scale - 1), (101 * scale + scale - 1, 37 * scale)):
                s.pointer_reaches((wx, wy), (wx // scale, wy // scale))
            log(f"--scale {scale}: {WIDTH * scale}x{HEIGHT * scale}, blocks of one colour, pointer mapped")
    # A window exactly the size of the desktop fits; a larger one is made
    # the largest that fits, and the player is told in one line.
    too_large = ("keldmark: scale 3 (a 1920 x 1440 window) is larger than the desktop (1280 x 960); "
                 "using scale 2, the largest that fits")
    for scale, said in ((2, []), (3, [too_large])):
        with Session(args, screen="1280x960x24", game_args=("--scale", str(scale))) as s:
            check_enlarged(s, 2, 0, 0, (1280, 960))
            lines = [line for line in s.game.stderr().splitlines() if "desktop" in line]
            if lines != said:
                raise Failure(f"--scale {scale} on a 1280x960 desktop: expected {said} on stderr, saw {lines}")
            log(f"--scale {scale} on a 1280x960 desktop: a 1280x960 window at scale 2"
                + (", said so" if said else ""))
    with Session(args, screen="1920x1080x24", game_args=("--fullscreen",)) as s:
        geometry = check_enlarged(s, 2, 320, 60, (1920, 1080))
        if geometry[:2] != (0, 0):
            raise Failure(f"the fullscreen window is at {geometry[:2]}")
        s.pointer_reaches((320, 60), (0, 0))
        s.pointer_reaches((320 + 1279, 60 + 959), (639, 479))
        s.pointer_reaches((320 + 2 * 250 + 1, 60 + 2 * 100), (250, 100))
        # Over the bars the last position over the frame stays.
        s.x.xdotool("mousemove", "10", "500")
        time.sleep(0.5)
        seen = (s.game.read_int("mouse_x"), s.game.read_int("mouse_y"))
        if seen != (250, 100):
            raise Failure(f"the pointer over the bar moved the game's pointer to {seen}")
        log("--fullscreen: 1920x1080, the frame at scale 2 with black bars, pointer mapped")


def case_window_move(args):
    """M moves the enlarged window to the pointer, on every press."""
    with Session(args, screen="2048x1536x24", game_args=("--scale", "2")) as s:
        wait_for("the window at (0, 0)", lambda: s.geometry() == (0, 0, 1280, 960))
        for place in ((300, 200), (80, 450), (500, 100)):
            s.x.xdotool("mousemove", str(place[0]), str(place[1]))
            # Without a window manager the keyboard follows the pointer, which
            # may now be off the window: give the window the keyboard.
            s.x.xdotool("windowfocus", s.window)
            s.x.xdotool("keydown", "m")
            try:
                wait_for(f"the window at {place}", lambda: s.geometry() == place + (1280, 960))
            except Failure as failure:
                raise Failure(f"{failure}: it is at {s.geometry()}")
            finally:
                s.x.xdotool("keyup", "m")
            time.sleep(0.3)
            log(f"M moved the 1280x960 window to {place}")


def case_settings(args):
    """The settings file: its values apply, the command line wins over them,
    and each bad line is named once on stderr while the rest still applies."""
    home = tempfile.mkdtemp(prefix="keldmark-settings-")
    try:
        folder = os.path.join(home, "keldmark")
        os.makedirs(folder)
        path = os.path.join(folder, "keldmark.conf")
        with open(path, "w") as f:
            f.write("# enlarged, slow\n"
                    "scale = 2\n"
                    "colour = blue\n"
                    "fps = fast\n"
                    "fps = 10\n"
                    "record = no\n")
        env = {"XDG_CONFIG_HOME": home}
        with Session(args, screen="2048x1536x24", env=env, trace_sleeps=True) as s:
            wait_for("a 1280x960 window", lambda: (s.geometry() or (0, 0, 0, 0))[2:] == (1280, 960))
            errors = [line for line in s.game.stderr().splitlines() if "keldmark.conf" in line]
            expected = [f"keldmark: {path}:3: unknown setting 'colour'",
                        f"keldmark: {path}:4: fps needs a rate from 0 to 1000, not 'fast'"]
            if errors != expected:
                raise Failure(f"expected the lines {expected} on stderr, saw {errors}")
            check_pacing(s, 10, "fps = 10 in the file")
            log("settings: scale 2 and fps 10 applied, two bad lines named")
        with Session(args, screen="2048x1536x24", env=env, game_args=("--scale", "1")) as s:
            wait_for("a 640x480 window", lambda: (s.geometry() or (0, 0, 0, 0))[2:] == (640, 480))
            log("--scale 1 on the command line wins over the file")
    finally:
        shutil.rmtree(home, ignore_errors=True)


CASES = {"frame-rate": case_frame_rate, "scale": case_scale, "window-move": case_window_move,
         "settings": case_settings}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--game", required=True)
    args = parser.parse_args()
    args.game = os.path.abspath(args.game)
    try:
        CASES[args.case](args)
    except Failure as failure:
        print(f"FAILED: {failure}", flush=True)
        return 1
    print("passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""End-to-end test of the real game on Wayland.

weston (the reference Wayland desktop) runs with its X11 back end inside an
X server of its own (Xvfb): weston shows its desktop in one X window, and
what xdotool does on the X server reaches weston as a seat's pointer and
keyboard. (weston's headless back end has no seat, and SDL's Wayland driver
cannot do without one.) The game runs on weston with DISPLAY unset and
SDL_VIDEODRIVER=wayland, so it cannot fall back to X11.

Each session gives weston a desktop exactly the size of the game's window,
so that the desktop places the window at its top-left corner, and reads the
game's frame from screenshots of the X server. The checks of the X11 test
(keldmark_e2e.py: start screen, cursor cell, recruiting, scrolling, Escape)
run unchanged through a screen that maps the frame's pixels to weston's.
The recording of each session is played back by keldmark-sim to the same
final state and read for the keys, pointer and buttons that reached the game.

Only the standard library is used; every wait polls with a deadline.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from keldmark_e2e import (HEIGHT, WIDTH, Failure, Game, Play, Shot, Xvfb, end_process,  # noqa: E402
                          line_ink_shown, log, replay_file_summary, replay_inputs, run_tool, wait_for)
from window_e2e import enlarged_blocks_uniform  # noqa: E402

# weston's desktop, where the game's frame is not: a colour the game never
# draws at the top-left corner of its frame.
BACKGROUND = (0x20, 0x40, 0x60)
MOVE_REFUSED = "keldmark: this desktop (Wayland) does not let a program move its window"


class Weston:
    """weston on an Xvfb, with a desktop of width x height and a runtime
    folder of its own (mode 0700, as Wayland requires)."""

    def __init__(self, x, width, height):
        self.x = x
        self.width, self.height = width, height
        self.runtime = tempfile.mkdtemp(prefix="keldmark-wayland-")
        os.chmod(self.runtime, 0o700)
        config = os.path.join(self.runtime, "weston.ini")
        with open(config, "w") as f:
            f.write("[core]\nshell=desktop-shell.so\nidle-time=0\n"
                    "[shell]\npanel-position=none\nlocking=false\n"
                    "background-color=0xff%02x%02x%02x\n" % BACKGROUND)
        self.socket = "wayland-keldmark"
        self.log = open(os.path.join(self.runtime, "weston.log"), "w+")
        env = dict(x.env, XDG_RUNTIME_DIR=self.runtime)
        self.process = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--use-pixman", f"--width={width}", f"--height={height}",
             f"--socket={self.socket}", f"--config={config}", "--idle-time=0"],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        try:
            wait_for(f"weston's {width}x{height} desktop with its background colour {BACKGROUND}",
                     self.desktop_shown, seen=self.seen)
            self.match_pointers()
        except BaseException:
            self.stop()
            raise

    def match_pointers(self):
        """weston's X11 back end moves its own pointer by the X pointer's
        steps, from where the X pointer was when weston first saw it, so the
        two may stand apart by a fixed offset (seen: weston's at 0,0 with the
        X pointer in the middle of the screen, every click then on the wrong
        cell). Its pointer stops at its desktop's edges: a step to the far
        corner and one to the near corner bring both to 0,0 whatever the
        offset was."""
        self.x.xdotool("mousemove", str(self.width - 1), str(self.height - 1))
        self.x.xdotool("mousemove", "0", "0")

    def desktop_shown(self):
        if self.process.poll() is not None:
            raise Failure(f"weston ended with status {self.process.returncode}:\n{self.log_text()}")
        if not os.path.exists(os.path.join(self.runtime, self.socket)):
            return False
        shot = self.x.shot(0, 0, self.width, self.height)
        # Three corners: weston may draw its pointer at the top left corner
        # of its desktop from the start (seen on a machine where the test
        # then waited in vain for the background there).
        corners = ((self.width - 1, 0), (0, self.height - 1), (self.width - 1, self.height - 1))
        return all(shot.pixel(cx, cy) == BACKGROUND for cx, cy in corners)

    def seen(self):
        return (f"socket there: {os.path.exists(os.path.join(self.runtime, self.socket))}; "
                f"windows: {self.x.run('xwininfo', '-root', '-children').stdout.strip()!r}; "
                f"weston's log:\n{self.log_text()}")

    def log_text(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()[-3000:]

    def game_env(self):
        """The environment of a Wayland client of this weston, with no way
        back to X11 (and SDL's silent sound device, so that stderr holds
        only what the game says about the desktop)."""
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket, SDL_VIDEODRIVER="wayland",
                   SDL_AUDIODRIVER="dummy")
        return env

    def stop(self):
        end_process(self.process)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


class ScaledScreen:
    """The game's frame as the X11 checks see a 640 x 480 window at the top
    left: screenshots of weston's desktop taken back to frame pixels (one
    pixel of each scale x scale block), and pointer places in frame pixels
    carried to the desktop's."""

    def __init__(self, x, scale):
        self.x, self.scale = x, scale
        self.env = x.env
        self.last_full = None

    def run(self, *args):
        return self.x.run(*args)

    def shot(self):
        full = self.x.shot(0, 0, WIDTH * self.scale, HEIGHT * self.scale)
        self.last_full = full
        if self.scale == 1:
            return full
        data = bytearray(WIDTH * HEIGHT * 3)
        row_bytes = full.width * 3
        for y in range(HEIGHT):
            row = full.data[y * self.scale * row_bytes:(y * self.scale + 1) * row_bytes]
            out = y * WIDTH * 3
            for channel in range(3):
                data[out + channel:out + WIDTH * 3:3] = row[channel::3 * self.scale]
        return Shot(WIDTH, HEIGHT, bytes(data))

    def xdotool(self, *args):
        if args[:1] == ("mousemove",) and len(args) == 3:
            args = ("mousemove", str(int(args[1]) * self.scale), str(int(args[2]) * self.scale))
        return self.x.xdotool(*args)


class WaylandPlay(Play):
    """The X11 test's checks, played on weston."""

    def __init__(self, args, scale):
        super().__init__(args)
        self.scale = scale
        self.artifacts = os.path.join(args.artifacts, f"wayland-scale-{scale}") if args.artifacts else None

    def check_window(self):
        # No X window to look for: the frame must show at the desktop's
        # top-left corner, and the pointer over it gives it the keyboard.
        self.x.xdotool("mousemove", "320", "240")
        log(f"the game runs on weston (scale {self.scale}), DISPLAY unset")

    def check_enlarged(self):
        bad = enlarged_blocks_uniform(self.x.last_full, self.scale, 0, 0)
        if bad is not None:
            raise Failure(f"--scale {self.scale}: frame pixel {bad} is not one colour over its block")
        log(f"--scale {self.scale}: every frame pixel is a {self.scale}x{self.scale} block of one colour")

    def check_window_move(self):
        """M asks to move the window, which Wayland leaves to the desktop:
        the game says so once, however often M is pressed, and plays on."""
        for _ in range(2):
            self.tap("m", 0.3)
            wait_for(f"the line {MOVE_REFUSED!r} on stderr", lambda: MOVE_REFUSED in self.game.stderr(),
                     seen=lambda: repr(self.game.stderr()[-500:]))
        said = self.game.stderr().count(MOVE_REFUSED)
        if said != 1:
            raise Failure(f"expected {MOVE_REFUSED!r} once on stderr after two presses of M, saw it {said} times")
        wait_for("the status lines still drawn after M",
                 lambda: line_ink_shown(self.font, self.shot(), 420, "WIN32KELDMARKREZUVURAR006"),
                 seen=lambda: self.seen_line(420))
        log("M: the game said once that the desktop does not let it move its window, and plays on")

    def check_help(self):
        """The help screen leaves out M, which cannot move the window here."""
        shot = self.switch_help("help")
        if not line_ink_shown(self.font, shot, 220, "F5-F8 change speed."):
            raise Failure(f"expected the help line 'F5-F8 change speed.' at y=220, read {self.seen_line(220)}")
        if line_ink_shown(self.font, shot, 200, "M move window."):
            raise Failure("expected the help screen to leave out 'M move window.' on Wayland, saw it at y=200")
        self.keep("help")
        log("H shows the help screen without M")
        self.switch_help("status")

    def session(self, checks, recording):
        self.x = None
        xvfb = Xvfb(f"{WIDTH * self.scale + 64}x{HEIGHT * self.scale + 64}x24")
        weston = None
        self.cwd = tempfile.mkdtemp(prefix="keldmark-wayland-play-")
        self.game = None
        try:
            weston = Weston(xvfb, WIDTH * self.scale, HEIGHT * self.scale)
            self.x = ScaledScreen(xvfb, self.scale)
            args = ["--record", recording] + (["--scale", str(self.scale)] if self.scale != 1 else [])
            self.game = Game(self.args.game, weston.game_env(), self.cwd, args)
            self.check_window()
            self.check_start_screen()
            for check in checks:
                check()
            self.check_escape()
            # Nothing else: neither a complaint of the game nor of the
            # libraries under it (SDL's decoration library, left unused, would
            # name the plugins it cannot find at every start).
            unexpected = [line for line in self.game.stderr().splitlines() if line != MOVE_REFUSED]
            if unexpected:
                raise Failure(f"expected nothing on stderr but {MOVE_REFUSED!r}, saw {unexpected}")
        except Failure:
            if self.last_shot is not None and self.artifacts:
                os.makedirs(self.artifacts, exist_ok=True)
                self.last_shot.save_png(os.path.join(self.artifacts, "failure.png"))
            if self.game is not None:
                log("game's stderr:\n" + self.game.stderr())
            if weston is not None:
                log("weston's log:\n" + weston.log_text())
            raise
        finally:
            if self.game is not None:
                self.game.stop()
            if weston is not None:
                weston.stop()
            xvfb.stop()
            shutil.rmtree(self.cwd, ignore_errors=True)


def check_recording(sim, path, keys, buttons):
    """The session's replay plays back headless to the same final state,
    and holds the keys and buttons pressed and the pointer moved."""
    frames, finished, last_hash = replay_file_summary(path)
    if not finished or frames < 60:
        raise Failure(f"expected a finished recording of 60 frames or more, saw {frames} frames, finished={finished}")
    result = run_tool([sim, "--replay", path])
    expected = [f"frames played {frames} of {frames}", "all matching", f"final state hash {last_hash:#018x}"]
    missing = [text for text in expected if text not in result.stdout]
    if result.returncode != 0 or missing:
        raise Failure(f"expected keldmark-sim --replay to say {missing or expected} with status 0, saw status "
                      f"{result.returncode}:\n{result.stdout}{result.stderr}")
    seen = replay_inputs(path)
    lacking = sorted(set(keys) - seen["keys"])
    if lacking or seen["buttons"] & buttons != buttons or len(seen["pointer"]) < 3:
        raise Failure(f"expected the recording to hold the keys {[hex(k) for k in sorted(keys)]}, buttons "
                      f"{buttons:#x} and three pointer places or more; it holds the keys "
                      f"{[hex(k) for k in sorted(seen['keys'])]}, buttons {seen['buttons']:#x} and "
                      f"{len(seen['pointer'])} pointer places")
    log(f"{os.path.basename(path)}: {frames} frames, played back by keldmark-sim to {last_hash:#018x}; "
        f"keys {[hex(k) for k in sorted(seen['keys'])]}, buttons {seen['buttons']:#x}, "
        f"{len(seen['pointer'])} pointer places")


ESCAPE, RIGHT, KEY_M, LEFT_BUTTON = 0x1B, 0x27, 0x4D, 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--text-render", required=True)
    parser.add_argument("--artifacts")
    args = parser.parse_args()
    args.game = os.path.abspath(args.game)
    args.text_render = os.path.abspath(args.text_render)
    recordings = tempfile.mkdtemp(prefix="keldmark-wayland-replays-")
    try:
        # At its own size: pointer, buttons and keys, M, Escape.
        play = WaylandPlay(args, 1)
        path = os.path.join(recordings, "scale-1.kmreplay")
        play.session([play.check_recruiting, play.check_scrolling, play.check_help, play.check_window_move], path)
        check_recording(args.sim, path, {RIGHT, KEY_M, ESCAPE}, LEFT_BUTTON)
        # Twice as large on a desktop of exactly that size: blocks, and the
        # pointer mapped back to the frame's pixels.
        play = WaylandPlay(args, 2)
        path = os.path.join(recordings, "scale-2.kmreplay")
        play.session([play.check_enlarged, play.check_cursor_cell, play.check_scrolling], path)
        check_recording(args.sim, path, {RIGHT, ESCAPE}, 0)
    except Failure as failure:
        print(f"FAILED: {failure}", flush=True)
        return 1
    finally:
        shutil.rmtree(recordings, ignore_errors=True)
    print("passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

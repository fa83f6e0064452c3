#!/usr/bin/env python3
"""End-to-end test of the box the game shows when it finds no picture at
all: while the box is shown the game cannot take events, but a request to
quit made meanwhile is not lost.

- SIGTERM while the box is shown: the box goes and the game ends with
  status 0, with nobody closing the box.
- The window's close button (a WM_DELETE_WINDOW request, sent by the
  close_request helper) while the box is shown: as soon as the box is
  closed (Return), the game ends with status 0.

The game runs from a scratch folder that holds nothing but a copy of its
executable, so it finds no picture. Only the standard library is used;
every wait polls with a deadline.
"""

import argparse
import os
import shutil
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from keldmark_e2e import Failure, Game, Xvfb, log, run_tool, wait_for  # noqa: E402

BOX_TITLE = "Keldmark: no pictures"


def box_window(x):
    """The id of the box's window, or None."""
    for line in x.run("xwininfo", "-root", "-tree").stdout.splitlines():
        if f'"{BOX_TITLE}"' in line:
            return line.split()[0]
    return None


class BoxSession:
    """An X server and the game on it without pictures, its box shown."""

    def __init__(self, executable):
        self.x = Xvfb()
        self.folder = tempfile.mkdtemp(prefix="keldmark-box-")
        self.game = None
        try:
            copy = os.path.join(self.folder, "keldmark")
            shutil.copy2(executable, copy)
            env = dict(self.x.env, SDL_AUDIODRIVER="dummy")
            self.game = Game(copy, env, self.folder)
            self.box = wait_for(f"the box {BOX_TITLE!r}", lambda: box_window(self.x), seen=self.seen)
        except BaseException:
            self.close()
            raise

    def seen(self):
        return (f"game running: {self.game.process.poll() is None}; its stderr:\n{self.game.stderr()}"
                if self.game else "no game")

    def ends_with_status_0(self, after):
        status = self.game.wait_exit()
        if status != 0:
            raise Failure(f"expected the game to end with status 0 {after}, saw status {status}:\n"
                          + self.game.stderr())
        wait_for("the box gone with the game", lambda: box_window(self.x) is None,
                 seen=lambda: f"the box {box_window(self.x)} is still shown")

    def close(self):
        if self.game is not None:
            self.game.stop()
        self.x.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None and self.game is not None:
            log("game's stderr:\n" + self.game.stderr())
        self.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--close-request", required=True, help="the close_request helper")
    args = parser.parse_args()
    try:
        with BoxSession(os.path.abspath(args.game)) as s:
            s.game.process.send_signal(signal.SIGTERM)
            s.ends_with_status_0("after SIGTERM while its box was shown")
            log("SIGTERM while the box was shown: the box went and the game ended with status 0")

        with BoxSession(os.path.abspath(args.game)) as s:
            window = wait_for("the KELDMARK window",
                              lambda: s.x.run("xdotool", "search", "--name", "^KELDMARK$").stdout.split())[0]
            sent = run_tool([args.close_request, window], env=s.x.env)
            if sent.returncode != 0:
                raise Failure(f"close_request {window} failed with status {sent.returncode}: {sent.stderr}")
            s.x.xdotool("windowfocus", s.box, "key", "Return")
            s.ends_with_status_0("when its box was closed after a press of the window's close button")
            log("the close button pressed while the box was shown: the game ended as the box was closed")
    except Failure as failure:
        print(f"FAILED: {failure}", flush=True)
        return 1
    print("passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

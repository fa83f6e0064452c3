#!/usr/bin/env python3
"""usage: window_frame_rate.py GAME SECONDS [GAME OPTION...]

Starts the real game on the X display of $DISPLAY, in the current folder,
lets it run two seconds past its first frames, then counts its frames over
SECONDS (read from the running game's memory, as the window tests do) and
prints one line: the frames a second and the load average over the last
minute when the count ended. The frame rate of a real window depends on what
else the machine does, so it is measured here, in the benchmark, beside the
load, and not judged in the tests.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from window_e2e import Game  # noqa: E402
from keldmark_e2e import wait_for  # noqa: E402


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    game = Game(sys.argv[1], sys.argv[3:], dict(os.environ), os.getcwd())
    try:
        wait_for("the first frames", lambda: game.read_int("frame_counter") > 5)
        time.sleep(2)
        t0, f0 = time.monotonic(), game.read_int("frame_counter")
        time.sleep(float(sys.argv[2]))
        f1, t1 = game.read_int("frame_counter"), time.monotonic()
        load = open("/proc/loadavg").read().split()[0]
    finally:
        game.stop()
    print(f"{(f1 - f0) / (t1 - t0):.2f} {load}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Network games through the test relay (tests/net/lossy_relay.py) at a
120 ms round trip and several losses, each side paced at 60 frames a
second: how the input delay settles and how many frames waited for the
other side's orders.

usage: bench/steady_delay.py SIM [--games N] [--frames N] [--losses 0,5,10]
                             [--parallel N] [--rows]

For each loss it prints the delay each game ended at (median, least, most),
the largest change of it, and the share of frames that waited (median and
most over the games' two sides). Goal at 5% loss: the delay the same within
2 frames from game to game, and waiting under 2% of frames. --rows prints
the same as `--row` arguments of keldmark_bench instead, one a line
(scripts/bench.sh).
"""
import argparse
import os
import re
import statistics
import sys
import threading

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "net"))
from lossy_relay import LossyRelay  # noqa: E402
from net_processes import Scene  # noqa: E402

GAME_LIMIT = 600


def one_game(sim, loss, index, frames):
    """(start delay, end delay, changes, [waited share of each side])."""
    with Scene(sim) as scene:
        paced = ["--fps", "60", "--frames", str(frames), "--trace", "600"]
        host, port = scene.start_host(f"host-{loss}-{index}", ["--seed", str(1766003000 + index),
                                                               "--player", f"random:{index * 2 + 1}"] + paced)
        relay = LossyRelay(port, seed=1000 * loss + index, delay_ms=60, jitter_ms=4, drop=loss / 100, duplicate=0,
                           hold_back=0)
        scene.on_exit(relay.stop)
        guest = scene.start_guest(f"guest-{loss}-{index}", relay.port, ["--player", f"random:{index * 2 + 2}"] + paced)
        for side in (host, guest):
            side.wait_exit(GAME_LIMIT)
        start = re.search(r"input delay (\d+) frames \(round trip", host.stderr())
        changes = re.findall(r"input delay (\d+) frames from frame (\d+)", host.stderr())
        shares = []
        end = None
        for side in (host, guest):
            found = re.search(r"(\d+) of (\d+) frames waited for the other side; input delay (\d+) frames at the end",
                              side.stderr())
            if found is None:
                raise RuntimeError(f"no summary from {side.describe()}")
            shares.append(int(found.group(1)) / max(1, int(found.group(2))))
            end = int(found.group(3))
        return int(start.group(1)) if start else None, end, [int(d) for d, _ in changes], shares


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("sim", help="keldmark-sim")
    parser.add_argument("--games", type=int, default=5)
    parser.add_argument("--frames", type=int, default=3600)
    parser.add_argument("--losses", default="0,5,10")
    parser.add_argument("--parallel", type=int, default=3)
    parser.add_argument("--rows", action="store_true")
    args = parser.parse_args()
    losses = [int(x) for x in args.losses.split(",")]
    results = {loss: [] for loss in losses}
    jobs = [(loss, i) for loss in losses for i in range(args.games)]
    lock = threading.Lock()

    def worker():
        while True:
            with lock:
                if not jobs:
                    return
                loss, i = jobs.pop(0)
            try:
                r = one_game(args.sim, loss, i, args.frames)
            except Exception as e:  # a game that failed is reported, the rest go on
                print(f"loss {loss}% game {i}: failed: {e}", file=sys.stderr)
                continue
            with lock:
                results[loss].append(r)
                if not args.rows:
                    print(f"loss {loss}% game {i}: delay {r[0]} -> {r[1]} via {r[2]}, waited "
                          f"{', '.join(f'{100 * s:.2f}%' for s in r[3])}", flush=True)

    threads = [threading.Thread(target=worker) for _ in range(args.parallel)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for loss in losses:
        games = results[loss]
        if not games:
            continue
        ends = [g[1] for g in games]
        shares = [s for g in games for s in g[3]]
        delay = f"{statistics.median(ends):g} ({min(ends)}-{max(ends)})"
        waited = f"{100 * statistics.median(shares):.2f} (max {100 * max(shares):.2f})"
        if args.rows:
            # Each argument of keldmark_bench on a line of its own.
            print(f"--row\nrelay at 120 ms round trip, {loss}% loss, 60 fps: input delay at the end, median (range)"
                  f"|frames|{delay}")
            print(f"--row\n  frames that waited, median (most) over {len(games)} games' sides (target under 2)"
                  f"|%|{waited}")
        else:
            print(f"loss {loss:>2}%: {len(games)} games of {args.frames} frames: delay at the end {delay} frames; "
                  f"frames waited {waited} %")
    return 0


if __name__ == "__main__":
    sys.exit(main())

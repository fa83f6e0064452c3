#!/usr/bin/env python3
"""Watching network games of the real programs, over 127.0.0.1 only.

    watch_games.py SCENARIO --sim SIM_TEST --replay-sim SIM [--meet KELDMARK_MEET]

SIM_TEST is keldmark-sim built with the test switches, SIM the players'
keldmark-sim (it plays the recordings back). Each scenario is one test; it
prints what it checked, and exits with status 1 naming what it expected and
what it saw.
"""
import argparse
import re
import signal
import subprocess
import sys
import time

from meet_games import host_with_code, start_server
from net_games import (GAME_LIMIT, NEWS_LIMIT, expect_same_output, finish_pair, guest_args, host_args,
                       replay_check, summary_number, traces)
from net_processes import Failure, Scene, wait_until

# As many watchers as a game takes (frame_sender.h).
WATCHERS_MAX = 8

SCENARIOS = {}


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function


def start_watcher(scene, name, port, extra=()):
    return scene.start(name, [scene.sim, "--watch", f"127.0.0.1:{port}", "--trace", "600"] + list(extra))


def watching(host, count):
    """Waits until the host has taken `count` watchers."""
    return host.wait_for_stderr(rf"watches \({count} watching\)", NEWS_LIMIT, f"the host to take watcher {count}")


def expect_watched_all(watcher, host_output):
    watcher.expect_exit(0, GAME_LIMIT)
    expect_same_output(watcher.name, watcher.stdout(), "the host", host_output)
    watcher.wait_for_stderr(r"the game ended after frame \d+", NEWS_LIMIT)




@scenario
def watch_from_start(args):
    """A watcher there before the guest, the computer at the host's level
    (hard): it prints the players' summary and traces, and its recording (a
    watched game) plays back to their last trace's hash."""
    with Scene(args.sim) as scene:
        host, port = scene.start_host("host", host_args(1766002401, "random:41", 6000, extra=["--computer", "hard"]))
        record = scene.path("watcher.kmreplay")
        watcher = start_watcher(scene, "watcher", port, ["--record", record])
        watching(host, 1)
        guest = scene.start_guest("guest", port, guest_args("random:42", 6000))
        output = finish_pair(host, guest)
        expect_watched_all(watcher, output)
        if "\ncomputer hard\n" not in output:
            raise Failure(f"expected the summaries to name the host's level, 'computer hard'; saw {output!r}")
        last = traces(output)[-1].split()[2]
        final = replay_check(scene, args.replay_sim, record, watcher)
        if final != last:
            raise Failure(f"expected the watcher's recording to end at the last trace's hash {last}; saw {final}")
        print(f"the watcher printed what both players printed ({len(traces(output))} traces); "
              f"its recording replays to {final}")


@scenario
def watch_late(args):
    """A watcher that comes late (some 1600 frames into a paced game) catches
    up from frame 1 and then follows it to its end."""
    with Scene(args.sim) as scene:
        host, port = scene.start_host("host", host_args(1766002402, "random:43", 6000, extra=["--fps", "200"]))
        guest = scene.start_guest("guest", port, guest_args("random:44", 6000, extra=["--fps", "200"]))
        host.wait_for_stderr(r"the game begins", NEWS_LIMIT)
        # Late: the game has run for a while (its frame is checked below).
        time.sleep(8)
        watcher = start_watcher(scene, "watcher", port)
        line = watching(host, 1)
        joined_at = int(re.search(r"from frame (\d+) of the game on", line).group(1))
        if joined_at < 600:
            raise Failure(f"expected the watcher to come at frame 600 or later of the game; {line!r}")
        output = finish_pair(host, guest)
        expect_watched_all(watcher, output)
        print(f"the late watcher caught up and printed what both players printed ({len(traces(output))} traces)")


def expect_players_agree_despite(scene, host, guest, watcher, host_line, watcher_line):
    host.wait_for_stderr(host_line, NEWS_LIMIT, "the host to drop the watcher")
    watcher.expect_exit(1, NEWS_LIMIT)
    watcher.wait_for_stderr(watcher_line, NEWS_LIMIT)
    if not host.running() or not guest.running():
        raise Failure(f"expected the players to be still playing when the watcher was dropped; "
                      f"{host.describe()}, {guest.describe()}")
    output = finish_pair(host, guest)
    if summary_number(output, r"^frames run (\d+)$") != 9000:
        raise Failure(f"expected the players to run all 9000 frames; saw {output[:300]!r}")


@scenario
def watch_behind(args):
    """A watcher that stops running frames at frame 600 is dropped, saying so
    on both sides, while the players play on to their end."""
    with Scene(args.sim) as scene:
        host, port = scene.start_host("host", host_args(1766002403, "random:45", 9000, extra=["--fps", "300"]))
        watcher = start_watcher(scene, "watcher", port, ["--test-watch-stall-at", "600"])
        watching(host, 1)
        guest = scene.start_guest("guest", port, guest_args("random:46", 9000, extra=["--fps", "300"]))
        expect_players_agree_despite(scene, host, guest, watcher,
                                     r"dropped watcher 127\.0\.0\.1:\d+: fell too far behind$",
                                     r"the host dropped this watcher after frame 600: it fell too far behind")
        print("the stalled watcher was dropped at frame 600 and the players ran all 9000 frames")


@scenario
def watch_orders(args):
    """A watcher that sends orders is dropped; the players play on."""
    with Scene(args.sim) as scene:
        host, port = scene.start_host("host", host_args(1766002404, "random:47", 9000, extra=["--fps", "300"]))
        watcher = start_watcher(scene, "watcher", port, ["--test-watch-orders-at", "300"])
        watching(host, 1)
        guest = scene.start_guest("guest", port, guest_args("random:48", 9000, extra=["--fps", "300"]))
        expect_players_agree_despite(scene, host, guest, watcher,
                                     r"dropped watcher 127\.0\.0\.1:\d+: sent orders, and a watcher gives none$",
                                     r"the host dropped this watcher after frame \d+: it sent what a watcher may not")
        print("the watcher that sent orders was dropped and the players ran all 9000 frames")


@scenario
def watch_out_of_step(args):
    """A watcher whose state parts from the game's after frame 300 (one gold
    more for empire 0) is dropped at the next hash, frame 360, with one line
    on each side naming the frame and both hashes; the players play on."""
    with Scene(args.sim) as scene:
        host, port = scene.start_host("host", host_args(1766002406, "random:51", 9000, extra=["--fps", "300"]))
        watcher = start_watcher(scene, "watcher", port, ["--test-watch-desync-at", "300"])
        watching(host, 1)
        guest = scene.start_guest("guest", port, guest_args("random:52", 9000, extra=["--fps", "300"]))
        expect_players_agree_despite(
            scene, host, guest, watcher,
            r"dropped watcher 127\.0\.0\.1:\d+: out of step at frame 360 \(state hash (0x[0-9a-f]{16}) there, "
            r"(0x[0-9a-f]{16}) here\)$",
            r"the host dropped this watcher after frame \d+: out of step with the game at frame 360 \(state hash "
            r"(0x[0-9a-f]{16}) here, (0x[0-9a-f]{16}) there\)")
        host_line = re.search(r"out of step at frame 360 \(state hash (0x\w+) there, (0x\w+) here\)",
                              host.stderr())
        watcher_line = re.search(r"at frame 360 \(state hash (0x\w+) here, (0x\w+) there\)", watcher.stderr())
        if host_line.groups() != watcher_line.groups() or host_line.group(1) == host_line.group(2):
            raise Failure(f"expected both sides to name the same two different hashes of frame 360; the host says "
                          f"{host_line.group(0)!r}, the watcher {watcher_line.group(0)!r}")
        print(f"the watcher out of step was dropped at frame 360 ({host_line.group(1)} there, "
              f"{host_line.group(2)} here) and the players ran all 9000 frames")


@scenario
def watch_crowd(args):
    """Eight watchers take a game and a ninth is refused, saying why on both
    sides; all eight print what the players print. An invite code is
    refused at once by --watch."""
    with Scene(args.sim) as scene:
        host, port = scene.start_host("host", host_args(1766002405, "random:49", 3000))
        watchers = []
        for n in range(1, WATCHERS_MAX + 1):
            watchers.append(start_watcher(scene, f"watcher{n}", port))
            watching(host, n)
        ninth = start_watcher(scene, "watcher9", port)
        ninth.expect_exit(1, NEWS_LIMIT)
        ninth.wait_for_stderr(rf"cannot watch 127\.0\.0\.1:{port}: {WATCHERS_MAX} are watching that game already",
                              NEWS_LIMIT)
        host.wait_for_stderr(rf"refused a watcher from 127\.0\.0\.1:\d+: {WATCHERS_MAX} are watching already",
                             NEWS_LIMIT)
        guest = scene.start_guest("guest", port, guest_args("random:50", 3000))
        output = finish_pair(host, guest)
        for w in watchers:
            expect_watched_all(w, output)
        print(f"{WATCHERS_MAX} watchers printed what the players printed; the ninth was refused")


@scenario
def watch_through_meeting(args):
    """A game met through an invite code, watched with the same code: one
    watcher before the guest joins, one some 1600 frames into the game (its
    host keeps the game on the server while it plays); both print what the
    players print and the server relays nothing. A game whose host does not
    keep it (--rejoin-wait 0) cannot be watched by its code once it began:
    the watcher says so at once and names the way that works."""
    if args.meet is None:
        raise Failure("expected --meet KELDMARK_MEET for a game met through an invite code")
    frames = 6000
    with Scene(args.sim) as scene:
        server, address = start_server(scene, args.meet)
        paced = ["--fps", 200]
        host, code = host_with_code(scene, args.sim, "host", address,
                                    ["--rejoin-wait", 60] + host_args(1766002406, "random:51", frames, extra=paced))
        early = scene.start("early", [args.sim, "--watch", code, "--meet", address, "--trace", 600])
        early.wait_for_stderr(rf"watching {code} \(127\.0\.0\.1:\d+\), input delay|connected to {code} "
                              rf"\(127\.0\.0\.1:\d+\); waiting for the game to begin", NEWS_LIMIT,
                              "the early watcher to reach the host")
        watching(host, 1)
        guest = scene.start("guest", [args.sim, "--join", code, "--meet", address, "--rejoin-wait", 60]
                            + guest_args("random:52", frames, extra=paced))
        host.wait_for_stderr(r"the game begins", NEWS_LIMIT)
        server.wait_for_stderr(rf"game {code}: began, connected directly .*; kept while its host plays", NEWS_LIMIT,
                               "the server to keep the game")
        # Late: the game has run for a while (its frame is checked below).
        time.sleep(8)
        late = scene.start("late", [args.sim, "--watch", code.lower(), "--meet", address, "--trace", 600])
        line = watching(host, 2)
        joined_at = int(re.search(r"from frame (\d+) of the game on", line).group(1))
        if joined_at < 600:
            raise Failure(f"expected the late watcher to come at frame 600 or later of the game; {line!r}")
        output = finish_pair(host, guest)
        for watcher in (early, late):
            expect_watched_all(watcher, output)
            if watcher.stderr_line(rf"asking the meeting server {re.escape(address)} for the game of {code} to "
                                   rf"watch it") is None:
                raise Failure(f"expected {watcher.name} to ask the meeting server for {code}; {watcher.describe()}")
        # The watchers never went through the relay.
        server.signal(signal.SIGTERM)
        server.wait_for_stderr(rf"game {code}: server stopped after \d+ s; .*, nothing relayed", NEWS_LIMIT,
                               "the server to say it relayed nothing")
    print(f"two watchers of {code} (one from frame {joined_at}) printed what the players printed; nothing was "
          f"relayed")


@scenario
def watch_code_not_kept(args):
    """A game whose host does not keep it on the meeting server (--rejoin-wait
    0) cannot be watched by its code once it began, nor can a code no game
    has: the watcher says why at once and exits with status 1."""
    if args.meet is None:
        raise Failure("expected --meet KELDMARK_MEET for a game met through an invite code")
    with Scene(args.sim) as scene:
        server, address = start_server(scene, args.meet)
        paced = ["--fps", 100]
        host, code = host_with_code(scene, args.sim, "host", address,
                                    ["--rejoin-wait", 0] + host_args(1766002408, "random:53", 3000, extra=paced))
        guest = scene.start("guest", [args.sim, "--join", code, "--meet", address, "--rejoin-wait", 0]
                            + guest_args("random:54", 3000, extra=paced))
        host.wait_for_stderr(r"the game begins", NEWS_LIMIT)
        server.wait_for_stderr(rf"game {code}: began, connected directly", NEWS_LIMIT, "the server to end the code")
        cases = [(code, rf"cannot watch {code}: its game has begun, and its host does not keep it on the meeting "
                        rf"server \(it plays with --rejoin-wait 0\); watch it at the host's address and port$"),
                 ("222222" if code != "222222" else "333333", r"cannot watch \w+: no game has this invite code$")]
        for asked, expected in cases:
            watcher = scene.start(f"watcher-{asked}", [args.sim, "--watch", asked, "--meet", address])
            watcher.expect_exit(1, NEWS_LIMIT)
            watcher.wait_for_stderr(expected, NEWS_LIMIT, f"the watcher of {asked} to say why it cannot watch")
        if "watches (" in host.stderr():
            raise Failure(f"expected the host to take no watcher; {host.describe()}")
        finish_pair(host, guest)
    print(f"--watch {code} after its game began (not kept) and an unknown code: each refused at once, saying why")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--sim", required=True, help="keldmark-sim built with the test switches")
    parser.add_argument("--replay-sim", required=True, help="keldmark-sim, to play recordings back")
    parser.add_argument("--meet", help="keldmark-meet, for the games met through an invite code")
    args = parser.parse_args()
    try:
        SCENARIOS[args.scenario](args)
    except Failure as failure:
        print(f"FAILED {args.scenario}: {failure}")
        return 1
    print(f"passed {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Coming back into a network game after a drop, with the real programs over
127.0.0.1 only.

    rejoin_games.py SCENARIO --sim SIM_TEST --replay-sim SIM [--meet KELDMARK_MEET]

The guest is killed (SIGKILL) mid-game; the host, which waits for it
(--rejoin-wait), must pause, take it back when it runs --continue on its
recording, send it the frames it missed, and play the game out with it:
both sides' trace lines and final state hashes agree and both recordings
play back. Refusals (after the wait ran out, a stranger without the
secret) and a guest that quits on purpose (not waited for) are checked
too; and a game met through an invite code (KELDMARK_MEET on loopback),
come back to through the same meeting server, directly or by its relay. Each scenario prints what it checked and exits with status 1 naming
what it expected and what it saw.
"""
import argparse
import os
import re
import signal
import struct
import sys
import time
import zlib

from net_games import GAME_LIMIT, NEWS_LIMIT, SILENCE_LIMIT, guest_args, host_args, replay_check
from net_processes import Failure, Scene, wait_until
from meet_games import CODE, start_server

SCENARIOS = {}
# A short game, paced so that it lasts while a side drops and comes back.
FRAMES = 6000
PACE = ["--fps", 300]
PLAYERS = ["random:71", "random:72"]
# The two sides as the meeting server logs them.
SIDES = r"127\.0\.0\.1:\d+, guest 127\.0\.0\.1:\d+"


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function


def traces(program):
    return [line for line in program.stdout().splitlines() if line.startswith("trace ")]


def final_hash(program):
    line = program.wait_for_stderr(r"recorded .*final state hash", NEWS_LIMIT, "the recording's final hash")
    return line.rsplit(" ", 1)[1]


def recorded_size(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def start_game(scene, name, wait, guest_frames=FRAMES):
    files = {s: scene.path(f"{name}-{s}.kmreplay") for s in ("host", "guest")}
    host, port = scene.start_host(f"{name}-host", host_args(1766002404, PLAYERS[0], FRAMES,
                                                           extra=PACE + ["--rejoin-wait", wait, "--record",
                                                                         files["host"]]))
    guest = scene.start_guest(f"{name}-guest", port, guest_args(PLAYERS[1], guest_frames,
                                                                extra=PACE + ["--record", files["guest"]]))
    host.wait_for_stderr(r"the game begins", NEWS_LIMIT)
    return host, guest, files


def kill_when_recorded(program, path, size):
    """SIGKILL once the recording passed `size` bytes (what reached the disk)."""
    wait_until(lambda: recorded_size(path) > size, GAME_LIMIT, f"{path} to pass {size} bytes", program.describe)
    if not program.running():
        raise Failure(f"expected {program.name} still playing when it is killed; {program.describe()}")
    program.signal(signal.SIGKILL)
    program.wait_exit(NEWS_LIMIT)


def host_waits(host, wait):
    return host.wait_for_stderr(rf"the other player lost the connection \(silent for [\d.]+ s\) at frame \d+: "
                                rf"waiting {wait} s for them to come back$", SILENCE_LIMIT, "the host to wait")


def come_back(scene, name, recording, new_recording):
    return scene.start(name, [scene.sim, "--continue", recording, "--player", PLAYERS[1], "--frames", FRAMES,
                              "--trace", 600, "--record", new_recording] + PACE)


def expect_one_game(scene, replay_sim, host, host_file, returner, returner_file, frames=FRAMES):
    """Both sides played the game out as one: the same trace lines (the
    returner's count its recording's frames first), the same final state,
    and both recordings play back whole."""
    host.expect_exit(0, GAME_LIMIT)
    returner.expect_exit(0, GAME_LIMIT)
    ours, theirs = traces(host), traces(returner)
    if len(ours) != frames // 600 or ours != theirs:
        raise Failure(f"expected the same {frames // 600} trace lines on both sides; host {ours}, returner {theirs}")
    h, r = final_hash(host), final_hash(returner)
    if h != r:
        raise Failure(f"expected both sides to end in the same state; host {h}, returner {r}")
    replay_check(scene, replay_sim, host_file, host)
    replay_check(scene, replay_sim, returner_file, returner)
    return h


def killed_and_back(args, name, kill_after_bytes):
    with Scene(args.sim) as scene:
        host, guest, files = start_game(scene, name, 120)
        kill_when_recorded(guest, files["guest"], kill_after_bytes)
        host_waits(host, 120)
        if not host.running():
            raise Failure(f"expected the host to wait; {host.describe()}")
        back_file = scene.path(f"{name}-back.kmreplay")
        back = come_back(scene, f"{name}-back", files["guest"], back_file)
        line = host.wait_for_stderr(r"the other player came back from 127\.0\.0\.1:\d+ at frame \d+ \(\d+ frames sent\); "
                                    r"play resumes$", NEWS_LIMIT, "the host to take the guest back")
        caught = back.wait_for_stderr(r"caught up with \d+ frames", NEWS_LIMIT, "the returner to catch up")
        final = expect_one_game(scene, args.replay_sim, host, files["host"], back, back_file)
        print(f"killed after {kill_after_bytes} bytes: {line.split(': ', 1)[1]}; {caught.split(': ', 1)[1]}; "
              f"both ended at {final} and both recordings replay")


@scenario
def guest_killed_early(args):
    killed_and_back(args, "early", 600)


@scenario
def guest_killed_late(args):
    killed_and_back(args, "late", 25000)


@scenario
def second_drop(args):
    """The guest drops, comes back, drops again and comes back again from its
    second recording."""
    with Scene(args.sim) as scene:
        host, guest, files = start_game(scene, "twice", 120)
        kill_when_recorded(guest, files["guest"], 8000)
        host_waits(host, 120)
        first_file = scene.path("twice-back1.kmreplay")
        first = come_back(scene, "twice-back1", files["guest"], first_file)
        host.wait_for_stderr(r"the other player came back", NEWS_LIMIT, "the host to take the guest back")
        size = recorded_size(first_file)
        kill_when_recorded(first, first_file, max(size, 8000) + 15000)
        wait_until(lambda: len(re.findall(r"waiting 120 s for them", host.stderr())) == 2, SILENCE_LIMIT,
                   "the host to wait a second time", host.describe)
        second_file = scene.path("twice-back2.kmreplay")
        second = come_back(scene, "twice-back2", first_file, second_file)
        wait_until(lambda: len(re.findall(r"the other player came back", host.stderr())) == 2, NEWS_LIMIT,
                   "the host to take the guest back a second time", host.describe)
        final = expect_one_game(scene, args.replay_sim, host, files["host"], second, second_file)
        print(f"dropped twice and came back twice; both ended at {final}")


@scenario
def wait_over(args):
    """Coming back after the wait ran out is refused with a clear line; the
    host played on without the guest."""
    with Scene(args.sim) as scene:
        host, guest, files = start_game(scene, "late-back", 2)
        kill_when_recorded(guest, files["guest"], 3000)
        host_waits(host, 2)
        host.wait_for_stderr(r"stopped waiting for the other player to come back$", NEWS_LIMIT, "the wait to run out")
        back = come_back(scene, "late-back-back", files["guest"], scene.path("late-back-back.kmreplay"))
        back.expect_exit(1, NEWS_LIMIT)
        back.wait_for_stderr(r"cannot come back to 127\.0\.0\.1:\d+: the other player stopped waiting; the game went "
                             r"on without this side$", NEWS_LIMIT)
        host.wait_for_stderr(r"refused the other player from 127\.0\.0\.1:\d+: it came back after the wait ran out$",
                             NEWS_LIMIT)
        host.expect_exit(0, GAME_LIMIT)
        print("came back after the 2 s wait: refused on both sides with a clear line; the host played on")


def with_other_secret(source, target):
    """The recording with one bit of its secret changed: a stranger who
    claims the place."""
    blob = bytearray(open(source, "rb").read())
    blob[68] ^= 1
    blob[188:192] = struct.pack("<I", zlib.crc32(bytes(blob[:188])) & 0xFFFFFFFF)
    open(target, "wb").write(bytes(blob))


@scenario
def stranger(args):
    """During the wait, a player without the game's secret is refused as a
    third player; the one who left then comes back and plays the game out."""
    with Scene(args.sim) as scene:
        host, guest, files = start_game(scene, "stranger", 120)
        kill_when_recorded(guest, files["guest"], 8000)
        host_waits(host, 120)
        forged = scene.path("stranger-forged.kmreplay")
        with_other_secret(files["guest"], forged)
        other = come_back(scene, "stranger-other", forged, scene.path("stranger-other-new.kmreplay"))
        other.expect_exit(1, NEWS_LIMIT)
        other.wait_for_stderr(r"cannot come back to 127\.0\.0\.1:\d+: the game there does not take this side back",
                              NEWS_LIMIT)
        host.wait_for_stderr(r"refused a third player from 127\.0\.0\.1:\d+: this game has two players$", NEWS_LIMIT)
        if not host.running():
            raise Failure(f"expected the host still waiting after the stranger; {host.describe()}")
        back_file = scene.path("stranger-back.kmreplay")
        back = come_back(scene, "stranger-back", files["guest"], back_file)
        final = expect_one_game(scene, args.replay_sim, host, files["host"], back, back_file)
        print(f"a stranger with another secret refused as a third player; the guest came back; both ended at {final}")


@scenario
def clean_quit(args):
    """A guest that quits on purpose (its frames ran out) is not waited for:
    the computer takes empire 1 back at once."""
    with Scene(args.sim) as scene:
        host, guest, files = start_game(scene, "quit", 120, guest_frames=1500)
        guest.expect_exit(0, GAME_LIMIT)
        host.wait_for_stderr(r"the other player left at frame \d+; the computer plays empire 1 again$", NEWS_LIMIT,
                             "the host to play on at once")
        host.expect_exit(0, GAME_LIMIT)
        if host.stderr_line(r"waiting \d+ s for them to come back"):
            raise Failure(f"expected no wait for a guest that quit; {host.describe()}")
        print("a guest that quit was not waited for: the computer took empire 1 back")


def come_back_through_meeting(args, name, relayed):
    """A game met through an invite code; the guest is killed, the host
    waits and reopens its code on the server; a stranger who knows the code
    (a recording with another secret) is refused as a third player; the
    guest comes back through the server with the same code and both play
    the game out as one."""
    if args.meet is None:
        raise Failure("expected --meet KELDMARK_MEET for a game met through an invite code")
    # Through the relay at 60 frames a second, as players go: at the pace of
    # the other tests a side sends more than the relay carries for a game.
    frames = 2400 if relayed else FRAMES
    extra = ["--fps", 60, "--test-ignore-punches"] if relayed else PACE
    with Scene(args.sim) as scene:
        server, address = start_server(scene, args.meet)
        files = {s: scene.path(f"{name}-{s}.kmreplay") for s in ("host", "guest")}
        host = scene.start(f"{name}-host", [args.sim, "--host", "--meet", address, "--rejoin-wait", 120, "--record",
                                            files["host"]] + host_args(1766002405, PLAYERS[0], frames, extra=extra))
        code = re.search(CODE, host.wait_for_stderr(CODE, NEWS_LIMIT, "its invite code")).group(1)
        guest = scene.start(f"{name}-guest", [args.sim, "--join", code, "--meet", address, "--record", files["guest"]]
                            + guest_args(PLAYERS[1], frames, extra=extra))
        host.wait_for_stderr(r"the game begins", NEWS_LIMIT)
        how = "through the relay" if relayed else "connected directly"
        server.wait_for_stderr(rf"game {code}: began, {how} \(host {SIDES}\); kept while its host plays", NEWS_LIMIT,
                               f"the server to keep the game ({how})")
        kill_when_recorded(guest, files["guest"], 8000)
        host_waits(host, 120)
        if not relayed:
            forged = scene.path(f"{name}-forged.kmreplay")
            with_other_secret(files["guest"], forged)
            other = come_back(scene, f"{name}-stranger", forged, scene.path(f"{name}-stranger-new.kmreplay"))
            other.expect_exit(1, NEWS_LIMIT)
            other.wait_for_stderr(rf"cannot come back to {code}: the game there does not take this side back",
                                  NEWS_LIMIT, "the stranger to be refused")
            host.wait_for_stderr(r"refused a third player from 127\.0\.0\.1:\d+: this game has two players$",
                                 NEWS_LIMIT, "the host to refuse the stranger")
        back_file = scene.path(f"{name}-back.kmreplay")
        back = scene.start(f"{name}-back", [args.sim, "--continue", files["guest"], "--player", PLAYERS[1], "--frames",
                                            frames, "--trace", 600, "--record", back_file] + extra)
        back.wait_for_stderr(rf"asking the meeting server 127\.0\.0\.1:\d+ for the game of {code} again", NEWS_LIMIT)
        line = host.wait_for_stderr(r"the other player came back from 127\.0\.0\.1:\d+ at frame \d+ \(\d+ frames "
                                    r"sent\); play resumes$", NEWS_LIMIT, "the host to take the guest back")
        if relayed and back.stderr_line(r"coming back through the relay$") is None:
            raise Failure(f"expected the returner to come back through the relay; {back.describe()}")
        server.wait_for_stderr(rf"game {code}: the guest came back, {how} \(host {SIDES}\)", NEWS_LIMIT,
                               f"the server to see the guest come back ({how})")
        final = expect_one_game(scene, args.replay_sim, host, files["host"], back, back_file, frames)
        print(f"code {code}, {how}: {line.split(': ', 1)[1]}; both ended at {final} and both recordings replay")


@scenario
def through_meeting(args):
    come_back_through_meeting(args, "met", relayed=False)


@scenario
def through_meeting_relay(args):
    come_back_through_meeting(args, "met-relayed", relayed=True)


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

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
too; a game met through an invite code (KELDMARK_MEET on loopback), come
back to through the same meeting server, directly or by its relay. A link
that goes silent both ways (blocked in the test relay) makes both sides
pause: the guest dials the host again by itself and the two meet again,
whichever of them ran further, also in a game met through an invite code
(its host stopped for a while), where it asks the meeting server again; a
guest whose host was killed tries for its wait and plays on alone, or
meets the host again when that comes back with --continue on its own
recording (early, late in a block and far behind, twice, too late, and
through the meeting server, punched through and by the relay). Each
scenario prints what it checked and exits with status 1 naming what it
expected and what it saw.
"""
import argparse
import os
import re
import signal
import struct
import sys
import time
import zlib

from lossy_relay import LossyRelay
from net_games import GAME_LIMIT, NEWS_LIMIT, SILENCE_LIMIT, guest_args, host_args, replay, replay_check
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


def expect_one_game(scene, replay_sim, host, host_file, returner, returner_file, frames=FRAMES, name="returner"):
    """Both sides played the game out as one: the same trace lines (the
    returner's count its recording's frames first), the same final state,
    and both recordings play back whole."""
    host.expect_exit(0, GAME_LIMIT)
    returner.expect_exit(0, GAME_LIMIT)
    ours, theirs = traces(host), traces(returner)
    if len(ours) != frames // 600 or ours != theirs:
        raise Failure(f"expected the same {frames // 600} trace lines on both sides; host {ours}, {name} {theirs}")
    h, r = final_hash(host), final_hash(returner)
    if h != r:
        raise Failure(f"expected both sides to end in the same state; host {h}, {name} {r}")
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


# A game at the window's pace through a relay whose link is cut for longer
# than either side's 10 s of silence, in mid-game.
LINK_FRAMES = 2400
LINK_PACE = ["--fps", 60]
LINK_WAIT = 45
BLOCK_S = 14


def link_game(scene, name, host_wait=LINK_WAIT):
    """A host and a guest through a relay that loses nothing, each waiting
    LINK_WAIT s (the host host_wait s) for the other after a drop, both
    recording."""
    files = {s: scene.path(f"{name}-{s}.kmreplay") for s in ("host", "guest")}
    both = LINK_PACE
    host, port = scene.start_host(f"{name}-host", host_args(1766002405, PLAYERS[0], LINK_FRAMES,
                                                           extra=both + ["--rejoin-wait", host_wait, "--record",
                                                                         files["host"]]))
    relay = LossyRelay(port, seed=3, delay_ms=2, jitter_ms=0, drop=0, duplicate=0, hold_back=0)
    scene.on_exit(relay.stop)
    guest = scene.start_guest(f"{name}-guest", relay.port, guest_args(PLAYERS[1], LINK_FRAMES,
                                                                       extra=both + ["--rejoin-wait", LINK_WAIT, "--record",
                                                                                    files["guest"]]))
    host.wait_for_stderr(r"the game begins", NEWS_LIMIT)
    return host, guest, relay, files


def block_mid_game(host, guest, relay, files, first_way=None, after_bytes=8000):
    """Once both recordings grew a little, the link is cut both ways for
    BLOCK_S s; with first_way, that way is cut a second earlier, so that
    the other side runs the frames whose orders still reached it."""
    for side, program in (("host", host), ("guest", guest)):
        wait_until(lambda: recorded_size(files[side]) > after_bytes, GAME_LIMIT,
                   f"the {side}'s recording to pass {after_bytes} bytes", program.describe)
    if first_way:
        relay.block(BLOCK_S + 1, (first_way,))
        time.sleep(1)
    relay.block(BLOCK_S)
    return time.monotonic() + BLOCK_S


def both_lose_and_meet(host, guest):
    """Both say the other lost the connection; the guest reaches the host by
    itself; both play the game out. Returns the lines that say how."""
    host_waits(host, LINK_WAIT)
    guest.wait_for_stderr(rf"the other player lost the connection \(silent for [\d.]+ s\) at frame \d+: trying to "
                          rf"reach them again for {LINK_WAIT} s$", SILENCE_LIMIT, "the guest to dial the host again")
    came = host.wait_for_stderr(r"the other player came back from 127\.0\.0\.1:\d+ at frame \d+ \(\d+ frames sent\); "
                                r"play resumes$", SILENCE_LIMIT, "the host to take the guest back")
    reached = guest.wait_for_stderr(r"reached the other player again at 127\.0\.0\.1:\d+: \d+ frames missed, meeting "
                                    r"at frame \d+$", NEWS_LIMIT, "the guest to reach the host again")
    back = guest.wait_for_stderr(r"back in the game at frame \d+", NEWS_LIMIT, "the guest back in the game")
    join_host = re.search(r"at frame (\d+)", came).group(1)
    join_guest = re.search(r"at frame (\d+)", back).group(1)
    if join_host != join_guest:
        raise Failure(f"expected both sides to meet at the same frame; host {came!r}, guest {back!r}")
    for program in (host, guest):
        if program.stderr_line(r"stands idle|plays empire 1 again|stopped waiting|stopped trying"):
            raise Failure(f"expected {program.name} to play on with the other side; {program.describe()}")
    return came, reached


def expect_link_game(scene, replay_sim, host, guest, files):
    """Both played the whole game as one: the same trace lines, the same
    final state, and both recordings play back with every hash matching."""
    return expect_one_game(scene, replay_sim, host, files["host"], guest, files["guest"], LINK_FRAMES, "guest")


@scenario
def blocked_link(args):
    """The link is cut both ways for 14 s: both sides notice the silence and
    pause, the guest dials the host again by itself, and both finish the
    same game."""
    with Scene(args.sim) as scene:
        host, guest, relay, files = link_game(scene, "blocked")
        link_back = block_mid_game(host, guest, relay, files)
        came, reached = both_lose_and_meet(host, guest)
        # Measured, not checked: how soon after the link came back the guest
        # played again (its line seen by polling, so a little late).
        back_after = time.monotonic() - link_back
        asked = host.stderr_line(r"ran \d+ frames further than this side")
        final = expect_link_game(scene, args.replay_sim, host, guest, files)
        ahead = "the guest was ahead: " + asked.split(": ", 1)[1] if asked else reached.split(": ", 1)[1]
        print(f"link cut for {BLOCK_S} s ({relay.report()}): both paused, {ahead}; {came.split(': ', 1)[1]}; "
              f"the guest back in the game at most {back_after:.1f} s after the link came back; "
              f"both ended at {final} and both recordings replay")


@scenario
def link_cut_twice(args):
    """The link is cut, both meet again, and it is cut once more: both
    pause and meet a second time, and still finish the same game."""
    with Scene(args.sim) as scene:
        host, guest, relay, files = link_game(scene, "twice-cut")
        block_mid_game(host, guest, relay, files, after_bytes=6000)
        both_lose_and_meet(host, guest)
        block_mid_game(host, guest, relay, files, after_bytes=14000)
        for program, pattern in ((host, r"the other player came back from"), (guest, r"back in the game at frame")):
            wait_until(lambda: len(re.findall(pattern, program.stderr())) == 2, SILENCE_LIMIT + NEWS_LIMIT,
                       f"{program.name} to say {pattern!r} a second time", program.describe)
        for program, pattern in ((host, r"waiting \d+ s for them"), (guest, r"trying to reach them again")):
            if len(re.findall(pattern, program.stderr())) != 2:
                raise Failure(f"expected {program.name} to say {pattern!r} twice; {program.describe()}")
        final = expect_link_game(scene, args.replay_sim, host, guest, files)
        print(f"the link was cut twice; both met again twice and ended at {final}; both recordings replay")


@scenario
def host_ahead(args):
    """The way to the guest is cut a second before the other: the host runs
    frames the guest does not, and sends them when the guest comes back."""
    with Scene(args.sim) as scene:
        host, guest, relay, files = link_game(scene, "host-ahead")
        block_mid_game(host, guest, relay, files, first_way="to guest")
        came, reached = both_lose_and_meet(host, guest)
        missed = int(re.search(r"(\d+) frames missed", reached).group(1))
        sent = int(re.search(r"\((\d+) frames sent\)", came).group(1))
        if missed < 1 or sent != missed:
            raise Failure(f"expected the host ahead, sending the frames the guest missed; host {came!r}, "
                          f"guest {reached!r}")
        final = expect_link_game(scene, args.replay_sim, host, guest, files)
        print(f"the host ran {sent} frames further; the guest caught up on them and both ended at {final}")


@scenario
def guest_ahead(args):
    """The way to the host is cut a second before the other: the guest runs
    frames the host does not (the host's orders reached it, its own did not
    reach the host). Coming back, it sends its orders of them, the host runs
    them, and both meet at the guest's frame."""
    with Scene(args.sim) as scene:
        host, guest, relay, files = link_game(scene, "guest-ahead")
        block_mid_game(host, guest, relay, files, first_way="to host")
        came, reached = both_lose_and_meet(host, guest)
        asked = host.wait_for_stderr(r"the other player from 127\.0\.0\.1:\d+ ran \d+ frames further than this side; "
                                     r"asking for its orders of them$", NEWS_LIMIT, "the host to ask for the guest's frames")
        host.wait_for_stderr(r"running the \d+ frames the other player ran further, with its orders$", NEWS_LIMIT)
        if "(0 frames sent)" not in came or " 0 frames missed" not in reached:
            raise Failure(f"expected the guest ahead, the host sending nothing; host {came!r}, guest {reached!r}")
        final = expect_link_game(scene, args.replay_sim, host, guest, files)
        print(f"{asked.split(': ', 1)[1]}; both met at the guest's frame and ended at {final}")


@scenario
def link_wait_over(args):
    """The host waits only 3 s, less than the link stays cut: the guest's
    dial, once through, is refused (the host stopped waiting), and the guest
    plays on alone saying so; both finish and their recordings replay."""
    with Scene(args.sim) as scene:
        host, guest, relay, files = link_game(scene, "link-over", host_wait=3)
        block_mid_game(host, guest, relay, files)
        host_waits(host, 3)
        host.wait_for_stderr(r"stopped waiting for the other player to come back$", NEWS_LIMIT, "the host's wait to end")
        guest.wait_for_stderr(rf"trying to reach them again for {LINK_WAIT} s$", SILENCE_LIMIT,
                              "the guest to dial the host again")
        refused = guest.wait_for_stderr(r"cannot get back into the game at 127\.0\.0\.1:\d+: the other player stopped "
                                        r"waiting; the game went on without this side$", SILENCE_LIMIT,
                                        "the guest to be refused once through")
        guest.wait_for_stderr(r"the other player lost the connection \(silent for [\d.]+ s\) at frame \d+; empire 0 "
                              r"stands idle$", NEWS_LIMIT, "the guest to play on alone")
        host.wait_for_stderr(r"refused the other player from 127\.0\.0\.1:\d+: it came back after the wait ran out$",
                             NEWS_LIMIT, "the host to refuse the guest")
        host.expect_exit(0, GAME_LIMIT)
        guest.expect_exit(0, GAME_LIMIT)
        if guest.stderr_line(r"back in the game"):
            raise Failure(f"expected the guest never back in the game; {guest.describe()}")
        replay_check(scene, args.replay_sim, files["host"], host)
        replay_check(scene, args.replay_sim, files["guest"], guest)
        print(f"the host stopped waiting first: {refused.split(': ', 1)[1]}; both played on alone and both "
              f"recordings replay")


@scenario
def host_killed(args):
    """The host is killed: the guest pauses and tries to reach it for its
    wait, then plays on alone saying so, and its recording plays back."""
    with Scene(args.sim) as scene:
        wait = 5
        files = {s: scene.path(f"killed-{s}.kmreplay") for s in ("host", "guest")}
        host, port = scene.start_host("killed-host", host_args(1766002406, PLAYERS[0], FRAMES,
                                                               extra=PACE + ["--rejoin-wait", 60, "--record",
                                                                             files["host"]]))
        guest = scene.start_guest("killed-guest", port, guest_args(PLAYERS[1], FRAMES,
                                                                   extra=PACE + ["--rejoin-wait", wait, "--record",
                                                                                 files["guest"]]))
        host.wait_for_stderr(r"the game begins", NEWS_LIMIT)
        kill_when_recorded(host, files["host"], 8000)
        tried = guest.wait_for_stderr(rf"the other player lost the connection \(silent for [\d.]+ s\) at frame \d+: "
                                      rf"trying to reach them again for {wait} s$", SILENCE_LIMIT,
                                      "the guest to try to reach the host")
        guest.wait_for_stderr(r"stopped trying to reach the other player$", NEWS_LIMIT, "the guest to stop trying")
        alone = guest.wait_for_stderr(r"the other player lost the connection \(silent for [\d.]+ s\) at frame \d+; "
                                      r"empire 0 stands idle$", NEWS_LIMIT, "the guest to play on alone")
        guest.expect_exit(0, GAME_LIMIT)
        if guest.stderr_line(r"back in the game|reached the other player"):
            raise Failure(f"expected the guest never to reach a killed host; {guest.describe()}")
        if len(traces(guest)) != FRAMES // 600:
            raise Failure(f"expected the guest to play all {FRAMES} frames; {traces(guest)}")
        final = replay_check(scene, args.replay_sim, files["guest"], guest)
        print(f"host killed: {tried.split(': ', 1)[1]}; then {alone.split(': ', 1)[1]}; its recording replays to "
              f"{final}")


def host_killed_and_back(args, name, met=None, kill_after_bytes=8000, drops=1, watched=False):
    """The host is killed and comes back with --continue on its recording:
    it listens on its port again (met, through the meeting server: "direct"
    or "relay", it reopens its code there from a new port) and waits; the
    guest, trying to reach it since it went silent, reaches it, the two
    catch up on each other's frames (the host's orders that never reached
    its disk come back from the guest); `drops` times, each host coming
    back from the recording of the one before; both finish the same game,
    and every recording plays back."""
    relayed = met == "relay"
    frames = 2400 if relayed else FRAMES
    # Through the relay at 60 frames a second, as players go.
    extra = ["--fps", 60, "--test-ignore-punches"] if relayed else PACE
    wait = 60
    with Scene(args.sim) as scene:
        files = {s: scene.path(f"{name}-{s}.kmreplay") for s in ("host", "guest")}
        both = ["--rejoin-wait", wait] + extra
        if met:
            if args.meet is None:
                raise Failure("expected --meet KELDMARK_MEET for a game met through an invite code")
            server, address = start_server(scene, args.meet)
            host = scene.start(f"{name}-host", [args.sim, "--host", "--meet", address, "--record", files["host"]]
                               + host_args(1766002407, PLAYERS[0], frames, extra=both))
            code = re.search(CODE, host.wait_for_stderr(CODE, NEWS_LIMIT, "its invite code")).group(1)
            guest = scene.start(f"{name}-guest", [args.sim, "--join", code, "--meet", address, "--record",
                                                  files["guest"]] + guest_args(PLAYERS[1], frames, extra=both))
            where = rf"through the meeting server {re.escape(address)} with the code {code}"
        else:
            host, port = scene.start_host(f"{name}-host", host_args(1766002407, PLAYERS[0], frames,
                                                                    extra=both + ["--record", files["host"]]))
            guest = scene.start_guest(f"{name}-guest", port, guest_args(PLAYERS[1], frames,
                                                                        extra=both + ["--record", files["guest"]]))
            where = f"on port {port}"
        host.wait_for_stderr(r"the game begins", NEWS_LIMIT)
        program, recording, lines = host, files["host"], []
        for drop in range(1, drops + 1):
            # Each host in turn is killed once its recording grew a little.
            kill_when_recorded(program, recording, kill_after_bytes if drop == 1 else recorded_size(recording) + 8000)
            new_recording = scene.path(f"{name}-back{drop}.kmreplay")
            back = scene.start(f"{name}-back{drop}", [args.sim, "--continue", recording, "--player", PLAYERS[0],
                                                      "--frames", frames, "--trace", 600, "--record", new_recording]
                               + both)
            took = back.wait_for_stderr(rf"took the game back {where} after frame \d+: waiting {wait} s for the "
                                        rf"other player to come back$", NEWS_LIMIT, "the host to take its game back")
            if watched:
                # A watcher of the host that came back, joining while it
                # waits, plays the whole game from its first frame, as the
                # players do.
                watcher = scene.start(f"{name}-watcher", [args.sim, "--watch", f"127.0.0.1:{port}", "--trace", 600])
                back.wait_for_stderr(r"watches \(1 watching\)", NEWS_LIMIT, "the host to take the watcher")
            came = back.wait_for_stderr(r"the other player came back from 127\.0\.0\.1:\d+ at frame \d+ \(\d+ "
                                        r"frames sent\); play resumes$", SILENCE_LIMIT + NEWS_LIMIT,
                                        "the host to take the guest back")
            wait_until(lambda: len(re.findall(r"reached the other player again at 127\.0\.0\.1:\d+: \d+ frames "
                                              r"missed, meeting at frame \d+\n", guest.stderr())) == drop,
                       NEWS_LIMIT, f"the guest to reach the host again ({drop} times)", guest.describe)
            lines.append(f"{took.split(': ', 1)[1]}; {came.split(': ', 1)[1]}")
            if met:
                # The server cannot tell which side came back; it says that
                # the two met again, as when the guest comes back.
                how = "through the relay" if relayed else "connected directly"
                wait_until(lambda: len(re.findall(rf"game {code}: the two sides met again, {how} \(host {SIDES}\)",
                                                  server.stderr())) == drop,
                           NEWS_LIMIT, f"the server to see the two meet again ({how}, {drop} times)", server.describe)
            cut = replay(scene, args.replay_sim, recording, f"the killed host {drop}")
            if "all matching" not in cut.stdout():
                raise Failure(f"expected the killed host's recording {recording} to play back matching; saw "
                              f"{cut.stdout()!r}")
            program, recording = back, new_recording
        if relayed and guest.stderr_line(r"trying to reach the other player through the relay$") is None:
            raise Failure(f"expected the guest to reach the host through the relay; {guest.describe()}")
        for side in (program, guest):
            if side.stderr_line(r"stands idle|plays empire 1 again|stopped waiting|stopped trying|playing on alone"):
                raise Failure(f"expected {side.name} to play on with the other side; {side.describe()}")
        final = expect_one_game(scene, args.replay_sim, program, recording, guest, files["guest"], frames,
                                name="guest")
        if watched:
            watcher.expect_exit(0, GAME_LIMIT)
            if traces(watcher) != traces(program):
                raise Failure(f"expected the watcher to print the players' trace lines; host {traces(program)}, "
                              f"watcher {traces(watcher)}")
            lines.append(f"a watcher printed the same {len(traces(watcher))} trace lines")
        print(f"{name}: {' / '.join(lines)}; both ended at {final} and the recordings replay")


@scenario
def host_back(args):
    """Killed mid-game; a watcher then joins the host that came back."""
    host_killed_and_back(args, "host-back", watched=True)


@scenario
def host_back_early(args):
    """Killed before its recording held much: the guest ran up to a block
    and the delay further, all of which the host takes from it."""
    host_killed_and_back(args, "host-back-early", kill_after_bytes=250)


@scenario
def host_back_far_behind(args):
    """The host dies at a frame late in a recording block, on a link slow
    enough for an input delay near 20 frames: the guest ran more frames
    further than one message holds (a block's worth and the delay), which
    the host asks for in two parts and runs before both meet."""
    with Scene(args.sim) as scene:
        files = {s: scene.path(f"far-{s}.kmreplay") for s in ("host", "guest", "back")}
        wait = 60
        both = ["--fps", 60, "--rejoin-wait", wait]
        host, port = scene.start_host("far-host", host_args(1766002409, PLAYERS[0], LINK_FRAMES,
                                                            extra=both + ["--test-keep-delay", "--test-kill-at", 655,
                                                                          "--record", files["host"]]))
        relay = LossyRelay(port, seed=4, delay_ms=150, jitter_ms=0, drop=0, duplicate=0, hold_back=0)
        scene.on_exit(relay.stop)
        guest = scene.start_guest("far-guest", relay.port, guest_args(PLAYERS[1], LINK_FRAMES,
                                                                      extra=both + ["--record", files["guest"]]))
        began = host.wait_for_stderr(r"the game begins, input delay \d+ frames", NEWS_LIMIT)
        delay = int(re.search(r"input delay (\d+)", began).group(1))
        host.expect_exit(-signal.SIGKILL, GAME_LIMIT)
        back = scene.start("far-back", [scene.sim, "--continue", files["host"], "--player", PLAYERS[0], "--frames",
                                        LINK_FRAMES, "--trace", 600, "--record", files["back"]] + both)
        asked = back.wait_for_stderr(r"ran (\d+) frames further than this side; asking for its orders of them$",
                                     SILENCE_LIMIT + NEWS_LIMIT, "the host to ask the guest for the frames it ran")
        further = int(re.search(r"ran (\d+) frames further", asked).group(1))
        if further <= 64:
            raise Failure(f"expected the guest more than one message's 64 frames ahead (delay {delay}); {asked!r}")
        back.wait_for_stderr(rf"running the {further} frames the other player ran further, with its orders$",
                             NEWS_LIMIT, "the host to run them")
        came = back.wait_for_stderr(r"play resumes$", NEWS_LIMIT, "the host to take the guest back")
        final = expect_one_game(scene, args.replay_sim, back, files["back"], guest, files["guest"], LINK_FRAMES,
                                name="guest")
        print(f"far behind (delay {delay}): the guest ran {further} frames further; {came.split(': ', 1)[1]}; "
              f"both ended at {final}")


@scenario
def host_back_too_late(args):
    """The host comes back after its guest stopped trying to reach it: it
    waits its own wait, says so, and plays on alone, the computer taking
    empire 1; its new recording plays back."""
    with Scene(args.sim) as scene:
        files = {s: scene.path(f"late-host-{s}.kmreplay") for s in ("host", "guest", "back")}
        host, port = scene.start_host("late-host-host", host_args(1766002408, PLAYERS[0], FRAMES,
                                                                  extra=PACE + ["--rejoin-wait", 60, "--record",
                                                                                files["host"]]))
        guest = scene.start_guest("late-host-guest", port, guest_args(PLAYERS[1], FRAMES,
                                                                      extra=PACE + ["--rejoin-wait", 2, "--record",
                                                                                    files["guest"]]))
        host.wait_for_stderr(r"the game begins", NEWS_LIMIT)
        kill_when_recorded(host, files["host"], 8000)
        guest.wait_for_stderr(r"stopped trying to reach the other player$", SILENCE_LIMIT + NEWS_LIMIT,
                              "the guest to stop trying")
        back = scene.start("late-host-back", [args.sim, "--continue", files["host"], "--player", PLAYERS[0],
                                              "--frames", FRAMES, "--rejoin-wait", 3, "--record", files["back"]]
                           + PACE)
        back.wait_for_stderr(rf"took the game back on port {port} after frame \d+: waiting 3 s for the other "
                             rf"player to come back$", NEWS_LIMIT, "the host to take its game back")
        back.wait_for_stderr(r"stopped waiting for the other player to come back$", NEWS_LIMIT,
                             "the host to stop waiting")
        alone = back.wait_for_stderr(r"the other player did not come back at frame \d+; the computer plays "
                                     r"empire 1 again$", NEWS_LIMIT, "the host to play on alone")
        back.expect_exit(0, GAME_LIMIT)
        final = replay_check(scene, args.replay_sim, files["back"], back)
        print(f"host back too late: {alone.split(': ', 1)[1]}; its new recording replays to {final}")


@scenario
def host_back_twice(args):
    """The host that came back is killed too, and comes back from its own
    new recording."""
    host_killed_and_back(args, "host-back-twice", drops=2)


@scenario
def host_back_after_server_forgot(args):
    """A host met through an invite code comes back after the meeting
    server forgot its game (30 s without a call): the server refuses its
    reopening, and the host stops waiting at once, saying so, and plays on
    alone; its new recording plays back."""
    if args.meet is None:
        raise Failure("expected --meet KELDMARK_MEET for a game met through an invite code")
    wait = 120
    with Scene(args.sim) as scene:
        files = {s: scene.path(f"forgot-{s}.kmreplay") for s in ("host", "guest", "back")}
        server, address = start_server(scene, args.meet)
        host = scene.start("forgot-host", [args.sim, "--host", "--meet", address, "--record", files["host"]]
                           + host_args(1766002410, PLAYERS[0], FRAMES, extra=PACE + ["--rejoin-wait", wait]))
        code = re.search(CODE, host.wait_for_stderr(CODE, NEWS_LIMIT, "its invite code")).group(1)
        scene.start("forgot-guest", [args.sim, "--join", code, "--meet", address, "--record", files["guest"]]
                    + guest_args(PLAYERS[1], FRAMES, extra=PACE + ["--rejoin-wait", wait]))
        host.wait_for_stderr(r"the game begins", NEWS_LIMIT)
        kill_when_recorded(host, files["host"], 8000)
        server.wait_for_stderr(rf"game {code}: over, its host went quiet", SILENCE_LIMIT,
                               "the server to forget the game")
        back = scene.start("forgot-back", [args.sim, "--continue", files["host"], "--player", PLAYERS[0], "--frames",
                                           FRAMES, "--rejoin-wait", wait, "--record", files["back"]] + PACE)
        back.wait_for_stderr(rf"took the game back through the meeting server {re.escape(address)} with the code "
                             rf"{code} after frame \d+: waiting {wait} s", NEWS_LIMIT, "the host to take its game back")
        taken = time.monotonic()
        back.wait_for_stderr(r"the meeting server no longer knows this game: the other player cannot come back "
                             r"through it$", NEWS_LIMIT, "the host to hear that the server forgot its game")
        # Well before its own wait would have run out.
        back.wait_for_stderr(r"stopped waiting for the other player to come back$", wait / 4,
                             "the host to stop waiting at once")
        stopped_after = time.monotonic() - taken
        back.wait_for_stderr(r"the computer plays empire 1 again$", NEWS_LIMIT, "the host to play on alone")
        back.expect_exit(0, GAME_LIMIT)
        final = replay_check(scene, args.replay_sim, files["back"], back)
        print(f"server forgot {code}: the host stopped waiting {stopped_after:.1f} s after taking its game back "
              f"(its wait: {wait} s) and played on alone; its new recording replays to {final}")


@scenario
def host_back_through_meeting(args):
    host_killed_and_back(args, "host-back-met", met="direct")


@scenario
def host_back_through_meeting_relay(args):
    host_killed_and_back(args, "host-back-relayed", met="relay")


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
        server.wait_for_stderr(rf"game {code}: the two sides met again, {how} \(host {SIDES}\)", NEWS_LIMIT,
                               f"the server to see the guest come back ({how})")
        final = expect_one_game(scene, args.replay_sim, host, files["host"], back, back_file, frames)
        print(f"code {code}, {how}: {line.split(': ', 1)[1]}; both ended at {final} and both recordings replay")


@scenario
def through_meeting(args):
    come_back_through_meeting(args, "met", relayed=False)


@scenario
def through_meeting_relay(args):
    come_back_through_meeting(args, "met-relayed", relayed=True)


# How long the host of a game met through an invite code is stopped: longer
# than either side's 10 s of silence.
STOP_S = 13


def met_and_cut(args, name, relayed):
    """A game met through an invite code (punched through, or by the relay);
    the host is stopped (SIGSTOP) for STOP_S s, so that each side hears
    nothing from the other: both pause, the guest asks the meeting server
    again with its code by itself and reaches the host the same way as at
    the start, and both finish the same game."""
    if args.meet is None:
        raise Failure("expected --meet KELDMARK_MEET for a game met through an invite code")
    extra = LINK_PACE + (["--test-ignore-punches"] if relayed else [])
    how = "through the relay" if relayed else "connected directly"
    with Scene(args.sim) as scene:
        server, address = start_server(scene, args.meet)
        files = {s: scene.path(f"{name}-{s}.kmreplay") for s in ("host", "guest")}
        host = scene.start(f"{name}-host", [args.sim, "--host", "--meet", address, "--rejoin-wait", 120, "--record",
                                            files["host"]] + host_args(1766002405, PLAYERS[0], LINK_FRAMES,
                                                                       extra=extra))
        code = re.search(CODE, host.wait_for_stderr(CODE, NEWS_LIMIT, "its invite code")).group(1)
        guest = scene.start(f"{name}-guest", [args.sim, "--join", code, "--meet", address, "--rejoin-wait", LINK_WAIT,
                                              "--record", files["guest"]]
                            + guest_args(PLAYERS[1], LINK_FRAMES, extra=extra))
        host.wait_for_stderr(r"the game begins", NEWS_LIMIT)
        server.wait_for_stderr(rf"game {code}: began, {how} \(host {SIDES}\); kept while its host plays", NEWS_LIMIT,
                               f"the server to keep the game ({how})")
        for side, program in (("host", host), ("guest", guest)):
            wait_until(lambda: recorded_size(files[side]) > 8000, GAME_LIMIT,
                       f"the {side}'s recording to pass 8000 bytes", program.describe)
        host.signal(signal.SIGSTOP)
        stopped = time.monotonic()
        try:
            guest.wait_for_stderr(rf"the other player lost the connection \(silent for [\d.]+ s\) at frame \d+: "
                                  rf"trying to reach them again for {LINK_WAIT} s$", SILENCE_LIMIT,
                                  "the guest to try to reach the host")
            guest.wait_for_stderr(rf"asking the meeting server 127\.0\.0\.1:\d+ for the game of {code} again",
                                  NEWS_LIMIT, "the guest to ask the meeting server again")
            time.sleep(max(0.0, STOP_S - (time.monotonic() - stopped)))
        finally:
            host.signal(signal.SIGCONT)
        host.wait_for_stderr(r"the other player lost the connection.* at frame \d+: waiting 120 s for them to come "
                             r"back$", SILENCE_LIMIT, "the host to wait")
        came = host.wait_for_stderr(r"the other player came back from 127\.0\.0\.1:\d+ at frame \d+ \(\d+ frames "
                                    r"sent\); play resumes$", SILENCE_LIMIT, "the host to take the guest back")
        reached = guest.wait_for_stderr(r"reached the other player again at 127\.0\.0\.1:\d+: \d+ frames missed, "
                                        r"meeting at frame \d+$", NEWS_LIMIT, "the guest to reach the host again")
        back = guest.wait_for_stderr(r"back in the game at frame \d+", NEWS_LIMIT, "the guest back in the game")
        server.wait_for_stderr(rf"game {code}: the two sides met again, {how} \(host {SIDES}\)", NEWS_LIMIT,
                               f"the server to see the guest come back ({how})")
        if relayed and guest.stderr_line(r"trying to reach the other player through the relay$") is None:
            raise Failure(f"expected the guest to come back through the relay; {guest.describe()}")
        join_host = re.search(r"at frame (\d+)", came).group(1)
        join_guest = re.search(r"at frame (\d+)", back).group(1)
        if join_host != join_guest:
            raise Failure(f"expected both sides to meet at the same frame; host {came!r}, guest {back!r}")
        for program in (host, guest):
            if program.stderr_line(r"stands idle|plays empire 1 again|stopped waiting|stopped trying"):
                raise Failure(f"expected {program.name} to play on with the other side; {program.describe()}")
        final = expect_one_game(scene, args.replay_sim, host, files["host"], guest, files["guest"], LINK_FRAMES,
                                "guest")
        print(f"code {code}, {how}, host stopped for {STOP_S} s: both paused; {came.split(': ', 1)[1]}; "
              f"{reached.split(': ', 1)[1]}; both ended at {final} and both recordings replay")


@scenario
def meeting_link_cut(args):
    met_and_cut(args, "met-cut", relayed=False)


@scenario
def meeting_link_cut_relay(args):
    met_and_cut(args, "met-cut-relayed", relayed=True)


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

#!/usr/bin/env python3
"""Network games of the real programs, over 127.0.0.1 only.

    net_games.py SCENARIO --sim SIM_TEST --replay-sim SIM --peer NET_TEST_PEER

SIM_TEST is keldmark-sim built with the test switches, SIM the players'
keldmark-sim (it plays the recordings back), NET_TEST_PEER the misbehaving
other side (net_test_peer.cpp). Each scenario is one test; it prints what it
checked and measured, and exits with status 1 naming what it expected and
what it saw.
"""
import argparse
import math
import os
import random
import re
import signal
import socket
import struct
import sys
import time

from lossy_relay import LossyRelay
from net_processes import Failure, Scene, free_udp_port, wait_until

# Limits for things that take a moment on an idle machine: generous, since
# the tests share two cores with everything else, sanitizers included.
GAME_LIMIT = 300      # a whole game
NEWS_LIMIT = 60       # a line on stderr, a refusal, a drop (ENet notices silence after 10 s)
SILENCE_LIMIT = 90    # ENet's 10 s of silence, on a busy machine

# The time limits the README and the manual page give, in seconds, and how
# late a busy machine may be in noticing them (never early). A fault that
# made them half as long again (as ENet's own give-up did, 15 to 17 s for
# 10) is past that.
JOIN_LIMIT = 10       # a guest gives up when nobody answers
SILENT_PLAYER = 10    # the other player counts as gone after this much silence
HELLO_WAIT = 3        # a connection that says nothing is let go
LATE = 3

SCENARIOS = {}


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function


# ---- what the programs print

def host_args(seed, player, frames, trace=600, extra=()):
    return ["--seed", seed, "--player", player, "--frames", frames, "--trace", trace] + list(extra)


def guest_args(player, frames, trace=600, extra=()):
    return ["--player", player, "--frames", frames, "--trace", trace] + list(extra)


def summary_number(output, pattern):
    found = re.search(pattern, output, re.MULTILINE)
    if found is None:
        raise Failure(f"expected a line matching {pattern!r} in the output; saw {output[-400:]!r}")
    return int(found.group(1))


def input_delay(output):
    return summary_number(output, r"^network game, input delay (\d+)$")


def traces(output):
    return [line for line in output.splitlines() if line.startswith("trace ")]


def first_difference(a, b):
    for number, (x, y) in enumerate(zip(a.splitlines(), b.splitlines()), 1):
        if x != y:
            return f"line {number}: {x!r} against {y!r}"
    return f"{len(a.splitlines())} lines against {len(b.splitlines())}"


def expect_same_output(name_a, a, name_b, b):
    if a != b:
        raise Failure(f"expected {name_a} and {name_b} to print the same; first difference at {first_difference(a, b)}")


def timings(program):
    """'frames/s' and 's waiting' of a network game, from its stderr."""
    line = program.stderr_line(r"frames in .* waiting for the other side")
    if line is None:
        return "no timing line"
    found = re.search(r"\(([\d.]+) frames/s\) as the (\w+), ([\d.]+) s waiting", line)
    return f"{found.group(2)}: {found.group(1)} frames/s, {found.group(3)} s waiting" if found else line


# ---- games

def start_pair(scene, name, seed, players, frames, trace=600, host_extra=(), guest_extra=(), through=None):
    """A host and a guest; the guest connects to the port `through(port)`
    gives (a relay), or straight to the host."""
    host, port = scene.start_host(f"{name}-host", host_args(seed, players[0], frames, trace, host_extra))
    target = through(port) if through else port
    guest = scene.start_guest(f"{name}-guest", target, guest_args(players[1], frames, trace, guest_extra))
    return host, guest


def finish_pair(host, guest):
    host.expect_exit(0, GAME_LIMIT)
    guest.expect_exit(0, GAME_LIMIT)
    expect_same_output(host.name, host.stdout(), guest.name, guest.stdout())
    return host.stdout()


def reference_game(scene, name, seed, players, frames, delay, trace=600):
    """The same two players alone, unpaced, with the same input delay (the
    delay is measured at the start; on loopback it is nearly always the
    least, so a run that measured another is repeated). The host keeps that
    delay: a slow build could otherwise follow the link away from it."""
    for attempt in range(3):
        host, guest = start_pair(scene, f"{name}-{attempt}", seed, players, frames, trace,
                                 host_extra=["--test-keep-delay"])
        output = finish_pair(host, guest)
        if input_delay(output) == delay:
            return output
    raise Failure(f"expected a reference game with input delay {delay} in three tries; the last had "
                  f"{input_delay(output)}")


def replay(scene, sim, recording, name):
    """The players' keldmark-sim playing a recording back, once it ended."""
    player = scene.start(f"replay-{name}", [sim, "--replay", recording])
    player.wait_exit(GAME_LIMIT)
    return player


def replay_check(scene, sim, recording, recorder):
    """Plays a recording back: every state hash must match, and it must end
    where the recorder said. Returns the final state hash."""
    player = replay(scene, sim, recording, recorder.name)
    out = player.stdout()
    if player.process.returncode != 0 or "all matching" not in out:
        raise Failure(f"expected the replay of {recording} to say 'all matching'; saw {out!r}, {player.describe()}")
    final = re.search(r"final state hash (0x[0-9a-f]+)", out).group(1)
    recorded = recorder.wait_for_stderr(r"final state hash", NEWS_LIMIT)
    if not recorded.endswith(final):
        raise Failure(f"expected the replay of {recording} to end at the recorded hash; {recorded!r}, replay {final}")
    return final


def expect_running(programs, why):
    for p in programs:
        if not p.running():
            raise Failure(f"expected {p.name} to be still playing {why}; {p.describe()}")


# ---- scenarios

@scenario
def loopback(args):
    """Two random players, 30000 frames, both recorded, the host's computer
    at easy: the same trace and summary on both sides (the guest took the
    host's level), and each recording plays back to the end."""
    with Scene(args.sim) as scene:
        host_file, guest_file = scene.path("host.kmreplay"), scene.path("guest.kmreplay")
        host, guest = start_pair(scene, "loopback", 1766000101, ["random:11", "random:12"], 30000,
                                 host_extra=["--record", host_file, "--computer", "easy"],
                                 guest_extra=["--record", guest_file])
        guest.wait_for_stderr(r"joined .*, the computer at easy", NEWS_LIMIT)
        output = finish_pair(host, guest)
        if summary_number(output, r"^frames run (\d+)$") != 30000 or len(traces(output)) != 50:
            raise Failure(f"expected 30000 frames with 50 trace lines; saw {output[:300]!r}")
        if "\ncomputer easy\n" not in output:
            raise Failure(f"expected both summaries to name the host's level, 'computer easy'; saw {output[-600:]!r}")
        last_trace = traces(output)[-1].split()[2]
        finals = {replay_check(scene, args.replay_sim, f, p) for f, p in [(host_file, host), (guest_file, guest)]}
        if finals != {last_trace}:
            raise Failure(f"expected both recordings to end at the last trace's hash {last_trace}; saw {finals}")
        print(f"same output on both sides, 50 traces; both recordings replay to {last_trace}")
        print(f"input delay {input_delay(output)}; {timings(host)}; {timings(guest)}")


@scenario
def relay(args):
    """The guest's datagrams go through a relay that delays, jitters, drops,
    duplicates and holds back: the games still agree."""
    with Scene(args.sim) as scene:
        relays = []

        def through(port):
            r = LossyRelay(port, seed=17)
            scene.on_exit(r.stop)
            relays.append(r)
            return r.port

        host, guest = start_pair(scene, "relay", 1766000202, ["random:21", "random:22"], 4000, trace=200,
                                 through=through)
        output = finish_pair(host, guest)
        counts = relays[0].counts
        if min(counts.values()) == 0:
            raise Failure(f"expected the relay to have dropped, duplicated and held back datagrams; {counts}")
        print(f"same output on both sides through the relay ({relays[0].report()})")
        print(f"input delay {input_delay(output)}; {timings(host)}; {timings(guest)}")


# The line each side says once the other's state came, and its parts.
NAMED = r"frame (\d+): (\S+) (\S+) here, (\S+) there( \(and \d+ more fields? differs?\))?; report in (\S+)$"


def named_difference(program):
    line = program.wait_for_stderr(NAMED, NEWS_LIMIT)
    frame, field, here, there, more, report = re.search(NAMED, line).groups()
    return int(frame), field, here, there, more, report, line


@scenario
def desync(args):
    """A side forced out of step: both name the same frame, within 60 frames
    of the change, at the first trace that differs, and exit non-zero; both
    name the same field with the two values mirrored, and write a report
    holding that line; a change made just before a compared frame is named
    exactly, field and frame, alone. The replays of their recordings part at
    that frame, and keldmark-sim --diff of the two kept states says the same."""
    # side, frame, field changed (None: a treasury), whether it is named alone at that frame
    cases = [("host", 1000, None), ("guest", 1200, "units[37].hp"), ("guest", 1201, None),
             ("host", 1800, "game_speed"), ("guest", 600, "units[255].attack"), ("host", 2400, "random_state")]
    for side, frame, field in cases:
        with Scene(args.sim) as scene:
            files = {s: scene.path(f"{s}.kmreplay") for s in ("host", "guest")}
            force = ["--test-desync", f"{frame}:{field}"] if field else ["--test-desync-at", frame]
            extra = {s: ["--record", files[s]] + (force if s == side else []) for s in files}
            host, guest = start_pair(scene, f"desync-{side}-{frame}", 1766000303, ["random:31", "random:32"], 3000,
                                     trace=60, host_extra=extra["host"], guest_extra=extra["guest"])
            named = set()
            for p in (host, guest):
                p.expect_exit("non-zero", GAME_LIMIT)
                line = p.wait_for_stderr(r"out of step with the other player at frame \d+", NEWS_LIMIT)
                named.add(int(re.search(r"at frame (\d+)", line).group(1)))
            if len(named) != 1 or not frame <= min(named) < frame + 60:
                raise Failure(f"expected both sides to name one frame from {frame} to {frame + 59}; saw {named}")
            parted = named.pop()
            first_differing = next((a for a, b in zip(traces(host.stdout()), traces(guest.stdout())) if a != b), "")
            if not first_differing.startswith(f"trace {parted} "):
                raise Failure(f"expected the traces to part at frame {parted}; first difference {first_differing!r}")
            h, g = named_difference(host), named_difference(guest)
            if (h[0], h[1]) != (g[0], g[1]) or h[0] != parted or (h[2], h[3]) != (g[3], g[2]) or h[2] == h[3]:
                raise Failure(f"expected both sides to name frame {parted} and one field, the values mirrored; "
                              f"the host said {h[6]!r}, the guest {g[6]!r}")
            if field is not None and (h[0], h[1], h[4]) != (frame, field, None):
                raise Failure(f"expected both sides to name exactly {field} at frame {frame}, alone; "
                              f"the host said {h[6]!r}")
            for p, said in ((host, h), (guest, g)):
                report = said[5]
                if not os.path.exists(report) or os.path.dirname(report) != scene.folder:
                    raise Failure(f"expected {p.name}'s report {report} beside its recording")
                with open(report, encoding="utf-8") as f:
                    text = f.read()
                first_line = said[6].split("; report in ")[0].split(": ", 1)[1]
                if first_line not in text:
                    raise Failure(f"expected {p.name}'s report to say {first_line!r}; it holds {text[:400]!r}")
            # The kept states compared again name the same field.
            stem = files["host"][:-len(".kmreplay")]
            diff = scene.start(f"diff-{side}-{frame}", [args.replay_sim, "--diff", stem + ".desync-here.kmstate",
                                                        stem + ".desync-there.kmstate"])
            diff.expect_exit(1, NEWS_LIMIT)
            expected = f"frame {parted}: {h[1]} {h[2]} in A, {h[3]} in B"
            if expected not in diff.stdout():
                raise Failure(f"expected --diff of the host's two states to say {expected!r}; saw {diff.stdout()!r}")
            # The recordings hold the orders, not the forced change: the other
            # side's plays back whole, the forced side's parts at that frame.
            other = guest if side == "host" else host
            replay_check(scene, args.replay_sim, files["guest" if side == "host" else "host"], other)
            forced = replay(scene, args.replay_sim, files[side], side)
            if forced.process.returncode != 1 or not forced.stderr_line(rf"stops matching at frame {parted}:"):
                raise Failure(f"expected the replay of the {side}'s recording to stop matching at frame {parted}; "
                              f"{forced.describe()}")
            print(f"forced on the {side} after frame {frame}" + (f" ({field})" if field else "") +
                  f": both stopped, naming {h[6].split('; report')[0]!r}; the replays and --diff show it too")


def one_side_killed(args, victim_role):
    """The victim is killed mid-game; the other side is told, plays on to its
    last frame, and its recording plays back."""
    with Scene(args.sim) as scene:
        files = {s: scene.path(f"{s}.kmreplay") for s in ("host", "guest")}
        # Paced, so that the game lasts a while: 20000 frames at 1000 a second.
        host, guest = start_pair(scene, f"{victim_role}-killed", 1766000404, ["random:41", "random:42"], 20000,
                                 host_extra=["--fps", 1000, "--record", files["host"]],
                                 guest_extra=["--fps", 1000, "--record", files["guest"]])
        host.wait_for_stderr(r"the game begins", NEWS_LIMIT)
        victim, survivor = (guest, host) if victim_role == "guest" else (host, guest)
        # Some 2000 frames into the game (about ten bytes a frame).
        victim_file = files[victim_role]
        wait_until(lambda: os.path.exists(victim_file) and os.path.getsize(victim_file) > 20000, NEWS_LIMIT,
                   "the victim's recording to pass 20000 bytes", victim.describe)
        expect_running([victim, survivor], "when the victim is killed")
        victim.signal(signal.SIGKILL)
        killed_at = time.monotonic()
        told = "the computer plays empire 1 again" if victim_role == "guest" else "empire 0 stands idle"
        pattern = rf"the other player lost the connection \(silent for ([\d.]+) s\) at frame \d+; {told}"
        line = survivor.wait_for_stderr(pattern, SILENCE_LIMIT)
        noticed_after = time.monotonic() - killed_at
        silent = float(re.search(pattern, line).group(1))
        # The survivor heard the victim up to the kill (they trade orders
        # every frame or two): it notices after the documented silence,
        # hardly less (a datagram's way) and never much more. Its own count
        # of the silence is late only by a pass of its loop.
        if not SILENT_PLAYER <= silent < SILENT_PLAYER + 2 or not SILENT_PLAYER - 0.5 <= noticed_after < SILENT_PLAYER + LATE:
            raise Failure(f"expected the survivor to notice the kill after {SILENT_PLAYER} s of silence (up to "
                          f"{LATE} s late); it said {silent} s, {noticed_after:.1f} s after the kill")
        print(f"noticed {noticed_after:.1f} s after the kill ({silent} s of silence)")
        survivor.expect_exit(0, GAME_LIMIT)
        output = survivor.stdout()
        if summary_number(output, r"^frames run (\d+)$") != 20000:
            raise Failure(f"expected the survivor to play all 20000 frames; saw {output[:300]!r}")
        replay_check(scene, args.replay_sim, files["host" if survivor is host else "guest"], survivor)
        print(f"{victim_role} killed; the other side said {line.split(': ', 1)[1]!r}, played on to frame 20000, "
              "and its recording replays")


@scenario
def guest_killed(args):
    one_side_killed(args, "guest")


@scenario
def host_killed(args):
    one_side_killed(args, "host")


@scenario
def join_failures(args):
    """A guest says at once that it is connecting and for how long it will
    try, then that nobody answered; an IPv6 address is refused at once,
    saying it is not supported yet and what to use instead."""
    with Scene(args.sim) as scene:
        port = free_udp_port()
        guest = scene.start("nobody-there", [args.sim, "--join", f"127.0.0.1:{port}"])
        guest.wait_for_stderr(rf"connecting to 127\.0\.0\.1:{port} \(trying for 10 seconds\)\.\.\.$", NEWS_LIMIT)
        expect_running([guest], "when it says it is connecting (it tries for 10 s)")
        guest.expect_exit(1, NEWS_LIMIT)
        guest.wait_for_stderr(rf"cannot join 127\.0\.0\.1:{port}: nobody answered", NEWS_LIMIT)
        print("a host that does not answer: the guest said at once it was connecting for 10 s, then gave up")
        for address in ("[::1]:7455", "::1", "[::1]", "fe80::1:7455"):
            p = scene.start(f"ipv6-{len(scene.programs)}", [args.sim, "--join", address])
            p.expect_exit(1, NEWS_LIMIT)
            p.wait_for_stderr(rf"cannot join {re.escape(address)}: IPv6 addresses are not supported yet; use an IPv4 "
                              r"address \(as 192\.168\.1\.20\) or a meeting server$", NEWS_LIMIT)
            if p.stderr_line("connecting to"):
                raise Failure(f"expected {address} refused before connecting; {p.describe()}")
        print("IPv6 addresses refused at once, naming what to use instead")


def own_version(sim, scene):
    p = scene.start("version", [sim, "--version"])
    p.expect_exit(0, NEWS_LIMIT)
    return p.stdout().split()[-1]


@scenario
def version_mismatch(args):
    """Another game version or protocol on either side: refused on both
    sides, each naming both; a host that refused keeps waiting for a guest
    of its own version."""
    with Scene(args.sim) as scene:
        version = own_version(args.sim, scene)
    v = re.escape(version)
    real = rf"keldmark {v} \(protocol (?!99\))\d+\)"
    cases = [
        # the pretending side, what it pretends, its text and the other side's
        ("guest", "9.9-other:1", r"keldmark 9\.9-other \(protocol 1\)", real),
        ("guest", f"{version}:99", rf"keldmark {v} \(protocol 99\)", real),
        ("host", "9.9-other:1", r"keldmark 9\.9-other \(protocol 1\)", real),
    ]
    for side, pretended, pretender_text, other_text in cases:
        with Scene(args.sim) as scene:
            pretend = ["--test-pretend-version", pretended]
            host, port = scene.start_host("host", host_args(1766000505, "random:51", 3000,
                                                            extra=pretend if side == "host" else []))
            guest = scene.start_guest("guest", port, guest_args("random:52", 3000,
                                                                extra=pretend if side == "guest" else []))
            host_text, guest_text = (pretender_text, other_text) if side == "host" else (other_text, pretender_text)
            guest.expect_exit(1, NEWS_LIMIT)
            guest.wait_for_stderr(rf"cannot join 127\.0\.0\.1:{port}: the host runs {host_text}, this is {guest_text}$",
                                  NEWS_LIMIT)
            host.wait_for_stderr(rf"refused a player from 127\.0\.0\.1:\d+ running {guest_text}; this is {host_text}$",
                                 NEWS_LIMIT)
            news = "refused on both sides"
            if side == "guest":
                second = scene.start_guest("second-guest", port, guest_args("random:52", 3000))
                finish_pair(host, second)
                news += "; then a guest of the same version played the game"
            print(f"the {side} pretending {pretended}: {news}")


def disturbed_game(args, name, seed, disturb_waiting, disturb_playing, check_host=lambda host: None):
    """A paced game of two random players (30000 frames at 1000 a second, so
    that it lasts while it is disturbed), disturbed while the host waits and
    while the two play: both must play it out exactly as the same two
    players do undisturbed. Then `check_host` looks at the host. Both hosts
    keep the delay they start at, so that the two games can agree."""
    players, frames = ["random:61", "random:62"], 30000
    paced = ["--fps", 1000]
    with Scene(args.sim) as scene:
        host, port = scene.start_host(f"{name}-host",
                                      host_args(seed, players[0], frames, extra=paced + ["--test-keep-delay"]))
        disturb_waiting(scene, host, port)
        expect_running([host], "after the disturbance before the game")
        guest = scene.start_guest(f"{name}-guest", port, guest_args(players[1], frames, extra=paced))
        host.wait_for_stderr(r"the game begins", NEWS_LIMIT)
        expect_running([host, guest], "when the disturbance begins")
        disturb_playing(scene, host, port)
        expect_running([host, guest], "after the disturbance (the paced game lasts 30 s)")
        output = finish_pair(host, guest)
        reference = reference_game(scene, f"{name}-undisturbed", seed, players, frames, input_delay(output))
        expect_same_output("the disturbed game", output, "the same game undisturbed", reference)
        print(f"the game played on undisturbed: {timings(host)}; {timings(guest)}")
        check_host(host)


def nothing(scene, host, port):
    pass


@scenario
def third_player(args):
    """A third player is refused with a clear line and exits 1; the game goes
    on as if nobody had come."""
    def third_comes(scene, host, port):
        third = scene.start_guest("third", port, guest_args("random:63", 3000))
        third.expect_exit(1, NEWS_LIMIT)
        third.wait_for_stderr(rf"cannot join 127\.0\.0\.1:{port}: the game there already has two players$", NEWS_LIMIT)
        host.wait_for_stderr(r"refused a third player from 127\.0\.0\.1:\d+: this game has two players$", NEWS_LIMIT)
        print("the third player was refused on both sides")

    disturbed_game(args, "third", 1766000606, nothing, third_comes)


def garbage(seed):
    """Datagrams no ENet peer sends: random bytes of every size, ENet
    headers (every flag, peers in and out of range) with every command cut
    anywhere, and the largest datagrams there are."""
    rnd = random.Random(seed)
    grams = [b"", b"\x00", b"\xff\xff", b"\x80\x00\x12"]
    grams += [rnd.randbytes(rnd.randint(1, 1400)) for _ in range(100)]
    for peer in (0, 1, 7, 8, 0x0FFF):
        for flags in (0, 0x8000, 0x4000, 0xF000):
            header = struct.pack(">H", flags | peer) + (struct.pack(">H", rnd.randint(0, 65535)) if flags & 0x8000 else b"")
            for command in list(range(13)) + [0x82, 0x86, 0x49]:
                body = bytes([command, rnd.randint(0, 255)]) + struct.pack(">H", rnd.randint(0, 65535))
                body += rnd.randbytes(rnd.randint(0, 60))
                grams += [header + body, header + body[:rnd.randint(0, len(body) - 1)]]
    # A reliable send to the first peer claiming far more data than it holds.
    grams.append(struct.pack(">HH", 0x8000, 0) + bytes([0x86, 0]) + struct.pack(">HH", 1, 0xFFFF) + b"x" * 10)
    grams += [rnd.randbytes(9000), rnd.randbytes(65507)]
    return grams


def spray(port, seed):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        sock.bind(("127.0.0.1", 0))
        grams = garbage(seed)
        for gram in grams:
            sock.sendto(gram, ("127.0.0.1", port))
    return len(grams)


@scenario
def garbage_datagrams(args):
    """Garbage datagrams at the host's port before and during the game: the
    game goes on, unchanged."""
    def before(scene, host, port):
        print(f"{spray(port, 1)} garbage datagrams while the host waits")

    def during(scene, host, port):
        print(f"{spray(port, 2)} garbage datagrams during the game")

    disturbed_game(args, "garbage", 1766000707, before, during)


# The host's line for a peer it drops.
DROPPED = r"dropped 127\.0\.0\.1:\d+: "


def count_lines(program, pattern):
    return sum(1 for line in program.stderr().splitlines() if re.search(pattern, line))


def misbehave(scene, args, host, port, role, action, reason, *more):
    """Runs net_test_peer; the host must let it go, saying `reason` once."""
    pattern = DROPPED + re.escape(reason) + "$" if reason else None
    before = count_lines(host, pattern) if pattern else 0
    peer = scene.start(f"peer-{role}-{action}-{len(scene.programs)}", [args.peer, port, role, action] + list(more))
    peer.expect_exit(0, SILENCE_LIMIT)
    if pattern:
        wait_until(lambda: count_lines(host, pattern) == before + 1, NEWS_LIMIT,
                   f"the host to say once more {reason!r}", host.describe)
    return peer


# The strangers net_test_peer plays, each with what the host says when it
# lets it go (None: nothing, it left by itself), while the host waits and in
# a game. Silent ones are let go after 10 seconds.
STRANGERS_WHILE_WAITING = [
    ("garbage", "an unknown kind of message"),
    ("orders", "spoke before saying hello"),
    ("connects", None),
    ("silent", "never said hello within 3 seconds"),
    ("silent-hello", "did not finish joining within 10 seconds"),
]
STRANGERS_IN_A_GAME = [
    ("garbage", "an unknown kind of message"),
    ("orders", "is not in this game"),
    ("connects", None),
    ("silent", "never said hello within 3 seconds"),
]


@scenario
def strangers(args):
    """Connected peers that send garbage, orders before a hello, nothing at
    all, or a hello and nothing more, and a stream of connects: each is let
    go with one line, and the host waits for a real guest or plays on."""
    def visit(visitors):
        def visit_all(scene, host, port):
            for action, reason in visitors:
                peer = misbehave(scene, args, host, port, "stranger", action, reason)
                print(f"  stranger {action}: let go" + (f" ({reason})" if reason else ""))
                if action == "silent":
                    kept = summary_number(peer.stdout(), r"let the stranger go \(silent\) after (\d+) ms")
                    if not HELLO_WAIT * 1000 <= kept < (HELLO_WAIT + LATE) * 1000:
                        raise Failure(f"expected a silent stranger let go after {HELLO_WAIT} s (up to {LATE} s "
                                      f"late); it was kept {kept} ms")
                    print(f"    kept {kept} ms")
        return visit_all

    def each_dropped_once(host):
        expected = sum(1 for visitors in (STRANGERS_WHILE_WAITING, STRANGERS_IN_A_GAME) for _, r in visitors if r)
        if count_lines(host, DROPPED) != expected:
            raise Failure(f"expected {expected} strangers dropped and the guest never; saw {host.stderr()!r}")

    disturbed_game(args, "strangers", 1766000808, visit(STRANGERS_WHILE_WAITING), visit(STRANGERS_IN_A_GAME),
                   each_dropped_once)


# What net_test_peer does as a guest after its idle orders up to frame
# LAST_ORDERED, and what the host says when it drops it.
GUEST_MISDEEDS = [
    ("garbage", "an unknown kind of message"),
    ("too-long", "a message too long"),
    ("orders-ahead", "orders for frames out of turn"),
    ("orders-again", "orders for frames out of turn"),
    ("cell-off-map", "a cell off the map"),
    ("hash-61", "a state hash for a frame that is not compared"),
    ("hello-again", "sent a message out of turn"),
]
LAST_ORDERED = 200  # the host would count its hash of frame 60 missing at frame 240


def course(output):
    """The game's output but for the input delay: with nobody at the host's
    controls and a guest whose orders are all idle, the delay changes
    nothing else."""
    return "\n".join(line for line in output.splitlines() if not line.startswith("network game, input delay"))


@scenario
def bad_guest(args):
    """A guest that joined and played, then sends what no game sends, is
    dropped with one line naming why; the host plays on with the computer on
    empire 1, exactly as when that guest leaves properly at that frame."""
    def host_with_test_guest(action, reason):
        with Scene(args.sim) as scene:
            host, port = scene.start_host("host", host_args(1766000909, "none", 3000, trace=60))
            misbehave(scene, args, host, port, "guest", action, reason, LAST_ORDERED)
            host.expect_exit(0, GAME_LIMIT)
            gone = "left" if action == "leave" else "was dropped"
            host.wait_for_stderr(rf"the other player {gone} at frame {LAST_ORDERED + 1}; the computer plays empire 1 again",
                                 NEWS_LIMIT)
            if count_lines(host, DROPPED) != (0 if action == "leave" else 1):
                raise Failure(f"expected one line for the drop; saw {host.stderr()!r}")
            return host.stdout()

    reference = host_with_test_guest("leave", None)
    for action, reason in GUEST_MISDEEDS:
        output = host_with_test_guest(action, reason)
        if course(output) != course(reference):
            raise Failure(f"expected the game after the guest's {action} to go as after it left; first difference "
                          f"at {first_difference(course(output), course(reference))}")
        print(f"guest {action}: dropped ({reason}), the game went on as after a guest that left")


@scenario
def no_hashes(args):
    """A guest that plays but never sends its state hashes is not compared
    at all: the host counts the first missing hash as out of step once its
    own hash three periods later is made (frame 60, found at frame 240),
    says so and stops."""
    with Scene(args.sim) as scene:
        host, port = scene.start_host("host", host_args(1766001010, "none", 3000, trace=60))
        peer = scene.start("peer-no-hashes", [args.peer, port, "guest", "no-hashes", 100000])
        host.expect_exit("non-zero", GAME_LIMIT)
        host.wait_for_stderr(r"out of step with the other player at frame 60: its state hash of that frame never "
                             r"came; the game stops$", NEWS_LIMIT)
        ran = summary_number(host.stdout(), r"^frames run (\d+)$")
        if ran != 240:
            raise Failure(f"expected the host to stop after frame 240; it ran {ran} frames")
        peer.expect_exit(0, NEWS_LIMIT)
        print(f"the host stopped after frame {ran}, naming frame 60's missing hash")


@scenario
def closes_second(args):
    """A guest that sends its orders up to the host's last frame and leaves
    at once: the host plays those frames with them and, closing second, says
    that both closed, not that the other left and the computer plays on."""
    last = 60
    with Scene(args.sim) as scene:
        host, port = scene.start_host("host", host_args(1766001313, "none", last, trace=60, extra=["--fps", 60]))
        peer = scene.start("peer-leave-early", [args.peer, port, "guest", "leave-early", last])
        host.expect_exit(0, GAME_LIMIT)
        host.wait_for_stderr(rf"both players closed the game: the other first \(its orders ran to frame {last}\), "
                             rf"this side after frame {last}$", NEWS_LIMIT)
        if host.stderr_line(r"the other player left|plays empire 1 again"):
            raise Failure(f"expected the host not to say the other left while it played on; {host.describe()}")
        peer.expect_exit(0, NEWS_LIMIT)
        print("the host, closing second, said both closed")


@scenario
def join_limit(args):
    """A guest joining a port where nothing answers gives up after the
    documented time, not before, and says so."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as mute, Scene(args.sim) as scene:
        mute.bind(("127.0.0.1", 0))
        port = mute.getsockname()[1]
        started = time.monotonic()
        guest = scene.start_guest("guest", port, guest_args("random:1", 100))
        guest.wait_for_stderr(rf"cannot join 127\.0\.0\.1:{port}: nobody answered within {JOIN_LIMIT} seconds$",
                              JOIN_LIMIT + SILENCE_LIMIT)
        guest.expect_exit(1, NEWS_LIMIT)
        took = time.monotonic() - started
        if not JOIN_LIMIT <= took < JOIN_LIMIT + LATE:
            raise Failure(f"expected the guest to give up after {JOIN_LIMIT} s (up to {LATE} s late); took {took:.1f} s")
        print(f"the guest gave up after {took:.1f} s")


@scenario
def crowd(args):
    """Silent connections from four other addresses, three from each, each
    made again whenever the host lets it go, for longer than a guest may
    take to join: the host keeps at most two from an address, the oldest
    make way for newer ones, and a real guest joins while they go on and
    plays the game."""
    addresses = ["127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"]
    with Scene(args.sim) as scene:
        # Paced: ten seconds of play, with the crowds going on.
        host, port = scene.start_host("host", host_args(1766001111, "random:71", 600, extra=["--fps", 60]))
        crowds = [scene.start(f"crowd-{a}", [args.peer, port, "crowd", a, 3, 40]) for a in addresses]
        for c in crowds:
            wait_until(lambda: "crowding" in c.stdout(), NEWS_LIMIT, f"{c.name} to begin", c.describe)
        # The crowds hold the host's places (it has let some go) when the guest comes.
        host.wait_for_stderr(r"dropped 127\.0\.0\.[2-5]:\d+: ", NEWS_LIMIT)
        expect_running(crowds, "when the guest comes")
        guest = scene.start_guest("guest", port, guest_args("random:72", 600, extra=["--fps", 60]))
        guest.wait_for_stderr(r"joined 127\.0\.0\.1", JOIN_LIMIT + LATE)
        expect_running(crowds, "when the guest has joined")
        # Which address finds its two places held when its third comes
        # depends on how the crowds' connects interleave: at least one does.
        host.wait_for_stderr(r"dropped 127\.0\.0\.[2-5]:\d+: too many connections from its address$", NEWS_LIMIT)
        host.wait_for_stderr(r"dropped 127\.0\.0\.[2-5]:\d+: made way for a newer connection$", NEWS_LIMIT)
        finish_pair(host, guest)
        if host.stderr_line(r"dropped 127\.0\.0\.1:"):
            raise Failure(f"expected the guest never to be dropped; {host.describe()}")
        print(f"the guest joined and played among {len(addresses)} crowds; the host dropped "
              f"{count_lines(host, r'too many connections from its address')} for their address and "
              f"{count_lines(host, r'made way for a newer connection')} to make way")


@scenario
def delay(args):
    """Through a relay that adds 60 ms each way and loses nothing, the input
    delay covers the 120 ms round trip: at least 8 frames of 1/60 s."""
    added_ms = 60
    least = math.ceil(2 * added_ms / (1000 / 60))
    with Scene(args.sim) as scene:
        relays = []

        def through(port):
            r = LossyRelay(port, seed=5, delay_ms=added_ms, jitter_ms=0, drop=0, duplicate=0, hold_back=0)
            scene.on_exit(r.stop)
            relays.append(r)
            return r.port

        host, guest = start_pair(scene, "delay", 1766001212, ["random:81", "random:82"], 600, trace=100,
                                 through=through)
        d = input_delay(finish_pair(host, guest))
        # Above the least only by what a busy machine adds to four pings.
        if not least <= d <= least + 12:
            raise Failure(f"expected an input delay of {least} to {least + 12} frames for a {2 * added_ms} ms round "
                          f"trip; saw {d}")
        print(f"input delay {d} frames for {2 * added_ms} ms added to the round trip (at least {least})")


def sent_on_wire(program):
    """Bytes and datagrams a side sent, from its stderr."""
    line = program.stderr_line(r"sent \d+ bytes in \d+ datagrams")
    found = re.search(r"sent (\d+) bytes in (\d+) datagrams", line or "")
    if found is None:
        raise Failure(f"expected a traffic line; {program.describe()}")
    return int(found.group(1)), int(found.group(2))


def orders_sent(program):
    """ORDERS messages a side sent, and their bytes."""
    found = re.search(r"orders sent in (\d+) messages of (\d+) bytes", program.stderr())
    if found is None:
        raise Failure(f"expected a line on the orders sent; {program.describe()}")
    return int(found.group(1)), int(found.group(2))


@scenario
def traffic(args):
    """Ten seconds of play at 60 frames a second, by two sides that give no
    orders and by two random players, counted in datagrams and bytes.

    Orders made in a frame wait for the next and go out two frames at a
    time (the other side needs them D >= 2 frames later): at most one ORDERS
    message per two frames. Each datagram is answered by at most one
    acknowledgement, and ENet's pings come twice a second, a state hash once
    a second: a side sends at most 5/4 of a datagram per frame (one per
    frame, with room), plus 60 for the handshake and the end. Two frames of
    the same orders are sent once with a count: an idle side's message is
    the kind, the first frame, the count and one order with its repeat count,
    8 bytes."""
    frames = 600
    paced = ["--fps", 60]
    for players in (["none", "none"], ["random:91", "random:92"]):
        with Scene(args.sim) as scene:
            host, guest = start_pair(scene, f"traffic-{players[0]}", 1766001414, players, frames, host_extra=paced,
                                     guest_extra=paced)
            finish_pair(host, guest)
            for side in (host, guest):
                sent, datagrams = sent_on_wire(side)
                messages, order_bytes = orders_sent(side)
                seen = f"{side.name}: {datagrams} datagrams, {sent} bytes, {messages} order messages of {order_bytes} bytes"
                if datagrams > frames * 5 // 4 + 60:
                    raise Failure(f"expected at most {frames * 5 // 4 + 60} datagrams for {frames} frames; {seen}")
                if messages > frames // 2 + 2:
                    raise Failure(f"expected at most {frames // 2 + 2} order messages for {frames} frames; {seen}")
                if players[0] == "none" and order_bytes != 8 * messages:
                    raise Failure(f"expected 8 bytes in each order message of an idle side; {seen}")
                print(seen)


# The line each side says when the input delay changes, and its parts.
DELAY_CHANGE = r"input delay (\d+) frames from frame (\d+) \(was (\d+)\)"


def delay_changes(program):
    """[(frame, new delay, old delay)] in the order the program said them."""
    return [(int(m.group(2)), int(m.group(1)), int(m.group(3))) for m in re.finditer(DELAY_CHANGE, program.stderr())]


@scenario
def steady_delay(args):
    """At 60 frames a second through a relay with a 120 ms round trip that
    loses 5% of the datagrams, the host lets the input delay follow the
    link: both sides change it at the same frames, to the same values, in
    small steps within its bounds; both play the same game, and both
    recordings (which hold the changes) play back to the end."""
    frames = 1800
    with Scene(args.sim) as scene:
        relays = []

        def through(port):
            r = LossyRelay(port, seed=24, delay_ms=60, jitter_ms=4, drop=0.05, duplicate=0, hold_back=0)
            scene.on_exit(r.stop)
            relays.append(r)
            return r.port

        host_file, guest_file = scene.path("host.kmreplay"), scene.path("guest.kmreplay")
        paced = ["--fps", 60]
        host, guest = start_pair(scene, "steady", 1766002424, ["random:241", "random:242"], frames, trace=300,
                                 host_extra=paced + ["--record", host_file],
                                 guest_extra=paced + ["--record", guest_file], through=through)
        output = finish_pair(host, guest)
        on_host, on_guest = delay_changes(host), delay_changes(guest)
        if on_host != on_guest:
            raise Failure(f"expected both sides to change the delay at the same frames; host {on_host}, "
                          f"guest {on_guest}")
        if not on_host:
            raise Failure(f"expected the delay to change on a link that loses 5%; {host.describe()}")
        delay = input_delay(output)
        for frame, new, old in on_host:
            if old != delay or not (-1 <= new - old <= 4) or new == old or not 2 <= new <= 30:
                raise Failure(f"expected steps of -1 to +4 frames within 2 to 30, each from the delay before; "
                              f"saw {on_host} from {delay}")
            delay = new
        frames_of_changes = [frame for frame, _, _ in on_host]
        if frames_of_changes != sorted(set(frames_of_changes)) or frames_of_changes[-1] > frames:
            raise Failure(f"expected the changes at rising frames within the game; saw {on_host}")
        for side in (host, guest):
            if f"input delay {delay} frames at the end after {len(on_host)} changes" not in side.stderr():
                raise Failure(f"expected {side.name} to end at delay {delay} after {len(on_host)} changes; "
                              f"{side.describe()}")
        finals = {replay_check(scene, args.replay_sim, f, p) for f, p in [(host_file, host), (guest_file, guest)]}
        last_trace = traces(output)[-1].split()[2]
        if finals != {last_trace}:
            raise Failure(f"expected both recordings to end at the last trace's hash {last_trace}; saw {finals}")
        waited = [summary_waited(side) for side in (host, guest)]
        print(f"delay {input_delay(output)} then {on_host}; frames waited {waited} of {frames}; "
              f"relay {relays[0].report()}")


def summary_waited(program):
    found = re.search(r"(\d+) of (\d+) frames waited for the other side", program.stderr())
    if found is None:
        raise Failure(f"expected a line on the frames that waited; {program.describe()}")
    return int(found.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--sim", required=True, help="keldmark-sim built with the test switches")
    parser.add_argument("--replay-sim", required=True, help="keldmark-sim, to play recordings back")
    parser.add_argument("--peer", required=True, help="net_test_peer")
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

#!/usr/bin/env python3
"""Network games met through a meeting server (keldmark-meet), over
127.0.0.1 only.

    meet_games.py SCENARIO --sim SIM_TEST --replay-sim SIM --meet KELDMARK_MEET

SIM_TEST is keldmark-sim built with the test switches, SIM the players'
keldmark-sim, KELDMARK_MEET the server. Each scenario is one test; it prints
what it checked, and exits with status 1 naming what it expected and what it
saw.
"""
import argparse
import re
import socket
import sys

from net_processes import Failure, Scene, free_udp_port

GAME_LIMIT = 300
NEWS_LIMIT = 60
CODE = r"invite code: ([23456789ABCDEFGHJKMNPQRSTUVWXYZ]{6})$"

SCENARIOS = {}


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function


def start_server(scene, meet, name="meet"):
    """keldmark-meet on a free port of 127.0.0.1, once it serves."""
    for _ in range(5):
        port = free_udp_port()
        server = scene.start(name, [meet, "--port", port, "--bind", "127.0.0.1"])
        line = server.wait_for_stderr(r"serving on|cannot open", NEWS_LIMIT, "that it serves")
        if "serving on" in line:
            return server, f"127.0.0.1:{port}"
        server.wait_exit(NEWS_LIMIT)
    raise Failure("no free port for the meeting server in five tries")


def host_with_code(scene, sim, name, server, args):
    host = scene.start(name, [sim, "--host", "--meet", server] + [str(a) for a in args])
    line = host.wait_for_stderr(CODE, NEWS_LIMIT, "its invite code")
    return host, re.search(CODE, line).group(1)


def guest_with_code(scene, sim, name, server, code, args):
    return scene.start(name, [sim, "--join", code, "--meet", server] + [str(a) for a in args])


def same_game(host, guest):
    host.expect_exit(0, GAME_LIMIT)
    guest.expect_exit(0, GAME_LIMIT)
    if host.stdout() != guest.stdout():
        raise Failure(f"expected {host.name} and {guest.name} to print the same; host {host.stdout()[-300:]!r}, "
                      f"guest {guest.stdout()[-300:]!r}")
    if "trace " not in host.stdout():
        raise Failure(f"expected trace lines; saw {host.stdout()!r}")
    return host.stdout()


def expect_connected(programs, how):
    for p in programs:
        line = p.stderr_line(r"connected (directly|through the relay)")
        if line is None or how not in line:
            raise Failure(f"expected {p.name} to say '{how}'; {p.describe()}")
    return [p.stderr_line(how) for p in programs]


def game_args(seed, player, frames, extra=()):
    return (["--seed", seed] if seed is not None else []) + ["--player", player, "--frames", frames,
                                                             "--trace", 100] + list(extra)


@scenario
def meet_direct(args):
    """An invite code on loopback: punches get through at once, the two play
    the same game, the code ends when the game begins, and the server logs
    one line for the game."""
    with Scene(args.sim) as scene:
        server, address = start_server(scene, args.meet)
        host, code = host_with_code(scene, args.sim, "host", address, game_args(1766002301, "random:1", 3000))
        # Typed in small letters, as people do.
        guest = guest_with_code(scene, args.sim, "guest", address, code.lower(),
                                game_args(None, "random:2", 3000, ["--record", scene.path("guest.kmreplay")]))
        output = same_game(host, guest)
        expect_connected([host, guest], "connected directly")
        late = guest_with_code(scene, args.sim, "late-guest", address, code, game_args(None, "none", 10))
        late.expect_exit(1, NEWS_LIMIT)
        late.wait_for_stderr(r"cannot join " + code + ": the game of this invite code has begun", NEWS_LIMIT)
        server.wait_for_stderr(r"game " + code + r": began, connected directly", NEWS_LIMIT)
        replayed = scene.start("replay", [args.replay_sim, "--replay", scene.path("guest.kmreplay")])
        replayed.expect_exit(0, GAME_LIMIT)
        print(f"code {code}: connected directly, {len(output.splitlines())} identical lines; the code refused once "
              f"begun; the guest's recording replays")


@scenario
def meet_relay(args):
    """Both sides ignore the punches (as routers that pick a new port for
    every destination would lose them): after about 3 s the game goes
    through the relay, paced at 60 frames a second, and both sides agree."""
    with Scene(args.sim) as scene:
        server, address = start_server(scene, args.meet)
        extra = ["--fps", 60, "--test-ignore-punches"]
        host, code = host_with_code(scene, args.sim, "host", address, game_args(1766002302, "mouse:1", 900, extra))
        guest = guest_with_code(scene, args.sim, "guest", address, code, game_args(None, "mouse:2", 900, extra))
        output = same_game(host, guest)
        lines = expect_connected([host, guest], "connected through the relay")
        if not all(re.search(r"round trip \d+ ms", line) for line in lines):
            raise Failure(f"expected the round trip in {lines}")
        server.signal(15)
        server.wait_exit(NEWS_LIMIT)
        relayed = server.wait_for_stderr(r"game " + code + r": .*relayed (\d+) bytes", NEWS_LIMIT)
        print(f"code {code}: {lines[0]}; {len(output.splitlines())} identical lines; server: {relayed}")


@scenario
def meet_refusals(args):
    """Codes that lead nowhere, and servers that do not answer: one line
    saying why, and status 1."""
    with Scene(args.sim) as scene:
        server, address = start_server(scene, args.meet)
        guest = guest_with_code(scene, args.sim, "unknown", address, "ZZZZZZ", game_args(None, "none", 10))
        guest.expect_exit(1, NEWS_LIMIT)
        guest.wait_for_stderr(r"cannot join ZZZZZZ: no game has this invite code", NEWS_LIMIT)
        # A server that never answers: a port held by a socket that reads nothing.
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as silent:
            silent.bind(("127.0.0.1", 0))
            quiet = f"127.0.0.1:{silent.getsockname()[1]}"
            host = scene.start("host-silent", [args.sim, "--host", "--meet", quiet, "--frames", 10])
            host.expect_exit(1, NEWS_LIMIT)
            host.wait_for_stderr(r"the meeting server 127\.0\.0\.1:\d+ did not answer within 10 seconds", NEWS_LIMIT)
            guest = guest_with_code(scene, args.sim, "guest-silent", quiet, "ABCDEF", game_args(None, "none", 10))
            guest.expect_exit(1, NEWS_LIMIT)
            guest.wait_for_stderr(r"cannot join ABCDEF: the meeting server .* did not answer within 10 seconds",
                                  NEWS_LIMIT)
        # (A code without a meeting server is taken for a host's name; it is
        # not tried here, since looking the name up could leave the machine.)
        print("unknown code, silent server (host and guest): each refused in one line")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--sim", required=True)
    parser.add_argument("--replay-sim", required=True)
    parser.add_argument("--meet", required=True)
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

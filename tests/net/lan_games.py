#!/usr/bin/env python3
"""Finding a game on a LAN, in network namespaces this test makes itself.

    lan_games.py SCENARIO --sim SIM [--game GAME]

SIM is keldmark-sim, GAME the game program (keldmark), whose --find and
--join run without a window. The "LAN" is a bridge in a namespace of its own, with
one namespace per machine hung on it by a veth pair, addresses from the
documentation range 192.0.2.0/24. Every program runs inside one of these
namespaces: the broadcasts of --find never leave the lab, and nothing is
sent on the machine's own interfaces. The namespaces are removed when the
scenario ends, whatever happened.

Namespaces need root (CI runs the tests as root); where they cannot be
made the scenario says why and exits with status 77 (skipped).
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys

from net_processes import Failure, Scene, wait_until

SKIPPED = 77
GAME_LIMIT = 200     # a whole game on a busy machine
# The whole scenario ends by itself within this (ctest's limit is 300 s),
# its namespaces removed.
SCENARIO_LIMIT = 270
NEWS_LIMIT = 60      # a line on stderr, a search (1.5 s) and its answer
LAN_PREFIX = "192.0.2"
DEFAULT_PORT = 7455

SCENARIOS = {}


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function


class CannotMakeLab(Exception):
    """Namespaces cannot be made here: the scenario is skipped."""


class Lab:
    """A bridge and machines on it, each a network namespace with its own
    address; all removed on leaving, even after a failure."""

    def __init__(self, machines):
        self.prefix = f"kmlan{os.getpid()}"
        self.switch = f"{self.prefix}-lan"
        self.machines = {}          # name -> (namespace, address)
        self.wanted = machines
        self.made = []

    def ip(self, *args):
        done = subprocess.run(["ip"] + list(args), capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise Failure(f"expected 'ip {' '.join(args)}' to work; it said {done.stderr.strip()!r}")

    def add_namespace(self, name):
        done = subprocess.run(["ip", "netns", "add", name], capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise CannotMakeLab(f"'ip netns add' failed: {done.stderr.strip()}")
        self.made.append(name)

    def __enter__(self):
        if shutil.which("ip") is None:
            raise CannotMakeLab("the 'ip' program (iproute2) is not installed")
        if os.geteuid() != 0:
            raise CannotMakeLab("network namespaces need root")
        remove_stale_labs()
        try:
            self.add_namespace(self.switch)
            self.ip("-n", self.switch, "link", "add", "br0", "type", "bridge")
            self.ip("-n", self.switch, "link", "set", "br0", "up")
            for number, name in enumerate(self.wanted, 10):
                namespace = f"{self.prefix}-{name}"
                self.add_namespace(namespace)
                port = f"p{number}"
                # Both ends are made inside the lab: the machine's own
                # namespace never sees them.
                self.ip("-n", self.switch, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns",
                        namespace)
                self.ip("-n", self.switch, "link", "set", port, "master", "br0", "up")
                address = f"{LAN_PREFIX}.{number}"
                self.ip("-n", namespace, "addr", "add", f"{address}/24", "broadcast", "+", "dev", "eth0")
                self.ip("-n", namespace, "link", "set", "eth0", "up")
                self.ip("-n", namespace, "link", "set", "lo", "up")
                self.machines[name] = (namespace, address)
        except Failure as why:
            # A kernel without bridges or veth pairs: no lab can be made.
            self.remove()
            raise CannotMakeLab(str(why)) from None
        except BaseException:
            self.remove()
            raise
        return self

    def __exit__(self, kind, value, trace):
        self.remove()
        return False

    def remove(self):
        for namespace in reversed(self.made):
            subprocess.run(["ip", "netns", "del", namespace], capture_output=True, timeout=30)
        self.made = []

    def address(self, machine):
        return self.machines[machine][1]

    def run(self, scene, machine, name, argv):
        """A program on one machine of the lab (never outside it)."""
        namespace = self.machines[machine][0]
        return scene.start(name, ["ip", "netns", "exec", namespace] + [str(a) for a in argv])


def remove_stale_labs():
    """Namespaces of an earlier run of this test that was killed outright
    (its process is gone): removed before a new lab is made."""
    done = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True, timeout=30)
    for line in done.stdout.splitlines():
        found = re.match(r"(kmlan(\d+)-\S+)", line)
        if found is None or os.path.exists(f"/proc/{found.group(2)}"):
            continue
        subprocess.run(["ip", "netns", "del", found.group(1)], capture_output=True, timeout=30)


def out_of_time(*_):
    raise Failure(f"expected the scenario to end within {SCENARIO_LIMIT} s; it did not")


# ---- what the programs print

def version_of(sim):
    out = subprocess.run([sim, "--version"], capture_output=True, text=True, timeout=60).stdout
    return out.split()[-1]


def listed(program):
    """The games a --find listed: (address, port, name, version, protocol)."""
    games = []
    for line in program.stdout().splitlines():
        found = re.fullmatch(r"(\d+\.\d+\.\d+\.\d+):(\d+)  (.+)  \(keldmark (\S+), protocol (\d+)\)", line)
        if found is None:
            raise Failure(f"expected each line of {program.name}'s output to name a game; saw {line!r}")
        games.append((found.group(1), int(found.group(2)), found.group(3), found.group(4), int(found.group(5))))
    return sorted(games)


def expect_listed(program, expected):
    games = listed(program)
    if games != sorted(expected):
        raise Failure(f"expected {program.name} to list {sorted(expected)}; it listed {games}")


def expect_said(program, pattern):
    if program.stderr_line(pattern) is None:
        raise Failure(f"expected {program.name} to say {pattern!r}; {program.describe()}")


def host(lab, scene, sim, machine, name, extra=(), frames=1200):
    program = lab.run(scene, machine, f"host-{machine}",
                      [sim, "--host"] + list(extra) + ["--name", name, "--seed", 1766002301, "--player", "random:5",
                                                         "--frames", frames, "--trace", 300])
    program.wait_for_stderr(r"waiting for another player", NEWS_LIMIT, "that it waits for another player")
    return program


def finish_pair(host_program, guest):
    host_program.expect_exit(0, GAME_LIMIT)
    guest.expect_exit(0, GAME_LIMIT)
    if host_program.stdout() != guest.stdout() or "trace " not in guest.stdout():
        raise Failure(f"expected the host and the guest to print the same traces and summary; "
                      f"host {host_program.stdout()[-300:]!r}, guest {guest.stdout()[-300:]!r}")


# ---- scenarios

@scenario
def find_and_join(args, lab, scene):
    """--find on another machine lists the one host with its address, port,
    name and version; --join without an address then plays its game."""
    version = version_of(args.sim)
    host_program = host(lab, scene, args.sim, "a", "Ann of the LAN")
    finder = lab.run(scene, "c", "find", [args.sim, "--find"])
    finder.expect_exit(0, NEWS_LIMIT)
    expect_listed(finder, [(lab.address("a"), DEFAULT_PORT, "Ann of the LAN", version, 1)])
    guest = lab.run(scene, "c", "guest", [args.sim, "--join", "--player", "random:6", "--frames", 1200,
                                          "--trace", 300])
    finish_pair(host_program, guest)
    expect_said(guest, rf"found {re.escape(lab.address('a'))}:{DEFAULT_PORT} \(Ann of the LAN\)")
    print(f"--find listed {listed(finder)}; --join played the same 1200 frames as the host")


@scenario
def other_port(args, lab, scene):
    """A host on another port: not found on the default port, found with
    --find PORT, joined with --join :PORT."""
    host_program = host(lab, scene, args.sim, "a", "porter", extra=[7460])
    default = lab.run(scene, "c", "find-default", [args.sim, "--find"])
    default.expect_exit(1, NEWS_LIMIT)
    expect_listed(default, [])
    finder = lab.run(scene, "c", "find-7460", [args.sim, "--find", 7460])
    finder.expect_exit(0, NEWS_LIMIT)
    expect_listed(finder, [(lab.address("a"), 7460, "porter", version_of(args.sim), 1)])
    guest = lab.run(scene, "c", "guest", [args.sim, "--join", ":7460", "--player", "random:6", "--frames", 1200,
                                          "--trace", 300])
    finish_pair(host_program, guest)
    print("a host on port 7460: not found on 7455, found on 7460, joined with --join :7460")


@scenario
def none_found(args, lab, scene):
    """Nobody hosts: --find and --join say so and exit with 1. A host whose
    game has begun answers no more."""
    finder = lab.run(scene, "c", "find-nobody", [args.sim, "--find"])
    finder.expect_exit(1, NEWS_LIMIT)
    expect_listed(finder, [])
    expect_said(finder, r"found no game waiting for a player on port 7455")
    joiner = lab.run(scene, "c", "join-nobody", [args.sim, "--join", "--frames", 100])
    joiner.expect_exit(1, NEWS_LIMIT)
    expect_said(joiner, r"cannot join: found no game waiting for a player on port 7455")
    if joiner.stdout() != "":
        raise Failure(f"expected no game output from a --join that found nothing; saw {joiner.stdout()!r}")

    # A game in progress, paced so that it lasts: the host answers no more.
    playing = host(lab, scene, args.sim, "a", "busy", extra=["--fps", 60], frames=900)
    guest = lab.run(scene, "b", "guest", [args.sim, "--join", lab.address("a"), "--fps", 60, "--frames", 900,
                                          "--player", "random:6", "--trace", 300])
    playing.wait_for_stderr(r"the game begins", NEWS_LIMIT, "that the game begins")
    late = lab.run(scene, "c", "find-late", [args.sim, "--find"])
    late.expect_exit(1, NEWS_LIMIT)
    expect_listed(late, [])
    if not (playing.running() and guest.running()):
        raise Failure(f"expected the game to be still going while --find asked; {playing.describe()}, "
                      f"{guest.describe()}")
    finish_pair(playing, guest)
    print("nobody hosting: --find and --join exit with 1 and say so; a game in progress is not listed")


@scenario
def several_found(args, lab, scene):
    """Two hosts: --find lists both; --join without an address says there
    are several, lists them and exits with 1, joining neither."""
    version = version_of(args.sim)
    hosts = [host(lab, scene, args.sim, "a", "first host"), host(lab, scene, args.sim, "b", "second host")]
    expected = [(lab.address("a"), DEFAULT_PORT, "first host", version, 1),
                (lab.address("b"), DEFAULT_PORT, "second host", version, 1)]
    finder = lab.run(scene, "c", "find", [args.sim, "--find"])
    finder.expect_exit(0, NEWS_LIMIT)
    expect_listed(finder, expected)
    joiner = lab.run(scene, "c", "join", [args.sim, "--join", "--frames", 100])
    joiner.expect_exit(1, NEWS_LIMIT)
    expect_said(joiner, r"cannot join: found 2 games waiting for a player on port 7455")
    for address, port, name, _, _ in expected:
        expect_said(joiner, rf"^{re.escape(address)}:{port}  {name}  \(keldmark ")
    for h in hosts:
        if not h.running() or h.stderr_line(r"joins"):
            raise Failure(f"expected {h.name} to be still waiting, joined by nobody; {h.describe()}")
    print(f"two hosts: --find listed both; --join refused to choose and listed them")


@scenario
def game_program(args, lab, scene):
    """The game itself: keldmark --find lists the host, and keldmark --join
    facing two hosts lists them and exits with 1 before any window opens."""
    if not args.game:
        raise CannotMakeLab("the game program was not built (KELDMARK_GAME=OFF)")
    # No settings file of the person running the tests.
    settings = ["env", f"XDG_CONFIG_HOME={scene.path('config')}", args.game]
    version = version_of(args.sim)
    host(lab, scene, args.sim, "a", "first host")
    finder = lab.run(scene, "c", "keldmark-find", settings + ["--find"])
    finder.expect_exit(0, NEWS_LIMIT)
    expect_listed(finder, [(lab.address("a"), DEFAULT_PORT, "first host", version, 1)])
    expect_said(finder, r"^keldmark: found 1 game waiting for a player on port 7455$")
    host(lab, scene, args.sim, "b", "second host")
    joiner = lab.run(scene, "c", "keldmark-join", settings + ["--join"])
    joiner.expect_exit(1, NEWS_LIMIT)
    expect_said(joiner, r"^keldmark: cannot join: found 2 games waiting for a player on port 7455")
    for machine, name in (("a", "first host"), ("b", "second host")):
        expect_said(joiner, rf"^{re.escape(lab.address(machine))}:{DEFAULT_PORT}  {name}  \(keldmark ")
    print("keldmark --find listed the host; keldmark --join refused to choose between two")


@scenario
def window_host(args, lab, scene):
    """The game's window hosts, its name from the settings file: --find on
    another machine lists it by that name, and --join alone plays with it."""
    if not args.game:
        raise CannotMakeLab("the game program was not built (KELDMARK_GAME=OFF)")
    if shutil.which("Xvfb") is None:
        raise CannotMakeLab("Xvfb is not installed")
    config = scene.path("config")
    os.makedirs(os.path.join(config, "keldmark"))
    with open(os.path.join(config, "keldmark", "keldmark.conf"), "w", encoding="utf-8") as f:
        f.write("name = Settings Name\n")
    # An X server of its own inside the host's machine; it writes its
    # display's number on its standard output.
    x = lab.run(scene, "a", "xvfb", ["Xvfb", "-displayfd", 1, "-screen", 0, "800x600x24", "-nolisten", "tcp"])
    display = wait_until(lambda: re.match(r"(\d+)\n", x.stdout()), NEWS_LIMIT, "Xvfb's display number",
                         x.describe).group(1)
    game = lab.run(scene, "a", "keldmark-host",
                   ["env", f"DISPLAY=:{display}", f"XDG_CONFIG_HOME={config}", f"XDG_STATE_HOME={scene.path('state')}",
                    "SDL_AUDIODRIVER=dummy", args.game, "--host"])
    game.wait_for_stderr(r"waiting for another player", NEWS_LIMIT, "that it waits for another player")
    finder = lab.run(scene, "c", "find", [args.sim, "--find"])
    finder.expect_exit(0, NEWS_LIMIT)
    expect_listed(finder, [(lab.address("a"), DEFAULT_PORT, "Settings Name", version_of(args.sim), 1)])
    guest = lab.run(scene, "c", "guest", [args.sim, "--join", "--frames", 120])
    guest.expect_exit(0, GAME_LIMIT)
    expect_said(guest, r"found 192\.0\.2\.10:7455 \(Settings Name\)")
    game.wait_for_stderr(r"the game begins", NEWS_LIMIT, "that the game begins")
    print("the window's host, named by its settings file, was listed by --find and joined by --join")


MACHINES = {"window_host": ["a", "c"], "game_program": ["a", "b", "c"], "find_and_join": ["a", "c"], "other_port": ["a", "c"], "none_found": ["a", "b", "c"],
            "several_found": ["a", "b", "c"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--sim", required=True, help="keldmark-sim")
    parser.add_argument("--game", help="keldmark, the game program")
    args = parser.parse_args()
    # Ended by itself, or by a terminating signal: either way the programs
    # are killed and the namespaces removed on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(SCENARIO_LIMIT)
    try:
        with Lab(MACHINES[args.scenario]) as lab, Scene(args.sim) as scene:
            SCENARIOS[args.scenario](args, lab, scene)
    except CannotMakeLab as why:
        print(f"skipped {args.scenario}: cannot make network namespaces here ({why}); "
              f"the LAN tests run as root (CI does)")
        return SKIPPED
    except Failure as failure:
        print(f"FAILED {args.scenario}: {failure}")
        return 1
    print(f"passed {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

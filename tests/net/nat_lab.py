#!/usr/bin/env python3
"""Games met through a meeting server across a small internet made of
network namespaces, with homes behind NAT routers (nftables masquerade).

    nat_lab.py CASE --sim SIM_TEST --meet KELDMARK_MEET

The "internet" is a bridge in a namespace of its own, 203.0.113.0/24, with
the meeting server on 203.0.113.1. A home is a router namespace (its wide
side on the internet, its LAN 10.0.0.0/24 on a bridge of its own) and one or
two machines on that LAN; every home uses the same private subnet, as real
homes do. A router forwards what its LAN sends out, masqueraded, and drops
whatever the wide side sends it that is not an answer (input and forward
policy drop, established traffic accepted), as home routers do. Nothing is
ever sent outside loopback and these namespaces: the namespaces have no
link to the machine's own network.

Each case plays one game between two keldmark-sim, paced at 60 frames a
second, and checks that both print the same traces and summary and
connected the way the case expects. The namespaces are removed at the end,
whatever happened. Making namespaces needs root: elsewhere the test says
why and exits with 77 (skipped).
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

from net_processes import Failure, Program, wait_until

SKIPPED = 77
GAME_LIMIT = 240
NEWS_LIMIT = 60
SERVER = "203.0.113.1"
CODE = r"invite code: ([23456789ABCDEFGHJKMNPQRSTUVWXYZ]{6})$"

# case: (where the host is, where the guest is, how they must connect, router
# options). A place is "public" (straight on the internet) or a home router
# name; two machines in one home share its router.
CASES = {
    "no_nat": ("public", "public", "connected directly", {}),
    "one_nat": ("home_a", "public", "connected directly", {}),
    "both_nat": ("home_a", "home_b", "connected directly", {}),
    "both_random": ("home_a", "home_b", "connected through the relay", {"fully_random": True}),
    "same_router": ("home_a", "home_a", "connected directly", {}),
    # Mappings forgotten after 3 s of silence; the guest comes 5 s after the
    # host registered, so only the host's calls to the server keep its
    # mapping, and the game's traffic keeps both open while it plays.
    "short_mappings": ("home_a", "home_b", "connected directly", {"udp_timeout": 3, "guest_after": 5}),
    # A watcher in a third home watches the game by its invite code: punched
    # through its port-keeping router; behind a router that maps every
    # destination to a port of its own, nothing gets through, and a watcher
    # has no relay: it says so.
    "watcher_behind_nat": ("home_a", "home_b", "connected directly", {"watcher": "watching"}),
    "watcher_behind_random_nat": ("home_a", "home_b", "connected directly",
                                  {"watcher": "nothing got through", "watcher_fully_random": True}),
}
ROUTER_WIDE = {"home_a": "203.0.113.10", "home_b": "203.0.113.20", "home_c": "203.0.113.30"}


def sh(*argv, check=True, stdin=None):
    result = subprocess.run([str(a) for a in argv], input=stdin, capture_output=True, text=True)
    if check and result.returncode != 0:
        raise Failure(f"'{' '.join(str(a) for a in argv)}' failed: {result.stderr.strip()}")
    return result


class Lab:
    """The namespaces of one case, removed by close() whatever happened."""

    def __init__(self, case):
        self.tag = f"kmlab{os.getpid() % 100000}"
        self.case = case
        self.namespaces = []
        self.programs = []
        self.folder = tempfile.mkdtemp(prefix="keldmark-natlab-")
        self.public_hosts = 0
        self.lan_hosts = {}

    def ns(self, name):
        full = f"{self.tag}-{name}"
        sh("ip", "netns", "add", full)
        self.namespaces.append(full)
        sh("ip", "-n", full, "link", "set", "lo", "up")
        return full

    def inside(self, ns, *argv, check=True, stdin=None):
        return sh("ip", "netns", "exec", ns, *argv, check=check, stdin=stdin)

    def link(self, ns, name, other_ns, other_name):
        """A veth pair made straight inside the two namespaces."""
        sh("ip", "-n", ns, "link", "add", name, "type", "veth", "peer", "name", other_name, "netns", other_ns)
        sh("ip", "-n", ns, "link", "set", name, "up")
        sh("ip", "-n", other_ns, "link", "set", other_name, "up")

    def build_internet(self):
        self.inet = self.ns("inet")
        sh("ip", "-n", self.inet, "link", "add", "br0", "type", "bridge")
        sh("ip", "-n", self.inet, "link", "set", "br0", "up")
        sh("ip", "-n", self.inet, "addr", "add", f"{SERVER}/24", "dev", "br0")
        self.ports = 0

    def plug_into_internet(self, ns, name, address):
        self.ports += 1
        port = f"p{self.ports}"
        self.link(ns, name, self.inet, port)
        sh("ip", "-n", self.inet, "link", "set", port, "master", "br0")
        sh("ip", "-n", ns, "addr", "add", f"{address}/24", "dev", name)

    def public_machine(self):
        self.public_hosts += 1
        ns = self.ns(f"pub{self.public_hosts}")
        self.plug_into_internet(ns, "eth0", f"203.0.113.{100 + self.public_hosts}")
        return ns

    def router(self, name, fully_random=False, udp_timeout=None):
        ns = self.ns(name)
        self.plug_into_internet(ns, "wan", ROUTER_WIDE[name])
        sh("ip", "-n", ns, "link", "add", "lanbr", "type", "bridge")
        sh("ip", "-n", ns, "link", "set", "lanbr", "up")
        sh("ip", "-n", ns, "addr", "add", "10.0.0.1/24", "dev", "lanbr")
        self.inside(ns, "sysctl", "-q", "-w", "net.ipv4.ip_forward=1")
        # Where the bridge hands its frames to the firewall (br_netfilter,
        # which container hosts load), the LAN's own traffic is let through
        # like a home router's switch does (the forward rule below too).
        if os.path.exists("/proc/sys/net/bridge/bridge-nf-call-iptables"):
            self.inside(ns, "sysctl", "-q", "-w", "net.bridge.bridge-nf-call-iptables=0", check=False)
        if udp_timeout is not None:
            for key in ("nf_conntrack_udp_timeout", "nf_conntrack_udp_timeout_stream"):
                self.inside(ns, "sysctl", "-q", "-w", f"net.netfilter.{key}={udp_timeout}")
        flags = " fully-random" if fully_random else ""
        rules = f"""
table ip nat {{
  chain postrouting {{
    type nat hook postrouting priority srcnat; policy accept;
    oifname "wan" masquerade{flags}
  }}
}}
table inet filter {{
  chain input {{
    type filter hook input priority filter; policy drop;
    iif "lo" accept
    ct state established,related accept
    iifname "lanbr" accept
  }}
  chain forward {{
    type filter hook forward priority filter; policy drop;
    ct state established,related accept
    iifname "lanbr" oifname {{ "wan", "lanbr" }} accept
  }}
}}
"""
        self.inside(ns, "nft", "-f", "-", stdin=rules)
        self.lan_hosts[ns] = 1
        return ns

    def home_machine(self, router_ns, short):
        self.lan_hosts[router_ns] += 1
        n = self.lan_hosts[router_ns]
        ns = self.ns(f"{short}m{n}")
        self.link(ns, "eth0", router_ns, f"lan{n}")
        sh("ip", "-n", router_ns, "link", "set", f"lan{n}", "master", "lanbr")
        sh("ip", "-n", ns, "addr", "add", f"10.0.0.{n}/24", "dev", "eth0")
        sh("ip", "-n", ns, "route", "add", "default", "via", "10.0.0.1")
        return ns

    def start(self, ns, name, argv):
        program = Program(self.folder, name, ["ip", "netns", "exec", ns] + [str(a) for a in argv])
        self.programs.append(program)
        return program

    def close(self, failed):
        for p in self.programs:
            p.signal(signal.SIGTERM)
        for p in self.programs:
            try:
                p.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        if failed:
            print("the programs of the failed case:")
            for p in self.programs:
                err = p.stderr().strip().replace("\n", "\n    | ")
                print(f"  {p.name}: {' '.join(p.argv)}\n    | {err}")
        for ns in reversed(self.namespaces):
            sh("ip", "netns", "del", ns, check=False)
        subprocess.run(["rm", "-rf", self.folder], check=False)


def why_not_possible():
    if os.geteuid() != 0:
        return "the NAT lab makes network namespaces, which needs root (CI runs the tests as root)"
    for tool in ("ip", "nft"):
        if subprocess.run(["sh", "-c", f"command -v {tool}"], capture_output=True).returncode != 0:
            return f"the NAT lab needs '{tool}' (iproute2, nftables; scripts/install-deps.sh installs them)"
    probe = f"kmlabprobe{os.getpid()}"
    made = subprocess.run(["ip", "netns", "add", probe], capture_output=True, text=True)
    if made.returncode != 0:
        return f"network namespaces cannot be made here: {made.stderr.strip()}"
    try:
        nat = subprocess.run(["ip", "netns", "exec", probe, "nft", "-f", "-"], capture_output=True, text=True,
                             input="table ip nat {\n chain p {\n  type nat hook postrouting priority srcnat;\n"
                                   "  masquerade fully-random\n }\n}\n")
        if nat.returncode != 0:
            return f"nftables NAT is not available in a namespace: {nat.stderr.strip()}"
    finally:
        subprocess.run(["ip", "netns", "del", probe], capture_output=True)
    return None


def place(lab, where, routers, options):
    if where == "public":
        return lab.public_machine(), None
    if where not in routers:
        routers[where] = lab.router(where, options.get("fully_random", False), options.get("udp_timeout"))
    return lab.home_machine(routers[where], where[-1]), ROUTER_WIDE[where]


def play(lab, args, case):
    host_at, guest_at, expected, options = CASES[case]
    lab.build_internet()
    routers = {}
    host_ns, host_wide = place(lab, host_at, routers, options)
    guest_ns, guest_wide = place(lab, guest_at, routers, options)
    server = lab.start(lab.inet, "meet", [args.meet, "--port", 7456])
    server.wait_for_stderr(r"serving on", NEWS_LIMIT, "that it serves")
    game = ["--fps", 60, "--frames", 600, "--trace", 60]
    host = lab.start(host_ns, "host", [args.sim, "--host", "--meet", SERVER, "--seed", 1766002400,
                                       "--player", "mouse:1"] + game)
    code = re.search(CODE, host.wait_for_stderr(CODE, NEWS_LIMIT, "its invite code")).group(1)
    if options.get("guest_after"):
        time.sleep(options["guest_after"])   # the silence that lets idle mappings expire
    guest = lab.start(guest_ns, "guest", [args.sim, "--join", code, "--meet", SERVER, "--player", "mouse:2"] + game)
    watcher = None
    if options.get("watcher"):
        routers["home_c"] = lab.router("home_c", options.get("watcher_fully_random", False))
        watcher_ns = lab.home_machine(routers["home_c"], "c")
        watcher = lab.start(watcher_ns, "watcher", [args.sim, "--watch", code, "--meet", SERVER, "--trace", 60])
    for p in (host, guest):
        p.expect_exit(0, GAME_LIMIT)
    watched = ""
    if watcher is not None and options["watcher"] == "watching":
        watcher.expect_exit(0, GAME_LIMIT)
        if watcher.stdout() != host.stdout():
            raise Failure(f"expected the watcher to print what the players printed; host {host.stdout()[-300:]!r}, "
                          f"watcher {watcher.stdout()[-300:]!r}")
        line = watcher.wait_for_stderr(rf"watching {code} \(203\.0\.113\.10:\d+\)", NEWS_LIMIT,
                                       "the watcher to reach the host's router directly")
        watched = f"; the watcher punched through: {line.split(': ', 1)[1]}"
    elif watcher is not None:
        watcher.expect_exit(1, GAME_LIMIT)
        line = watcher.wait_for_stderr(rf"cannot watch {code}: nothing got through to the host directly, and a "
                                       rf"watcher cannot go through the meeting server's relay", NEWS_LIMIT,
                                       "the watcher to say why it cannot watch")
        if "watches (" in host.stderr():
            raise Failure(f"expected the host to take no watcher; {host.describe()}")
        watched = f"; the watcher behind a fully random NAT: {line.split(': ', 1)[1]}"
    if host.stdout() != guest.stdout() or "trace " not in host.stdout():
        raise Failure(f"expected the same traces and summary on both sides; host {host.stdout()[-300:]!r}, guest "
                      f"{guest.stdout()[-300:]!r}")
    ways = []
    for p in (host, guest):
        line = p.stderr_line(r"connected (directly|through the relay)")
        if line is None or expected not in line:
            raise Failure(f"expected {p.name} to say '{expected}'; {p.describe()}")
        ways.append(line.split(": ", 1)[1])
    # The server saw the routers' wide addresses, not the homes' private ones.
    server.signal(signal.SIGTERM)
    server.wait_exit(NEWS_LIMIT)
    logged = server.stderr_line(r"game " + code + ":")
    if logged is None:
        raise Failure(f"expected the server's line for game {code}; {server.describe()}")
    for wide in (host_wide, guest_wide):
        if wide is not None and wide not in logged:
            raise Failure(f"expected the server to have seen {wide} (a router's wide side); it logged {logged!r}")
    if "10.0.0." in logged:
        raise Failure(f"expected no private address in the server's view; it logged {logged!r}")
    frames = len([l for l in host.stdout().splitlines() if l.startswith("trace ")])
    print(f"{case}: {ways[0]} / {ways[1]}, {frames} identical traces; server: {logged.split(': ', 1)[1]}{watched}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--sim", required=True)
    parser.add_argument("--meet", required=True)
    args = parser.parse_args()
    why = why_not_possible()
    if why is not None:
        print(f"skipped {args.case}: {why}")
        return SKIPPED
    # A test runner's timeout (SIGTERM) still removes the namespaces.
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(Failure("stopped by SIGTERM")))
    lab = Lab(args.case)
    failed = True
    try:
        play(lab, args, args.case)
        failed = False
    except Failure as failure:
        print(f"FAILED {args.case}: {failure}")
    finally:
        lab.close(failed)
    if failed:
        return 1
    print(f"passed {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

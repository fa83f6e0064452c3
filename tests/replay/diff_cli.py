#!/usr/bin/env python3
"""keldmark-sim --state-out and --diff from the command line: two state files
name the first field that differs with both values (exit 1) or agree (exit
0); two recordings of one game name the first frame where their orders or
states part; a replay's state at its end is the recorded game's; bad files
and bad command lines are refused with one line and exit 2.

Usage: diff_cli.py KELDMARK_SIM"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

HEAD = 20            # "KMSTATE1", the frame, the state hash
GLOBALS = 32
UNIT = 45
HP_IN_UNIT = 36      # active, empire, seven cells, target, order, type, class, at_mine, gold, max_hp
LEVELS = 2           # the computer's levels after the units, hashed only away from the default


def run(sim, *args):
    result = subprocess.run([sim, *args], capture_output=True, text=True, timeout=300)
    return result.returncode, result.stdout, result.stderr


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def fnv1a(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def resealed(blob):
    """The state file with its hash made to fit its state again."""
    hashed = blob[HEAD + 2:]
    if hashed[-LEVELS:] == bytes([0, 2]):  # no computer on empire 0, the normal one on empire 1
        hashed = hashed[:-LEVELS]
    return blob[:12] + struct.pack("<Q", fnv1a(hashed)) + blob[HEAD:]


def with_hp(blob, slot, hp):
    at = HEAD + 2 + GLOBALS + slot * UNIT + HP_IN_UNIT
    return resealed(blob[:at] + struct.pack("<f", hp) + blob[at + 4:])


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def expect_diff(sim, a, b, status, text):
    code, out, err = run(sim, "--diff", a, b)
    check(code == status and text in out + err,
          f"expected --diff {os.path.basename(a)} {os.path.basename(b)} to exit {status} saying {text!r}; "
          f"saw {code}, {out[-600:]!r} {err!r}")
    return out


def main():
    sim = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        p = lambda name: os.path.join(folder, name)
        # Two games of one seed: nobody at the keys, and F1 held in frame 300.
        for name, player in (("idle", "none"), ("f1", "f1:300")):
            code, _, err = run(sim, "--seed", "5", "--frames", "1000", "--player", player, "--record",
                               p(name + ".kmreplay"), "--state-out", p(name + ".kmstate"))
            check(code == 0 and f"the state after frame 1000 is in {p(name + '.kmstate')}" in err,
                  f"expected the game to write its state; saw {code} {err!r}")
        code, _, err = run(sim, "--seed", "5", "--frames", "700", "--record", p("short.kmreplay"))
        check(code == 0, f"expected the short game to run; {err!r}")

        # Recordings: the first frame whose orders part, and the state there.
        out = expect_diff(sim, p("idle.kmreplay"), p("f1.kmreplay"), 1,
                          "frame 300: the orders part: empire 0's a person, cell 0,0 in A, "
                          "a person, cell 0,0, new game seeded 6 in B")
        check("frame 300: random_state " in out, f"expected the state at frame 300 named; saw {out[:600]!r}")
        shutil.copy(p("idle.kmreplay"), p("same.kmreplay"))
        expect_diff(sim, p("idle.kmreplay"), p("same.kmreplay"), 0,
                    "the recordings agree on all 1000 frames, orders and states")
        expect_diff(sim, p("idle.kmreplay"), p("short.kmreplay"), 1,
                    "the recordings agree on the 700 frames both hold; A holds more")

        # A replay's state at its end is the game's.
        code, _, err = run(sim, "--replay", p("idle.kmreplay"), "--state-out", p("replayed.kmstate"))
        check(code == 0, f"expected the replay to write its state; {err!r}")
        expect_diff(sim, p("idle.kmstate"), p("replayed.kmstate"), 0, "frame 1000: the states agree")

        # State files: the one field changed is named alone, with both values.
        blob = open(p("idle.kmstate"), "rb").read()
        a = write(folder, "a.kmstate", with_hp(blob, 37, 12.25))
        b = write(folder, "b.kmstate", with_hp(blob, 37, 12.5))
        out = expect_diff(sim, a, b, 1, "frame 1000: units[37].hp 12.25 in A, 12.5 in B\n")
        check("more field" not in out, f"expected one field alone; saw {out!r}")
        code, joined, _ = run(sim, f"--diff={a}", b)
        check(code == 1 and joined == out, f"expected --diff=A B to say what --diff A B says; saw {code} {joined!r}")
        c = write(folder, "c.kmstate", with_hp(with_hp(blob, 37, 12.5), 255, 1.0))
        expect_diff(sim, a, c, 1, "frame 1000: units[37].hp 12.25 in A, 12.5 in B (and 1 more field differs)")
        expect_diff(sim, p("idle.kmstate"), p("f1.kmstate"), 1, "frame 1000: random_state ")

        # Bad files: one line each, nothing compared.
        bad = {
            "cut.kmstate": (blob[:-1], "a state cut short"),
            "head.kmstate": (blob[:15], "a state file cut short"),
            "long.kmstate": (blob + b"\0", "longer than any state file"),
            "damaged.kmstate": (blob[:-1] + bytes([blob[-1] ^ 1]), "a damaged state file"),
            "slots.kmstate": (resealed(blob[:HEAD] + struct.pack("<H", 257) + blob[HEAD + 2:]),
                              "a state of more unit slots than the game has"),
            "empty.kmstate": (b"", "not a Keldmark state file"),
        }
        for name, (data, why) in bad.items():
            path = write(folder, name, data)
            other = p("idle.kmstate") if data.startswith(b"KMSTATE1") else p("idle.kmreplay")
            if name == "empty.kmstate":
                expect_diff(sim, path, p("idle.kmstate"), 2, "one is a state file, the other not")
                continue
            expect_diff(sim, path, other, 2, why)
        expect_diff(sim, p("missing.kmstate"), p("nothing.kmstate"), 2, "No such file or directory")

        # The command line: two files and nothing else.
        for args, why in ((["--diff", p("a.kmstate")], "--diff compares two files"),
                          ([f"--diff={p('a.kmstate')}"], "--diff compares two files"),
                          (["--diff", p("a.kmstate"), p("b.kmstate"), "--seed", "3"], "--diff goes with no other option")):
            code, _, err = run(sim, *args)
            check(code == 2 and why in err, f"expected {args} refused saying {why!r}; saw {code} {err!r}")
    print("diff_cli: state files and recordings compared, bad files and lines refused")
    return 0


if __name__ == "__main__":
    sys.exit(main())

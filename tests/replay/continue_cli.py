#!/usr/bin/env python3
"""keldmark-sim --continue from the command line: a recording cut short as a
killed run leaves it is continued with more frames and recorded whole; the
new file, played back with --replay, reaches the same last trace line; files
that cannot be continued are refused with one line and status 1.

Usage: continue_cli.py KELDMARK_SIM"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

HEADER = 192


def run(sim, *args):
    result = subprocess.run([sim, *args], capture_output=True, text=True, timeout=300)
    return result.returncode, result.stdout, result.stderr


def seal(header):
    """The header with its checksum (after byte 187) made to fit."""
    return header[:188] + struct.pack("<I", zlib.crc32(header[:188]) & 0xFFFFFFFF)


def killed(blob, keep):
    """The file a run killed after `keep` bytes leaves: the header as it was
    written at the start (not finished, no counts), then what reached the
    disk."""
    header = bytearray(blob[:HEADER])
    struct.pack_into("<IIIQI", header, 28, 0, 0, 0, 0, 0)
    return seal(bytes(header)) + blob[HEADER:keep]


def with_version(blob, version):
    header = bytearray(blob[:HEADER])
    header[12:28] = version.encode().ljust(16, b"\0")
    return seal(bytes(header)) + blob[HEADER:]


def last_trace(text):
    lines = [line for line in text.splitlines() if line.startswith("trace ")]
    return lines[-1] if lines else None


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    sim = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        whole = os.path.join(folder, "whole.kmreplay")
        status, out, err = run(sim, "--seed", "17", "--frames", "3000", "--player", "mouse:5", "--record", whole)
        check(status == 0, f"recording the game failed ({status}): {err}")
        blob = open(whole, "rb").read()

        cut = os.path.join(folder, "cut.kmreplay")
        open(cut, "wb").write(killed(blob, len(blob) * 2 // 3))
        new = os.path.join(folder, "new.kmreplay")
        status, out, err = run(sim, "--continue", cut, "--frames", "1000", "--player", "random:3",
                               "--record", new, "--trace", "250")
        check(status == 0, f"expected --continue to succeed, status {status}: {err}")
        continued = [line for line in out.splitlines() if line.startswith("continued ")]
        check(continued, f"expected a line 'continued FILE after N frames', saw:\n{out}")
        caught_up = int(continued[0].split()[-2])
        check(caught_up % 60 == 0 and 0 < caught_up < 3000,
              f"expected the cut recording to continue from a whole block, saw {continued[0]!r}")
        continued_trace = last_trace(out)

        status, played, err = run(sim, "--replay", new, "--trace", "250")
        check(status == 0, f"expected the new file to replay with every hash matching, status {status}: {err}")
        check(f"frames played {caught_up + 1000} of {caught_up + 1000}" in played,
              f"expected the new file to hold {caught_up} + 1000 frames:\n{played}")
        check(continued_trace is not None and last_trace(played) == continued_trace,
              f"expected the same last trace line, --continue said {continued_trace!r}, "
              f"--replay said {last_trace(played)!r}")
        print(f"continued after {caught_up} frames; both end with {continued_trace}")

        # Refused, with the reason, and nothing recorded.
        foreign = os.path.join(folder, "foreign.kmreplay")
        open(foreign, "wb").write(with_version(blob, "0.9"))
        damaged = bytearray(blob)
        damaged[HEADER + 20 + 5] ^= 0x40
        damaged_path = os.path.join(folder, "damaged.kmreplay")
        open(damaged_path, "wb").write(bytes(damaged))
        for path, reason in ((foreign, "recorded by keldmark 0.9"), (damaged_path, "checksum"),
                             (os.path.join(folder, "missing.kmreplay"), "No such file")):
            target = os.path.join(folder, "refused.kmreplay")
            status, out, err = run(sim, "--continue", path, "--frames", "10", "--record", target)
            lines = err.strip().splitlines()
            check(status == 1 and len(lines) == 1 and reason in lines[0],
                  f"expected status 1 and one line naming {reason!r} for {os.path.basename(path)}, "
                  f"saw status {status}: {err!r}")
            check(not os.path.exists(target), f"a refused --continue left {target} behind")
            print(f"{os.path.basename(path)}: {lines[0]}")
    print("passed")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)

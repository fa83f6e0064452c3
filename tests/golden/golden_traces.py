#!/usr/bin/env python3
"""Golden traces: whole games played by keldmark-sim, pinned frame by frame.

The traces file holds a table of games, each a line

    game NAME: keldmark-sim options

followed by what `keldmark-sim OPTIONS` printed when it was recorded (a
`trace FRAME 0xHASH` line every few frames, then the end-of-run summary) and
a line `end`. Lines starting with '#' are comments.

    golden_traces.py check  SIM FILE   replay every game, report differences
    golden_traces.py record SIM FILE   run every game again and rewrite FILE

`check` names, for each game that differs, the first frame whose state hash
differs and the summary lines that differ, and exits with status 1.
"""
import shlex
import subprocess
import sys


def parse(path):
    header, games, current = [], [], None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if current is None:
                if line.startswith("game "):
                    name, _, args = line[5:].partition(":")
                    current = {"name": name.strip(), "args": args.strip(), "lines": [], "at": number}
                elif line.startswith("#") or not line.strip():
                    header.append(line)
                else:
                    sys.exit(f"{path}:{number}: expected 'game NAME: OPTIONS', saw {line!r}")
            elif line == "end":
                games.append(current)
                current = None
            else:
                current["lines"].append(line)
    if current is not None:
        sys.exit(f"{path}:{current['at']}: game {current['name']} has no 'end' line")
    return header, games


def play(sim, game):
    cmd = [sim] + shlex.split(game["args"])
    done = subprocess.run(cmd, capture_output=True, text=True, timeout=1800)
    if done.returncode != 0:
        sys.exit(f"game {game['name']}: {' '.join(cmd)} exited with {done.returncode}: {done.stderr.strip()}")
    return done.stdout.splitlines()


def split(lines):
    traces = [l for l in lines if l.startswith("trace ")]
    summary = [l for l in lines if not l.startswith("trace ")]
    return traces, summary


def compare(game, seen):
    want_traces, want_summary = split(game["lines"])
    got_traces, got_summary = split(seen)
    problems = []
    for want, got in zip(want_traces, got_traces):
        if want != got:
            frame = want.split()[1]
            problems.append(f"first differing frame {frame}: expected hash {want.split()[2]}, "
                            f"got {got.split()[2] if got.split()[1] == frame else got}")
            break
    if not problems and len(want_traces) != len(got_traces):
        problems.append(f"expected {len(want_traces)} trace lines, got {len(got_traces)}")
    for want, got in zip(want_summary, got_summary):
        if want != got:
            problems.append(f"summary: expected {want!r}, got {got!r}")
    if len(want_summary) != len(got_summary):
        problems.append(f"summary: expected {len(want_summary)} lines, got {len(got_summary)}")
    return problems


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("check", "record"):
        sys.exit(__doc__)
    mode, sim, path = sys.argv[1:]
    header, games = parse(path)
    if not games:
        sys.exit(f"{path}: no games")
    if mode == "record":
        out = list(header)
        for game in games:
            out.append(f"game {game['name']}: {game['args']}")
            out.extend(play(sim, game))
            out.append("end")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(out) + "\n")
        print(f"recorded {len(games)} games into {path}")
        return 0
    failed = 0
    for game in games:
        problems = compare(game, play(sim, game))
        if problems:
            failed += 1
            print(f"game {game['name']} ({game['args']}) differs:")
            for p in problems:
                print(f"  {p}")
        else:
            print(f"game {game['name']}: same as recorded")
    print(f"{len(games) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

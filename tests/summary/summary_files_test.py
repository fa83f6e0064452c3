#!/usr/bin/env python3
"""keldmark-sim --replay FILE --summary OUT: the SVG is well-formed XML with
one line per empire and figure (and one for the mines), each with a point
per row of the CSV; the CSV has its header and one row per sample; other
names and unwritable paths are refused with one line.

usage: summary_files_test.py KELDMARK_SIM REPLAY
"""
import csv
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
FIGURES = ["gold", "living", "recruited", "lost"]
HEADER = ["frame", "seconds"] + [f"empire_{e}_{f}" for e in (0, 1) for f in FIGURES] + ["mines_gold"]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(sim, *args):
    return subprocess.run([sim, *args], capture_output=True, text=True, timeout=120)


def frames_played(stdout):
    for line in stdout.splitlines():
        if line.startswith("frames played "):
            return int(line.split()[2])
    raise SystemExit("no 'frames played' line in:\n" + stdout)


def main():
    sim, replay = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        svg_path = os.path.join(folder, "game.svg")
        csv_path = os.path.join(folder, "game.CSV")  # the ending in any case

        done = run(sim, "--replay", replay, "--summary", svg_path)
        check(done.returncode == 0, f"--summary game.svg exits with 0, not {done.returncode}: {done.stderr}")
        frames = frames_played(done.stdout)
        done = run(sim, "--replay", replay, "--summary", csv_path)
        check(done.returncode == 0, f"--summary game.CSV exits with 0, not {done.returncode}: {done.stderr}")

        with open(csv_path, newline="") as f:
            rows = list(csv.reader(f))
        check(rows[0] == HEADER, f"the CSV's header is {rows[0]}")
        body = rows[1:]
        # The recorded game ends without a victory: a row every 60 frames.
        check(len(body) == frames // 60, f"{len(body)} CSV rows for {frames} frames")
        check([int(r[0]) for r in body] == [60 * (k + 1) for k in range(len(body))], "CSV rows every 60 frames")
        check(all(len(r) == len(HEADER) for r in body), "every CSV row has a value per column")
        check(all(abs(float(r[1]) - int(r[0]) / 60) < 0.01 for r in body), "seconds are frames / 60")

        root = ET.parse(svg_path).getroot()  # raises on XML that is not well-formed
        check(root.tag == SVG + "svg", f"the root is {root.tag}")
        lines = root.findall(f".//{SVG}polyline")
        found = sorted((l.get("data-figure"), l.get("data-empire")) for l in lines)
        wanted = sorted([(f, str(e)) for f in FIGURES for e in (0, 1)] + [("mines_gold", None)])
        check(found == wanted, f"one line per empire and figure, and the mines': {found}")
        colours = {(l.get("data-figure"), l.get("data-empire")): l.get("stroke") for l in lines}
        check(colours.get(("gold", "0")) == "rgb(0,0,255)", "empire 0's lines are blue")
        check(colours.get(("gold", "1")) == "rgb(255,0,0)", "empire 1's lines are red")
        for l in lines:
            points = l.get("points").split()
            check(len(points) == len(body), f"{l.get('data-figure')} {l.get('data-empire')}: "
                                            f"{len(points)} points for {len(body)} rows")
        texts = [t.text for t in root.iter(SVG + "text")]
        check(any(t and t.endswith(" min") for t in texts), "minutes along the bottom")
        for title in ("Gold in the treasury", "Living units", "Units recruited", "Units lost",
                      "Gold left in the mines"):
            check(title in texts, f"the graph {title!r} has its title")

        # Refusals: one line each.
        done = run(sim, "--replay", replay, "--summary", os.path.join(folder, "game.png"))
        check(done.returncode == 2 and len(done.stderr.splitlines()) == 1 and ".svg or .csv" in done.stderr,
              f"a .png is refused with status 2 and one line: {done.returncode} {done.stderr!r}")
        check(not os.path.exists(os.path.join(folder, "game.png")), "nothing written for a refused name")
        os.mkdir(os.path.join(folder, "a_folder.csv"))
        for bad in (os.path.join(folder, "no", "such", "folder.svg"), os.path.join(folder, "a_folder.csv")):
            done = run(sim, "--replay", replay, "--summary", bad)
            errors = [l for l in done.stderr.splitlines() if "cannot write the summary" in l]
            check(done.returncode == 1 and len(errors) == 1, f"{bad}: status 1 and one line: "
                                                             f"{done.returncode} {done.stderr!r}")
        done = run(sim, "--seed", "3", "--frames", "600", "--summary", csv_path)
        check(done.returncode == 0, f"--summary after a headless game: {done.returncode} {done.stderr}")
        with open(csv_path) as f:
            check(len(f.read().splitlines()) == 1 + 10, "a headless game of 600 frames gives 10 rows")
        done = run(sim, "--host", "--summary", svg_path)
        check(done.returncode == 2, f"--summary with --host is refused: {done.returncode} {done.stderr!r}")

    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("summary files: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

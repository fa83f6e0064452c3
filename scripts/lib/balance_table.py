#!/usr/bin/env python3
"""The balance of the computer's levels, measured with keldmark-sim.

    balance_table.py SIM SEEDS MAX_FRAMES JOBS OUT.svg

Plays every pairing (empire 0: the computer at each level, mirrored, or the
scripted defender; empire 1: the computer at each level) on seeds 1..SEEDS,
each game until a victory or MAX_FRAMES frames, JOBS games at a time. Prints
the README's table (Markdown) on standard output and draws it as OUT.svg.
"""
import concurrent.futures
import statistics
import subprocess
import sys

LEVELS = ["easy", "normal", "hard"]
EMPIRE_0 = [f"computer:{level}" for level in LEVELS] + ["defender"]


def play(sim, player, computer, seed, max_frames):
    out = subprocess.run([sim, "--seed", str(seed), "--until-victory", "--max-frames", str(max_frames),
                          "--player", player, "--computer", computer],
                         capture_output=True, text=True, check=True).stdout
    frames = int(next(l for l in out.splitlines() if l.startswith("frames run ")).split()[2])
    flags = next(l for l in out.splitlines() if l.startswith("victory "))
    won = {k: v == "1" for k, v in (f.split("=") for f in flags.split()[1:])}
    if won["tie"] or (not won["empire_0"] and not won["empire_1"]):
        return "tie", frames
    return ("empire 0" if won["empire_0"] else "empire 1"), frames


def measure(sim, seeds, max_frames, jobs):
    games = [(p, c, s) for p in EMPIRE_0 for c in LEVELS for s in range(1, seeds + 1)]
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {pool.submit(play, sim, p, c, s, max_frames): (p, c) for p, c, s in games}
        for future in concurrent.futures.as_completed(futures):
            results.setdefault(futures[future], []).append(future.result())
    table = {}
    for key, outcomes in results.items():
        n = len(outcomes)
        share = {side: 100.0 * sum(1 for o, _ in outcomes if o == side) / n
                 for side in ("empire 0", "empire 1", "tie")}
        decided = [f for o, f in outcomes if o != "tie"]
        share["median"] = statistics.median(decided) if decided else None
        table[key] = share
    return table


def name_of(player):
    return player.replace("computer:", "computer ")


def minutes(frames):
    return "-" if frames is None else f"{frames:.0f} ({frames / 3600:.0f} min)"


def markdown(table, seeds, max_frames):
    lines = [f"| empire 0 | empire 1 | empire 0 wins | empire 1 wins | no winner | median length, frames (at 60 fps) |",
             "|---|---|---:|---:|---:|---:|"]
    for p in EMPIRE_0:
        for c in LEVELS:
            s = table[(p, c)]
            lines.append(f"| {name_of(p)} | computer {c} | {s['empire 0']:.0f} % | {s['empire 1']:.0f} % | "
                         f"{s['tie']:.0f} % | {minutes(s['median'])} |")
    lines.append("")
    lines.append(f"{seeds} seeds a pairing (1 to {seeds}); a game without a winner after {max_frames} frames\n"
                 f"({max_frames / 3600:.0f} minutes at 60 frames a second) counts as none; the median is of the\n"
                 "games that had a winner.")
    return "\n".join(lines)


def svg(table, seeds, max_frames):
    """One row of bars per pairing: empire 0's wins (blue), no winner (grey),
    empire 1's wins (red), and the median length on the right."""
    row_h, left, bar_w, top = 26, 320, 360, 50
    height = top + row_h * len(EMPIRE_0) * len(LEVELS) + 40
    width = left + bar_w + 180
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="13">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="10" y="22" font-size="15" font-weight="bold">Empire 0 against the computer of empire 1 '
           f'at each level ({seeds} seeds, at most {max_frames} frames)</text>',
           f'<text x="{left}" y="42" fill="#1f4fd0">empire 0 wins</text>',
           f'<text x="{left + 120}" y="42" fill="#777">no winner</text>',
           f'<text x="{left + 220}" y="42" fill="#c02020">empire 1 wins</text>',
           f'<text x="{left + bar_w + 10}" y="42">median frames</text>']
    y = top
    for p in EMPIRE_0:
        for c in LEVELS:
            s = table[(p, c)]
            out.append(f'<text x="10" y="{y + 17}">{name_of(p)} against computer {c}</text>')
            x = left
            for side, colour in (("empire 0", "#1f4fd0"), ("tie", "#bbbbbb"), ("empire 1", "#c02020")):
                w = bar_w * s[side] / 100.0
                if w > 0:
                    out.append(f'<rect x="{x:.1f}" y="{y + 4}" width="{w:.1f}" height="{row_h - 8}" fill="{colour}"/>')
                    if s[side] >= 8:
                        out.append(f'<text x="{x + w / 2:.1f}" y="{y + 17}" fill="white" text-anchor="middle">'
                                   f'{s[side]:.0f} %</text>')
                x += w
            median = "-" if s["median"] is None else f"{s['median']:.0f}"
            out.append(f'<text x="{left + bar_w + 10}" y="{y + 17}">{median}</text>')
            y += row_h
        out.append(f'<line x1="10" x2="{width - 10}" y1="{y + 1}" y2="{y + 1}" stroke="#ddd"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    sim, seeds, max_frames, jobs, out_svg = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    table = measure(sim, seeds, max_frames, jobs)
    print(markdown(table, seeds, max_frames))
    with open(out_svg, "w", encoding="utf-8") as f:
        f.write(svg(table, seeds, max_frames))


if __name__ == "__main__":
    main()

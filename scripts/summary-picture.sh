#!/usr/bin/env bash
# usage: scripts/summary-picture.sh [OUT.svg]   (default docs/summary.svg)
# Draws docs/summary.svg, the README's picture of the summary a game shows
# after its end (Tab): records a real game headless with keldmark-sim (a busy
# mouse against the computer, played out to the computer's victory after
# some 10 minutes), then writes the graphs from the recording with
# keldmark-sim --replay FILE --summary OUT.svg, as a player would.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/docs/summary.svg}"
"$root/scripts/install-deps.sh" play

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target keldmark-sim
sim="$build/tools/simulator/keldmark-sim"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$sim" --seed 8 --player mouse:8 --frames 60000 --record "$work/game.kmreplay" >/dev/null
"$sim" --replay "$work/game.kmreplay" --summary "$out"
echo "wrote $out"

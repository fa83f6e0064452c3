#!/usr/bin/env bash
# Builds the game and starts it. Run from anywhere; options go to the game
# (scripts/play.sh --help). Installs only what building and playing need.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh" play
# A fresh build folder leaves out the tests and benchmarks, whose libraries
# the player does not have; an existing one keeps its options.
options=()
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  options=(-DKELDMARK_TESTS=OFF -DKELDMARK_BENCH=OFF)
fi
cmake -S "$root" -B "$root/build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$root/build" --target keldmark keldmark-sim
exec "$root/build/keldmark" "$@"

#!/usr/bin/env bash
# usage: scripts/play.sh [GAME OPTION...]
# Builds the game and keldmark-sim in build/ and starts the game with the
# options given (build/keldmark --help lists them). Run from anywhere.
# Installs only what building and playing need.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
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

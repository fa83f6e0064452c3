#!/usr/bin/env bash
# usage: scripts/play.sh [-j N] [GAME OPTION...]
# Builds the game and keldmark-sim in build/ and starts the game with the
# options given (build/keldmark --help lists them). Run from anywhere.
# Installs only what building and playing need.
#   -j N, --jobs N   build with N jobs at once; without it, the number in
#                    CMAKE_BUILD_PARALLEL_LEVEL when that is set, else one
#                    per processor (nproc)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
case "${1:-}" in
  -j | --jobs) jobs="${2:-}"; shift 2 || shift ;;
  -j*) jobs="${1#-j}"; shift ;;
  --jobs=*) jobs="${1#--jobs=}"; shift ;;
esac
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "play.sh: -j needs a number of jobs from 1 up, not '$jobs'" >&2
  exit 2
fi

"$root/scripts/install-deps.sh" play
# A fresh build folder leaves out the tests and benchmarks, whose libraries
# the player does not have; an existing one keeps its options.
options=()
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  options=(-DKELDMARK_TESTS=OFF -DKELDMARK_BENCH=OFF)
fi
cmake -S "$root" -B "$root/build" -G Ninja "${options[@]}" >/dev/null
echo "play.sh: building with $jobs jobs at once" >&2
cmake --build "$root/build" -j "$jobs" --target keldmark keldmark-sim
exec "$root/build/keldmark" "$@"

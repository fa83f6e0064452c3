#!/usr/bin/env bash
# usage: scripts/check-compilers.sh
# Builds the headless simulator alone with other compilers and flags (clang
# tuned for this CPU with fused multiply-add allowed, and g++ without
# optimisation) and replays the golden traces with each: a game must not
# depend on the compiler or its flags.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

check() {
  local dir="$1" cc="$2" cxx="$3" flags="$4"
  echo "== golden traces: $cxx $flags"
  CC="$cc" CXX="$cxx" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=$flags" \
    -DKELDMARK_GAME=OFF -DKELDMARK_TESTS=OFF -DKELDMARK_BENCH=OFF >/dev/null
  cmake --build "$dir" -j "$jobs" --target keldmark-sim
  python3 tests/golden/golden_traces.py check "$dir/tools/simulator/keldmark-sim" tests/golden/traces.txt
}

check build-clang-native clang-14 clang++-14 "-O2 -march=native -ffp-contract=fast"
check build-gcc-O0 gcc g++ "-O0"

#!/usr/bin/env bash
# usage: scripts/balance-table.sh [SEEDS] [OUT.svg]   (default 300 seeds, docs/balance.svg)
# Measures the computer's levels against each other and against a player
# who only recruits and defends, with keldmark-sim: every pairing (empire 0
# the computer at each level, mirrored, or keldmark-sim's defender; empire 1
# the computer at each level) on seeds 1..SEEDS, each game until a victory
# or 100000 frames (about 28 minutes at 60 frames a second), two games at a
# time. Prints the README's balance table and draws it as OUT.svg. The
# 3600 games take some 5 minutes of processor time (25 minutes on a 2-core
# machine busy with other builds).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seeds="${1:-300}"
out="${2:-$root/docs/balance.svg}"
"$root/scripts/install-deps.sh" play

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target keldmark-sim >/dev/null
python3 "$root/scripts/lib/balance_table.py" "$build/tools/simulator/keldmark-sim" "$seeds" 100000 2 "$out"
echo "wrote $out" >&2

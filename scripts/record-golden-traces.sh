#!/usr/bin/env bash
# usage: scripts/record-golden-traces.sh
# Re-records tests/golden/traces.txt with the current rules. Only for an
# intended change of the rules: say in the commit why the new traces are right.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target keldmark-sim
python3 "$root/tests/golden/golden_traces.py" record "$root/build/tools/simulator/keldmark-sim" "$root/tests/golden/traces.txt"

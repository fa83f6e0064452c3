#!/usr/bin/env bash
# usage: scripts/bench.sh
# Builds Keldmark in Release (build-bench) and prints one table of
# benchmarks: the game's path search, rules and drawing side by side with
# their straightforward references, the bare overlay work of a frame, and
# the real game's peak resident memory after start-up and that of a bare
# window of the same kind (measured under a private Xvfb when there is
# one). Takes a few minutes.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/install-deps.sh" test

build="$root/build-bench"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELDMARK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target keldmark_bench keldmark keldmark_bare_window game_data >/dev/null

# Peak memory: start a program in the data folder on the private display,
# let it run some frames, read VmHWM, then end it. The game records its run
# as always, into the build folder rather than the home.
peak_kb() {
  (cd "$build" && exec env DISPLAY="$display" XDG_STATE_HOME="$build/bench-state" "$@" >/dev/null 2>&1) &
  local pid=$!
  sleep 6
  awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# The game's peak memory and the floor under it (a bare window of the same
# kind drawing one overlay a frame), one after the other on a display of
# their own.
peak_args=()
if command -v Xvfb >/dev/null; then
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  if [ -s "$display_file" ]; then
    display=":$(head -n 1 "$display_file")"
    floor="$(peak_kb ./bench/keldmark_bare_window)"
    peak="$(peak_kb ./keldmark)"
    [ -n "$peak" ] && peak_args+=(--game-peak-kb "$peak")
    [ -n "$floor" ] && peak_args+=(--floor-peak-kb "$floor")
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -f "$display_file"
fi

"$build/bench/keldmark_bench" "${peak_args[@]}" "$@"

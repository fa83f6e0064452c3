#!/usr/bin/env bash
# usage: scripts/bench.sh
# Builds Keldmark in Release (build-bench) and prints one table of
# benchmarks: the game's path search, rules and drawing side by side with
# their straightforward references, the bare overlay work of a frame, the
# real game's peak resident memory after start-up and its processor time per
# second of play, each beside that of a bare window of the same kind
# (measured under a private Xvfb when there is one). Takes a few minutes.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/install-deps.sh" test

build="$root/build-bench"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELDMARK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target keldmark_bench keldmark keldmark-sim keldmark_bare_window game_data >/dev/null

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

# Processor time per second of a program running at 60 frames a second: all
# its threads, user and system (utime + stime of /proc/<pid>/stat, which
# count the threads that ended too), over CPU_SECONDS after CPU_WARM_UP
# seconds of start-up; printed in milliseconds per second.
CPU_WARM_UP=3
CPU_SECONDS=10
cpu_ms_per_s() {
  (cd "$build" && exec env DISPLAY="$display" XDG_STATE_HOME="$build/bench-state" "$@" >/dev/null 2>&1) &
  local pid=$!
  sleep "$CPU_WARM_UP"
  local t0 c0 t1 c1
  t0="$(date +%s%N)"
  c0="$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || true)"
  sleep "$CPU_SECONDS"
  t1="$(date +%s%N)"
  c1="$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || true)"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$c0" ] && [ -n "$c1" ] || return 0
  awk -v c="$((c1 - c0))" -v hz="$(getconf CLK_TCK)" -v ns="$((t1 - t0))" \
    'BEGIN { printf "%.0f", c / hz * 1000 / (ns / 1e9) }'
}

# The game's peak memory and the floor under it (a bare window of the same
# kind drawing one overlay a frame), one after the other on a display of
# their own; then, alternating CPU_RUNS times, the processor time of the
# game showing a seeded minute of play (recorded headless, so every run
# shows the same frames) and of its floor (the bare window drawing the
# start view's terrain under its overlay).
CPU_RUNS=5
measured_args=()
if command -v Xvfb >/dev/null; then
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  if [ -s "$display_file" ]; then
    display=":$(head -n 1 "$display_file")"
    floor="$(peak_kb ./bench/keldmark_bare_window)"
    peak="$(peak_kb ./keldmark)"
    [ -n "$peak" ] && measured_args+=(--game-peak-kb "$peak")
    [ -n "$floor" ] && measured_args+=(--floor-peak-kb "$floor")

    "$build/tools/simulator/keldmark-sim" --seed 1700000000 --frames 3600 \
      --record "$build/bench-minute.kmreplay" >/dev/null 2>&1
    game_cpu=""
    floor_cpu=""
    for _ in $(seq "$CPU_RUNS"); do
      floor_cpu="$floor_cpu${floor_cpu:+,}$(cpu_ms_per_s ./bench/keldmark_bare_window --terrain)"
      game_cpu="$game_cpu${game_cpu:+,}$(cpu_ms_per_s ./keldmark --replay "$build/bench-minute.kmreplay")"
    done
    measured_args+=(--game-cpu "$game_cpu" --floor-cpu "$floor_cpu")
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -f "$display_file"
fi

"$build/bench/keldmark_bench" "${measured_args[@]}" "$@"

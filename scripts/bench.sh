#!/usr/bin/env bash
# usage: scripts/bench.sh
# Builds Keldmark in Release (build-bench) and prints one table of
# benchmarks: the game's path search, rules and drawing side by side with
# their straightforward references, the bare overlay work of a frame, the
# real game's peak resident memory after start-up and its processor time per
# second of play, each beside that of a bare window of the same kind
# (measured under a private Xvfb when there is one), the real window's frame
# rate beside the machine's load average, network games between
# two keldmark-sim on loopback (bytes each way, the input delay, headless
# speed), the input delay and the frames that waited through a lossy test
# relay, and the time keldmark-sim --continue takes to catch up with an
# hour's game. Takes a few minutes.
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

    # The real window's frame rate over 10 seconds at 60 and at 30 frames a
    # second, beside the load average of the last minute: a busy machine
    # slows it down, so the tests judge only the pacer's deadlines and that
    # it never runs fast; how close it comes to the rate is shown here.
    for fps in 60 30; do
      if rate="$(cd "$build" && DISPLAY="$display" XDG_STATE_HOME="$build/bench-state" \
          python3 "$root/bench/window_frame_rate.py" ./keldmark 10 --fps "$fps" --no-record 2>/dev/null)"; then
        read -r per_second load <<<"$rate"
        measured_args+=(--row "real window at --fps $fps, frames a second over 10 s, Xvfb (load average)|frames/s|$per_second (load $load)")
      fi
    done
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -f "$display_file"
fi

# Network games and continuing, with keldmark-sim alone (no display): two
# sides on loopback, each a process of its own.
sim="$build/tools/simulator/keldmark-sim"
free_port() {
  python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# Runs a host and a guest with the given options (the players last) and
# leaves their standard error in $build/net-host.err and net-guest.err.
network_game() {
  local port host_player="$1" guest_player="$2"
  shift 2
  port="$(free_port)"
  "$sim" --host "$port" --seed 11 "$@" --player "$host_player" >/dev/null 2>"$build/net-host.err" &
  local host_pid=$!
  "$sim" --join "127.0.0.1:$port" "$@" --player "$guest_player" >/dev/null 2>"$build/net-guest.err" || true
  wait "$host_pid" || true
}
# A number out of a line of keldmark-sim's standard error.
field() { sed -n "$2" "$build/$1" | head -n 1; }

# A busy game (both players' mice busy) at 60 frames a second: what crosses
# the network each way, and the input delay chosen on loopback.
network_game mouse:1 mouse:2 --frames 1800 --fps 60
up="$(field net-host.err 's/.*(\([0-9]*\) and \([0-9]*\) bytes a second.*/\1/p')"
down="$(field net-guest.err 's/.*(\([0-9]*\) and \([0-9]*\) bytes a second.*/\1/p')"
delay="$(field net-host.err 's/.*input delay \([0-9]*\) frames.*/\1/p')"
[ -n "$up" ] && measured_args+=(--row "network game, busy mice, 60 fps: host to guest (UDP and IP headers in)|bytes/s|$up")
[ -n "$down" ] && measured_args+=(--row "  guest to host (target at most 4096 each way)|bytes/s|$down")
[ -n "$delay" ] && measured_args+=(--row "  input delay chosen on loopback|frames|$delay")
# Headless as fast as they go, against the same game played alone.
network_game random:1 random:2 --frames 30000
net_fps="$(field net-host.err 's/.* frames in .* (\([0-9]*\) frames\/s) as the host.*/\1/p')"
waited="$(field net-host.err 's/.*, \([0-9.]*\) s waiting for the other side.*/\1/p')"
alone_fps="$("$sim" --seed 11 --frames 30000 --player random:1 2>&1 >/dev/null | sed -n 's/.*(\([0-9]*\) frames\/s).*/\1/p')"
[ -n "$net_fps" ] && measured_args+=(--row "headless network game on loopback, random players (host)|frames/s|$net_fps")
[ -n "$waited" ] && measured_args+=(--row "  of its time waiting for the other side|s|$waited")
[ -n "$alone_fps" ] && measured_args+=(--row "  the same game alone|frames/s|$alone_fps")

# The input delay on a bad link: games through the test relay at a 120 ms
# round trip and 0, 5 and 10% loss, both sides at 60 frames a second
# (bench/steady_delay.py; three games of a minute a loss, three at a time).
while IFS= read -r arg; do measured_args+=("$arg"); done < <(
  python3 "$root/bench/steady_delay.py" "$sim" --games 3 --frames 3600 --parallel 3 --rows 2>/dev/null || true)

# keldmark-sim --continue of an hour of a busy game (216,000 frames): from the
# command to its first new frame.
"$sim" --seed 12 --frames 216000 --player mouse:3 --record "$build/bench-hour.kmreplay" >/dev/null 2>&1
start_ns="$(date +%s%N)"
"$sim" --continue "$build/bench-hour.kmreplay" --frames 1 >/dev/null 2>&1
end_ns="$(date +%s%N)"
measured_args+=(--row "keldmark-sim --continue of an hour's busy game to its first new frame (target 2)|s|$(
  awk -v ns="$((end_ns - start_ns))" 'BEGIN { printf "%.2f", ns / 1e9 }')")
measured_args+=(--row "  the hour's recording|bytes|$(stat -c %s "$build/bench-hour.kmreplay")")

"$build/bench/keldmark_bench" "${measured_args[@]}" "$@"

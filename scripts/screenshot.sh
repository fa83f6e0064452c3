#!/usr/bin/env bash
# usage: scripts/screenshot.sh [SECONDS_AFTER_START]
# Redraws docs/screenshot.png, the picture at the top of the README: the
# real game, built in build/, on an X server of its own, SECONDS_AFTER_START
# seconds (default 3) after the title picture and the figures of a new game
# are drawn.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
wait_more="${1:-3}"
"$root/scripts/install-deps.sh" test
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target keldmark

work="$(mktemp -d)"
xvfb_pid="" game_pid=""
finish() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

(cd "$root/build" && SDL_AUDIODRIVER=dummy exec ./keldmark --no-record >/dev/null 2>"$work/stderr") &
game_pid=$!
verdict="nothing drawn"
for _ in $(seq 120); do
  if import -window root -crop 640x480+0+0 +repage -depth 8 "ppm:$work/shot.ppm" 2>/dev/null &&
     verdict="$(python3 "$root/tests/install/check_screen.py" "$work/shot.ppm" "$root/build")"; then
    break
  fi
  verdict="${verdict:-nothing drawn}"
  sleep 0.5
done
echo "$verdict"
sleep "$wait_more"
import -window root -crop 640x480+0+0 +repage -depth 8 "$root/docs/screenshot.png"
echo "wrote $root/docs/screenshot.png"

#!/usr/bin/env bash
# One session of the real game under an X server of its own: it starts with
# the data of MODE, takes SECONDS of random mouse and keyboard input, and is
# quit with Escape. Fails unless it exits with status 0, with no report of
# AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer on stderr,
# having drawn something, and (for broken data) having said on stderr which
# files it could not load and where it looked (and, with no picture at all,
# having shown a message box about it).
#
#   play_session.sh GAME DATA_DIR MODE SECONDS [SEED]
#
# GAME      the keldmark executable (copied into a scratch folder, so that
#           the data beside the original is not found)
# DATA_DIR  the folder holding bmp_floor/, bmp_scr/, bmp_unit/, bmp_land/ and
#           sound/ (the build folder)
# MODE      full     every file as the build made it
#           missing  no data folder at all
#           empty    every picture and the sound an empty file
#           damaged  pictures broken in different ways (bad header, cut
#                    short, absurd size, not square, random bytes, a folder
#                    or a named pipe in place of the file) and a WAV that is
#                    no sound
# SECONDS   how long the random input lasts
# SEED      the random input's seed (default: the time); printed, so that a
#           failing session can be replayed
#
# Leaks inside Mesa, LLVM, X11, D-Bus and SDL are suppressed by
# lsan_suppressions.txt beside this script; none in the game's own code is.
set -euo pipefail

game="$1"
data="$2"
mode="$3"
seconds="$4"
seed="${5:-$(date +%s)}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

for tool in Xvfb xdpyinfo xwininfo xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "play_session: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/keldmark-session.XXXXXX")"
xvfb_pid=""
game_pid=""
finish() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill -KILL "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  if [ -z "${KELDMARK_SESSION_KEEP:-}" ]; then rm -rf "$work"; else echo "session files kept in $work"; fi
}
trap finish EXIT
fail() {
  echo "play_session FAILED ($mode, seed $seed): $*" >&2
  if [ -f "$work/stderr" ]; then
    echo "---- the game's stderr (end) ----" >&2
    tail -n 80 "$work/stderr" >&2
  fi
  if [ -s "$work/xvfb.log" ]; then
    echo "---- the X server's log (end) ----" >&2
    tail -n 20 "$work/xvfb.log" >&2
  fi
  exit 1
}

pictures=(
  bmp_floor/brickold2.bmp bmp_floor/grass1.bmp bmp_scr/intro1.bmp bmp_unit/unit_blood.bmp
  bmp_unit/unit_mage.bmp bmp_unit/unit_mage_eye.bmp bmp_unit/unit_floating_eye.bmp bmp_unit/unit_minotor.bmp
  bmp_unit/unit_dragon.bmp bmp_unit/unit_medusa.bmp bmp_unit/unit_mantis.bmp bmp_unit/unit_ogre.bmp
  bmp_unit/unit_squeletton_floating.bmp bmp_unit/unit_serpent_fire.bmp bmp_unit/unit_rust_monster.bmp
  bmp_unit/unit_giant_worm.bmp bmp_unit/unit_squeletton.bmp bmp_unit/unit_dragon_basilic.bmp
  bmp_unit/unit_dragon_hydra.bmp bmp_unit/unit_catapult.bmp bmp_land/mine.bmp
)
sound=sound/explosion3b.wav

# ------------------------------------------------------------------ the data
# The game also looks in its installed data folder; where the game is
# installed, files missing here would be found there.
installed="${KELDMARK_INSTALLED_DATA:-}"
if [ -n "$installed" ] && [ -d "$installed" ] && [ "$mode" != full ] && [ "$mode" != empty ]; then
  echo "play_session: skipped, the game's data is installed in $installed"
  exit 77
fi
run="$work/game"
mkdir -p "$run"
cp "$game" "$run/keldmark"
copy_all_data() {
  local f
  for f in "${pictures[@]}" "$sound"; do
    mkdir -p "$run/$(dirname "$f")"
    cp "$data/$f" "$run/$f"
  done
}
# A header of a 24-bit picture of side $1 (little-endian fields).
bmp_header() {
  local side="$1" bits="${2:-24}"
  local w; w="$(printf '%08x' "$side")"
  local le="\\x${w:6:2}\\x${w:4:2}\\x${w:2:2}\\x${w:0:2}"
  printf 'BM\x00\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00'
  printf "$le$le"
  printf "\\x01\\x00\\x$(printf %02x "$bits")\\x00"
  head -c 24 /dev/zero
}
unloadable=()  # pictures the game must say it could not load
sound_broken=0
case "$mode" in
  full) copy_all_data ;;
  missing)
    unloadable=("${pictures[@]}")
    sound_broken=1
    ;;
  empty)
    for f in "${pictures[@]}" "$sound"; do mkdir -p "$run/$(dirname "$f")"; : >"$run/$f"; done
    unloadable=("${pictures[@]}")
    sound_broken=1
    ;;
  damaged)
    copy_all_data
    head -c 30 "$data/bmp_floor/grass1.bmp" >"$run/bmp_floor/grass1.bmp"                 # header cut short
    bmp_header 32 32 >"$run/bmp_unit/unit_mage.bmp"; head -c 4096 /dev/urandom >>"$run/bmp_unit/unit_mage.bmp"  # 32 bits a pixel
    head -c 2000 "$data/bmp_unit/unit_ogre.bmp" >"$run/bmp_unit/unit_ogre.bmp"            # pixel data cut short
    bmp_header 2147483647 >"$run/bmp_unit/unit_dragon.bmp"                                   # absurd size
    { bmp_header 16; head -c 768 /dev/urandom; } >"$run/bmp_unit/unit_medusa.bmp"
    printf '\x20\x00\x00\x00\x40\x00\x00\x00' | dd of="$run/bmp_unit/unit_medusa.bmp" bs=1 seek=18 conv=notrunc status=none  # 32 x 64, not square
    head -c 3126 /dev/urandom >"$run/bmp_land/mine.bmp"                                      # random bytes
    rm "$run/bmp_scr/intro1.bmp"; mkdir "$run/bmp_scr/intro1.bmp"                           # a folder
    rm "$run/bmp_unit/unit_mantis.bmp"; mkfifo "$run/bmp_unit/unit_mantis.bmp"              # a named pipe
    unloadable=(bmp_floor/grass1.bmp bmp_unit/unit_mage.bmp bmp_unit/unit_ogre.bmp bmp_unit/unit_dragon.bmp
                bmp_unit/unit_medusa.bmp bmp_scr/intro1.bmp bmp_unit/unit_mantis.bmp)
    # The mine's random bytes start with "BM" once in 65536 runs; then it is
    # only refused for another reason, which the game says just the same.
    unloadable+=(bmp_land/mine.bmp)
    # A RIFF file that says WAVE but holds a format no one knows.
    { printf 'RIFF\x24\x10\x00\x00WAVEfmt \x10\x00\x00\x00\x34\x12\x02\x00\x44\xac\x00\x00'
      printf '\x10\xb1\x02\x00\x04\x00\x10\x00data\x00\x10\x00\x00'; head -c 4096 /dev/urandom; } >"$run/$sound"
    sound_broken=1
    ;;
  *) fail "unknown mode '$mode'" ;;
esac

# --------------------------------------------------------- X server and game
# -noreset: without it the server resets whenever its last client leaves
# (the probes below come and go), and a game connecting just then finds no
# display.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
# The server must answer before the game asks it for a window.
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "the X server on $DISPLAY does not answer: $(tail -n 5 "$work/xvfb.log")"

# Mesa unloads its GL driver when the game closes its context, before
# LeakSanitizer looks at the memory: what the driver's own globals still held
# would then count as leaked. Under AddressSanitizer the driver is therefore
# loaded up front (after the sanitizer's runtime, which must come first), so
# that it stays in memory to the end.
preload=""
asan_runtime="$(ldd "$run/keldmark" | awk '/libasan\.so/ && !found { print $3; found = 1 }')"
if [ -n "$asan_runtime" ]; then
  preload="$asan_runtime"
  for driver in /usr/lib/*/dri/swrast_dri.so /usr/lib/dri/swrast_dri.so /usr/lib64/dri/swrast_dri.so; do
    if [ -f "$driver" ]; then preload="$preload $driver"; break; fi
  done
fi

start=$(date +%s)
(
  cd "$run"
  if [ -n "$preload" ]; then export LD_PRELOAD="$preload"; fi
  # The dummy audio driver opens everywhere, so the sound file is really read.
  # The run's replay goes into the scratch folder; it is played back below.
  XDG_STATE_HOME="$work/state" \
  SDL_AUDIODRIVER=dummy \
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" \
  LSAN_OPTIONS="suppressions=$here/lsan_suppressions.txt:print_suppressions=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  exec ./keldmark >"$work/stdout" 2>"$work/stderr"
) &
game_pid=$!

window=""
for _ in $(seq 600); do
  window="$(xdotool search --name '^KELDMARK$' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window showed"
  sleep 0.1
done
[ -n "$window" ] || fail "no game window after 60 s"
# With no picture at all the game says so in a message box and waits for
# it to be closed; Return presses its OK button.
if [ "$mode" = missing ] || [ "$mode" = empty ]; then
  box=""
  for _ in $(seq 600); do
    box="$(xwininfo -root -tree 2>/dev/null | awk '/"Keldmark: no pictures"/ { print $1; exit }')"
    [ -n "$box" ] && break
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before it showed its box about the pictures"
    sleep 0.1
  done
  [ -n "$box" ] || fail "no message box 'Keldmark: no pictures' within 60 s (stderr says why if it could not be shown)"
  for _ in $(seq 100); do
    xdotool windowfocus "$box" key Return 2>/dev/null || true
    sleep 0.2
    xwininfo -root -tree 2>/dev/null | grep -q '"Keldmark: no pictures"' || break
  done
  xwininfo -root -tree 2>/dev/null | grep -q '"Keldmark: no pictures"' && fail "the message box did not close on Return"
  echo "the game showed its box about the missing pictures; closed with Return"
elif xwininfo -root -tree 2>/dev/null | grep -q '"Keldmark: no pictures"'; then
  fail "a box about missing pictures, though some pictures are there"
fi
xdotool windowfocus "$window" 2>/dev/null || true
# The window sits at the top-left of the screen; wait (a loaded machine may
# be slow to show the first frame) until it shows more than black.
brightness=0
for _ in $(seq 60); do
  sleep 1
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its first frame"
  import -window root -crop 640x480+0+0 +repage "$work/first_frame.png" 2>/dev/null || continue
  brightness="$(convert "$work/first_frame.png" -colorspace gray -format '%[fx:mean]' info:)"
  awk -v b="$brightness" 'BEGIN { exit !(b > 0.005) }' && break
done
echo "started in $(( $(date +%s) - start )) s; first frame mean brightness $brightness"
awk -v b="$brightness" 'BEGIN { exit !(b > 0.005) }' || fail "the window stayed black for a minute: nothing was drawn"

# ------------------------------------------------------------ random input
# Keys are held for a moment: the game reads most of them as held at the
# moment of a frame. F1, M and E are rare (new game, window moves, pauses).
RANDOM=$seed
keys=(F2 F3 F4 F5 F6 F7 F8 h h Left Right Up Down Left Right Up Down BackSpace 0 space space Prior Next
      shift+Left shift+Up shift+Right shift+Down)
actions=0
deadline=$(( $(date +%s) + seconds ))
while [ "$(date +%s)" -lt "$deadline" ]; do
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended during the input"
  batch=()
  for _ in 1 2 3 4 5 6 7 8; do
    roll=$((RANDOM % 100))
    if [ $roll -lt 35 ]; then
      batch+=(mousemove $((RANDOM % 760)) $((RANDOM % 600)))
    elif [ $roll -lt 50 ]; then
      button=$(( RANDOM % 2 == 0 ? 1 : 3 ))
      batch+=(mousemove $((RANDOM % 640)) $((RANDOM % 480)) mousedown $button sleep 0.$((RANDOM % 3))$((RANDOM % 10)) mouseup $button)
    elif [ $roll -lt 55 ]; then
      # A drag: with the button down, the pointer leaves the window and the
      # game sees positions beyond its edges.
      batch+=(mousemove $((RANDOM % 640)) $((RANDOM % 480)) mousedown 1 mousemove $((RANDOM % 1024)) $((RANDOM % 768)) sleep 0.1 mouseup 1)
    elif [ $roll -lt 93 ]; then
      key=${keys[$((RANDOM % ${#keys[@]}))]}
      batch+=(keydown "$key" sleep 0.$((RANDOM % 2))$((RANDOM % 10))5 keyup "$key")
    elif [ $roll -lt 95 ]; then
      batch+=(keydown F1 sleep 0.05 keyup F1)
    elif [ $roll -lt 97 ]; then
      batch+=(keydown e sleep 0.05 keyup e)
    elif [ $roll -lt 98 ]; then
      # The window follows the pointer while M is down; bring it home after.
      batch+=(mousemove $((RANDOM % 300)) $((RANDOM % 200)) keydown m sleep 0.1 keyup m mousemove 0 0 keydown m sleep 0.1 keyup m)
    else
      batch+=(sleep 0.2)
    fi
    actions=$((actions + 1))
  done
  xdotool "${batch[@]}" 2>/dev/null || true
done

# ------------------------------------------------------------------- quit
xdotool windowfocus "$window" 2>/dev/null || true
xdotool keydown Escape sleep 0.5 keyup Escape 2>/dev/null || true
status=""
for _ in $(seq 1200); do
  if ! kill -0 "$game_pid" 2>/dev/null; then
    set +e; wait "$game_pid"; status=$?; set -e
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the game did not quit within 120 s of Escape"
game_pid=""
echo "$actions random actions in ${seconds} s (seed $seed); exit status $status"

# ------------------------------------------------------------------ checks
if grep -nE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer' "$work/stderr" >/dev/null; then
  fail "a sanitizer reported a fault"
fi
[ "$status" -eq 0 ] || fail "exit status $status, not 0"
for f in "${unloadable[@]}"; do
  grep -qF "$f" "$work/stderr" || fail "nothing on stderr about $f"
done
if [ ${#unloadable[@]} -gt 0 ] || [ "$sound_broken" -eq 1 ]; then
  real_run="$(cd "$run" && pwd -P)"
  grep -qF "keldmark: looked for pictures and sound in these folders, in order: the current folder ($real_run), $real_run, " \
    "$work/stderr" || fail "no line on stderr saying where the data was looked for"
fi
if [ "$sound_broken" -eq 1 ]; then
  grep -qF "$sound" "$work/stderr" || fail "nothing on stderr about $sound"
elif grep -qF "$sound" "$work/stderr"; then
  fail "the start sound of the full data was refused"
fi
if [ "$mode" = full ] && grep -q 'cannot load' "$work/stderr"; then
  fail "a picture of the full data could not be loaded"
fi
# The session was recorded: played back headless, it must be the same game
# to the last frame.
sim="$data/tools/simulator/keldmark-sim"
replays=("$work"/state/keldmark/replays/*.kmreplay)
[ ${#replays[@]} -eq 1 ] && [ -f "${replays[0]}" ] || fail "expected one replay in $work/state/keldmark/replays"
if [ -x "$sim" ]; then
  "$sim" --replay "${replays[0]}" >"$work/replay.txt" 2>&1 || { cat "$work/replay.txt" >&2; fail "the session's replay does not play back"; }
  echo "replay: $(grep -E '^(frames played|state hashes)' "$work/replay.txt" | tr '\n' ' ')"
fi
# What the suppressions hid, if anything, for the log.
sed -n '/^Suppressions used:/,/^---/p' "$work/stderr"
echo "session passed: $mode, ${#unloadable[@]} files reported as not loaded"

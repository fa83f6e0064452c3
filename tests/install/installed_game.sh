#!/usr/bin/env bash
# The game as a player installs it, run as an ordinary (non-root) user from a
# folder that has nothing to do with it, under an X server of its own:
#
#   installed_game.sh prefix CMAKE BUILD_DIR   cmake --install BUILD_DIR --prefix <scratch>
#                                              by the user, then <scratch>/bin/keldmark
#   installed_game.sh deb CPACK BUILD_DIR      cpack -G DEB, lintian on the package
#                                              (lintian_clean.sh), the package unpacked
#                                              with dpkg-deb -x into a scratch root,
#                                              then <root>/usr/games/keldmark
#
# Checks the installed files (both programs, data, desktop entry, icons,
# metainfo, manual pages, licence), then screenshots until the title picture
# and the figures are drawn and the board is not white (check_screen.py),
# quits the game with Escape, and has the installed keldmark-sim play back
# the replay the game recorded.
# Run as root, the user is "nobody" (or keldmark-test, made with useradd when
# there is no nobody); run as anyone else, that user itself.
set -euo pipefail
mode="$1" tool="$2" build="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

for t in Xvfb xdpyinfo xdotool import python3 lintian; do
  command -v "$t" >/dev/null || { echo "installed_game: $t is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/keldmark-installed.XXXXXX")"
chmod 755 "$work"
xvfb_pid="" game_pid="" manifest_made="" manifest_owner=""
opened=()
finish() {
  local dir
  for dir in "${opened[@]}"; do chmod o-x "$dir" || true; done
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill -KILL "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$manifest_made" ]; then rm -f "$manifest_made"; fi
  if [ -n "$manifest_owner" ]; then chown "$manifest_owner" "$build/install_manifest.txt" || true; fi
  if [ -z "${KELDMARK_INSTALLED_KEEP:-}" ]; then rm -rf "$work"; else echo "files kept in $work"; fi
}
trap finish EXIT
fail() {
  echo "installed_game FAILED ($mode): $*" >&2
  for f in install.log stderr xvfb.log; do
    if [ -s "$work/$f" ]; then echo "---- $f (end) ----" >&2; tail -n 30 "$work/$f" >&2; fi
  done
  exit 1
}

# ------------------------------------------------------------- the user
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  user=nobody
  if ! id "$user" >/dev/null 2>&1; then
    user=keldmark-test
    id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  fi
  as_user=(runuser -u "$user" --)
  # A user who builds the game owns the build folder; here root does. A
  # checkout under a folder closed to others (/root) is opened for passing
  # through (o+x, nothing listed or read) until the test ends.
  opened=()
  for tree in "$build" "$here"; do
    dir="$tree"
    while [ "$dir" != / ]; do
      if [ -d "$dir" ] && [ $(( 0$(stat -c %a "$dir") & 1 )) -eq 0 ]; then
        chmod o+x "$dir" && opened+=("$dir")
      fi
      dir="$(dirname "$dir")"
    done
  done
  [ ${#opened[@]} -eq 0 ] || echo "opened for passing through until the end: ${opened[*]}"
  "${as_user[@]}" head -c 1 "$build/cmake_install.cmake" >/dev/null \
    || fail "user $user cannot read $build/cmake_install.cmake (the checkout must be readable to others)"
  # cmake --install writes its list of installed files into the build
  # folder, so that one file is handed to the user.
  if [ "$mode" = prefix ] && [ ! -e "$build/install_manifest.txt" ]; then
    manifest_made="$build/install_manifest.txt"
    : >"$manifest_made"
    chown "$user" "$manifest_made"
  elif [ "$mode" = prefix ]; then
    manifest_owner="$(stat -c %u:%g "$build/install_manifest.txt")"
    chown "$user" "$build/install_manifest.txt"
  fi
else
  user="$(id -un)"
fi
mkdir -p "$work/home" "$work/elsewhere"
[ "$(id -u)" -eq 0 ] && chown "$user" "$work" "$work/home" "$work/elsewhere"
echo "running as $user (uid $("${as_user[@]}" id -u))"

# ------------------------------------------------------------- install
case "$mode" in
  prefix)
    root="$work/prefix"
    HOME="$work/home" "${as_user[@]}" "$tool" --install "$build" --prefix "$root" >"$work/install.log" 2>&1 \
      || fail "cmake --install as $user failed"
    ;;
  deb)
    command -v dpkg-deb >/dev/null || fail "dpkg-deb is missing"
    (cd "$work" && "$tool" -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") >"$work/install.log" 2>&1 \
      || fail "cpack -G DEB failed"
    # Packing says nothing meant for the project's developers.
    if grep -q "CMake .*Warning" "$work/install.log"; then
      fail "cpack -G DEB printed CMake warnings: $(grep -A3 "CMake .*Warning" "$work/install.log" | head -n 20)"
    fi
    debs=("$work"/package/keldmark_*.deb)
    [ -f "${debs[0]}" ] || fail "cpack made no keldmark_*.deb"
    depends="$(dpkg-deb -f "${debs[0]}" Depends)"
    echo "package ${debs[0]##*/}: Depends: $depends"
    for lib in libsdl2 libglu1 libgl1 libegl1 libenet7 libc6 libstdc++6; do
      [[ "$depends" == *"$lib"* ]] || fail "the package's dependencies do not name $lib: $depends"
    done
    HOME="$work/home" "${as_user[@]}" bash "$here/lintian_clean.sh" "${debs[0]}" || fail "lintian is not clean"
    "${as_user[@]}" dpkg-deb -x "${debs[0]}" "$work/unpacked" || fail "dpkg-deb -x as $user failed"
    root="$work/unpacked/usr"
    ;;
  *) fail "unknown mode '$mode'" ;;
esac

# ------------------------------------------------------------- layout
# The package puts the programs where Debian puts games, and compresses the
# manual pages; an install under a prefix keeps bin/ and plain pages.
programs=bin manual_suffix=""
[ "$mode" = deb ] && programs=games manual_suffix=.gz
data="$root/share/keldmark"
for program in keldmark keldmark-sim keldmark-meet; do
  [ -x "$root/$programs/$program" ] || fail "no executable $programs/$program"
  [ -s "$root/share/man/man6/$program.6$manual_suffix" ] || fail "no manual page man6/$program.6$manual_suffix"
done
# The simulator needs nothing but the C and C++ runtime and ENet for its
# network games (no test library, no SDL, no GL).
needed="$(LC_ALL=C readelf -d "$root/$programs/keldmark-sim" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
[ -n "$needed" ] || fail "readelf lists no library that keldmark-sim needs"
others="$(grep -vxE 'lib(c|m|gcc_s|stdc\+\+|enet)\.so\.[0-9]+' <<<"$needed" || true)"
[ -z "$others" ] || fail "keldmark-sim needs $(echo $others), beyond the C and C++ runtime and ENet"
# The meeting server needs the C and C++ runtime only; its systemd unit is
# where Debian keeps units in the package (lib/ under the prefix otherwise),
# names the program where it is installed, and runs it unprivileged.
needed="$(LC_ALL=C readelf -d "$root/$programs/keldmark-meet" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
others="$(grep -vxE 'lib(c|m|gcc_s|stdc\+\+)\.so\.[0-9]+' <<<"$needed" || true)"
[ -z "$others" ] || fail "keldmark-meet needs $(echo $others), beyond the C and C++ runtime"
unit="$root/lib/systemd/system/keldmark-meet.service"
[ "$mode" = deb ] && unit="$work/unpacked/lib/systemd/system/keldmark-meet.service"
[ -s "$unit" ] || fail "no systemd unit $unit"
if [ "$mode" = deb ]; then
  grep -qx "ExecStart=/usr/games/keldmark-meet" "$unit" || fail "the unit does not start /usr/games/keldmark-meet"
  [ ! -e "$work/unpacked/etc/systemd" ] || fail "the package enables its unit"
fi
grep -qx "DynamicUser=yes" "$unit" || fail "the unit does not run keldmark-meet as a dynamic user"
grep -q "^License: Expat" "$root/share/doc/keldmark/copyright" && grep -q "Permission is hereby granted" \
  "$root/share/doc/keldmark/copyright" || fail "share/doc/keldmark/copyright does not carry the MIT (Expat) licence"
pictures=$(find "$data" -name '*.bmp' | wc -l)
[ "$pictures" -eq 21 ] || fail "$pictures pictures in share/keldmark, expected 21"
[ -s "$data/sound/explosion3b.wav" ] || fail "no sound in share/keldmark"
entry="$root/share/applications/keldmark.desktop"
grep -qx "Exec=keldmark" "$entry" || fail "the desktop entry does not say Exec=keldmark"
grep -qx "Icon=keldmark" "$entry" || fail "the desktop entry does not say Icon=keldmark"
[ -s "$root/share/icons/hicolor/scalable/apps/keldmark.svg" ] || fail "no scalable icon"
for size in 48 128 256; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/keldmark.png"
  [ "$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "no PNG")' "$icon" 2>/dev/null)" \
    = "${size}x${size}" ] || fail "icon $icon is not a ${size}x${size} PNG"
done
[ -s "$root/share/metainfo/org.keldmark.keldmark.metainfo.xml" ] || fail "no metainfo"
outside="$(find "$work" -newer "$work/home" -type f ! -path "$root/*" ! -path "$work/package/*" \
           ! -path "$work/unpacked/*" ! -name '*.log' | head -n 5)"
[ -z "$outside" ] || fail "files written outside the install: $outside"
echo "installed under $root: keldmark, keldmark-sim and keldmark-meet in $programs/ (its unit not enabled), 21 pictures, the sound, desktop entry," \
  "icons, metainfo, manual pages, licence"

"${as_user[@]}" "$root/$programs/keldmark" --version | grep -qx "keldmark [0-9.]*" || fail "keldmark --version"

# ------------------------------------------------------------- play
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "the X server on $DISPLAY does not answer"

(
  cd "$work/elsewhere"
  export HOME="$work/home" SDL_AUDIODRIVER=dummy
  exec "${as_user[@]}" env DISPLAY="$DISPLAY" HOME="$HOME" XDG_STATE_HOME="$HOME/.local/state" SDL_AUDIODRIVER=dummy \
    "$root/$programs/keldmark" \
    >"$work/stdout" 2>"$work/stderr"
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

verdict="no screenshot yet"
drawn=""
for _ in $(seq 120); do
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended before it drew"
  if import -window root -crop 640x480+0+0 +repage -depth 8 "ppm:$work/shot.ppm" 2>/dev/null; then
    if verdict="$(python3 "$here/check_screen.py" "$work/shot.ppm" "$data")"; then drawn=1; break; fi
  fi
  sleep 0.5
done
[ -n "$drawn" ] || fail "after 60 s: $verdict"
echo "$verdict"
if grep -q "cannot load" "$work/stderr"; then fail "the installed game could not load some of its data"; fi
if [ -n "${KELDMARK_INSTALLED_SHOT:-}" ]; then cp "$work/shot.ppm" "$KELDMARK_INSTALLED_SHOT"; fi

xdotool windowfocus "$window" 2>/dev/null || true
xdotool keydown Escape sleep 0.5 keyup Escape 2>/dev/null || true
status=""
for _ in $(seq 600); do
  if ! kill -0 "$game_pid" 2>/dev/null; then
    set +e; wait "$game_pid"; status=$?; set -e
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the game did not quit within 60 s of Escape"
game_pid=""
[ "$status" -eq 0 ] || fail "exit status $status after Escape"
echo "installed game ($mode) ran as $user from $work/elsewhere and drew the game; quit with status 0"

# The run's replay, played back by the installed simulator.
replays=("$work"/home/.local/state/keldmark/replays/*.kmreplay)
[ -f "${replays[0]}" ] || fail "the game kept no replay in ~/.local/state/keldmark/replays"
sim_out="$(cd "$work/elsewhere" && HOME="$work/home" "${as_user[@]}" "$root/$programs/keldmark-sim" --replay "${replays[0]}" 2>&1)" \
  || fail "the installed keldmark-sim could not play back the game's replay: $sim_out"
grep -q "all matching" <<<"$sim_out" || fail "keldmark-sim --replay did not say 'all matching': $sim_out"
echo "the installed keldmark-sim played back the game's replay, every state hash matching"

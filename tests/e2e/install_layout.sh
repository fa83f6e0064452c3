#!/bin/sh
# Installs the build into a scratch root (DESTDIR) and checks that the game,
# all of its data and its desktop entry land where a Linux user expects them.
# usage: install_layout.sh CMAKE BUILD_DIR BIN_DIR DATA_DIR APPLICATIONS_DIR ICONS_DIR
set -eu
cmake="$1" build="$2" bin_dir="$3" data_dir="$4" applications_dir="$5" icons_dir="$6"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT

DESTDIR="$root" "$cmake" --install "$build" >/dev/null

fail() { echo "FAILED: $*"; exit 1; }
[ -x "$root$bin_dir/keldmark" ] || fail "no executable $bin_dir/keldmark"
pictures=$(find "$root$data_dir" -name '*.bmp' | wc -l)
[ "$pictures" -eq 21 ] || fail "$pictures pictures in $data_dir, expected 21"
for f in bmp_floor/brickold2.bmp bmp_floor/grass1.bmp bmp_scr/intro1.bmp bmp_land/mine.bmp \
         bmp_unit/unit_mage.bmp sound/explosion3b.wav; do
  [ -s "$root$data_dir/$f" ] || fail "missing $data_dir/$f"
done
entry="$root$applications_dir/keldmark.desktop"
[ -f "$entry" ] || fail "no desktop entry in $applications_dir"
# The entry names the program, not a path, so that it works under any prefix.
grep -qx "Exec=keldmark" "$entry" || fail "desktop entry does not say Exec=keldmark"
grep -qx "Type=Application" "$entry" || fail "desktop entry is no application"
grep -qx "Name=Keldmark" "$entry" || fail "desktop entry has no name"
grep -qx "Icon=keldmark" "$entry" || fail "desktop entry has no icon"
[ -s "$root$icons_dir/hicolor/scalable/apps/keldmark.svg" ] || fail "no icon"
echo "installed: $bin_dir/keldmark, 21 pictures and the sound in $data_dir, desktop entry and icon"
echo "1 passed, 0 failed"

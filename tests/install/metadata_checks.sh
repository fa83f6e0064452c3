#!/usr/bin/env bash
# The desktop metadata as installed: the desktop entry (desktop-file-validate),
# the AppStream metainfo (appstreamcli validate, offline), the manual page
# (no warnings from man or groff, a NAME line lexgrog reads) and the PNG
# icons against the SVG they are drawn from (scripts/make-icons.sh).
#   metadata_checks.sh SOURCE_DIR
set -euo pipefail
src="$1"
status=0
fail() { echo "FAILED: $*"; status=1; }
for t in desktop-file-validate appstreamcli man groff lexgrog rsvg-convert compare; do
  command -v "$t" >/dev/null || { echo "metadata_checks: $t is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

out="$(desktop-file-validate "$src/data/keldmark.desktop" 2>&1)" || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate warns: $out"
echo "desktop entry valid"

out="$(appstreamcli validate --no-net --pedantic "$src/data/org.keldmark.keldmark.metainfo.xml" 2>&1)" \
  || fail "appstreamcli validate: $out"
echo "metainfo: $(echo "$out" | tail -n 1)"
for field in '<content_rating type="oars-1.1">' '<screenshot type="default">' '<release version="'"$(
  sed -n 's/^project(Keldmark VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")"'"' '<description>'; do
  grep -qF "$field" "$src/data/org.keldmark.keldmark.metainfo.xml" || fail "metainfo lacks $field"
done

page="$src/data/keldmark.6"
out="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)" || fail "man: $out"
[ -z "$out" ] || fail "man --warnings: $out"
out="$(groff -man -ww -z "$page" 2>&1)" || fail "groff: $out"
[ -z "$out" ] || fail "groff -ww: $out"
lexgrog "$page" | grep -q ': "keldmark - ' || fail "lexgrog finds no NAME line: $(lexgrog "$page" 2>&1)"
# Every option of the game is in the manual.
for option in $(grep -o '{"[a-z-]*", ' "$src/src/platform/game_options.cpp" | sed 's/{"\(.*\)", /\1/'); do
  grep -qF -- "\\-\\-$option" "$page" || fail "the manual does not describe --$option"
done
echo "manual page clean (man, groff, lexgrog)"

for size in 48 128 256; do
  rsvg-convert --width "$size" --height "$size" "$src/data/keldmark.svg" --output "$work/$size.png"
  icon="$src/data/icons/${size}x${size}/keldmark.png"
  difference="$(compare -metric RMSE "$icon" "$work/$size.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')" || true
  awk -v d="$difference" 'BEGIN { exit !(d + 0 < 0.02) }' \
    || fail "icon ${size}x${size} differs from the SVG (RMSE $difference); run scripts/make-icons.sh"
done
echo "icons match the SVG"
exit "$status"

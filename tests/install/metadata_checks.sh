#!/usr/bin/env bash
# The desktop metadata as installed: the desktop entry (desktop-file-validate),
# the AppStream metainfo (appstreamcli validate, offline; the licence of
# LICENSE), the manual pages of both programs (no warnings from man or groff,
# a NAME line lexgrog reads, every option described), the PNG icons against
# the SVG they are drawn from (scripts/make-icons.sh), and no placeholder
# address anywhere in what is installed or packed.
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
for field in '<content_rating type="oars-1.1">' '<project_license>MIT</project_license>' '<release version="'"$(
  sed -n 's/^project(Keldmark VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")"'"' '<description>'; do
  grep -qF "$field" "$src/data/org.keldmark.keldmark.metainfo.xml" || fail "metainfo lacks $field"
done
[ "$(head -n 1 "$src/LICENSE")" = "MIT License" ] || fail "LICENSE is not the MIT licence the metainfo names"

# Each program's manual page, and every option of its table in it.
for page_and_options in "keldmark.6 src/platform/game_options.cpp" "keldmark-sim.6 tools/simulator/main.cpp" \
    "keldmark-meet.6 tools/meet/main.cpp"; do
  read -r name options <<<"$page_and_options"
  page="$src/data/$name"
  out="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)" || fail "man $name: $out"
  [ -z "$out" ] || fail "man --warnings $name: $out"
  out="$(groff -man -ww -z "$page" 2>&1)" || fail "groff $name: $out"
  [ -z "$out" ] || fail "groff -ww $name: $out"
  lexgrog "$page" | grep -q ": \"${name%.6} - " || fail "lexgrog finds no NAME line in $name: $(lexgrog "$page" 2>&1)"
  # (Options named test-... exist only in a build made for the tests.)
  for option in $(grep -o '{"[a-z][a-z-]*", ' "$src/$options" | sed 's/{"\(.*\)", /\1/' | grep -v '^test-'); do
    grep -qF -- "\\-\\-${option//-/\\-}" "$page" || fail "$name does not describe --$option"
  done
done
echo "manual pages clean (man, groff, lexgrog), every option described"

# Addresses in the domains kept for examples are placeholders, not addresses.
placeholders="$(grep -rnE '[a-z0-9]\.(example|test)\b|example\.(com|org|net)' "$src/data" "$src/packaging" || true)"
[ -z "$placeholders" ] || fail "placeholder addresses: $placeholders"

for size in 48 128 256; do
  rsvg-convert --width "$size" --height "$size" "$src/data/keldmark.svg" --output "$work/$size.png"
  icon="$src/data/icons/${size}x${size}/keldmark.png"
  difference="$(compare -metric RMSE "$icon" "$work/$size.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')" || true
  awk -v d="$difference" 'BEGIN { exit !(d + 0 < 0.02) }' \
    || fail "icon ${size}x${size} differs from the SVG (RMSE $difference); run scripts/make-icons.sh"
done
echo "icons match the SVG"
exit "$status"

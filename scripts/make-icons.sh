#!/usr/bin/env bash
# usage: scripts/make-icons.sh
# Draws the PNG icons of the desktop menu (48, 128 and 256 pixels) from
# data/keldmark.svg into data/icons/, where the install rules take them.
# Run it after changing the SVG and commit the PNGs with it; the icon test
# (tests/install) checks that they still match the SVG.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh" icons
for size in 48 128 256; do
  out="$root/data/icons/${size}x${size}/keldmark.png"
  mkdir -p "$(dirname "$out")"
  rsvg-convert --width "$size" --height "$size" "$root/data/keldmark.svg" --output "$out"
  echo "$out"
done

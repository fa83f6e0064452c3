#!/usr/bin/env bash
# usage: scripts/label_font_sheet.sh [OLD_COMMIT] [OUT.png]
# Shows the label font before and after a change: draws its character set
# through the game's own text routine with the font table of an older
# commit and with the current one, and puts the two pictures one above the
# other in a PNG (ImageMagick's convert).
#
# OLD_COMMIT defaults to the commit before the last one that changed
# src/overlay/fonts.cpp; OUT defaults to build/label_font_before_after.png.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
cd "$(dirname "$0")/.."

old="${1:-$(git rev-list -n 1 HEAD -- src/overlay/fonts.cpp)~1}"
out="${2:-build/label_font_before_after.png}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

git show "$old:src/overlay/fonts.cpp" > "$work/fonts_before.cpp"
cp src/overlay/fonts.cpp "$work/fonts_after.cpp"
for which in before after; do
  c++ -std=c++20 -O1 -Isrc -o "$work/sheet_$which" tools/label_font_sheet/label_font_sheet.cpp \
    src/overlay/text.cpp "$work/fonts_$which.cpp"
done
"$work/sheet_before" "before ($(git rev-parse --short "$old"))" > "$work/before.ppm"
"$work/sheet_after" "after" > "$work/after.ppm"
mkdir -p "$(dirname "$out")"
convert "$work/before.ppm" "$work/after.ppm" -append "$out"
echo "$out"

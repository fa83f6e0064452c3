#!/usr/bin/env bash
# usage: scripts/record-golden-frames.sh
# Re-records the golden frames: builds the frame test in build/, draws every
# frame of its table offscreen (no display needed) and rewrites
# tests/gl/golden_frames/frames.txt (the hashes, with the renderer and the
# pictures they were drawn with) and a PNG of each frame for review.
# Only after an intended change of what the game draws; say why in the commit.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/install-deps.sh"

build="$root/build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDMARK_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target golden_frames_tests
rm -f "$root"/tests/gl/golden_frames/*.png
KELDMARK_RECORD_GOLDEN_FRAMES=1 LP_NUM_THREADS=0 "$build/tests/gl/golden_frames_tests" --gtest_brief=1 \
  --gtest_filter=-GoldenFrames.EachPngShowsTheRecordedFrame
# The pictures just written must show the frames just recorded.
"$build/tests/gl/golden_frames_tests" --gtest_brief=1
git -C "$root" status --short -- tests/gl/golden_frames

#!/usr/bin/env bash
# scripts/play.sh builds with the jobs asked for (-j N, -jN, --jobs N, else
# CMAKE_BUILD_PARALLEL_LEVEL, else one per processor), refuses a count that
# is not a number from 1 up, and hands every other argument to the game.
# It runs on a copy of the script beside stand-ins for install-deps.sh, cmake
# and the game, which note how they were called.
#   play_jobs.sh SCRIPTS_DIR
set -uo pipefail
scripts="$(cd "$1" && pwd)"
status=0
fail() { echo "FAILED: $*"; status=1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/root/scripts/lib" "$work/root/build" "$work/bin"
cp "$scripts/play.sh" "$work/root/scripts/"
cp "$scripts/lib/help.sh" "$work/root/scripts/lib/"
printf '#!/bin/sh\nexit 0\n' >"$work/root/scripts/install-deps.sh"
printf '#!/bin/sh\necho "cmake $*" >>"%s/calls"\n' "$work" >"$work/bin/cmake"
printf '#!/bin/sh\necho game "$@" >>"%s/calls"\n' "$work" >"$work/root/build/keldmark"
chmod +x "$work/root/scripts/install-deps.sh" "$work/bin/cmake" "$work/root/build/keldmark"

cores="$(nproc)"
# environment | arguments | expected status | expected build line | expected game line
cases=(
  "|--fps 30|0|-j $cores --target|game --fps 30"
  "CMAKE_BUILD_PARALLEL_LEVEL=3||0|-j 3 --target|game"
  "CMAKE_BUILD_PARALLEL_LEVEL=3|-j 1 --scale 2|0|-j 1 --target|game --scale 2"
  "|-j5|0|-j 5 --target|game"
  "|--jobs 4 --fps 0|0|-j 4 --target|game --fps 0"
  "|--jobs=2|0|-j 2 --target|game"
  "|-j 0|2||"
  "|-j many|2||"
  "CMAKE_BUILD_PARALLEL_LEVEL=lots||2||"
)
for c in "${cases[@]}"; do
  IFS='|' read -r environment arguments want_status want_build want_game <<<"$c"
  rm -f "$work/calls"
  # shellcheck disable=SC2086
  out="$(env -u CMAKE_BUILD_PARALLEL_LEVEL $environment PATH="$work/bin:$PATH" \
    bash "$work/root/scripts/play.sh" $arguments 2>&1)"
  code=$?
  calls="$(cat "$work/calls" 2>/dev/null)"
  what="play.sh $arguments${environment:+ with $environment}"
  [ "$code" -eq "$want_status" ] || fail "$what: status $code, expected $want_status; said: $out"
  if [ -n "$want_build" ]; then
    grep -q -- "^cmake --build .* $want_build" <<<"$calls" ||
      fail "$what: expected a build with '$want_build', saw: $calls"
    [ "$(grep '^game' <<<"$calls")" = "$want_game" ] || fail "$what: expected '$want_game', saw: $calls"
  else
    [ -z "$calls" ] || fail "$what: expected nothing started, saw: $calls"
    grep -q "needs a number of jobs" <<<"$out" || fail "$what: expected the refusal to say why, saw: $out"
  fi
done
[ $status -ne 0 ] || echo "play.sh: ${#cases[@]} cases of -j, --jobs and CMAKE_BUILD_PARALLEL_LEVEL as expected"
exit $status

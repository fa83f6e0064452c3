#!/usr/bin/env bash
# usage: scripts/fuzz.sh [SECONDS]
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz and runs each for SECONDS
# (default 60; as many side by side as there are cores) on a copy of its
# saved corpus plus the game's own pictures.
# The repository is never written: new inputs stay in the copy (printed at
# the end, for a developer who wants to keep some). Fails on any fault.
#
#   KELDMARK_FUZZ_TARGETS="bmp_reader" scripts/fuzz.sh 600   # one target only
#   KELDMARK_FUZZ_KEEP=1 ...   keep the work folder (corpus copy, crash files)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
targets="${KELDMARK_FUZZ_TARGETS:-bmp_reader text replay_reader net_message lan_datagram meet_message}"
build="$root/build-fuzz"
clangxx="$(command -v clang++-14 || command -v clang++ || true)"
clangc="$(command -v clang-14 || command -v clang || true)"
if [ -z "$clangxx" ] || [ -z "$clangc" ]; then
  echo "fuzz.sh: clang is not installed (scripts/install-deps.sh installs clang-14)" >&2
  exit 1
fi
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$clangc" -DCMAKE_CXX_COMPILER="$clangxx" \
  -DKELDMARK_FUZZ=ON -DKELDMARK_GAME=OFF -DKELDMARK_TESTS=OFF -DKELDMARK_BENCH=OFF >/dev/null
build_targets=(game_data)
for t in $targets; do build_targets+=("fuzz_$t"); done
cmake --build "$build" -j "$(nproc)" --target "${build_targets[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/keldmark-fuzz.XXXXXX")"
if [ -z "${KELDMARK_FUZZ_KEEP:-}" ]; then trap 'rm -rf "$work"' EXIT; fi

# The game's pictures as seeds of the picture reader, each behind the two
# slot bytes the target reads first.
seed_game_pictures() {
  local out="$1" n=0 f
  for f in "$build"/bmp_*/*.bmp; do
    [ -f "$f" ] || continue
    { printf "\\x$(printf %02x $((n % 256)))\\x00"; cat "$f"; } >"$out/game_$(basename "$f" .bmp)"
    n=$((n + 1))
  done
}

# One target's run; its summary (or the end of its log on a fault) goes to
# $work/report_$t, read once every run has ended.
fuzz_one() {
  local t="$1" corpus="$work/corpus_$t" report="$work/report_$t" max_len=200000
  mkdir -p "$corpus" "$work/artifacts_$t"
  cp "$root/fuzz/corpus/$t/." "$corpus/" -R
  if [ "$t" = bmp_reader ]; then seed_game_pictures "$corpus"; fi
  if [ "$t" = replay_reader ]; then cp "$root"/tests/replays/*.kmreplay "$corpus/" 2>/dev/null || true; fi
  echo "== fuzzing $t for ${seconds}s ($(ls "$corpus" | wc -l) seeds)" >"$report"
  # Leaks are faults too. The picture reader's inputs go up to the largest
  # game picture; a text never needs more than the buffer and its head.
  if [ "$t" = text ]; then max_len=512; fi
  if [ "$t" = replay_reader ]; then max_len=65536; fi
  # A few bytes past the longest message the decoder takes.
  if [ "$t" = net_message ]; then max_len=1024; fi
  if [ "$t" = lan_datagram ]; then max_len=256; fi
  # Relayed datagrams are as long as ENet's.
  if [ "$t" = meet_message ]; then max_len=1500; fi
  if ! ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$build/fuzz/fuzz_$t" "$corpus" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts_$t/" >"$work/log_$t" 2>&1; then
    {
      echo "fuzz.sh: $t FAILED; the end of its log:"
      tail -n 60 "$work/log_$t"
      ls -l "$work/artifacts_$t" || true
      echo "fuzz.sh: crash inputs kept in $work/artifacts_$t"
    } >>"$report" 2>&1
    touch "$work/failed_$t"
    return 1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+.*DONE' "$work/log_$t" >>"$report" || true
  echo "   corpus now $(ls "$corpus" | wc -l) inputs" >>"$report"
}

# The targets run side by side, one to a core: each still gets its SECONDS.
status=0
running=0
for t in $targets; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
for t in $targets; do
  if [ -e "$work/failed_$t" ]; then cat "$work/report_$t" >&2; else cat "$work/report_$t"; fi
done
# Keep the work folder when a target failed, so that the crash input can be
# replayed.
if [ "$status" -ne 0 ]; then trap - EXIT; fi
exit "$status"

#!/usr/bin/env bash
# usage: scripts/test.sh
# Builds everything and runs every test: the normal build, then the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, then a
# bounded fuzzing run. Without a display the tests run under a virtual X
# server. Fails on the first failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/install-deps.sh" test

jobs="$(nproc)"
# The network games (label "network") mostly sleep: their frames are paced
# and they wait for connections, silences and timeouts. They run two to a
# core beside the rest, which keeps to one test per core; their report
# follows the rest's.
run_ctest() {
  local dir="$1" status=0 network_log
  network_log="$(mktemp "${TMPDIR:-/tmp}/keldmark-network-tests.XXXXXX")"
  # GoogleTest's lists of test cases are written when ctest first reads the
  # tree after a build: once here, before the two runs below would both
  # write the same files at once (one read another's half-written list).
  ctest --test-dir "$dir" -N >/dev/null
  ctest --test-dir "$dir" -L network --output-on-failure -j "$((2 * jobs))" >"$network_log" 2>&1 &
  local network=$!
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" -LE network --output-on-failure -j "$jobs" ||
      status=1
  else
    ctest --test-dir "$dir" -LE network --output-on-failure -j "$jobs" || status=1
  fi
  local network_status=0
  wait "$network" || network_status=1
  echo "== the network tests of $dir"
  cat "$network_log"
  rm -f "$network_log"
  if [ "$status" -ne 0 ]; then echo "== tests of $dir failed (see above the network tests' report)"; fi
  if [ "$network_status" -ne 0 ]; then echo "== network tests of $dir failed"; fi
  [ "$status" -eq 0 ] && [ "$network_status" -eq 0 ]
}

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDMARK_TESTS=ON -DKELDMARK_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
run_ctest build || exit 1

echo "== golden traces with other compilers and flags"
"$root/scripts/check-compilers.sh"

echo "== build with sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELDMARK_SANITIZE=ON -DKELDMARK_TESTS=ON -DKELDMARK_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
echo "== tests with sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$root/tests/lsan_third_party.supp:print_suppressions=0" \
  run_ctest build-asan

if [ -x "$root/scripts/fuzz.sh" ]; then
  echo "== fuzzing"
  "$root/scripts/fuzz.sh" "${KELDMARK_FUZZ_SECONDS:-60}"
fi
echo "== all tests passed"

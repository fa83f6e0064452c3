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
run_ctest() {
  local dir="$1"
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  else
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  fi
}

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDMARK_TESTS=ON -DKELDMARK_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
run_ctest build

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

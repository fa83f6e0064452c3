#!/usr/bin/env bash
# Runs every script of scripts/ with --help and with -h, where each must
# print its usage (a first line "usage: scripts/NAME ...", then what it
# does) and exit 0 without starting: the programs a script starts its work
# with are replaced by stand-ins that note being called, and none may be.
#   scripts_help.sh SCRIPTS_DIR
set -uo pipefail
scripts="$(cd "$1" && pwd)"
status=0
fail() { echo "FAILED: $*"; status=1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir "$work/stand-ins"
for program in apt-get sudo dpkg-query cmake ctest ninja cpack xvfb-run Xvfb python3 git c++ g++ gcc clang-14 \
               clang++-14 rsvg-convert convert import lintian weston; do
  printf '#!/bin/sh\necho %s >>"%s/started"\nexit 97\n' "$program" "$work" >"$work/stand-ins/$program"
  chmod +x "$work/stand-ins/$program"
done

count=0
for script in "$scripts"/*.sh; do
  name="$(basename "$script")"
  for option in --help -h; do
    rm -f "$work/started"
    out="$(cd "$work" && PATH="$work/stand-ins:$PATH" timeout 60 bash "$script" "$option" 2>&1)"
    code=$?
    first="${out%%$'\n'*}"
    [ $code -eq 0 ] || fail "$name $option: exit status $code, expected 0 (124: still running after 60 s)"
    [[ "$first" == "usage: scripts/$name"* ]] || fail "$name $option: first line '$first', expected 'usage: scripts/$name ...'"
    [ "$(wc -l <<<"$out")" -ge 2 ] || fail "$name $option: only '$out', expected a line saying what it does"
    [ ! -e "$work/started" ] || fail "$name $option started $(sort -u "$work/started" | tr '\n' ' ')instead of only printing its usage"
  done
  count=$((count + 1))
done
[ $count -gt 0 ] || fail "no script in $scripts"
[ $status -ne 0 ] || echo "$count scripts answer --help and -h with their usage and start nothing"
exit $status

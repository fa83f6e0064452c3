#!/usr/bin/env bash
# keldmark-sim's levels on its command line: the kinds of player and the
# levels it takes, and every bad value or combination refused with exit
# status 2 and one line that says why.
#   sim_levels_cli.sh SIM
set -uo pipefail
sim="$1"
status=0
fail() { echo "FAILED: $*"; status=1; }

refused() {  # expected-text args...
  local want="$1"; shift
  local out err code
  out="$("$sim" "$@" 2>"$work/err")"; code=$?
  err="$(cat "$work/err")"
  [ $code -eq 2 ] || fail "keldmark-sim $*: status $code, expected 2"
  [ -z "$out" ] || fail "keldmark-sim $*: printed '$out'"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "keldmark-sim $*: expected one line on stderr, saw '$err'"
  [[ "$err" == *"$want"* ]] || fail "keldmark-sim $*: expected '$want', saw '$err'"
}

played() {  # expected-lines args...
  local want="$1"; shift
  local out code
  out="$("$sim" "$@" 2>/dev/null)"; code=$?
  [ $code -eq 0 ] || fail "keldmark-sim $*: status $code"
  while IFS= read -r line; do
    grep -qxF -- "$line" <<<"$out" || fail "keldmark-sim $*: expected the line '$line' in: $out"
  done <<<"$want"
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

refused "--player needs none, random[:SEED], mouse[:SEED], f1:P, defender or computer[:LEVEL], not 'computer:bad'" \
  --player computer:bad
refused "not 'computer:'" --player computer:
refused "not 'Defender'" --player Defender
refused "--computer needs easy, normal or hard, not 'medium'" --computer medium
refused "--computer needs easy, normal or hard, not ''" --computer=
refused "--computer goes with --host" --join 127.0.0.1 --computer easy
refused "--player computer plays alone" --host 7455 --player computer:easy
refused "--replay goes with no other option" --replay x.kmreplay --computer easy
refused "at its levels" --continue x.kmreplay --computer hard
refused "at its levels" --continue x.kmreplay --player computer

played $'player computer:hard\ncomputer easy\nframes run 10' --frames 10 --player computer:hard --computer easy
played $'player computer:normal\nframes run 10' --frames 10 --player computer
played $'player defender\ncomputer hard\nframes run 10' --frames 10 --player defender --computer hard
# At the default level the summary is what it always was: no level line.
out="$("$sim" --frames 10 2>/dev/null)"
grep -q '^computer ' <<<"$out" && fail "a game at normal names its level: $out"
[ $status -eq 0 ] && echo "keldmark-sim: players and levels read, bad ones refused with one line"
exit $status

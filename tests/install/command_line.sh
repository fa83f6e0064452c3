#!/usr/bin/env bash
# The programs' command lines, run for real: --help and --version print and
# exit 0, the version is the project's, and a wrong option gets exactly one
# line on standard error and exit status 2 (nothing on standard output).
#   command_line.sh VERSION PROGRAM...
set -uo pipefail
version="$1"; shift
status=0
fail() { echo "FAILED: $*"; status=1; }
for program in "$@"; do
  name="$(basename "$program")"
  out="$("$program" --help 2>&1)"; code=$?
  [ $code -eq 0 ] || fail "$name --help: status $code"
  [[ "$out" == "usage: $name "* ]] || fail "$name --help does not start with 'usage: $name': ${out%%$'\n'*}"
  out="$("$program" --version 2>&1)"; code=$?
  [ $code -eq 0 ] && [ "$out" = "$name $version" ] || fail "$name --version: status $code, '$out', expected '$name $version'"
  for wrong in --no-such-option -q stray --version=3; do
    out="$("$program" "$wrong" 2>"$name.err")"; code=$?
    lines=$(wc -l <"$name.err")
    [ $code -eq 2 ] || fail "$name $wrong: status $code, expected 2"
    [ -z "$out" ] || fail "$name $wrong: printed '$out' on standard output"
    [ "$lines" -eq 1 ] || fail "$name $wrong: $lines lines on standard error, expected 1: $(cat "$name.err")"
    grep -q "^$name: .*(try '$name --help')$" "$name.err" || fail "$name $wrong: said '$(cat "$name.err")'"
  done
  rm -f "$name.err"
  echo "$name: --help, --version $version, wrong options refused with status 2"
done
exit $status

#!/usr/bin/env bash
# Debian's own checker on the package: fails on any error or warning that
# lintian reports (informational and pedantic notes are printed, not
# counted). Overrides in the package would be honoured, so none is shipped
# without a reason given beside it.
#   lintian_clean.sh PACKAGE.deb
set -uo pipefail
deb="$1"
command -v lintian >/dev/null || { echo "lintian_clean: lintian is missing (scripts/install-deps.sh test)" >&2; exit 1; }
out="$(lintian --fail-on error,warning --display-info --display-experimental --pedantic --tag-display-limit 0 \
  "$deb" 2>&1)"
status=$?
[ -z "$out" ] || echo "$out"
counted="$(grep -E '^[EW]: ' <<<"$out" || true)"
if [ -n "$counted" ]; then
  echo "lintian FAILED on ${deb##*/}: $(wc -l <<<"$counted") errors and warnings, expected none:" >&2
  echo "$counted" >&2
  exit 1
fi
# lintian's own status says the same, and also fails when it cannot read
# the package at all.
if [ $status -ne 0 ]; then
  echo "lintian FAILED on ${deb##*/}: status $status" >&2
  exit 1
fi
echo "lintian: no error or warning on ${deb##*/}"

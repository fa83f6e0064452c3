# Sourced by every script of scripts/, right after `set -euo pipefail`:
#   source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"
# With -h or --help as the first argument the script prints its own header
# (the comment block under its first line, which starts with its usage
# line) and exits 0 instead of starting its work.
case "${1:-}" in
  -h | --help)
    sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "${BASH_SOURCE[1]}"
    exit 0
    ;;
esac

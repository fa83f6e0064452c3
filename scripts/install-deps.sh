#!/usr/bin/env bash
# usage: scripts/install-deps.sh [play|test|icons]
# Installs the Debian packages Keldmark needs. Packages already present are
# skipped; nothing is downloaded from anywhere but Debian's archive.
#
#   install-deps.sh play    building and playing the game
#   install-deps.sh test    the above, and what the tests, the sanitizer and
#                           fuzzing builds, the benchmarks and the package need
#   install-deps.sh icons   drawing the desktop icons (scripts/make-icons.sh)
#   install-deps.sh         the same as test
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/help.sh" "$@"

play_packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libx11-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libenet-dev
)
test_packages=(
  "${play_packages[@]}"
  libosmesa6-dev libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth xdotool imagemagick x11-utils xfonts-base python3 weston
  appstream desktop-file-utils man-db groff-base librsvg2-bin
  dpkg-dev file binutils passwd util-linux lintian strace
  iproute2 nftables xclip
)
icon_packages=(librsvg2-bin)

case "${1:-test}" in
  play) packages=("${play_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  icons) packages=("${icon_packages[@]}") ;;
  *) echo "install-deps.sh: unknown set '$1' (play, test or icons)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

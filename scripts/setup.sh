#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages the project needs, if any are missing.
#
#   scripts/setup.sh play   what building and playing the show needs
#   scripts/setup.sh test   that and what the tests, benchmarks and fuzzing need (the default)
#   scripts/setup.sh deb    what building the Debian package needs (make deb)
#
# As root it runs apt-get itself, otherwise through sudo; when neither works
# it prints the one command to run.
set -e

PLAY="g++ make cmake pkg-config libsdl2-dev libopenmpt-dev zlib1g-dev libpng-dev libdeflate-dev librsvg2-dev libcairo2-dev ffmpeg"
TEST="libgtest-dev googletest libbenchmark-dev libgif-dev clang libclang-rt-dev \
xvfb xauth openmpt123 xmp imagemagick gifsicle valgrind desktop-file-utils appstream \
firefox-esr pulseaudio \
build-essential debhelper dpkg-dev fakeroot lintian"
DEB="build-essential debhelper dpkg-dev fakeroot lintian desktop-file-utils appstream"

case ${1:-test} in
  play) PACKAGES=$PLAY ;;
  test) PACKAGES="$PLAY $TEST" ;;
  deb) PACKAGES="$PLAY $DEB" ;;
  *) echo "usage: scripts/setup.sh [play|test|deb]" >&2; exit 2 ;;
esac

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "setup: installing:$missing"
if [ "$(id -u)" = 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO="sudo -n"
else
  echo "setup: please run:  sudo apt-get install -y$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get install -y --no-install-recommends $missing; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends $missing
fi

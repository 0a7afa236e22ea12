#!/bin/sh
# SPDX-License-Identifier: MIT
# Set-up of the show's web page: installs the Debian packages it needs
# (emscripten to build it, chromium and python3-websocket to test it) and
# builds the WebAssembly libopenmpt once, from Debian's source package of the
# very version the native player links, into BUILD/web-deps (kept between
# builds; `make clean` removes it).
#
#   sh scripts/setup-web.sh [BUILD]      (default: build)
#
# As root it runs apt-get itself, otherwise through sudo; when neither works
# it prints the commands to run. apt-get source needs a deb-src entry: when
# there is none, it adds one for the system's own release (the same Debian
# archive as the binary packages) in /etc/apt/sources.list.d/vzdemo-web-src.sources.
set -e

BUILD=${1:-build}
DEPS=$BUILD/web-deps
PACKAGES="emscripten chromium python3-websocket libopenmpt-dev"
SRC_LIST=/etc/apt/sources.list.d/vzdemo-web-src.sources

if [ "$(id -u)" = 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO="sudo -n"
else
  SUDO="none"
fi
export DEBIAN_FRONTEND=noninteractive

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
if [ -n "$missing" ]; then
  echo "setup-web: installing:$missing"
  if [ "$SUDO" = none ]; then
    echo "setup-web: please run:  sudo apt-get install -y$missing" >&2
    exit 1
  fi
  if ! $SUDO apt-get install -y --no-install-recommends $missing; then
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends $missing
  fi
fi

# libopenmpt for the page: the native library's version, built with em++.
version=$(dpkg-query -W -f='${source:Upstream-Version}' libopenmpt-dev)
stamp=$DEPS/libopenmpt-$version.built
[ -f "$stamp" ] && exit 0

mkdir -p "$DEPS/src"
DEPS=$(cd "$DEPS" && pwd)
if ! ls "$DEPS"/src/libopenmpt_"$version"*.orig.tar.* >/dev/null 2>&1; then
  echo "setup-web: fetching Debian's source of libopenmpt $version"
  if ! (cd "$DEPS/src" && apt-get source --download-only "libopenmpt=$(dpkg-query -W -f='${Version}' libopenmpt-dev)") \
       >"$DEPS/src/fetch.log" 2>&1; then
    # apt needs a deb-src entry: the same archive as the binary packages.
    if [ "$SUDO" = none ]; then
      echo "setup-web: apt-get source needs a deb-src entry; please add one for $(. /etc/os-release; echo "$VERSION_CODENAME") and run apt-get update" >&2
      exit 1
    fi
    codename=$(. /etc/os-release; echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$codename" "$codename" | $SUDO tee "$SRC_LIST" >/dev/null
    $SUDO apt-get update >/dev/null
    (cd "$DEPS/src" && apt-get source --download-only "libopenmpt=$(dpkg-query -W -f='${Version}' libopenmpt-dev)") \
      >"$DEPS/src/fetch.log" 2>&1 || { cat "$DEPS/src/fetch.log" >&2; exit 1; }
  fi
fi

echo "setup-web: building libopenmpt $version for WebAssembly (once; a few minutes)"
start=$(date +%s)
rm -rf "$DEPS/src/tree" "$DEPS/openmpt"
mkdir -p "$DEPS/src/tree"
tar xzf "$DEPS"/src/libopenmpt_"$version"*.orig.tar.gz -C "$DEPS/src/tree" --strip-components=1
# Debian's package carries no patches to the library itself (debian/patches
# is absent); the upstream tree is what the native library was built from.
export NODE_PATH=/usr/share/nodejs
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 8 ] && jobs=8
# The library's own sources, as its Makefile.am lists them (no external
# codecs: the show plays XM only).
tree=$DEPS/src/tree
obj=$DEPS/src/obj
mkdir -p "$obj" "$DEPS/openmpt/lib" "$DEPS/openmpt/include/libopenmpt"
awk '/^libopenmpt_la_SOURCES/ && $3 ~ /^\$/ { gsub(/[$()]/, "", $3); v[$3] = 1; next }
     ($1 in v || $1 == "libopenmpt_la_SOURCES") && $3 ~ /\.cpp$/ { print $3 }' \
  "$tree/Makefile.am" "$tree/Makefile.am" >"$obj/sources"
(
  cd "$tree"
  xargs -P "$jobs" -I{} sh -c 'f={}; o="$0/$(echo "$f" | tr / _).o"; em++ -std=c++17 -O2 -fexceptions \
      -DLIBOPENMPT_BUILD -DNDEBUG -I. -Isrc -Icommon -Ibuild/svn_version -c "$f" -o "$o" 2>>"$0/errors.log" \
      || { echo "setup-web: em++ failed on $f" >&2; exit 255; }' "$obj" <"$obj/sources"
) || { tail -20 "$obj/errors.log" >&2; exit 1; }
emar rcs "$DEPS/openmpt/lib/libopenmpt.a" "$obj"/*.o
cp "$tree"/libopenmpt/libopenmpt.h "$tree"/libopenmpt/libopenmpt.hpp "$tree"/libopenmpt/libopenmpt_config.h \
   "$tree"/libopenmpt/libopenmpt_version.h "$tree"/libopenmpt/libopenmpt_ext.h "$tree"/libopenmpt/libopenmpt_ext.hpp \
   "$DEPS/openmpt/include/libopenmpt/"
rm -rf "$obj"
rm -rf "$DEPS/src/tree"
touch "$stamp"
echo "setup-web: libopenmpt $version for WebAssembly built in $(( $(date +%s) - start )) s"

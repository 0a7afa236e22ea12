#!/bin/sh
# SPDX-License-Identifier: MIT
# Plays the show from the asset kit in BUILD/show. Without a display (no
# DISPLAY and no WAYLAND_DISPLAY) it renders the show to a video instead of
# playing it unseen, and says where the video is. The video is kept while the
# renderer and the files of BUILD/show stay the same: their checksums, taken
# when a render completes, are kept next to it.
BUILD=${1:-build}
BUILD=$(cd "$BUILD" && pwd) || exit 1
cd "$BUILD/show" || exit 1
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
  if command -v ffmpeg >/dev/null 2>&1; then out="$BUILD/vzdemo.mp4"; else out="$BUILD/vzdemo.y4m"; fi
  sums="$out.cksum"
  made=$(cksum "$BUILD/vzdemo-render" ./* 2>/dev/null)
  if [ -s "$out" ] && [ -f "$sums" ] && [ "$(cat "$sums")" = "$made" ]; then
    echo "play: no display here; the video of this build and kit is already made: $out" >&2
  else
    rm -f "$sums"
    echo "play: no display here; rendering the show to $out instead" >&2
    "$BUILD/vzdemo-render" --video "$out" --progress || exit $?
    printf '%s\n' "$made" >"$sums"
  fi
  echo "play: watch it with any video player, e.g.  ffplay $out" >&2
  exit 0
fi
exec "$BUILD/vzdemo"

#!/bin/sh
# SPDX-License-Identifier: MIT
# make deb: the package is built (lintian finds no error), holds what an installed vzdemo needs,
# and its player, unpacked, plays its own kit from an empty directory.
#
#   deb_test.sh SOURCE_DIR BUILD_DIR VERSION
set -e
src=$1 build=$2 version=$3
log=$build/deb-test.log
if ! make -C "$src" --no-print-directory deb BUILD="$build" JOBS=4 >"$log" 2>&1; then
  tail -60 "$log"
  echo "deb_test: make deb failed (all of it in $log)"
  exit 1
fi
deb=$build/deb/vzdemo_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "deb_test: no $deb"; ls "$build/deb"; exit 1; }

fail=0
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in usr/bin/vzdemo usr/bin/vzdemo-render usr/bin/vzdemo-gif usr/bin/vzdemo-assets \
         usr/share/man/man6/vzdemo.6.gz usr/share/man/man1/vzdemo-render.1.gz \
         usr/share/man/man1/vzdemo-gif.1.gz usr/share/man/man1/vzdemo-assets.1.gz \
         usr/share/vzdemo/Ruziv1.xm usr/share/vzdemo/conspir.xm usr/share/vzdemo/Vz_defs._Vz \
         usr/share/vzdemo/Logod.gif usr/share/vzdemo/CC0-1.0.txt \
         usr/share/applications/vzdemo.desktop usr/share/icons/hicolor/scalable/apps/vzdemo.svg \
         usr/share/icons/hicolor/48x48/apps/vzdemo.png usr/share/icons/hicolor/64x64/apps/vzdemo.png \
         usr/share/icons/hicolor/128x128/apps/vzdemo.png \
         usr/share/icons/hicolor/256x256/apps/vzdemo.png \
         usr/share/metainfo/org.vzdemo.vzdemo.metainfo.xml usr/share/doc/vzdemo/copyright \
         usr/share/doc/vzdemo/NEWS.gz; do
  if ! printf '%s\n' "$contents" | grep -qx "\./$f"; then
    echo "deb_test: the package lacks /$f"
    fail=1
  fi
done

# Unpacked anywhere, the programs find the kit beside them (PREFIX/share/vzdemo).
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/pkg"
mkdir "$root/empty"
out=$("$root/pkg/usr/bin/vzdemo" --version)
[ "$out" = "vzdemo $version" ] || { echo "deb_test: vzdemo --version says '$out'"; fail=1; }
if (cd "$root/empty" && "$root/pkg/usr/bin/vzdemo-render" --no-progress --max-retraces 600 \
      --trace T >/dev/null 2>"$root/err"); then
  grep -qx '0 music load Ruziv1.xm ok' "$root/empty/T" || { echo "deb_test: the kit's module was not loaded"; fail=1; }
  [ "$(tail -n 1 "$root/empty/T")" = "600 exit 0" ] || { echo "deb_test: the run did not end at 600"; fail=1; }
  grep -q "playing the installed kit in $root/pkg/usr/share/vzdemo" "$root/err" ||
    { echo "deb_test: vzdemo-render did not say it plays the installed kit:"; cat "$root/err"; fail=1; }
else
  echo "deb_test: vzdemo-render failed in an empty directory:"
  cat "$root/err"
  fail=1
fi
[ $fail = 0 ] && echo "deb_test: $deb is complete"
exit $fail

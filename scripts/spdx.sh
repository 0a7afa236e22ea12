#!/bin/sh
# SPDX-License-Identifier: MIT
# The licence line of every source file.
#
#   scripts/spdx.sh [FILE...]          adds "SPDX-License-Identifier: MIT" to each file that
#                                      lacks it (default: every source file of the tree)
#   scripts/spdx.sh --check [FILE...]  lists the files that lack it; status 1 if any does
#
# Source files: C and C++, CMake, shell, Python, JavaScript, CSS, HTML and Makefiles. The line
# goes first, in the file's own comment syntax, after a "#!" line or an HTML doctype. A file
# has it when one of its first ten lines does.
set -e
cd "$(dirname "$0")/.."

check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi

LINE="SPDX-License-Identifier: MIT"

# The comment that carries the line in a file of this name; nothing for other files.
comment() {
  case $1 in
    *.cpp|*.cc|*.c|*.h|*.hpp|*.inc|*.js) echo "// $LINE" ;;
    *.css) echo "/* $LINE */" ;;
    *.html|*.htm) echo "<!-- $LINE -->" ;;
    *.sh|*.py|*.cmake|*/CMakeLists.txt|CMakeLists.txt|*.mk|Makefile|*/Makefile|.ci/run) echo "# $LINE" ;;
  esac
}

# Every file of the tree (tracked or new, without what git ignores; outside a git checkout
# everything but the build directories).
tree_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard
  else
    find . -path './build*' -prune -o -path ./.git -prune -o -path ./debian -prune -o -type f -print |
      sed 's|^\./||'
  fi
}

has_line() { head -n 10 "$1" | grep -q "SPDX-License-Identifier:"; }

add_line() {
  tmp=$(mktemp)
  awk -v c="$2" '
    NR == 1 && (/^#!/ || /^<!DOCTYPE/ || /^<!doctype/) { print; print c; done = 1; next }
    NR == 1 { print c; done = 1 }
    { print }
    END { if (!done) print c }' "$1" >"$tmp"
  cat "$tmp" >"$1"   # the file keeps its mode
  rm -f "$tmp"
}

if [ $# -eq 0 ]; then
  set -- $(tree_files)
fi
missing=0
for f in "$@"; do
  [ -f "$f" ] || continue
  c=$(comment "$f")
  [ -n "$c" ] || continue
  has_line "$f" && continue
  if $check; then
    echo "$f"
    missing=1
  else
    add_line "$f" "$c"
    echo "spdx: $f"
  fi
done
if $check && [ $missing = 1 ]; then
  echo "spdx: the files above lack the line \"$LINE\" (scripts/spdx.sh adds it)" >&2
  exit 1
fi
exit 0

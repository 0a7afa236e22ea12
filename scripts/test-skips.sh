#!/bin/sh
# SPDX-License-Identifier: MIT
# After a test run: each test that was skipped, with the reason it gave, from
# ctest's log (GoogleTest's "file:line: Skipped" and the line after it;
# unittest's "... skipped 'why'").
#
#   scripts/test-skips.sh BUILD
log=${1:-build}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
/^[0-9]+\/[0-9]+ Test: / { name = $3 }
/: Skipped$/ { if ((getline why) > 0) print "test: skipped " name ": " why }
/ \.\.\. skipped / { sub(/.* \.\.\. skipped /, ""); print "test: skipped " name ": " $0 }
' "$log"

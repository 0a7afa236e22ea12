#!/bin/sh
# SPDX-License-Identifier: MIT
# One stage of `make play`, quietly: prints its name, keeps what the command
# says in LOG and shows all of it only when the stage fails.
#
#   scripts/stage.sh "what the stage does" LOG command [args...]
#
# STAGE_NAME names the whole (default: play).
name=${STAGE_NAME:-play}
label=$1
log=$2
shift 2
mkdir -p "$(dirname "$log")"
echo "$name: $label"
if "$@" >"$log" 2>&1; then
  exit 0
else
  status=$?
fi
cat "$log" >&2
echo "$name: $label failed (status $status; the output above is also in $log)" >&2
exit $status

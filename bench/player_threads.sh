#!/bin/sh
# SPDX-License-Identifier: MIT
# Where the player's CPU time goes: each thread's share of a core and its
# wake-ups per second while the main part plays (12 s to 28 s of a run with
# the key at 30 s), and the peak resident memory by then. Run it under a
# virtual X server from the project's root:
#
#   xvfb-run -a -s "-screen 0 1280x1024x24" sh bench/player_threads.sh [VZDEMO [KIT [SCALE]]]
#
# VZDEMO defaults to build/vzdemo, KIT to build/bench-data/kit (`make bench`
# writes it), SCALE to 1 (empty: the player's default window size).
set -eu
vzdemo=$(realpath "${1:-build/vzdemo}")
kit=${2:-build/bench-data/kit}
scale=${3-1}
from=12 to=28

cd "$kit"
SDL_AUDIODRIVER=dummy VZDEMO_KEY_AFTER=30 VZDEMO_SCALE=$scale "$vzdemo" >/dev/null 2>&1 &
pid=$!
# tid name cpu-ticks voluntary-switches, one line per thread
sample() {
    for t in /proc/$pid/task/*; do
        name=$(cat "$t/comm")
        ticks=$(sed 's/.*) //' "$t/stat" | awk '{print $12 + $13}')
        wakes=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status")
        echo "${t##*/} $name $ticks $wakes"
    done | sort
}
a=$(mktemp) b=$(mktemp)
sleep $from
sample >"$a"
sleep $((to - from))
sample >"$b"
grep VmHWM /proc/$pid/status
hz=$(getconf CLK_TCK)
join "$a" "$b" | awk -v s=$((to - from)) -v hz="$hz" '
    { cpu = ($6 - $3) / hz / s * 100; total += cpu
      printf "%-16s %5.2f%% of a core %6.1f wake-ups/s\n", $2, cpu, ($7 - $4) / s }
    END { printf "all threads      %5.2f%%\n", total }'
rm -f "$a" "$b"
wait $pid

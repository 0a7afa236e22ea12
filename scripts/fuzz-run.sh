#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs one fuzz target for a bounded time and sums up what it did.
#
#   scripts/fuzz-run.sh BUILD_DIR TARGET SECONDS [WORKERS]
#
# TARGET is gif, config, sprite or music (BUILD_DIR/fuzz_TARGET). The corpus
# grows in BUILD_DIR/corpus/TARGET, seeded from fuzz/corpus/TARGET; crashes
# land in BUILD_DIR/artifacts/. WORKERS processes (default 1) share the corpus,
# each at low priority. Prints one summary line:
#   fuzz TARGET: N executions, cov C, ft F, corpus K inputs, crashes X
# and exits non-zero when a crash, leak or timeout was found. Runs of the
# same target at the same time need their own FUZZ_RUN_ID (log names).
set -eu

build=$(cd "$1" && pwd)
target=$2
seconds=$3
workers=${4:-1}
src=$(cd "$(dirname "$0")/.." && pwd)

bin="$build/fuzz_$target"
[ -x "$bin" ] || { echo "fuzz-run: $bin not built" >&2; exit 2; }
corpus="$build/corpus/$target"
artifacts="$build/artifacts"
logs="$build/fuzz-logs"
run=${FUZZ_RUN_ID:-run}
mkdir -p "$corpus" "$artifacts" "$logs"

case $target in
  gif|sprite) max_len=8192 ;;
  *) max_len=4096 ;;
esac

# Allocation stacks are not collected while fuzzing (a found crash is
# replayed with them); everything else as the sanitizers default.
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=0:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

pids=""
i=1
while [ "$i" -le "$workers" ]; do
  nice -n 10 "$bin" -max_total_time="$seconds" -max_len="$max_len" -timeout=25 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$corpus" "$src/fuzz/corpus/$target" >"$logs/$target.$run.$i.log" 2>&1 &
  pids="$pids $!"
  i=$((i + 1))
done
failed=0
for p in $pids; do
  wait "$p" || failed=1
done

execs=0
cov=0
ft=0
i=1
while [ "$i" -le "$workers" ]; do
  log="$logs/$target.$run.$i.log"
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  execs=$((execs + ${n:-0}))
  # Coverage of the last report line (every worker ends with the whole corpus).
  line=$(grep -aE '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  c=$(echo "$line" | grep -ao ' cov: [0-9]*' | grep -ao '[0-9]*' || true)
  f=$(echo "$line" | grep -ao ' ft: [0-9]*' | grep -ao '[0-9]*' || true)
  [ "${c:-0}" -gt "$cov" ] && cov=$c
  [ "${f:-0}" -gt "$ft" ] && ft=$f
  i=$((i + 1))
done
inputs=$(ls "$corpus" | wc -l)
crashes=$(ls "$artifacts" | grep -c "^$target-" || true)
echo "fuzz $target: $execs executions, cov $cov, ft $ft, corpus $inputs inputs, crashes $crashes"
if [ "$failed" -ne 0 ] || [ "$crashes" -ne 0 ]; then
  echo "fuzz $target: FAILED, see $logs/$target.$run.*.log and $artifacts/" >&2
  exit 1
fi

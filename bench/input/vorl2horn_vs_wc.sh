#!/usr/bin/env bash
# Whole-process time of vorl2horn against `wc -l` on the same valid model,
# in alternating runs (the order flips every round, so a drift in the
# machine's load reaches both alike).  Prints the median time of each and
# the median of the per-round ratios vorl2horn / wc -l.
#   bench/input/vorl2horn_vs_wc.sh <build dir> [megabytes] [rounds]
# The model is the reader benchmark's (vorlfmt_bench --write-model), written
# once to a temporary file and read from the page cache by every run.
set -euo pipefail
build=${1:?usage: $0 <build dir> [megabytes] [rounds]}
mb=${2:-100}
rounds=${3:-21}
prog=$build/tools/vorl2horn/vorl2horn
model=$(mktemp "${TMPDIR:-/tmp}/vorl2horn_vs_wc.XXXXXX")
trap 'rm -f "$model"' EXIT

VORLFMT_BENCH_MB=$mb "$build/bench/input/vorlfmt_bench" --write-model "$model"
"$prog" "$model" || { echo "vorl2horn rejects the generated model" >&2; exit 1; }
cat "$model" > /dev/null   # into the page cache

# Microseconds of one run of the command, its output discarded; bash's own
# clock, so no process but the command runs inside the interval.
time_us() {
  local t0 t1
  t0=${EPOCHREALTIME/./}
  "$@" > /dev/null
  t1=${EPOCHREALTIME/./}
  echo $(( t1 - t0 ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

v=() w=() r=()
for ((i = 0; i < rounds; i++)); do
  if ((i % 2)); then
    a=$(time_us "$prog" "$model"); b=$(time_us wc -l "$model")
  else
    b=$(time_us wc -l "$model"); a=$(time_us "$prog" "$model")
  fi
  v+=("$a") w+=("$b") r+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
done
printf 'model: %s bytes, %d rounds\n' "$(stat -c %s "$model")" "$rounds"
printf 'vorl2horn  median %.1f ms\n' "$(printf '%s\n' "${v[@]}" | median | awk '{ print $1 / 1000 }')"
printf 'wc -l      median %.1f ms\n' "$(printf '%s\n' "${w[@]}" | median | awk '{ print $1 / 1000 }')"
printf 'vorl2horn / wc -l, median of the rounds: %s (goal <= 2.0)\n' "$(printf '%s\n' "${r[@]}" | median)"

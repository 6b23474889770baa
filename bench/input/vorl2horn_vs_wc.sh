#!/usr/bin/env bash
# Whole-process time of vorl2horn against `wc -l` on the same valid model,
# in alternating runs (the order flips every round, so a drift in the
# machine's load reaches both alike).  Prints the median time of each and
# the median of the per-round ratios vorl2horn / wc -l.
#   bench/input/vorl2horn_vs_wc.sh <path of vorl2horn> [megabytes] [rounds]
# The model (every tag, comment lines, trailing comments, empty lines, one to
# four entries per line) is written once to a temporary file and read from
# the page cache by every run.
set -euo pipefail
prog=${1:?usage: $0 <vorl2horn> [megabytes] [rounds]}
mb=${2:-100}
rounds=${3:-21}
model=$(mktemp "${TMPDIR:-/tmp}/vorl2horn_vs_wc.XXXXXX")
trap 'rm -f "$model"' EXIT

awk -v mb="$mb" 'BEGIN {
  n = split("acond add and anext array concat cond const constd consth dec eq iff implies inc mul nand ne neg next nor not one ones or proxy read redand redor redxor rol root ror saddo sdiv sdivo sext sgt sgte slice sll slt slte smod smulo sra srem srl ssubo sub uaddo udiv uext ugt ugte ult ulte umulo urem usubo var write xnor xor zero", tag, " ")
  srand(7); id = 1; limit = mb * 1048576
  while (written < limit) {
    kind = int(rand() * 16)
    if (kind == 0) s = "; comment: the next entries compute part of the state\n"
    else if (kind == 1) s = "\n"
    else {
      entries = kind < 10 ? 1 : int(rand() * 4) + 1
      s = ""
      for (e = 0; e < entries; e++) s = s (id++) " " tag[int(rand() * n) + 1] " "
      s = s (kind == 15 ? "; trailing note\n" : "\n")
    }
    printf "%s", s; written += length(s)
  }
}' > "$model"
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

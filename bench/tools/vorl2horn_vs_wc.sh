#!/usr/bin/env bash
# Whole-process time of vorl2horn against `wc -l` on the same valid model,
# in alternating runs (the order flips every round, so a drift in the
# machine's load reaches both alike).  Prints the median time of each and
# the median of the per-round ratios vorl2horn / wc -l, with its quartiles.
#
#   bench/tools/vorl2horn_vs_wc.sh [--json FILE] [--context K=V,...]
#                                  <build dir> [megabytes] [rounds]
#
# --json FILE also writes the result in the layout of the benchmark
# programs' JSON output: one run named vorl2horn_vs_wc with the counters
# vorl2horn_ms and wc_ms (medians), vorl2horn/wc (the median of the
# per-round ratios), vorl2horn/wc_q1 and vorl2horn/wc_q3 (its quartiles)
# and model_bytes, and a context block with the date, host and CPU count
# and every K=V pair of --context (the form of the programs'
# --benchmark_context).  The model is the reader benchmark's
# (vorlfmt_bench --write-model), written once to a temporary file and read
# from the page cache by every run.
set -euo pipefail
usage="usage: $0 [--json FILE] [--context K=V,...] <build dir> [megabytes] [rounds]"
json="" context=""
while (($#)); do
  case "$1" in
    --json) json=${2:?$usage}; shift 2 ;;
    --context) context=${2:?$usage}; shift 2 ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) break ;;
  esac
done
build=${1:?$usage}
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

# The value at quantile q (0..1) of the numbers on stdin, by nearest rank,
# as the benchmark programs' side-by-side counters take it.
quantile() {
  sort -g | awk -v q="$1" '{ v[NR] = $1 } END { print v[int(q * (NR - 1) + 0.5) + 1] }'
}

v=() w=() r=()
for ((i = 0; i < rounds; i++)); do
  if ((i % 2)); then
    a=$(time_us "$prog" "$model"); b=$(time_us wc -l "$model")
  else
    b=$(time_us wc -l "$model"); a=$(time_us "$prog" "$model")
  fi
  v+=("$a") w+=("$b") r+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
done
bytes=$(stat -c %s "$model")
ms() { quantile 0.5 | awk '{ printf "%.1f", $1 / 1000 }'; }
v_ms=$(printf '%s\n' "${v[@]}" | ms)
w_ms=$(printf '%s\n' "${w[@]}" | ms)
ratio=$(printf '%s\n' "${r[@]}" | quantile 0.5)
q1=$(printf '%s\n' "${r[@]}" | quantile 0.25)
q3=$(printf '%s\n' "${r[@]}" | quantile 0.75)
printf 'model: %s bytes, %d rounds\n' "$bytes" "$rounds"
printf 'vorl2horn  median %s ms\n' "$v_ms"
printf 'wc -l      median %s ms\n' "$w_ms"
printf 'vorl2horn / wc -l, median of the rounds: %s (quartiles %s-%s; goal <= 2.0)\n' \
  "$ratio" "$q1" "$q3"

[ -n "$json" ] || exit 0

# The --context pairs as JSON members; quotes and backslashes are dropped.
context_members() {
  local pair
  local -a pairs=()
  [ -z "$context" ] || IFS=, read -r -a pairs <<< "$context"
  for pair in ${pairs[@]+"${pairs[@]}"}; do
    pair=${pair//[\"\\]/}
    printf '    "%s": "%s",\n' "${pair%%=*}" "${pair#*=}"
  done
}

cat > "$json" <<END
{
  "context": {
$(context_members)
    "date": "$(date --iso-8601=seconds)",
    "host_name": "$(hostname)",
    "executable": "bench/tools/vorl2horn_vs_wc.sh",
    "num_cpus": $(nproc)
  },
  "benchmarks": [
    {
      "name": "vorl2horn_vs_wc",
      "run_name": "vorl2horn_vs_wc",
      "run_type": "iteration",
      "iterations": $rounds,
      "model_bytes": $bytes,
      "vorl2horn_ms": $v_ms,
      "wc_ms": $w_ms,
      "vorl2horn/wc": $ratio,
      "vorl2horn/wc_q1": $q1,
      "vorl2horn/wc_q3": $q3
    }
  ]
}
END

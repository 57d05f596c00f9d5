# Shell functions of the benchmarks that time whole processes; sourced, not run.

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# median_ms RUNS COMMAND...: runs COMMAND once to warm up, then RUNS times, its output thrown
# away; prints the median wall-clock time in milliseconds (process start included).
median_ms() {
  local count=$1 i start end
  shift
  "$@" >/dev/null 2>&1
  for ((i = 0; i < count; ++i)); do
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
  done | median
}

# peak_kib COMMAND...: the maximum resident set size of one run of COMMAND, in KiB (GNU time).
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

# start_bench NAME: what a benchmark of whole sheets starts with. Builds what it runs and sets
# tabrel (the tabrel-csv measured: $TABREL_CSV, else the one built), sheetgen, work (a folder
# in $TABREL_BENCH_DIR, else the temporary folder, removed when the script ends, which also
# holds the run's own registry) and separators (the options that fix them).
start_bench() {
  local dir
  dir=$(bench/build.sh)
  tabrel=${TABREL_CSV:-$dir/cli/tabrel-csv}
  sheetgen=$dir/bench/sheetgen
  [[ -x /usr/bin/time ]] || { apt-get install -y -qq time >/dev/null 2>&1 || true; }
  work=$(mktemp -d "${TABREL_BENCH_DIR:-${TMPDIR:-/tmp}}/tabrel-$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  export TABREL_REGISTRY=$work/registry.reg
  separators=(--list-separator , --decimal-symbol .)
}

#!/usr/bin/env bash
# diff benchmark: two full sheets (bench/sheetgen --rows 254 --columns 254) compared with
# tabrel-csv diff, against one conversion of such a sheet (to-csv, to-pdb). The pairs: a sheet
# with itself (the same cells at the same places: one walk over both sheets), with a copy that
# has a row inserted at the top and so its last row pushed out (every row matched by content),
# and with another sheet (seed 2: nothing matches, every cell changed); and a database with its
# own CSV file, which diff first converts as to-pdb does. For instruction counts, which a busy
# machine disturbs less than times, run the same commands under valgrind --tool=callgrind.
#
#   bench/diff.sh [RUNS]     default 21
#
# Times are medians of wall-clock runs (process start included) after one warm-up run each;
# peak memory is GNU time's %M (maximum resident set size) of one more run. Work files go to
# $TABREL_BENCH_DIR, else a temporary folder; $TABREL_CSV, when set, is the tabrel-csv program
# measured.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-21}
source bench/timing.sh
start_bench diff

"$sheetgen" --rows 254 --columns 254 --seed 1 "$work/in.csv"
"$sheetgen" --rows 254 --columns 254 --seed 2 "$work/other.csv"
"$tabrel" "${separators[@]}" to-pdb "$work/in.csv" "$work/a.pdb"
"$tabrel" "${separators[@]}" to-pdb "$work/other.csv" "$work/other.pdb"
"$tabrel" "${separators[@]}" to-csv "$work/a.pdb" "$work/a.csv"
# A row inserted at the top: the cell lines move down by one, the last one falls off, the
# lines below the cells stay where they are.
{
  printf '"inserted"\r\n'
  head -n 253 "$work/a.csv"
  tail -n +255 "$work/a.csv"
} >"$work/inserted.csv"
"$tabrel" "${separators[@]}" to-pdb "$work/inserted.csv" "$work/inserted.pdb"

# differs COMMAND...: runs a diff, whose exit status 1 (the sheets differ) is no failure.
differs() { "$@" || [[ $? -eq 1 ]]; }

# measure NAME COMMAND...: one line of the table.
measure() {
  local name=$1 ms peak
  shift
  ms=$(median_ms "$runs" "$@")
  [[ $1 == differs ]] && shift  # GNU time runs programs, not functions
  peak=$(peak_kib "$@" || true)
  printf '| %s | %d | %s | %s |\n' "$name" "$runs" "$ms" "$peak"
}

echo "diff benchmark: two full sheets (254 x 254, $(stat -c %s "$work/a.pdb") bytes as a database), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| run | runs | median ms | peak KiB |"
echo "|---|---:|---:|---:|"
measure "to-csv (one conversion)" "$tabrel" "${separators[@]}" to-csv "$work/a.pdb" "$work/out.csv"
measure "to-pdb (one conversion)" "$tabrel" "${separators[@]}" to-pdb "$work/a.csv" "$work/out.pdb"
measure "diff, the same sheet" "$tabrel" -q diff "$work/a.pdb" "$work/a.pdb"
measure "diff, a row inserted at the top" differs "$tabrel" -q diff "$work/a.pdb" "$work/inserted.pdb"
measure "diff, another sheet" differs "$tabrel" -q diff "$work/a.pdb" "$work/other.pdb"
measure "diff, database and its CSV file" "$tabrel" "${separators[@]}" -q diff "$work/a.pdb" "$work/a.csv"
echo
echo "What diff says of the inserted row:"
"$tabrel" diff "$work/a.pdb" "$work/inserted.pdb" | head -3 || true

#!/usr/bin/env bash
# Batch benchmark: a folder of sheet databases as a HotSync backup folder holds them, converted
# to CSV files and back with --output-dir on 1, 2, 4 and all CPUs (--jobs).
#
#   bench/batch.sh [RUNS] [COUNT]      defaults: 5 runs of each, 1000 databases
#
# The databases are made once per run of the script, deterministically (bench/sheetgen with a
# seed per sheet, then tabrel-csv to-pdb): of every 100, 80 small sheets (1 to 30 rows, 1 to 12
# columns), 17 medium ones (31 to 127 rows, 13 to 80 columns) and 3 full ones (254 x 254). Then
# the two batches run RUNS rounds, each round with every number of jobs in turn, each writing
# over the outputs of its number's run before: to-csv of every database into one folder, to-pdb
# of every CSV file so written into another. Times are medians of wall time, process start included. The outputs of
# every number of jobs are compared with those of -j 1 (they must be the same bytes).
# The goal: with 4 jobs at most 0.4 times the time of -j 1 (on a machine with at least 4 CPUs).
# Work files go to $TABREL_BENCH_DIR, else a temporary folder under $TMPDIR or /tmp.
# $TABREL_CSV, when set, is the tabrel-csv program measured instead of the one built here.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
count=${2:-1000}

dir=$(bench/build.sh)
tabrel=${TABREL_CSV:-$dir/cli/tabrel-csv}
sheetgen=$dir/bench/sheetgen

work=$(mktemp -d "${TABREL_BENCH_DIR:-${TMPDIR:-/tmp}}/tabrel-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The separators of the generated sheets, whatever the user's regional settings.
separators=(--list-separator , --decimal-symbol .)

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

mkdir -p "$work/csv" "$work/backup"
RANDOM=1
small=0 medium=0 full=0
for ((i = 0; i < count; ++i)); do
  position=$((i % 100))
  if ((position == 0 || position == 37 || position == 74)); then
    rows=254 columns=254 full=$((full + 1))
  elif ((position >= 83)); then
    rows=$((31 + RANDOM % 97)) columns=$((13 + RANDOM % 68)) medium=$((medium + 1))
  else
    rows=$((1 + RANDOM % 30)) columns=$((1 + RANDOM % 12)) small=$((small + 1))
  fi
  "$sheetgen" --rows "$rows" --columns "$columns" --seed "$((i + 1))" \
    "$work/csv/$(printf 'Sheet%04d' "$i").csv"
done
"$tabrel" "${separators[@]}" to-pdb --output-dir "$work/backup" "$work"/csv/*.csv
rm -rf "$work/csv"
databases=("$work"/backup/*.pdb)
bytes=$(du -cb "${databases[@]}" | tail -1 | cut -f1)

cpus=$(nproc)
job_counts=(1 2 4)
((cpus == 1 || cpus == 2 || cpus == 4)) || job_counts+=("$cpus")

declare -A csv_times=() pdb_times=()
for jobs in "${job_counts[@]}"; do
  mkdir -p "$work/csv-$jobs" "$work/pdb-$jobs"
done
# Round by round, every number of jobs in each round, so that a change in the machine's load
# meets all of them alike.
for ((run = 0; run < runs; ++run)); do
  for jobs in "${job_counts[@]}"; do
    out_csv=$work/csv-$jobs out_pdb=$work/pdb-$jobs
    start=$EPOCHREALTIME
    "$tabrel" "${separators[@]}" -j "$jobs" to-csv --output-dir "$out_csv" "${databases[@]}"
    middle=$EPOCHREALTIME
    "$tabrel" "${separators[@]}" -j "$jobs" to-pdb --output-dir "$out_pdb" "$out_csv"/*.csv
    end=$EPOCHREALTIME
    csv_times[$jobs]+="$(awk -v a="$start" -v b="$middle" 'BEGIN { printf "%.4f", b - a }') "
    pdb_times[$jobs]+="$(awk -v a="$middle" -v b="$end" 'BEGIN { printf "%.4f", b - a }') "
  done
done
declare -A to_csv=() to_pdb=()
for jobs in "${job_counts[@]}"; do
  to_csv[$jobs]=$(tr ' ' '\n' <<<"${csv_times[$jobs]}" | grep . | median)
  to_pdb[$jobs]=$(tr ' ' '\n' <<<"${pdb_times[$jobs]}" | grep . | median)
  if ((jobs != 1)); then
    diff -r "$work/csv-1" "$work/csv-$jobs" >/dev/null && diff -r "$work/pdb-1" "$work/pdb-$jobs" >/dev/null ||
      { echo "batch.sh: -j $jobs gave other outputs than -j 1" >&2; exit 1; }
  fi
done

echo "Batch of $count databases ($small small, $medium medium, $full full; $bytes bytes), medians of $runs runs, $cpus CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg); outputs of every -j the same as of -j 1"
echo
echo "| jobs | to-csv s | vs -j 1 | to-pdb s | vs -j 1 | both s | vs -j 1 | goal (-j 4 both <= 0.4) |"
echo "|---:|---:|---:|---:|---:|---:|---:|---|"
for jobs in "${job_counts[@]}"; do
  awk -v j="$jobs" -v c="${to_csv[$jobs]}" -v p="${to_pdb[$jobs]}" -v c1="${to_csv[1]}" \
    -v p1="${to_pdb[1]}" \
    'BEGIN { r = (c + p) / (c1 + p1);
             printf "| %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %s |\n", j, c, c / c1, p, p / p1,
                    c + p, r, j == 4 ? (r <= 0.4 ? "met" : "not met") : "" }'
done

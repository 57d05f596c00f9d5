#!/usr/bin/env bash
# Workbook benchmark: a full sheet (bench/sheetgen --rows 254 --columns 254 --seed 1) to .xlsx
# and back with tabrel-csv, against LibreOffice's own conversion of our CSV file to .xlsx
# (soffice --headless --convert-to xlsx) and against the CSV route (to-csv and to-pdb).
#
#   bench/workbook.sh [RUNS] [SOFFICE_RUNS]     defaults 21 and 5
#
# Times are medians of wall-clock runs (process start included) after one warm-up run each;
# peak memory is GNU time's %M (maximum resident set size) of one more run. LibreOffice runs
# with a profile of its own, made by the warm-up run. Each output replaces the one of the run
# before, as a conversion over an existing file does. Work files go to $TABREL_BENCH_DIR, else
# a temporary folder; $TABREL_CSV, when set, is the tabrel-csv program measured.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-21}
soffice_runs=${2:-5}

source bench/timing.sh
start_bench workbook

"$sheetgen" --rows 254 --columns 254 --seed 1 "$work/in.csv"
"$tabrel" "${separators[@]}" to-pdb "$work/in.csv" "$work/in.pdb"
"$tabrel" "${separators[@]}" to-csv "$work/in.pdb" "$work/in-tool.csv"
"$tabrel" to-xlsx "$work/in.pdb" "$work/in.xlsx"
can_read=1
"$tabrel" to-pdb "$work/in.xlsx" "$work/back.pdb" 2>"$work/read.err" || can_read=0

# measure NAME RUNS OUTPUT COMMAND...: one line of the table for COMMAND, which writes OUTPUT.
measure() {
  local name=$1 count=$2 out=$3 ms peak
  shift 3
  ms=$(median_ms "$count" "$@")
  peak=$(peak_kib "$@")
  printf '| %s | %d | %s | %s | %s |\n' "$name" "$count" "$ms" "$(stat -c %s "$out")" "$peak"
  eval "ms_${name//[^a-z]/_}=$ms"
}

echo "Workbook benchmark: a full sheet (254 x 254, $(stat -c %s "$work/in.pdb") bytes as a database), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| conversion | runs | median ms | output B | peak KiB |"
echo "|---|---:|---:|---:|---:|"
measure to-xlsx "$runs" "$work/out.xlsx" "$tabrel" to-xlsx "$work/in.pdb" "$work/out.xlsx"
if ((can_read)); then
  measure to-pdb-from-xlsx "$runs" "$work/out.pdb" "$tabrel" to-pdb "$work/in.xlsx" "$work/out.pdb"
else
  echo "| to-pdb-from-xlsx | - | - | - | - ($(head -1 "$work/read.err")) |"
fi
measure to-csv "$runs" "$work/out.csv" "$tabrel" "${separators[@]}" to-csv "$work/in.pdb" "$work/out.csv"
measure to-pdb-from-csv "$runs" "$work/out-csv.pdb" "$tabrel" "${separators[@]}" to-pdb "$work/in-tool.csv" "$work/out-csv.pdb"
if command -v soffice >/dev/null; then
  mkdir -p "$work/lo"
  cp "$work/in-tool.csv" "$work/lo-in.csv"
  measure soffice-csv-to-xlsx "$soffice_runs" "$work/lo/lo-in.xlsx" soffice -env:UserInstallation="file://$work/lo-profile" \
    --headless --convert-to xlsx --outdir "$work/lo" "$work/lo-in.csv"
else
  echo "| soffice-csv-to-xlsx | - | - | - | - (soffice not installed) |"
fi
echo
awk -v x="${ms_to_xlsx:-0}" -v c="${ms_to_csv:-0}" -v l="${ms_soffice_csv_to_xlsx:-0}" 'BEGIN {
  if (c > 0) printf "to-xlsx / to-csv: %.2f\n", x / c
  if (x > 0 && l > 0) printf "soffice CSV to .xlsx / to-xlsx: %.1f\n", l / x
}'
if ((can_read)); then
  awk -v r="${ms_to_pdb_from_xlsx:-0}" -v p="${ms_to_pdb_from_csv:-0}" \
    'BEGIN { if (p > 0) printf "to-pdb from .xlsx / from CSV: %.2f\n", r / p }'
  cmp -s "$work/in.pdb" "$work/out.pdb" && echo "pdb -> xlsx -> pdb: identical bytes" ||
    echo "pdb -> xlsx -> pdb: DIFFERS"
fi

#!/usr/bin/env bash
# Reading workbooks: time and peak memory of to-pdb for the largest sheets a workbook holds,
# made by bench/make_workbook.py:
#   full      a full sheet (254 x 254) of distinct 4095-character texts, inline, one worksheet
#   ours      the same sheet as to-xlsx writes it (shared texts and the second worksheet)
#   escapes   a full sheet whose every character is the escape _x0041_ (3 MB of archive,
#             1.9 GB of XML)
#   escapes x8, -j 8   eight copies of it in one batch
#   copies x8 the "ours" workbook with its sheet eight times over (refused: any may be the
#             sheet), which costs what one sheet costs
#   full .ods the full sheet as an OpenDocument spreadsheet (.ods)
#   repeats .ods  an .ods whose second worksheet repeats a 4095-character text over every row
#             and column (refused at its cap on cells)
#
#   bench/workbook_read.sh [RUNS]     default 3
#
# Times are medians of wall-clock runs (process start included) after one warm-up run; peak
# memory is GNU time's %M (maximum resident set size) of one more run. Work files (about 1.5 GB)
# go to $TABREL_BENCH_DIR, else a temporary folder; $TABREL_CSV, when set, is the tabrel-csv
# program measured.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
dir=$(bench/build.sh)
tabrel=${TABREL_CSV:-$dir/cli/tabrel-csv}
[[ -x /usr/bin/time ]] || { apt-get install -y -qq time >/dev/null 2>&1 || true; }

work=$(mktemp -d "${TABREL_BENCH_DIR:-${TMPDIR:-/tmp}}/tabrel-workbook-read.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TABREL_REGISTRY=$work/registry.reg

python3 bench/make_workbook.py full "$work/full.xlsx"
python3 bench/make_workbook.py escapes "$work/escapes.xlsx"
python3 bench/make_workbook.py ods "$work/full.ods"
python3 bench/make_workbook.py repeats "$work/repeats.ods"
"$tabrel" -q to-pdb "$work/full.xlsx" "$work/full.pdb"
"$tabrel" to-xlsx "$work/full.pdb" "$work/ours.xlsx"
python3 bench/make_workbook.py copies "$work/ours.xlsx" 8 "$work/copies.xlsx"
mkdir -p "$work/batch" "$work/out"
for i in 1 2 3 4 5 6 7 8; do cp "$work/escapes.xlsx" "$work/batch/escapes$i.xlsx"; done

source bench/timing.sh

# measure NAME INPUT_BYTES COMMAND...: one line of the table.
measure() {
  local name=$1 size=$2
  shift 2
  printf '| %s | %s | %d | %.0f | %d |\n' "$name" "$size" "$runs" "$(median_ms "$runs" "$@")" \
    "$(($(peak_kib "$@") / 1024))"
}

size() { stat -c %s "$1"; }

echo "Reading workbooks with to-pdb: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| workbook | archive B | runs | median ms | peak MiB |"
echo "|---|---:|---:|---:|---:|"
measure full "$(size "$work/full.xlsx")" "$tabrel" -q to-pdb "$work/full.xlsx" "$work/out.pdb"
measure ours "$(size "$work/ours.xlsx")" "$tabrel" -q to-pdb "$work/ours.xlsx" "$work/out.pdb"
measure escapes "$(size "$work/escapes.xlsx")" \
  "$tabrel" -q to-pdb "$work/escapes.xlsx" "$work/out.pdb"
measure "copies x8" "$(size "$work/copies.xlsx")" \
  sh -c '"$0" -q to-pdb "$1" "$2" 2>/dev/null; [ $? -eq 1 ]' "$tabrel" "$work/copies.xlsx" \
  "$work/out.pdb"
measure "escapes x8, -j 8" "$((8 * $(size "$work/escapes.xlsx")))" \
  "$tabrel" -q -j 8 to-pdb --output-dir "$work/out" "$work"/batch/*.xlsx
measure "full .ods" "$(size "$work/full.ods")" "$tabrel" -q to-pdb "$work/full.ods" "$work/out.pdb"
# Refused (exit status 1): the time and memory it takes to refuse it.
measure "repeats .ods" "$(size "$work/repeats.ods")" \
  sh -c '"$0" -q to-pdb "$1" "$2" 2>/dev/null; [ $? -eq 1 ]' "$tabrel" "$work/repeats.ods" \
  "$work/out.pdb"

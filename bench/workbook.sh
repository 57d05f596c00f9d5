#!/usr/bin/env bash
# Workbook benchmark: a full sheet (bench/sheetgen --rows 254 --columns 254 --seed 1) to .xlsx
# and back with tabrel-csv, side by side with the peers that do the same work:
#   - Python's xlsxwriter and openpyxl's write-only workbook writing the sheet's texts from the
#     tool's CSV file, process start and CSV reading included (bench/workbook_peers.py, run by
#     Debian's /usr/bin/python3; python3-xlsxwriter and python3-openpyxl installed here when
#     missing);
#   - zlib's own compression of the parts the tool writes, at the tool's level (bench/zip-floor
#     deflate; the parts extracted beforehand, untimed), and minizip's inflating of them
#     (zip-floor inflate), the floors of the two directions;
#   - openpyxl's read-only reader of the tool's workbook;
#   - LibreOffice's own conversion of the CSV file to .xlsx (soffice --headless --convert-to
#     xlsx), when installed, in fewer runs;
#   - the CSV route (to-csv and to-pdb), and `tabrel-csv --version` beside /bin/true.
#
#   bench/workbook.sh [RUNS] [SOFFICE_RUNS]     defaults 21 and 5
#
# Every round runs each command once, in a rotated order, so that all are measured side by
# side; times are medians of wall-clock runs (process start included) after one warm-up round;
# peak memory is GNU time's %M (maximum resident set size) of one more run. LibreOffice runs
# with a profile of its own, made by its warm-up run. Each output replaces the one of the run
# before, as a conversion over an existing file does. Work files go to $TABREL_BENCH_DIR, else
# a temporary folder; $TABREL_CSV, when set, is the tabrel-csv program measured.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-21}
soffice_runs=${2:-5}

source bench/timing.sh
start_bench workbook
zipfloor=$(dirname "$sheetgen")/zip-floor
python=/usr/bin/python3
wanted=()
$python -c 'import xlsxwriter' 2>/dev/null || wanted+=(python3-xlsxwriter)
$python -c 'import openpyxl' 2>/dev/null || wanted+=(python3-openpyxl)
if ((${#wanted[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  for package in "${wanted[@]}"; do
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      -o DPkg::Lock::Timeout=900 "$package" >/dev/null || echo "workbook.sh: could not install $package" >&2
  done
fi

"$sheetgen" --rows 254 --columns 254 --seed 1 "$work/in.csv"
"$tabrel" "${separators[@]}" to-pdb "$work/in.csv" "$work/in.pdb"
"$tabrel" "${separators[@]}" to-csv "$work/in.pdb" "$work/in-tool.csv"
"$tabrel" to-xlsx "$work/in.pdb" "$work/in.xlsx"
can_read=1
"$tabrel" to-pdb "$work/in.xlsx" "$work/back.pdb" 2>"$work/read.err" || can_read=0
# The parts of the tool's workbook, in its order, for zlib's floor.
mkdir "$work/parts"
mapfile -t parts < <($python - "$work/in.xlsx" "$work/parts" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i, info in enumerate(z.infolist()):
        path = f"{sys.argv[2]}/{i:02d}"
        with open(path, "wb") as f:
            f.write(z.read(info))
        print(path)
PY
)
parts_bytes=$(cat "${parts[@]}" | wc -c)
level=$(sed -n 's/.*kWorkbookCompression = \([0-9]\).*/\1/p' engine/workbook/sheet_xlsx.h)

names=(to-xlsx xlsxwriter openpyxl-write deflate-floor to-pdb-from-xlsx inflate-floor
       openpyxl-read to-csv to-pdb-from-csv version true)
((can_read)) || names=(to-xlsx xlsxwriter openpyxl-write deflate-floor to-csv to-pdb-from-csv version true)
# command_of NAME: the command line of NAME; output_of NAME: the file it writes.
command_of() {
  case $1 in
    to-xlsx) echo "$tabrel" to-xlsx "$work/in.pdb" "$work/out.xlsx" ;;
    xlsxwriter) echo $python bench/workbook_peers.py xlsxwriter "$work/in-tool.csv" "$work/xw.xlsx" ;;
    openpyxl-write) echo $python bench/workbook_peers.py openpyxl-write "$work/in-tool.csv" "$work/op.xlsx" ;;
    deflate-floor) echo "$zipfloor" deflate "$level" "$work/floor.deflate" "${parts[@]}" ;;
    to-pdb-from-xlsx) echo "$tabrel" to-pdb "$work/in.xlsx" "$work/out.pdb" ;;
    inflate-floor) echo "$zipfloor" inflate "$work/in.xlsx" ;;
    openpyxl-read) echo $python bench/workbook_peers.py openpyxl-read "$work/in.xlsx" ;;
    to-csv) echo "$tabrel" "${separators[@]}" to-csv "$work/in.pdb" "$work/out.csv" ;;
    to-pdb-from-csv) echo "$tabrel" "${separators[@]}" to-pdb "$work/in-tool.csv" "$work/out-csv.pdb" ;;
    version) echo "$tabrel" --version ;;
    true) echo /bin/true ;;
  esac
}
output_of() {
  case $1 in
    to-xlsx) echo "$work/out.xlsx" ;; xlsxwriter) echo "$work/xw.xlsx" ;;
    openpyxl-write) echo "$work/op.xlsx" ;; deflate-floor) echo "$work/floor.deflate" ;;
    to-pdb-from-xlsx) echo "$work/out.pdb" ;; to-csv) echo "$work/out.csv" ;;
    to-pdb-from-csv) echo "$work/out-csv.pdb" ;;
  esac
}

declare -A times=() med=()
for ((round = -1; round < runs; ++round)); do
  for ((k = 0; k < ${#names[@]}; ++k)); do
    name=${names[(k + round + 1) % ${#names[@]}]}
    read -ra cmd <<<"$(command_of "$name")"
    start=$EPOCHREALTIME
    "${cmd[@]}" >/dev/null 2>&1
    end=$EPOCHREALTIME
    ((round < 0)) || times[$name]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) * 1000 }') "
  done
done
for name in "${names[@]}"; do
  med[$name]=$(tr ' ' '\n' <<<"${times[$name]}" | grep . | median)
done

echo "Workbook benchmark: a full sheet (254 x 254, $(stat -c %s "$work/in.pdb") bytes as a database, $parts_bytes bytes of parts at level $level), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| command | runs | median ms | output B | peak KiB |"
echo "|---|---:|---:|---:|---:|"
for name in "${names[@]}"; do
  read -ra cmd <<<"$(command_of "$name")"
  out=$(output_of "$name")
  printf '| %s | %d | %s | %s | %s |\n' "$name" "$runs" "${med[$name]}" \
    "$([[ -n $out ]] && stat -c %s "$out" || echo -)" "$(peak_kib "${cmd[@]}")"
done
if command -v soffice >/dev/null; then
  mkdir -p "$work/lo"
  cp "$work/in-tool.csv" "$work/lo-in.csv"
  lo=(soffice -env:UserInstallation="file://$work/lo-profile" --headless --convert-to xlsx
      --outdir "$work/lo" "$work/lo-in.csv")
  med[soffice]=$(median_ms "$soffice_runs" "${lo[@]}")
  printf '| soffice-csv-to-xlsx | %d | %s | %s | - |\n' "$soffice_runs" "${med[soffice]}" \
    "$(stat -c %s "$work/lo/lo-in.xlsx")"
fi
echo
# ratio A B GOAL TEXT: A's median over B's, with the goal when there is one.
ratio() {
  [[ -n ${med[$1]:-} && -n ${med[$2]:-} ]] || return 0
  awk -v a="${med[$1]}" -v b="${med[$2]}" -v g="$3" -v t="$4" 'BEGIN {
    r = a / b
    printf "| %s | %.2f | %.2f | %.2f | %s |\n", t, a, b, r,
      (g == "") ? "-" : (r <= g ? "met (<= " g ")" : "not met (<= " g ")") }'
}
echo "| ratio | ms | ms | ratio | goal |"
echo "|---|---:|---:|---:|---|"
ratio version true 1.3 "tabrel-csv --version / /bin/true"
ratio to-xlsx xlsxwriter 1.0 "to-xlsx / xlsxwriter"
ratio to-xlsx openpyxl-write "" "to-xlsx / openpyxl write-only"
ratio to-xlsx deflate-floor 1.5 "to-xlsx / zlib level $level of its parts"
ratio to-xlsx soffice "" "to-xlsx / LibreOffice CSV to .xlsx"
ratio to-pdb-from-xlsx inflate-floor 3.0 "to-pdb from .xlsx / inflating its parts"
ratio to-pdb-from-xlsx openpyxl-read "" "to-pdb from .xlsx / openpyxl read-only"
ratio to-xlsx to-csv "" "to-xlsx / to-csv"
ratio to-pdb-from-xlsx to-pdb-from-csv "" "to-pdb from .xlsx / from CSV"
if ((can_read)); then
  cmp -s "$work/in.pdb" "$work/out.pdb" && echo "pdb -> xlsx -> pdb: identical bytes" ||
    echo "pdb -> xlsx -> pdb: DIFFERS"
else
  echo "to-pdb from .xlsx: $(head -1 "$work/read.err")"
fi

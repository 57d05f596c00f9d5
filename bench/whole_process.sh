#!/usr/bin/env bash
# Whole-process benchmark: tabrel-csv in both directions against cp of the same input, and
# against layer-copy, a copy through the converter's own file layer that makes its output
# durable as a conversion does (fsync, rename, fsync of the folder); cp does not sync.
#
#   bench/whole_process.sh [RUNS] [SHAPE...]     SHAPE is ROWSxCOLUMNS, default 64x64 127x127 254x254
#
# For each shape it generates the sheet, converts it once to get the database, then runs the
# six commands RUNS times (default 31) interleaved, each round in a rotated order, and prints
# the median wall time of each and its ratio to cp of the same input. Peak memory is the
# median of the maximum resident set size (GNU time's %M) over a further 5 rounds.
# Work files go to $TABREL_BENCH_DIR, else a temporary folder under $TMPDIR or /tmp.
# $TABREL_CSV, when set, is the tabrel-csv program measured instead of the one built here.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-31}
shift || true
shapes=("$@")
((${#shapes[@]})) || shapes=(64x64 127x127 254x254)

if [[ ! -x /usr/bin/time ]]; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends time >/dev/null
fi

dir=$(bench/build.sh)
# TABREL_CSV names another tabrel-csv to measure, for example an older build.
tabrel=${TABREL_CSV:-$dir/cli/tabrel-csv}
sheetgen=$dir/bench/sheetgen
layercopy=$dir/bench/layer-copy

work=$(mktemp -d "${TABREL_BENCH_DIR:-${TMPDIR:-/tmp}}/tabrel-process.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

names=(cp-csv layer-copy-csv to-pdb cp-pdb layer-copy-pdb to-csv)
command_of() {
  case $1 in
    cp-csv) echo cp "$work/in.csv" "$work/out-cp.csv" ;;
    layer-copy-csv) echo "$layercopy" "$work/in.csv" "$work/out-layer.csv" ;;
    to-pdb) echo "$tabrel" to-pdb "$work/in.csv" "$work/out.pdb" ;;
    cp-pdb) echo cp "$work/in.pdb" "$work/out-cp.pdb" ;;
    layer-copy-pdb) echo "$layercopy" "$work/in.pdb" "$work/out-layer.pdb" ;;
    to-csv) echo "$tabrel" to-csv "$work/in.pdb" "$work/out.csv" ;;
  esac
}

echo "| sheet | input | command | median ms | vs cp | vs layer-copy | peak KiB |"
echo "|---|---|---|---:|---:|---:|---:|"
for shape in "${shapes[@]}"; do
  rows=${shape%x*}
  columns=${shape#*x}
  "$sheetgen" --rows "$rows" --columns "$columns" "$work/in.csv"
  "$tabrel" to-pdb "$work/in.csv" "$work/in.pdb"
  declare -A times=() memory=()
  for ((round = 0; round < runs; ++round)); do
    for ((k = 0; k < ${#names[@]}; ++k)); do
      name=${names[(k + round) % ${#names[@]}]}
      read -ra cmd <<<"$(command_of "$name")"
      start=$EPOCHREALTIME
      "${cmd[@]}"
      end=$EPOCHREALTIME
      times[$name]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) * 1000 }') "
    done
  done
  for ((round = 0; round < 5; ++round)); do
    for name in "${names[@]}"; do
      read -ra cmd <<<"$(command_of "$name")"
      memory[$name]+="$(/usr/bin/time -f %M "${cmd[@]}" 2>&1 >/dev/null | tail -1) "
    done
  done
  declare -A med=()
  for name in "${names[@]}"; do
    med[$name]=$(tr ' ' '\n' <<<"${times[$name]}" | grep . | median)
  done
  for name in "${names[@]}"; do
    case $name in cp-csv | layer-copy-csv | to-pdb) kind=csv ;; *) kind=pdb ;; esac
    input=$work/in.$kind
    peak=$(tr ' ' '\n' <<<"${memory[$name]}" | grep . | median)
    awk -v s="$shape" -v n="$name" -v k="$kind" -v b="$(stat -c %s "$input")" -v t="${med[$name]}" \
      -v c="${med[cp-$kind]}" -v l="${med[layer-copy-$kind]}" -v m="$peak" \
      'BEGIN { printf "| %s | %s %d B | %s | %.2f | %.2f | %.2f | %d |\n", s, k, b, n, t, t / c, t / l, m }'
  done
  unset times memory med
done

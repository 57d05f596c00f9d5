#!/usr/bin/env bash
# Whole-process benchmark: tabrel-csv in both directions against the durable-write floor of the
# same run and against cp.
#
#   bench/whole_process.sh [RUNS] [SHAPE...]     SHAPE is ROWSxCOLUMNS, default 254x254
#
# The floor is layer-copy: it reads the conversion's input and writes an output of the size the
# conversion writes, through the converter's file layer with the same durability (a temporary
# file beside the target, fsync, rename over the target, fsync of the folder). cp copies the
# input and syncs nothing. For each shape the script generates the sheet (bench/sheetgen, seed
# 1), converts it once to learn the database and the CSV file written back, then times the six
# commands: cp of the CSV file, the floor of to-pdb, to-pdb, cp of the database, the floor of
# to-csv, to-csv. Each output replaces the one of the run before, as a conversion over an
# existing file does.
#
# Times are medians of RUNS (default 31) runs after 3 warm-up runs, with hyperfine (Debian's
# package, installed here when missing; -N: no shell between) or, when hyperfine cannot be had
# or TABREL_BENCH_LOOP=1, with a loop in this shell that runs the six commands in a rotated
# order per round (process start included either way). Peak memory is the median of GNU time's
# %M (maximum resident set size) over 5 more runs. The goal is a conversion at most 1.3 times
# its floor.
# Work files go to $TABREL_BENCH_DIR, else a temporary folder under $TMPDIR or /tmp.
# $TABREL_CSV, when set, is the tabrel-csv program measured instead of the one built here.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-31}
shift || true
shapes=("$@")
((${#shapes[@]})) || shapes=(254x254)

sudo=""
[[ $(id -u) -eq 0 ]] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
wanted=()
[[ -x /usr/bin/time ]] || wanted+=(time)
[[ ${TABREL_BENCH_LOOP:-0} == 1 ]] || command -v hyperfine >/dev/null || wanted+=(hyperfine)
if ((${#wanted[@]})); then
  $sudo apt-get update -qq || true
  for package in "${wanted[@]}"; do
    $sudo apt-get install -y -qq --no-install-recommends "$package" >/dev/null ||
      echo "whole_process.sh: could not install $package" >&2
  done
fi
use_hyperfine=0
[[ ${TABREL_BENCH_LOOP:-0} == 1 ]] || ! command -v hyperfine >/dev/null || use_hyperfine=1

dir=$(bench/build.sh)
tabrel=${TABREL_CSV:-$dir/cli/tabrel-csv}
sheetgen=$dir/bench/sheetgen
layercopy=$dir/bench/layer-copy

work=$(mktemp -d "${TABREL_BENCH_DIR:-${TMPDIR:-/tmp}}/tabrel-process.XXXXXX")
trap 'rm -rf "$work"' EXIT
# No regional settings: the separators default to "," and ".", those of the generated sheets.
export TABREL_REGISTRY=$work/registry.reg

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

names=(cp-csv floor-to-pdb to-pdb cp-pdb floor-to-csv to-csv)
command_of() {
  case $1 in
    cp-csv) echo cp "$work/in.csv" "$work/out-cp.csv" ;;
    floor-to-pdb) echo "$layercopy" "$work/in.csv" "$work/out-floor.pdb" --size "$pdb_size" ;;
    to-pdb) echo "$tabrel" to-pdb "$work/in.csv" "$work/out.pdb" ;;
    cp-pdb) echo cp "$work/in.pdb" "$work/out-cp.pdb" ;;
    floor-to-csv) echo "$layercopy" "$work/in.pdb" "$work/out-floor.csv" --size "$csv_size" ;;
    to-csv) echo "$tabrel" to-csv "$work/in.pdb" "$work/out.csv" ;;
  esac
}

echo "Whole process, medians of $runs runs ($( ((use_hyperfine)) && echo "hyperfine $(hyperfine --version | cut -d' ' -f2)" || echo "shell loop")), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| sheet | direction | input B | output B | tool ms | floor ms | cp ms | tool / floor | tool / cp | floor / cp | tool peak KiB | floor peak KiB | goal (tool / floor <= 1.3) |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"
for shape in "${shapes[@]}"; do
  rows=${shape%x*}
  columns=${shape#*x}
  "$sheetgen" --rows "$rows" --columns "$columns" --seed 1 "$work/in.csv"
  "$tabrel" --list-separator , --decimal-symbol . to-pdb "$work/in.csv" "$work/in.pdb"
  "$tabrel" --list-separator , --decimal-symbol . to-csv "$work/in.pdb" "$work/back.csv"
  pdb_size=$(stat -c %s "$work/in.pdb")
  csv_size=$(stat -c %s "$work/back.csv")
  declare -A med=() memory=()
  if ((use_hyperfine)); then
    commands=()
    for name in "${names[@]}"; do
      commands+=("$(command_of "$name")")
    done
    hyperfine -N --style none --warmup 3 --runs "$runs" --export-csv "$work/times.csv" \
      "${commands[@]}" >/dev/null
    # One line per command, in order: command,mean,stddev,median,... in seconds.
    k=0
    while IFS=, read -r _ _ _ median_s _; do
      med[${names[k]}]=$(awk -v m="$median_s" 'BEGIN { printf "%.3f", m * 1000 }')
      k=$((k + 1))
    done < <(tail -n +2 "$work/times.csv")
  else
    declare -A times=()
    for ((round = -3; round < runs; ++round)); do
      for ((k = 0; k < ${#names[@]}; ++k)); do
        name=${names[(k + round + 3) % ${#names[@]}]}
        read -ra cmd <<<"$(command_of "$name")"
        start=$EPOCHREALTIME
        "${cmd[@]}"
        end=$EPOCHREALTIME
        ((round < 0)) ||
          times[$name]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) * 1000 }') "
      done
    done
    for name in "${names[@]}"; do
      med[$name]=$(tr ' ' '\n' <<<"${times[$name]}" | grep . | median)
    done
    unset times
  fi
  for ((round = 0; round < 5; ++round)); do
    for name in "${names[@]}"; do
      read -ra cmd <<<"$(command_of "$name")"
      memory[$name]+="$(/usr/bin/time -f %M "${cmd[@]}" 2>&1 >/dev/null | tail -1) "
    done
  done
  for direction in to-pdb to-csv; do
    if [[ $direction == to-pdb ]]; then
      kind=csv input=$work/in.csv output=$pdb_size
    else
      kind=pdb input=$work/in.pdb output=$csv_size
    fi
    peak=$(tr ' ' '\n' <<<"${memory[$direction]}" | grep . | median)
    floor_peak=$(tr ' ' '\n' <<<"${memory[floor-$direction]}" | grep . | median)
    awk -v s="$shape" -v d="$direction" -v b="$(stat -c %s "$input")" -v o="$output" \
      -v t="${med[$direction]}" -v f="${med[floor-$direction]}" -v c="${med[cp-$kind]}" \
      -v m="$peak" -v fm="$floor_peak" \
      'BEGIN { printf "| %s | %s | %d | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %d | %d | %s |\n",
               s, d, b, o, t, f, c, t / f, t / c, f / c, m, fm, (t / f <= 1.3) ? "met" : "not met" }'
  done
  unset med memory
done

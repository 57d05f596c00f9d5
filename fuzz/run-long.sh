#!/usr/bin/env bash
# Runs the fuzz targets of the fuzz preset side by side for SECONDS each (default 600) and prints
# for each target its executions, coverage and findings.
#
#   fuzz/run-long.sh [SECONDS] [TARGET...]     targets: sheet_db csv xlsx reg_file (default: all)
#
# The corpus grows in build/fuzz-work/<target>/ (TABREL_FUZZ_WORK chooses another folder) from
# the seeds in fuzz/corpus/<target>/, which are read and never written. A finding is saved as
# build/fuzz-work/<target>/crash-*, timeout-*, oom-* or leak-*; turn each into a regression
# fixture by copying it into tests/data/fuzz/<target>/, where the ordinary tests run it.
# Exit status: 0 without findings, 1 with findings, 2 bad usage or a failed build.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2; }
shift || true
targets=("$@")
((${#targets[@]})) || targets=(sheet_db csv xlsx reg_file)
work=${TABREL_FUZZ_WORK:-build/fuzz-work}

cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$(nproc)" >/dev/null || exit 2

pids=()
for target in "${targets[@]}"; do
  [[ -d fuzz/corpus/$target ]] || { echo "unknown target $target" >&2; exit 2; }
  mkdir -p "$work/$target"
  build/fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=16384 -dict=fuzz/tabrel.dict -print_final_stats=1 \
    -artifact_prefix="$work/$target/" "$work/$target" "fuzz/corpus/$target" \
    >"$work/$target.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid"
done

status=0
printf '%-9s %12s %8s %8s %8s  %s\n' target executions exec/s cov features findings
for target in "${targets[@]}"; do
  log=$work/$target.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  mapfile -t found < <(find "$work/$target" -maxdepth 1 -type f \
    \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | sort)
  printf '%-9s %12s %8s %8s %8s  %s\n' "$target" "${runs:-?}" "${rate:-?}" "${cov:-?}" \
    "${ft:-?}" "${#found[@]}"
  for f in "${found[@]}"; do
    echo "  finding: $f"
  done
  if ((${#found[@]})) || [[ -z "$runs" ]]; then
    status=1
    echo "  log: $log"
    grep -E 'check failed|ERROR: |SUMMARY: ' "$log" | head -5 | sed 's/^/  /'
  fi
done
exit $status

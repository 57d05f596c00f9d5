#!/usr/bin/env bash
# The page's budgets, measured (a benchmark, never a test): the size of the page's files
# (budget 400 KB before compression), a full 254 x 254 sheet converted in headless Chromium
# against the same run natively in the process through the same entry layer (budget 3x), and
# the preview of the full sheet drawn (budget: well under a second).
#
#   web/bench.sh [RUNS]     # default 15 runs of each
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
cmake --preset native >/dev/null
cmake --build --preset native --target sheetgen web_native_bench >/dev/null
cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
site=build/web/site
work=$(mktemp -d /tmp/tabrel-web-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
build/native/bench/sheetgen "$work/full.csv"

echo "== the page's files (budget 409600 bytes before compression)"
total=0
for file in "$site"/*; do
  size=$(stat -c %s "$file")
  total=$((total + size))
  printf '%-14s %7d bytes, %7d gzipped\n' "$(basename "$file")" "$size" "$(gzip -9c "$file" | wc -c)"
done
printf '%-14s %7d bytes\n' total "$total"

echo "== a full sheet ($(stat -c %s "$work/full.csv") bytes of CSV), $runs runs each"
# The page's files live in memory; so do the native run's, in a tmpfs, so that the disk's
# flushes do not count for the native side only.
memory=/dev/shm
[[ "$(stat -f -c %T "$memory" 2>/dev/null)" == tmpfs ]] || memory=${TMPDIR:-/tmp}
echo "-- native, in the process (files in $memory):"
native=$(TMPDIR=$memory build/native/web/web_native_bench "$work/full.csv" "$runs")
echo "$native"
echo "-- headless Chromium:"
browser=$(/usr/bin/python3 web/bench_page.py "$site" "$work/full.csv" "$runs")
echo "$browser"

median() { sed -n "s/^$1 median_ms=\([0-9.]*\).*/\1/p"; }
for direction in to-pdb to-csv; do
  n=$(median "$direction" <<<"$native")
  b=$(median "$direction" <<<"$browser")
  awk -v d="$direction" -v n="$n" -v b="$b" \
    'BEGIN { printf "%s: browser %.1f ms / native %.1f ms = %.2fx (budget 3x)\n", d, b, n, b / n }'
done
echo "preview of the full sheet: $(median preview-painted <<<"$browser") ms until painted" \
     "($(median preview-layout <<<"$browser") ms built and laid out)"

#!/usr/bin/env bash
# Builds what the benchmarks run into build/bench (optimised as the native build, with debug
# information for profilers, without the tests) and prints the folder. Used by run.sh and
# whole_process.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABREL_BUILD_TESTS=OFF \
  -DTABREL_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target tabrel-csv sheetgen layer-copy conversion_bench zip-floor \
  >/dev/null
echo "$PWD/$dir"

#!/usr/bin/env bash
# In-process benchmarks: both conversions on generated sheets against the I/O floor of the
# same run (see conversion_bench.cc). Arguments go to the benchmark program, for example
#   bench/run.sh --benchmark_filter=254/columns:254 --benchmark_repetitions=5
set -euo pipefail
dir=$("$(dirname "$0")/build.sh")
exec "$dir/bench/conversion_bench" --benchmark_min_time=1 "$@"

#!/usr/bin/env bash
# The speed table of the converter in one command: the whole-process benchmark (to-pdb and
# to-csv against the durable-write floor of their own output) and the workbook benchmark
# (to-xlsx and back against Python's libraries, zlib's floors and LibreOffice, and the start
# against /bin/true).
#
#   bench/table.sh [RUNS]     default 21
set -euo pipefail
cd "$(dirname "$0")/.."
bench/whole_process.sh "${1:-21}"
echo
bench/workbook.sh "${1:-21}"

#!/usr/bin/env bash
# Builds tabrel-csv and converts the bundled example: CSV to sheet database and back, and the
# database to a workbook.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ "${TABREL_SKIP_INSTALL:-0}" == 1 ]] || scripts/install-deps.sh --tool
# The tool alone, without tests and benchmarks, in a folder of its own (build/tool), with the
# manual page and the changelog, so that `cmake --install build/tool` works next.
echo "demo: building tabrel-csv in build/tool (the preset tool; a minute or two the first time)"
cmake --preset tool >/dev/null
cmake --build --preset tool --target tabrel-csv tabrel-csv-man tabrel-csv-changelog >/dev/null
tool=build/tool/cli/tabrel-csv
out=build/demo
mkdir -p "$out"
# Keep the demo away from the user's own regional settings file.
export TABREL_REGISTRY="$PWD/$out/registry.reg"

echo "\$ tabrel-csv to-pdb examples/budget.csv $out/Budget.pdb"
"$tool" to-pdb examples/budget.csv "$out/Budget.pdb"
echo
echo "\$ tabrel-csv info $out/Budget.pdb"
"$tool" info "$out/Budget.pdb"
echo "The first 96 bytes: the header (name, attributes, version, dates, type, creator, record"
echo "count) and the start of the record list:"
od -A d -t x1 -N 96 "$out/Budget.pdb"
echo
echo "\$ tabrel-csv to-csv $out/Budget.pdb $out/Budget.csv"
"$tool" to-csv "$out/Budget.pdb" "$out/Budget.csv"
echo "Cell lines of $out/Budget.csv (CR LF line ends):"
head -n 6 "$out/Budget.csv" | tr -d '\r'
echo "... lines 255 to 260:"
sed -n '255,260p' "$out/Budget.csv" | tr -d '\r'
echo
echo "\$ tabrel-csv to-xlsx $out/Budget.pdb $out/Budget.xlsx"
"$tool" to-xlsx "$out/Budget.pdb" "$out/Budget.xlsx"
echo "A workbook whose cells are all texts, as the handheld has them: open it in a desktop"
echo "spreadsheet, edit it, save it, and convert it back with to-pdb."
echo
echo "The tool is $tool: run it by that path, or install it (stripped) with its manual page:"
echo "  cmake --install build/tool --strip --prefix ~/.local"
echo "and put the prefix's bin on PATH, if it is not there yet (Debian's ~/.profile adds"
echo "~/.local/bin at login once it exists):"
echo '  export PATH="$HOME/.local/bin:$PATH"'

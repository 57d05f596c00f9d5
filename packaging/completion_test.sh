#!/usr/bin/env bash
# Checks the bash completion of tabrel-csv: it is given command lines as bash would split
# them, in a folder with files of both kinds, and must offer what each position takes.
set -euo pipefail
source "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch budget.csv Budget.pdb notes.txt
mkdir sheets
failures=0
# compopt works only while readline completes; here it records what it was asked.
compopt() { options+="$1 $2 "; }

# expect "WORDS..." "OFFERS" : completes the last word (empty when the line ends with a space).
expect() {
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    options=""
    _tabrel_csv || true
    local got=""
    if ((${#COMPREPLY[@]})); then
        got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    fi
    if [[ "$got" != "$2" ]]; then
        echo "FAIL: '$1' offered '$got', expected '$2'"
        failures=$((failures + 1))
    fi
    # A folder alone is completed without the space after it, so that a name below follows.
    if [[ ${3-} != "" && "$options" != "$3" ]]; then
        echo "FAIL: '$1' set options '$options', expected '$3'"
        failures=$((failures + 1))
    fi
}

expect "tabrel-csv " "diff info show to-csv to-pdb to-xlsx "
expect "tabrel-csv to-" "to-csv to-pdb to-xlsx "
expect "tabrel-csv --ver" "--verbose --version "
expect "tabrel-csv to-pdb " "budget.csv sheets/ "
expect "tabrel-csv to-pdb budget.csv " "Budget.pdb sheets/ "
expect "tabrel-csv to-pdb budget.csv Budget.pdb " ""
expect "tabrel-csv --utf8 to-csv " "Budget.pdb sheets/ "
expect "tabrel-csv to-csv Budget.pdb " "budget.csv sheets/ "
expect "tabrel-csv --list-separator ; to-csv " "Budget.pdb sheets/ "
expect "tabrel-csv to-pdb --output-dir sheets budget.csv " "budget.csv sheets/ "
expect "tabrel-csv to-pdb --output-dir " "sheets/ " "-o nospace "
expect "tabrel-csv info " "Budget.pdb sheets/ "
expect "tabrel-csv --decimal-symbol " ""
expect "tabrel-csv --jo" "--jobs "
expect "tabrel-csv -j " ""
expect "tabrel-csv --jobs " ""
expect "tabrel-csv -j 4 to-csv --output-dir sheets " "Budget.pdb sheets/ "
expect "tabrel-csv --jobs 4 to-pdb budget.csv " "Budget.pdb sheets/ "
expect "tabrel-csv --ke" "--keep-from --keep-spelling "
expect "tabrel-csv --keep-s" "--keep-spelling "
expect "tabrel-csv to-pdb --keep-from " "Budget.pdb sheets/ "
expect "tabrel-csv to-pdb --keep-from Budget.pdb budget.csv " "Budget.pdb sheets/ "
expect "tabrel-csv --ce" "--cells-only "
expect "tabrel-csv diff " "Budget.pdb budget.csv sheets/ "
expect "tabrel-csv diff Budget.pdb " "Budget.pdb budget.csv sheets/ "
expect "tabrel-csv diff Budget.pdb budget.csv " ""
expect "tabrel-csv show " "Budget.pdb budget.csv sheets/ "
expect "tabrel-csv --color " "always auto never "
expect "tabrel-csv --color=a" "--color=always --color=auto "
expect "tabrel-csv --color never diff " "Budget.pdb budget.csv sheets/ "

# Names with spaces are quoted, extensions match in any case, and "--option=" completes too
# (also as bash splits it at "=").
touch "my budget.csv" OLD.PDB SHEET.CSV
mkdir "two words"
expect "tabrel-csv to-pdb my" 'my\ budget.csv '
expect "tabrel-csv to-pdb tw" 'two\ words/ ' "-o nospace "
expect "tabrel-csv to-pdb sh" "sheets/ " "-o nospace "
expect "tabrel-csv to-pdb S" "SHEET.CSV "
expect "tabrel-csv info O" "OLD.PDB "
expect "tabrel-csv to-pdb --output-dir=" "--output-dir=sheets/ --output-dir=two\\ words/ "
expect "tabrel-csv to-pdb --output-dir=sh" "--output-dir=sheets/ " "-o nospace "
expect "tabrel-csv to-pdb --output-dir = sh" "sheets/ " "-o nospace "
expect "tabrel-csv to-pdb --keep-from=O" "--keep-from=OLD.PDB "
expect "tabrel-csv to-pdb --output-dir = sheets budget.csv " \
    "SHEET.CSV budget.csv my\\ budget.csv sheets/ two\\ words/ "

# Workbooks: to-pdb's inputs beside CSV files, to-xlsx's outputs; to-xlsx reads databases.
touch Budget.xlsx OTHER.XLSX
expect "tabrel-csv to-pdb B" "Budget.xlsx "
expect "tabrel-csv to-pdb --output-dir sheets budget.csv O" "OTHER.XLSX "
expect "tabrel-csv to-xlsx " "Budget.pdb OLD.PDB sheets/ two\\ words/ "
expect "tabrel-csv to-xlsx Budget.pdb " "Budget.xlsx OTHER.XLSX sheets/ two\\ words/ "
expect "tabrel-csv to-csv Budget.pdb b" "budget.csv "

if ((failures)); then
    exit 1
fi
echo "completion: all cases offered what they take"

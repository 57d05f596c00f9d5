#!/usr/bin/env bash
# Checks tabrel-csv diff --json with a JSON reader, and the git recipe of the manual: a
# .gitattributes line and a git config line that make git diff of a sheet database or a
# workbook show its cells through tabrel-csv show, in a throwaway repository.
#   diff_git_test.sh TOOL
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Two sheets: a row inserted at the top, then one text and one attribute changed.
sheet() { # ROWS... : a whole sheet CSV file of the rows, the attribute of B3 $attribute
    local line
    for ((line = 1; line <= 512; line++)); do
        if ((line <= $#)); then
            printf '%s' "${!line}"
        elif ((line == 256)); then
            printf '=0/0,=0/0,=0/0'
        elif ((line == 258 + 3)); then
            printf '=3840/0,=%s/0' "$attribute"
        fi
        printf '\r\n'
    done
}
attribute=3840
sheet "Item,Qty" "Nails,7" "Screws,12" >old.csv
attribute=3841
sheet "Hardware" "Item,Qty" "Nails,7" "Screws,13" >new.csv
"$tool" -q to-pdb old.csv Budget.pdb
mkdir edited
"$tool" -q to-pdb new.csv edited/Budget.pdb

# --json: one object, read by Python's JSON reader.
set +e
"$tool" --json diff Budget.pdb edited/Budget.pdb >diff.json
status=$?
set -e
((status == 1)) || fail "diff --json of two different sheets gave exit status $status"
/usr/bin/python3 - diff.json <<'PY' || fail "the JSON form does not say what changed"
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
assert d["same"] is False, d
assert d["old"] == {"file": "Budget.pdb", "form": "database", "not_held": []}, d["old"]
assert d["rows"][0] == {"change": "inserted", "first": 1, "last": 1, "from": None}, d["rows"]
assert d["rows"][1] == {"change": "moved", "first": 2, "last": 4, "from": 1}, d["rows"]
cells = {c["cell"]: c for c in d["cells"]}
assert cells["B4"]["old_cell"] == "B3" and cells["B4"]["old_text"] == "12", cells
assert cells["B4"]["new_text"] == "13", cells
assert cells["B4"]["old_attribute"] is None, cells
assert cells["B3"]["old_cell"] == "B2" and cells["B3"]["old_text"] is None, cells
assert (cells["B3"]["old_attribute"], cells["B3"]["new_attribute"]) == (3840, 3841), cells
assert d["counts"]["changed"] == 1 and d["counts"]["attributes"] == 1, d["counts"]
assert d["counts"]["rows"] == 2, d["counts"]
PY
"$tool" --json diff Budget.pdb old.csv >same.json || fail "the same sheet as CSV differs"
/usr/bin/python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["same"] is True and d["cells"] == [] and d["new"]["form"] == "csv", d
assert sorted(d["new"]["not_held"]) == ["extra", "name", "version"], d
' same.json || fail "the JSON form of the same sheet"

# The git recipe: git diff shows the cells that changed, by name and text.
export HOME=$work GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t.invalid
export GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t.invalid
git init -q repo
cd repo
printf '*.pdb diff=tabrel-sheet\n*.xlsx diff=tabrel-sheet\n*.ods diff=tabrel-sheet\n' >.gitattributes
git config diff.tabrel-sheet.textconv "$(printf '%q' "$tool") show"
cp ../Budget.pdb Budget.pdb
"$tool" -q to-xlsx Budget.pdb Budget.xlsx
git add .gitattributes Budget.pdb Budget.xlsx
git commit -qm "the sheet"
cp ../edited/Budget.pdb Budget.pdb
"$tool" -q to-xlsx Budget.pdb Budget.xlsx
for file in Budget.pdb Budget.xlsx; do
    shown=$(git diff -- "$file")
    for line in '-B3: "12" (attribute 3840)' '+B4: "13" (attribute 3840)' \
        '+B3: "7" (attribute 3841)' '+A1: "Hardware" (attribute 3840)'; do
        grep -qxF -- "$line" <<<"$shown" || fail "git diff of $file lacks '$line': $shown"
    done
done

if ((failures)); then
    exit 1
fi
echo "diff --json and the git recipe: all checks passed"

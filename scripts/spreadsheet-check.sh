#!/usr/bin/env bash
# Takes a sheet through a desktop spreadsheet and back, and prints what survived each route:
# to-pdb, to-csv, then the CSV opened and saved again by LibreOffice (headless), by Gnumeric's
# ssconvert, or left as a text editor leaves it, then to-pdb again and a byte comparison with
# the first database. Exits with 1 when a route that docs/spreadsheets.md promises to survive
# does not.
#
#   scripts/spreadsheet-check.sh            # installs LibreOffice (and Gnumeric) when missing
#   TABREL_CSV=path/to/tabrel-csv scripts/spreadsheet-check.sh
#
# TABREL_SKIP_INSTALL=1 installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

source scripts/apt_install.sh
if [[ "${TABREL_SKIP_INSTALL:-0}" != 1 ]]; then
  if ! command -v soffice >/dev/null; then
    echo "Installing libreoffice-calc-nogui ..."
    apt_install 1200 libreoffice-calc-nogui
  fi
  if ! command -v ssconvert >/dev/null; then
    echo "Installing gnumeric (for ssconvert) ..."
    start=$SECONDS
    apt_install 600 gnumeric || echo "gnumeric did not install within 600 s: its route is skipped"
    command -v ssconvert >/dev/null && echo "gnumeric installed in $((SECONDS - start)) s"
  fi
  if ! /usr/bin/python3 -c "import pandas" 2>/dev/null; then
    echo "Installing python3-pandas ..."
    apt_install 600 python3-pandas || echo "python3-pandas did not install within 600 s: its route is skipped"
  fi
fi
command -v soffice >/dev/null || { echo "soffice not found: install libreoffice-calc-nogui" >&2; exit 1; }

if [[ -n "${TABREL_CSV:-}" ]]; then
  tool=$(realpath "$TABREL_CSV")
else
  [[ "${TABREL_SKIP_INSTALL:-0}" == 1 ]] || scripts/install-deps.sh
  cmake --preset native >/dev/null
  cmake --build --preset native --target tabrel-csv >/dev/null
  tool=$repo/build/native/cli/tabrel-csv
fi
py=python3
[[ -x /usr/bin/python3 ]] && py=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Keep the tool away from the user's regional settings, and LibreOffice from the user's profile.
export TABREL_REGISTRY=$work/registry.reg
lo_profile=file://$work/lo-profile

# LibreOffice's CSV filter options (its help, "CSV Filter Options"), by token: 1 field
# separator (44 ","), 2 text delimiter (34 '"'), 3 character set (1 Windows-1252, what the
# tool writes without --utf8), 4 first line, 5 column formats, 6 language (0 the default).
# Import: 7 "Quoted field as text", 8 "Detect special numbers", 13 evaluate formulas.
# Export: 7 quote all text cells, 8 numbers as numbers, 9 "Save cell contents as shown",
# 10 save cell formulas instead of calculated values.
filter='Text - txt - csv (StarCalc)'
lo_keep_texts="44,34,1,1,,0,true,false,false,false,false,0,false"
lo_save_formulas="44,34,1,1,,0,true,true,true,true"
lo_save_values="44,34,1,1,,0,true"

# lo_resave IN OUT [IMPORT_OPTIONS] EXPORT_OPTIONS: LibreOffice opens IN and saves it as OUT.
# Without IMPORT_OPTIONS it opens IN with its own defaults.
lo_resave() {
  local in=$1 out=$2 import=() options
  if (($# == 4)); then
    import=("--infilter=$filter:$3")
    options=$4
  else
    options=$3
  fi
  mkdir -p lo-out
  rm -f "lo-out/$(basename "$in")"
  soffice -env:UserInstallation="$lo_profile" --headless "${import[@]}" \
    --convert-to "csv:$filter:$options" --outdir lo-out "$in" >lo.log 2>&1 ||
    { cat lo.log; return 1; }
  mv "lo-out/$(basename "$in")" "$out"
}

# compare.py ORIG.csv BACK.csv: what of ORIG's sheet came back in BACK (both written by to-csv).
cat >compare.py <<'EOF'
import csv, sys

def load(path):
    with open(path, newline="", encoding="latin-1") as f:
        return list(csv.reader(f))

def line(rows, n):
    return rows[n - 1] if n <= len(rows) else []

def col(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s

orig, back = load(sys.argv[1]), load(sys.argv[2])
texts, formulas = [], []
for r in range(1, 255):
    a, b = line(orig, r), line(back, r)
    for c in range(max(len(a), len(b))):
        x = a[c] if c < len(a) else ""
        y = b[c] if c < len(b) else ""
        if x != y:
            (formulas if x.startswith("=") else texts).append(f'{col(c)}{r} "{x}" -> "{y}"')
def same(*lines):
    return all(line(orig, n) == line(back, n) for n in lines)
parts = [("cells", not texts, texts), ("formulas", not formulas, formulas),
         ("attributes", same(*range(259, 513)), []), ("sheet numbers", same(256), []),
         ("records 1 and 2", same(255, 257), [])]
for name, kept, changes in parts:
    more = f" ({len(changes)})" if len(changes) > 3 else ""
    detail = ("; ".join(changes[:3]) + (", ..." if len(changes) > 3 else "")) if changes else ""
    print(f"{name}\t{'kept' if kept else 'lost'}\t{detail}{more}")
EOF

# pandas_resave.py IN OUT: pandas reads IN as a table of texts and writes it again (LF line
# ends, quotation marks only where a field needs them). Latin-1 takes each byte as one
# character, so that the Windows-1252 texts come back byte for byte.
cat >pandas_resave.py <<'EOF'
import sys
import pandas

table = pandas.read_csv(sys.argv[1], header=None, dtype=str, keep_default_na=False,
                        encoding="latin-1")
table.to_csv(sys.argv[2], index=False, header=False, encoding="latin-1")
EOF

failures=0
# route NAME PROMISED CSV DB: converts CSV to DB with the tool (arguments in TO_PDB_ARGS), and
# prints what survived against the first database. PROMISED lists the parts that
# docs/spreadsheets.md says survive this route, "bytes" for the whole database; a promised part
# lost is a failure.
route() {
  local name=$1 promised=$2 csv=$3 db=$4 part status detail lost=()
  echo "route: $name"
  if ! "$tool" to-pdb "${TO_PDB_ARGS[@]}" "$csv" "$db" 2>to-pdb.err; then
    sed 's/^/  to-pdb: /' to-pdb.err
    echo "  FAILED: to-pdb refused the file"
    failures=$((failures + 1))
    return
  fi
  [[ -s to-pdb.err ]] && sed 's/^/  to-pdb: /' to-pdb.err
  "$tool" to-csv "$db" back.csv
  while IFS=$'\t' read -r part status detail; do
    printf '  %-16s %s%s\n' "$part" "$status" "${detail:+: $detail}"
    [[ $status == kept ]] || lost+=("$part")
  done < <("$py" compare.py orig/sheet.csv back.csv)
  if cmp -s orig/sheet.pdb "$db"; then
    echo "  database         identical bytes"
  else
    echo "  database         differs"
    lost+=(bytes)
  fi
  for part in "${lost[@]}"; do
    if [[ ",$promised," == *",$part,"* ]]; then
      echo "  FAILED: docs/spreadsheets.md promises that $part survive this route"
      failures=$((failures + 1))
    fi
  done
}

# warns NAME PATTERN CSV: to-pdb (arguments in TO_PDB_ARGS) must name what happened to CSV in
# a message that holds PATTERN (grep's basic form); silence is a failure.
warns() {
  local name=$1 pattern=$2 csv=$3
  echo "route: $name"
  "$tool" to-pdb "${TO_PDB_ARGS[@]}" "$csv" warned.pdb 2>to-pdb.err || true
  sed 's/^/  to-pdb: /' to-pdb.err
  if grep -q -- "$pattern" to-pdb.err; then
    echo "  told, as docs/spreadsheets.md says"
  else
    echo "  FAILED: no message holds \"$pattern\""
    failures=$((failures + 1))
  fi
}

# shows SAMPLE.csv: how LibreOffice or Gnumeric wrote what matters here
shows() {
  local f=$1 ends=LF
  grep -q $'\r$' "$f" && ends="CR LF"
  echo "  wrote: line ends $ends; line 3: $(sed -n 3p "$f" | tr -d '\r')"
  echo "         line 4: $(sed -n 4p "$f" | tr -d '\r')"
  echo "         line 254: $(sed -n 254p "$f" | tr -d '\r'); line 256: $(sed -n 256p "$f" | tr -d '\r')"
  echo "         line 259: $(sed -n 259p "$f" | tr -d '\r') (ours: $(sed -n 259p orig/sheet.csv | tr -d '\r'))"
}

# The sheets: examples/budget.csv as it is (default attributes and sheet numbers, no entries
# in records 1 and 2), and the same budget with every part below the cells set, so that a part
# that falls back to its defaults shows, plus Windows-1252 letters and a quotation mark, a
# blank row and a row wider than the first.
mkdir -p samples
cp "$repo/examples/budget.csv" samples/budget.csv
{
  tr -d '\r' <"$repo/examples/budget.csv" | sed 's/$/\r/'
  printf '"Caf\xe9 \x80","He said ""ok"""\r\n\r\n,,,,"wide"\r\n'
  for ((n = 9; n <= 254; n++)); do printf '\r\n'; done
  printf '=120/0,,=-7/0\r\n=5/0,=100663296/0,=201337600/0\r\n=3/0,=-56/0\r\n\r\n'
  printf '=3856/0,=3840/0,=770/0,=3840/0\r\n\r\n=3840/0,=4000/0\r\n'
} >samples/budget-extras.csv

for sample in budget budget-extras; do
  rm -rf orig && mkdir orig
  "$tool" to-pdb "samples/$sample.csv" orig/sheet.pdb
  "$tool" to-csv orig/sheet.pdb orig/sheet.csv
  echo
  echo "=== $sample: $("$tool" info orig/sheet.pdb | awk '/^(sheet  |record [12]|attributes)/' | tr -s ' ' | paste -sd ';')"
  TO_PDB_ARGS=()
  mkdir -p editor && cp orig/sheet.csv editor/sheet.csv
  route "text editor (CSV saved unchanged)" bytes editor/sheet.csv editor/sheet.pdb

  mkdir -p lo-kf lo-kv lo-df lo-dv
  lo_resave orig/sheet.csv lo-kf/sheet.csv "$lo_keep_texts" "$lo_save_formulas"
  route "LibreOffice: import keeping texts, save cell formulas" bytes lo-kf/sheet.csv lo-kf/sheet.pdb
  shows lo-kf/sheet.csv
  lo_resave orig/sheet.csv lo-kv/sheet.csv "$lo_keep_texts" "$lo_save_values"
  route "LibreOffice: import keeping texts, save values" bytes lo-kv/sheet.csv lo-kv/sheet.pdb
  mkdir -p lo-qf
  lo_resave orig/sheet.csv lo-qf/sheet.csv "44,34,1,1,,0,true" "$lo_save_formulas"
  route "LibreOffice: import with quoted field as text only, save cell formulas" bytes \
    lo-qf/sheet.csv lo-qf/sheet.pdb
  lo_resave orig/sheet.csv lo-df/sheet.csv "$lo_save_formulas"
  route "LibreOffice: import without filter options, save cell formulas" \
    "formulas,attributes,sheet numbers,records 1 and 2" lo-df/sheet.csv lo-df/sheet.pdb
  shows lo-df/sheet.csv
  lo_resave orig/sheet.csv lo-dv/sheet.csv "$lo_save_values"
  route "LibreOffice: import without filter options, save values" "" lo-dv/sheet.csv lo-dv/sheet.pdb
  shows lo-dv/sheet.csv
  TO_PDB_ARGS=(--keep-from orig/sheet.pdb)
  route "LibreOffice: import without filter options, save values, to-pdb --keep-from" \
    "attributes,sheet numbers,records 1 and 2" lo-dv/sheet.csv lo-dv/kept.pdb
  warns "LibreOffice: import without filter options, to-pdb --keep-from names the respelled cells" \
    'in another spelling' lo-df/sheet.csv
  TO_PDB_ARGS=(--keep-from orig/sheet.pdb --keep-spelling)
  mkdir -p lo-df-kept  # the database is named after its file: sheet.pdb, as the first one
  route "LibreOffice: import without filter options, save cell formulas, to-pdb --keep-from --keep-spelling" \
    bytes lo-df/sheet.csv lo-df-kept/sheet.pdb
  route "LibreOffice: import without filter options, save values, to-pdb --keep-from --keep-spelling" \
    "cells,attributes,sheet numbers,records 1 and 2" lo-dv/sheet.csv lo-dv/kept.pdb
  TO_PDB_ARGS=()

  # A German LibreOffice saves with ";" (field separator 59, language 1031): read with ","
  # the tool names the separator, not quotation marks; read with ";" it is the same sheet.
  mkdir -p lo-de
  lo_resave orig/sheet.csv lo-de/sheet.csv "$lo_keep_texts" "59,34,1,1,,1031,true,true,true,true"
  warns "LibreOffice, German: saved with \";\", read with \",\"" \
    'the list separator seems to be ";"' lo-de/sheet.csv
  TO_PDB_ARGS=(--list-separator ';' --decimal-symbol .)
  route "LibreOffice, German: saved with \";\", to-pdb --list-separator ';'" bytes \
    lo-de/sheet.csv lo-de/sheet.pdb
  TO_PDB_ARGS=()

  # A row inserted among the cells, as a spreadsheet user inserts one: the lines below the
  # cells move down one line.
  mkdir -p inserted
  sed '3i "inserted","row"\r' orig/sheet.csv >inserted/sheet.csv
  warns "a row inserted among the cells" 'instead of 255: 1 row was inserted' inserted/sheet.csv
  TO_PDB_ARGS=(--keep-from orig/sheet.pdb)
  warns "a row inserted among the cells, to-pdb --keep-from" 'rows 4 to [0-9]* were rows 3 to' \
    inserted/sheet.csv
  TO_PDB_ARGS=()

  if command -v ssconvert >/dev/null; then
    mkdir -p gnumeric
    ssconvert -I Gnumeric_stf:stf_csvtab -E Windows-1252 -T Gnumeric_stf:stf_assistant \
      -O 'quoting-mode=always format=raw eol=windows charset=Windows-1252' \
      orig/sheet.csv gnumeric/sheet.csv >gnumeric.log 2>&1 || { cat gnumeric.log; exit 1; }
    route "Gnumeric (ssconvert): default import, save" "" gnumeric/sheet.csv gnumeric/sheet.pdb
    shows gnumeric/sheet.csv
    TO_PDB_ARGS=(--keep-from orig/sheet.pdb)
    route "Gnumeric, to-pdb --keep-from" "attributes,sheet numbers,records 1 and 2" \
      gnumeric/sheet.csv gnumeric/kept.pdb
    TO_PDB_ARGS=(--keep-from orig/sheet.pdb --keep-spelling)
    route "Gnumeric, to-pdb --keep-from --keep-spelling" \
      "cells,attributes,sheet numbers,records 1 and 2" gnumeric/sheet.csv gnumeric/kept.pdb
    TO_PDB_ARGS=()
  else
    echo "route: Gnumeric (ssconvert)"
    echo "  skipped: ssconvert is not installed"
  fi

  mkdir -p cells
  "$tool" to-csv --cells-only orig/sheet.pdb cells/sheet.csv
  lo_resave cells/sheet.csv cells/lo.csv "$lo_keep_texts" "$lo_save_values"
  TO_PDB_ARGS=(--keep-from orig/sheet.pdb)
  route "to-csv --cells-only, LibreOffice keeping texts, to-pdb --keep-from" bytes \
    cells/lo.csv cells/sheet.pdb
  if "$py" -c "import pandas" 2>/dev/null; then
    # pandas' defaults drop blank lines and refuse a line with more fields than the first:
    # the table of cells alone has neither.
    mkdir -p pandas
    name="to-csv --cells-only, pandas read_csv and to_csv, to-pdb --keep-from"
    if "$py" pandas_resave.py cells/sheet.csv pandas/cells.csv 2>pandas.err; then
      route "$name" bytes pandas/cells.csv pandas/sheet.pdb
    else
      echo "route: $name"
      echo "  pandas: $(grep -v "^$" pandas.err | tail -n 1)"
      echo "  FAILED: pandas refused the file"
      failures=$((failures + 1))
    fi
  else
    echo "route: to-csv --cells-only, pandas"
    echo "  skipped: pandas is not installed for $py"
  fi
  TO_PDB_ARGS=()
done

# Which import option keeps which text: the quoted cell texts (a formula, "312.50") and the
# unquoted coded numbers below the cells, seen through a save of values.
echo
echo "=== LibreOffice import options, budget-extras saved as values (line 3 | line 256):"
for choice in "evaluate formulas|44,34,1,1,,0,false,false,false,false,false,0,true" \
  "quoted field as text|44,34,1,1,,0,true" \
  "do not evaluate formulas|44,34,1,1,,0,false,false,false,false,false,0,false" \
  "both (keeping texts)|$lo_keep_texts"; do
  lo_resave orig/sheet.csv import.csv "${choice#*|}" "$lo_save_values"
  printf '  %-25s %s | %s\n' "${choice%%|*}:" "$(sed -n 3p import.csv | tr -d '\r')" \
    "$(sed -n 256p import.csv | tr -d '\r')"
done

echo
echo "LibreOffice $(soffice -env:UserInstallation="$lo_profile" --version | awk '{print $2}'), filter \"$filter\":"
echo "  import keeping texts:   $lo_keep_texts"
echo "  save cell formulas:     $lo_save_formulas"
echo "  save values:            $lo_save_values (quote all text cells, else the defaults)"
if ((failures)); then
  echo "$failures promised part(s) lost"
  exit 1
fi
echo "every route kept what docs/spreadsheets.md promises"

#!/usr/bin/env bash
# Checks the workbooks that to-xlsx writes against real spreadsheets, and prints a table:
#   1. readers: openpyxl, LibreOffice headless (soffice --convert-to csv) and Gnumeric's
#      ssconvert each read every text of a workbook of awkward texts, and of a full 254 x 254
#      sheet, exactly as the database holds it;
#   2. round trips: a workbook opened in LibreOffice (through python3-uno), changed as a user
#      would, saved as .xlsx and converted back with to-pdb: one cell changed (only that cell
#      may differ), a row inserted above some cells (the tool must keep each cell's attribute
#      with its cell, or say what to fix), and a number typed into an empty cell;
#   3. moves: rows and columns inserted, deleted, sorted and copied in LibreOffice: each cell
#      must come back with the attribute of the cell whose text it holds, with a note of what
#      moved and no advice to delete or insert anything;
#   4. open and save with no edit: random databases (bench's sheetgen, with carriage returns,
#      DEL, control characters and _xHHHH_ forms put into their texts) opened and saved by
#      LibreOffice, Gnumeric, openpyxl and pandas must come back as the same bytes; so must a
#      workbook with a worksheet inserted in front of the sheet (LibreOffice, openpyxl), and a
#      text typed over a text ("7" over "007") must come back as that edit alone, with no
#      advice to use --keep-spelling.
# Exits with 1 when a reader, a round trip, a move or an open and save fails.
#
# TABREL_CHECK_SHEETS=N sets the number of random databases (20).
#
#   scripts/workbook-check.sh            # installs what is missing with apt-get
#   TABREL_CSV=path/to/tabrel-csv scripts/workbook-check.sh
#
# TABREL_SKIP_INSTALL=1 installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

source scripts/apt_install.sh
if [[ "${TABREL_SKIP_INSTALL:-0}" != 1 ]]; then
  command -v soffice >/dev/null || apt_install 1200 libreoffice-calc-nogui
  /usr/bin/python3 -c "import uno" 2>/dev/null || apt_install 600 python3-uno
  /usr/bin/python3 -c "import openpyxl" 2>/dev/null || apt_install 600 python3-openpyxl
  /usr/bin/python3 -c "import pandas" 2>/dev/null || apt_install 600 python3-pandas
  command -v ssconvert >/dev/null || apt_install 600 gnumeric ||
    echo "gnumeric did not install within 600 s: its reader is skipped"
fi
command -v soffice >/dev/null || { echo "soffice not found: install libreoffice-calc-nogui" >&2; exit 1; }
py=/usr/bin/python3

if [[ -n "${TABREL_CSV:-}" ]]; then
  tool=$(realpath "$TABREL_CSV")
  sheetgen=${TABREL_SHEETGEN:-$repo/build/native/bench/sheetgen}
else
  [[ "${TABREL_SKIP_INSTALL:-0}" == 1 ]] || scripts/install-deps.sh
  cmake --preset native >/dev/null
  cmake --build --preset native --target tabrel-csv sheetgen >/dev/null
  tool=$repo/build/native/cli/tabrel-csv
  sheetgen=$repo/build/native/bench/sheetgen
fi

work=$(mktemp -d)
soffice_pid=""
cleanup() {
  [[ -z $soffice_pid ]] || kill "$soffice_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export TABREL_REGISTRY=$work/registry.reg
lo_profile=file://$work/lo-profile
separators=(--list-separator , --decimal-symbol .)

# --- the sheets -------------------------------------------------------------------------------
# awkward.csv: the texts that a CSV import changes, in the tool's own CSV form (Windows-1252).
"$py" - <<'EOF'
texts = ["007", "1e5", "-0", "=1/0", "  leading", "trailing  ", " both ", "two\nlines",
         "three\nline\nbreaks", 'say "hi"', '"', '""', "12345678901234567890", "15%", "$5.00",
         "2026-12-25", "1/2", "TRUE", "#DIV/0!", "'quoted", "0x1F", "1,5", "=SUM(A1:A3)",
         "=", "+1", "-", "\t tab"]
defined = [b for b in range(0x20, 0x100) if b != 0x7F and b not in (0x81, 0x8D, 0x8F, 0x90, 0x9D)]
every = bytes(defined).decode("cp1252")
rows = [texts[i:i + 9] for i in range(0, len(texts), 9)]
rows.append([every] + [bytes([b]).decode("cp1252") for b in defined[:200]])
rows.append([bytes([b]).decode("cp1252") for b in defined[200:]])
rows.append(["x" * 4095, ("\u20ac" * 4094) + "!", ("a\n" * 2047) + "z"])
def quote(t):
    return '"' + t.replace('"', '""') + '"'
with open("awkward.csv", "wb") as f:
    for row in rows:
        f.write((",".join(quote(t) for t in row) + "\r\n").encode("cp1252"))
EOF
"$tool" "${separators[@]}" to-pdb awkward.csv awkward.pdb
"$sheetgen" --rows 254 --columns 254 --seed 1 full.csv
"$tool" "${separators[@]}" to-pdb full.csv full.pdb
# budget-extras: examples/budget.csv with every part below the cells set (attributes, sheet
# numbers, records 1 and 2), Windows-1252 letters and a quotation mark.
{
  tr -d '\r' <"$repo/examples/budget.csv" | sed 's/$/\r/'
  printf '"Caf\xe9 \x80","He said ""ok"""\r\n\r\n,,,,"wide"\r\n'
  for ((n = 9; n <= 254; n++)); do printf '\r\n'; done
  printf '=120/0,,=-7/0\r\n=5/0,=100663296/0,=201337600/0\r\n=3/0,=-56/0\r\n\r\n'
  printf '=3856/0,=3840/0,=770/0,=3840/0\r\n\r\n=3840/0,=4000/0\r\n'
} >budget.csv
"$tool" "${separators[@]}" to-pdb budget.csv budget.pdb

# cells.py DATABASE.csv OUT.json: the cells (rows 1-254) of a CSV file that to-csv --utf8
# wrote, as {"R,C": text}. The CSV form writes a text's line feed as CR LF, and the sheets here
# hold no CR of their own: each CR LF is the database's line feed.
cat >cells.py <<'EOF'
import csv, json, sys
cells = {}
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for r, row in enumerate(csv.reader(f), 1):
        if r > 254:
            break
        for c, text in enumerate(row, 1):
            if text != "":
                cells[f"{r},{c}"] = text.replace("\r\n", "\n")
json.dump(cells, open(sys.argv[2], "w"))
EOF

# compare.py EXPECTED.json READER GOT: what a reader read against the database's texts; GOT is
# a CSV file in UTF-8 (soffice, ssconvert) or, for openpyxl, the workbook.
cat >compare.py <<'EOF'
import csv, json, sys
expected = json.load(open(sys.argv[1]))
reader, got_path = sys.argv[2], sys.argv[3]
got = {}
if reader == "openpyxl":
    import openpyxl
    sheet = openpyxl.load_workbook(got_path).worksheets[0]
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is not None and cell.value != "":
                got[f"{cell.row},{cell.column}"] = cell.value
else:
    with open(got_path, newline="", encoding="utf-8") as f:
        for r, row in enumerate(csv.reader(f), 1):
            for c, text in enumerate(row, 1):
                if text != "":
                    got[f"{r},{c}"] = text
def name(key):
    r, c = map(int, key.split(","))
    s = ""
    while c:
        c, m = divmod(c - 1, 26)
        s = chr(65 + m) + s
    return s + str(r)
wrong = [k for k in expected if got.get(k) != expected[k]]
extra = [k for k in got if k not in expected]
same = len(expected) - len(wrong)
detail = "; ".join(f"{name(k)} {expected[k][:20]!r} -> {str(got.get(k))[:20]!r}" for k in (wrong + extra)[:3])
print(f"{same}/{len(expected)}\t{len(wrong) + len(extra)}\t{detail}")
EOF

failures=0
results=()
# result CHECK OUTCOME DETAIL: one line of the table; an outcome other than "exact" or "told" fails.
result() {
  results+=("| $1 | $2 | $3 |")
  [[ $2 == exact || $2 == told || $2 == skipped ]] || failures=$((failures + 1))
}

# --- 1. readers -------------------------------------------------------------------------------
for sheet in awkward full; do
  "$tool" to-xlsx "$sheet.pdb" "$sheet.xlsx"
  "$tool" --utf8 to-csv "$sheet.pdb" "$sheet.utf8.csv"
  "$py" cells.py "$sheet.utf8.csv" "$sheet.json"
  name=$("$py" -c "import openpyxl,sys; print(openpyxl.load_workbook(sys.argv[1]).worksheets[0].title)" "$sheet.xlsx")
  for reader in openpyxl soffice ssconvert; do
    got=$sheet.xlsx
    case $reader in
      soffice)
        # 44 ",", 34 '"', 76 UTF-8, first line 1, quote all texts, cells as shown: the first
        # worksheet as CSV.
        mkdir -p lo && rm -f "lo/$sheet.csv"
        soffice -env:UserInstallation="$lo_profile" --headless \
          --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true' \
          --outdir lo "$sheet.xlsx" >lo.log 2>&1 || { cat lo.log; }
        got=lo/$sheet.csv
        ;;
      ssconvert)
        if ! command -v ssconvert >/dev/null; then
          result "$sheet: $reader" skipped "not installed"
          continue
        fi
        got=gn-$sheet.csv
        ssconvert -T Gnumeric_stf:stf_assistant \
          -O "sheet='$name' separator=, quoting-mode=always format=raw eol=unix charset=UTF-8" \
          "$sheet.xlsx" "$got" >gn.log 2>&1 || cat gn.log
        ;;
    esac
    if [[ ! -s $got ]]; then
      result "$sheet: $reader" "no output" "$(tail -1 lo.log 2>/dev/null)"
      continue
    fi
    IFS=$'\t' read -r same wrong detail < <("$py" compare.py "$sheet.json" "$reader" "$got")
    ((wrong == 0)) && result "$sheet: $reader reads every text" exact "$same texts" ||
      result "$sheet: $reader reads every text" differs "$same texts exact, $wrong not: $detail"
  done
done

# --- 2. round trips through LibreOffice -------------------------------------------------------
# edit.py IN.xlsx OUT.xlsx ACTION: LibreOffice opens IN, does ACTION, saves OUT as .xlsx.
#   cell:R:C:TEXT   types TEXT into the cell (R, C from 1)
#   number:R:C:N    types the number N into the cell
#   insert-row:R    inserts an empty row above row R (delete-row:R deletes row R)
#   insert-column:C inserts an empty column before column C (delete-column:C deletes it)
#   sort:R1:R2      sorts rows R1 to R2 by their first column
#   copy-rows:R1:R2:R  copies rows R1 to R2 and pastes them from row R on
#   copy-column:C1:C2  copies column C1 and pastes it into column C2
#   sheet-before    inserts an empty worksheet before the first
#   none            changes nothing
cat >edit.py <<'EOF'
import sys, time, uno
from com.sun.star.beans import PropertyValue
def prop(name, value):
    p = PropertyValue(); p.Name = name; p.Value = value; return p
pipe, src, dst, action = sys.argv[1:5]
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
for attempt in range(300):
    try:
        ctx = resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
        break
    except Exception:
        time.sleep(0.1)
else:
    sys.exit("LibreOffice did not answer")
desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(src), "_blank", 0, (prop("Hidden", True),))
sheet = doc.Sheets.getByIndex(0)
kind, *args = action.split(":", 3)
if kind == "sheet-before":
    doc.Sheets.insertNewByName("Sheet2", 0)
elif kind == "cell":
    sheet.getCellByPosition(int(args[1]) - 1, int(args[0]) - 1).setString(args[2])
elif kind == "number":
    sheet.getCellByPosition(int(args[1]) - 1, int(args[0]) - 1).setValue(float(args[2]))
elif kind == "insert-row":
    sheet.Rows.insertByIndex(int(args[0]) - 1, 1)
elif kind == "delete-row":
    sheet.Rows.removeByIndex(int(args[0]) - 1, 1)
elif kind == "insert-column":
    sheet.Columns.insertByIndex(int(args[0]) - 1, 1)
elif kind == "delete-column":
    sheet.Columns.removeByIndex(int(args[0]) - 1, 1)
elif kind in ("sort", "copy-rows", "copy-column"):
    used = sheet.createCursor()
    used.gotoEndOfUsedArea(False)
    end = used.RangeAddress
    first, last = int(args[0]) - 1, int(args[1]) - 1
    if kind == "sort":
        # rows args[0] to args[1], by their first column
        rows = sheet.getCellRangeByPosition(0, first, end.EndColumn, last)
        field = uno.createUnoStruct("com.sun.star.table.TableSortField")
        field.Field = 0
        field.IsAscending = True
        rows.sort((prop("SortFields", uno.Any("[]com.sun.star.table.TableSortField", (field,))),
                   prop("ContainsHeader", False)))
    elif kind == "copy-rows":
        # rows args[0] to args[1], pasted from row args[2] on
        source = sheet.getCellRangeByPosition(0, first, end.EndColumn, last)
        target = sheet.getCellByPosition(0, int(args[2]) - 1).CellAddress
        sheet.copyRange(target, source.RangeAddress)
    else:
        # column args[0] pasted into column args[1]
        source = sheet.getCellRangeByPosition(first, 0, first, end.EndRow)
        sheet.copyRange(sheet.getCellByPosition(last, 0).CellAddress, source.RangeAddress)
doc.storeToURL(uno.systemPathToFileUrl(dst), (prop("FilterName", "Calc MS Excel 2007 XML"),))
doc.close(True)
EOF
pipe=tabrel-check-$$
soffice -env:UserInstallation="$lo_profile" --headless --invisible --norestore \
  "--accept=pipe,name=$pipe;urp;" >soffice.log 2>&1 &
soffice_pid=$!

# expect_csv CSV ROW COLUMN TEXT OUT: CSV (to-csv's form) with the cell's text replaced.
expect_csv() {
  "$py" - "$@" <<'EOF'
import csv, sys
src, row, col, text, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
rows = list(csv.reader(open(src, newline="", encoding="latin-1")))
line = rows[row - 1]
line += [""] * (col - len(line))
line[col - 1] = text
with open(out, "w", newline="", encoding="latin-1") as f:
    for r in rows:
        f.write(",".join('"' + t.replace('"', '""') + '"' if t else "" for t in r) + "\r\n")
EOF
}

# trip SHEET ACTION ROW COLUMN TEXT: the round trip of SHEET.pdb through LibreOffice doing
# ACTION; the database that comes back must be SHEET.pdb with cell (ROW, COLUMN) holding TEXT.
trip() {
  local sheet=$1 action=$2 row=$3 column=$4 text=$5 label
  label="$sheet: $action"
  "$tool" to-xlsx "$sheet.pdb" "trip.xlsx"
  if ! "$py" edit.py "$pipe" "$work/trip.xlsx" "$work/edited.xlsx" "$action" 2>edit.err; then
    result "$label" "not edited" "$(tail -1 edit.err)"
    return
  fi
  # Back as a user converts it: into a database file named as the one it came from.
  rm -rf back want && mkdir back want
  if ! "$tool" to-pdb edited.xlsx "back/$sheet.pdb" 2>to-pdb.err; then
    # A refusal that says what to fix is the answer to a moved sheet, not to an edit.
    local outcome=refused
    [[ $action != insert-row:* ]] || outcome=told
    result "$label" "$outcome" "to-pdb refused: $(tr '\n' ' ' <to-pdb.err | cut -c1-300)"
    return
  fi
  # What the database should be: the old one with that one cell changed.
  "$tool" "${separators[@]}" to-csv "$sheet.pdb" old.csv
  expect_csv old.csv "$row" "$column" "$text" want.csv
  "$tool" "${separators[@]}" -q to-pdb --keep-from "$sheet.pdb" want.csv "want/$sheet.pdb"
  local said
  said=$(tr '\n' ' ' <to-pdb.err | cut -c1-300)
  if cmp -s "want/$sheet.pdb" "back/$sheet.pdb"; then
    result "$label" exact "only that cell differs${said:+; to-pdb said: $said}"
  elif [[ -n $said ]]; then
    "$tool" "${separators[@]}" to-csv "back/$sheet.pdb" back.csv
    result "$label" told "to-pdb said: $said; $(diff old.csv back.csv | grep -c '^>') lines differ"
  else
    "$tool" "${separators[@]}" to-csv "back/$sheet.pdb" back.csv
    result "$label" "silently changed" "$(diff want.csv back.csv | head -4 | tr '\n' ' ' | cut -c1-300)"
  fi
}

for sheet in budget awkward; do
  trip "$sheet" "cell:2:2:edited" 2 2 edited
  trip "$sheet" "number:9:6:42" 9 6 42
done
# A row inserted above some cells moves them: the tool keeps each cell's attribute with its
# cell or tells what to fix; a silent move of attributes fails. (Its expected database is that
# of the changed cell only, which a moved sheet never equals: the outcome is "told" at best.)
trip budget "insert-row:3" 3 1 ""

# --- 3. rows and columns moved in LibreOffice --------------------------------------------------
# moves.pdb: a sheet of distinct texts whose cell (r, c) has the attribute 3840 + 16 r + c, with
# a row of one cell. After each move every cell must come back with the attribute of the cell
# whose text it holds, and to-pdb must say what moved.
"$py" - <<'EOF'
words = ["Item", "pear", "apple", "fig", "kiwi", "date", "plum", "lime"]
lines = []
for word in words:
    lines.append(",".join(f'"{word}-{c}"' if c > 1 else f'"{word}"' for c in range(1, 6)))
lines.append('"Glue"')
cells = len(lines)
lines += [""] * (255 - len(lines))
lines += ["=0/0,=0/0,=0/0", "", ""]
for row in range(1, cells + 1):
    lines.append(",".join(f"={3840 + 16 * row + c}/0" for c in range(1, 6)))
with open("moves.csv", "w", newline="") as f:
    f.write("\r\n".join(lines) + "\r\n")
EOF
"$tool" "${separators[@]}" -q to-pdb moves.csv moves.pdb

# attributes.py ORIGINAL.csv BACK.csv: each cell of BACK (to-csv's form) against the cell of
# ORIGINAL that holds its text: cells, cells with the attribute of their text's cell, the
# first wrong ones.
cat >attributes.py <<'EOF'
import csv, sys
def sheet(path):
    rows = list(csv.reader(open(path, newline="", encoding="latin-1")))
    cells = {}
    for r, row in enumerate(rows[:254], 1):
        for c, text in enumerate(row, 1):
            if text:
                line = rows[257 + r] if len(rows) > 257 + r else []
                cells[(r, c)] = (text, line[c - 1] if len(line) >= c else "")
    return cells
where = {text: attribute for (text, attribute) in sheet(sys.argv[1]).values()}
after = sheet(sys.argv[2])
wrong = [f"{chr(64 + c)}{r} {t!r} {a} (was {where.get(t)})"
         for (r, c), (t, a) in sorted(after.items()) if where.get(t) != a]
print(f"{len(after)}\t{len(after) - len(wrong)}\t{'; '.join(wrong[:3])}")
EOF

# move ACTION: moves.pdb through LibreOffice doing ACTION (none: opened and saved) and back.
move() {
  local action=$1 label="moves: $1"
  "$tool" to-xlsx moves.pdb trip.xlsx
  # LibreOffice now and then drops a connection: one more try before the edit counts as failed.
  if ! "$py" edit.py "$pipe" "$work/trip.xlsx" "$work/edited.xlsx" "$action" 2>edit.err &&
    ! "$py" edit.py "$pipe" "$work/trip.xlsx" "$work/edited.xlsx" "$action" 2>edit.err; then
    result "$label" "not edited" "$(tail -1 edit.err)"
    return
  fi
  if ! "$tool" to-pdb edited.xlsx moved.pdb 2>to-pdb.err; then
    result "$label" refused "$(tr '\n' ' ' <to-pdb.err | cut -c1-300)"
    return
  fi
  "$tool" "${separators[@]}" to-csv moves.pdb moves-old.csv
  "$tool" "${separators[@]}" to-csv moved.pdb moves-back.csv
  local cells kept wrong said
  IFS=$'\t' read -r cells kept wrong < <("$py" attributes.py moves-old.csv moves-back.csv)
  said=$(grep -o 'note: .* stand elsewhere.*' to-pdb.err | sed 's/^.*there: //' | cut -c1-200 || true)
  if [[ $kept != "$cells" ]]; then
    result "$label" "attributes moved" "$kept of $cells cells kept theirs: $wrong"
  elif grep -qiE 'delete|insert|put (it|them) back' to-pdb.err; then
    result "$label" "wrong advice" "$(tr '\n' ' ' <to-pdb.err | cut -c1-300)"
  elif [[ -z $said && $action != none ]]; then
    result "$label" "not said" "every cell kept its attribute, but to-pdb said nothing of the move"
  else
    result "$label" exact "$cells cells, each with its attribute${said:+; to-pdb: $said}"
  fi
}

for action in none insert-row:3 delete-row:3 insert-row:9 delete-row:8 insert-column:2 \
  delete-column:2 sort:2:8 copy-rows:2:3:12 copy-column:2:7; do
  move "$action"
done

# --- 4. open and save with no edit ------------------------------------------------------------
# resave PROGRAM ACTION IN OUT: PROGRAM (lo, gnumeric, openpyxl, pandas) opens IN, does ACTION
# (none; sheet-before for lo and openpyxl) and saves OUT as .xlsx.
resave() {
  local program=$1 action=$2 in=$3 out=$4
  case $program in
    lo) "$py" edit.py "$pipe" "$work/$in" "$work/$out" "$action" ;;
    gnumeric) ssconvert --export-type=Gnumeric_Excel:xlsx2 "$in" "$out" 2>/dev/null ;;
    openpyxl)
      "$py" - "$in" "$out" "$action" <<'EOF'
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
if sys.argv[3] == "sheet-before":
    book.create_sheet("Sheet2", 0)
book.save(sys.argv[2])
EOF
      ;;
    pandas)
      "$py" - "$in" "$out" <<'EOF'
import sys, pandas
sheets = pandas.read_excel(sys.argv[1], sheet_name=None, header=None, dtype=str,
                           keep_default_na=False)
with pandas.ExcelWriter(sys.argv[2], engine="openpyxl") as writer:
    for name, frame in sheets.items():
        frame.to_excel(writer, sheet_name=name, header=False, index=False)
EOF
      ;;
  esac
}

# unsettle.py IN.pdb OUT.pdb SEED: IN with carriage returns, CR LF, DEL, control characters
# and _xHHHH_ forms put into about a third of its texts (the database layout of sheet_db.h).
cat >unsettle.py <<'EOF'
import random, struct, sys
src, dst, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(seed)
data = open(src, "rb").read()
count = struct.unpack(">H", data[76:78])[0]
offsets = [struct.unpack(">I", data[78 + 8 * i:82 + 8 * i])[0] for i in range(count)] + [len(data)]
records = [data[offsets[i]:offsets[i + 1]] for i in range(count)]
pieces = [b"\r", b"\r\n", b"\n\r", b"\x7f", b"\x01", b"\x1b", b"_x0041_", b"_x000D_",
          b"_x0000_", b"_x005F_", b"_X00e9_", b"\x81"]
for i in range(3, count):
    head, text = records[i][:16], records[i][16:-1]
    if rng.random() < 0.35:
        at = rng.randrange(len(text) + 1)
        text = (text[:at] + rng.choice(pieces) + text[at:])[:4095]
        records[i] = head[:14] + struct.pack(">H", len(text) + 1) + text + b"\0"
offset = 78 + 8 * count + 2
entries = b""
for record in records:
    entries += struct.pack(">I", offset) + bytes(4)
    offset += len(record)
open(dst, "wb").write(data[:78] + entries + b"\0\0" + b"".join(records))
EOF

# same_bytes LABEL SHEET PROGRAM ACTION: SHEET.pdb through PROGRAM doing ACTION comes back as
# the same bytes; else returns 1, with the reason in same.log.
same_bytes() {
  local label=$1 sheet=$2 program=$3 action=$4
  "$tool" to-xlsx "$sheet.pdb" same.xlsx
  rm -f resaved.xlsx
  if ! resave "$program" "$action" same.xlsx resaved.xlsx 2>resave.err || [[ ! -s resaved.xlsx ]]; then
    echo "$label: $program did not save: $(tail -1 resave.err)" >>same.log
    return 1
  fi
  rm -rf back && mkdir back
  if ! "$tool" to-pdb resaved.xlsx "back/$sheet.pdb" 2>same.err; then
    echo "$label: to-pdb refused: $(tr '\n' ' ' <same.err | cut -c1-200)" >>same.log
    return 1
  fi
  if ! cmp -s "$sheet.pdb" "back/$sheet.pdb"; then
    echo "$label: differs; to-pdb said: $(tr '\n' ' ' <same.err | cut -c1-200)" >>same.log
    return 1
  fi
}

sheets=${TABREL_CHECK_SHEETS:-20}
programs=(lo openpyxl pandas)
command -v ssconvert >/dev/null && programs+=(gnumeric)
declare -A exact=()
: >same.log
for ((seed = 1; seed <= sheets; seed++)); do
  "$sheetgen" --rows $((5 + seed % 30)) --columns $((3 + seed % 12)) --seed "$seed" gen.csv
  "$tool" "${separators[@]}" -q to-pdb gen.csv plain.pdb
  "$py" unsettle.py plain.pdb "random$seed.pdb" "$seed"
  for program in "${programs[@]}"; do
    if same_bytes "random $seed" "random$seed" "$program" none; then
      exact[$program]=$((${exact[$program]:-0} + 1))
    fi
  done
done
for program in "${programs[@]}"; do
  n=${exact[$program]:-0}
  if ((n == sheets)); then
    result "random databases: $program opens and saves" exact "$n/$sheets byte for byte"
  else
    result "random databases: $program opens and saves" differs \
      "$n/$sheets byte for byte; $(grep -m1 "$program\|differs\|refused" same.log | cut -c1-200)"
  fi
done
for program in lo openpyxl; do
  : >same.log
  if same_bytes "sheet-before" budget "$program" sheet-before; then
    result "budget: $program inserts a worksheet in front" exact "the same bytes"
  else
    result "budget: $program inserts a worksheet in front" differs "$(cut -c1-200 same.log)"
  fi
done
# A text typed over a text: the edit alone comes back, and no advice to undo it.
over='awkward: "7" typed over the text "007"'
"$tool" to-xlsx awkward.pdb over.xlsx
rm -rf back want && mkdir back want
if "$py" edit.py "$pipe" "$work/over.xlsx" "$work/over-edited.xlsx" "cell:1:1:7" 2>edit.err &&
  "$tool" to-pdb over-edited.xlsx back/awkward.pdb 2>over.err; then
  "$tool" "${separators[@]}" to-csv awkward.pdb old.csv
  expect_csv old.csv 1 1 7 want.csv
  "$tool" "${separators[@]}" -q to-pdb --keep-from awkward.pdb want.csv want/awkward.pdb
  if grep -q -- --keep-spelling over.err; then
    result "$over" "advises --keep-spelling" "$(tr '\n' ' ' <over.err | cut -c1-200)"
  elif cmp -s want/awkward.pdb back/awkward.pdb; then
    result "$over" exact "only that cell differs"
  else
    result "$over" "silently changed" "$(tr '\n' ' ' <over.err | cut -c1-200)"
  fi
else
  result "$over" "not converted" "$(cat edit.err over.err | tr '\n' ' ' | cut -c1-200)"
fi

echo
echo "| check | outcome | detail |"
echo "|---|---|---|"
printf '%s\n' "${results[@]}"
echo
if ((failures)); then
  echo "$failures checks failed"
  exit 1
fi
echo "every check passed"

#!/usr/bin/python3
# Makes the workbook fixtures of this folder from budget.xlsx (the converter's own workbook of
# examples/budget.csv: to-pdb, then to-xlsx), stock.xlsx and rewrites.xlsx (the converter's
# own workbooks of sheets that this script writes), as LibreOffice, Gnumeric, openpyxl and pandas save
# them, with an edit or without. Needs LibreOffice (python3-uno, libreoffice-calc-nogui),
# Gnumeric (ssconvert), python3-openpyxl, python3-pandas and the tool (TABREL_CSV, or the
# native build's):
#
#   /usr/bin/python3 tests/data/xlsx/make-fixtures.py [FIXTURE...]
#
# Given fixtures, it makes those alone (the others stay as they are).
#
# Each fixture, and what was done to it in LibreOffice Calc before it was saved as .xlsx:
#   lo-changed-text.xlsx  A3 "Food" changed to "Groceries"
#   lo-inserted-row.xlsx  a row inserted above row 3, "Fuel" typed into its A3
#   lo-typed.xlsx         typed into the empty row 7: A7 1234.5, B7 2026-12-25 (a date), C7 15%,
#                         D7 TRUE, E7 =1/0 (a live formula whose value is an error), F7 =B2*2
#   lo-rich-text.xlsx     A1 "Item" made "Items here", its first five characters bold
#   lo-sheets.xlsx        a worksheet "Notes" inserted after the first, "see Budget" in its A1
#   lo-sheet-before.xlsx  a worksheet "Sheet2" inserted before the first (Insert Sheet, before
#                         the current sheet)
#   lo-sheet-copied.xlsx  the sheet copied to a worksheet "budget_2" after it
#   lo-rewrites.xlsx      rewrites.xlsx opened and saved as it is
#   lo-text-over-text.xlsx rewrites.xlsx with "7" typed over the text "007" in D2 and
#                         "typed" over the text of B1
# From stock.xlsx, the converter's workbook of a sheet whose cell (r, c) has the attribute
# 3840 + 16 r + c (made here from STOCK_ROWS with the tool: $TABREL_CSV, else the native
# build's), so that the attribute each cell comes back with tells which cell it was:
#   lo-stock-deleted-row.xlsx     row 3 deleted
#   lo-stock-sorted.xlsx          rows 2 to 4 sorted by column A
#   lo-stock-copied-rows.xlsx     rows 2 and 3 copied and pasted to rows 8 and 9
#   lo-stock-inserted-column.xlsx a column inserted before C, "box" typed into its C2
#   lo-stock-deleted-column.xlsx  column B deleted
#   lo-stock-one-cell-row.xlsx    a row inserted above the one-cell row 5
# and with openpyxl, from those workbooks:
#   py-budget-inserted-column.xlsx budget.xlsx after ws.insert_cols(3)
#   py-stock-copied-row.xlsx       row 2's values set into row 8, cell by cell
#   openpyxl-sheet-before.xlsx     budget.xlsx with wb.create_sheet("Sheet2", 0)
#   openpyxl-rewrites.xlsx         rewrites.xlsx loaded and saved as it is
# and with pandas:
#   pandas-rewrites.xlsx           every worksheet of rewrites.xlsx read with read_excel (texts)
#                                  and written with to_excel
# and by Gnumeric's ssconvert:
#   gnumeric-resaved.xlsx budget.xlsx opened and saved as it is
#   gnumeric-typed.xlsx   lo-typed.xlsx opened and saved as it is
#   gnumeric-rewrites.xlsx rewrites.xlsx opened and saved as it is
#
# rewrites.pdb holds texts that the spreadsheets change on their own (a carriage return before a
# line feed, DEL, control characters, _xHHHH_ written out in a text), the text "007", and a
# sheet record with the bit 0x08 of its byte 3 set.
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.lang import Locale
from com.sun.star.util.NumberFormat import DATE, LOGICAL, PERCENT

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.environ.get("TABREL_CSV") or os.path.join(HERE, "../../../build/native/cli/tabrel-csv")

# rewrites.pdb: (row, column, attribute, text) of its cells.
REWRITES = [
    (1, 1, 3840, b"Item"), (1, 2, 3856, b"a\r\nb"), (1, 3, 770, b"cr\ronly"),
    (1, 4, 3840, b"del\x7fx"), (2, 1, 4000, b"lit_x0041_"), (2, 2, 3840, b"a_x000D_b"),
    (2, 3, 3841, b"_x0000_"), (2, 4, 3842, b"007"), (3, 1, 3843, b"\x7f"),
    (3, 2, 3844, b"plain"), (3, 3, 3845, b"ctl\x01\x1b"), (3, 4, 3846, b"\r\n"),
]


def write_rewrites_pdb(path):
    # The sheet database layout: header, record list, a 2-byte gap, the records.
    body = bytes.fromhex("001e0008000e002b000c") + bytes(4) + struct.pack(">H", len(REWRITES))
    body += bytes.fromhex("00010001") + bytes(32)
    records = [b"\0\0" + body, b"\0\1", b"\1\0"]
    for row, column, attribute, text in REWRITES:
        records.append(bytes([row, column]) + struct.pack("<i", attribute) + bytes(8) +
                       struct.pack(">H", len(text) + 1) + text + b"\0")
    header = b"rewrites".ljust(32, b"\0") + struct.pack(
        ">HHIIIIII", 8, 30, 0x361D5475, 0x361D5475, 0, 0, 0, 0) + b"DataTbRl" + struct.pack(
            ">IIH", 0, 0, len(records))
    offset = len(header) + 8 * len(records) + 2
    entries = b""
    for record in records:
        entries += struct.pack(">I", offset) + bytes(4)
        offset += len(record)
    with open(path, "wb") as f:
        f.write(header + entries + b"\0\0" + b"".join(records))


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(profile):
    office = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--norestore",
         "-env:UserInstallation=file://" + profile,
         "--accept=socket,host=127.0.0.1,port=2083;urp;"])
    resolver = uno.getComponentContext().ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", uno.getComponentContext())
    for _ in range(100):
        try:
            context = resolver.resolve(
                "uno:socket,host=127.0.0.1,port=2083;urp;StarOffice.ComponentContext")
            desktop = context.ServiceManager.createInstanceWithContext(
                "com.sun.star.frame.Desktop", context)
            return office, desktop
        except Exception:
            time.sleep(0.3)
    office.kill()
    sys.exit("LibreOffice did not start")


def edit(desktop, name, change, source="budget.xlsx", filter_name="Calc MS Excel 2007 XML"):
    url = uno.systemPathToFileUrl(os.path.join(HERE, source))
    doc = desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
    change(doc)
    out = uno.systemPathToFileUrl(os.path.join(HERE, name))
    doc.storeToURL(out, (prop("FilterName", filter_name),))
    doc.close(True)


def changed_text(doc):
    doc.Sheets.getByIndex(0).getCellRangeByName("A3").setString("Groceries")


def inserted_row(doc):
    sheet = doc.Sheets.getByIndex(0)
    sheet.Rows.insertByIndex(2, 1)
    sheet.getCellRangeByName("A3").setString("Fuel")


def typed(doc):
    # Typed in by a user, Calc gives each its format; through UNO the format is set as Calc
    # would set it.
    sheet = doc.Sheets.getByIndex(0)
    formats = doc.NumberFormats
    locale = Locale()

    def typed_as(ref, text, kind):
        cell = sheet.getCellRangeByName(ref)
        cell.setFormula(text)
        cell.NumberFormat = formats.getStandardFormat(kind, locale)

    sheet.getCellRangeByName("A7").setFormula("1234.5")
    typed_as("B7", "2026-12-25", DATE)
    typed_as("C7", "15%", PERCENT)
    typed_as("D7", "TRUE", LOGICAL)
    sheet.getCellRangeByName("E7").setFormula("=1/0")
    sheet.getCellRangeByName("F7").setFormula("=B2*2")


def rich_text(doc):
    cell = doc.Sheets.getByIndex(0).getCellRangeByName("A1")
    cell.setString("Items here")
    cursor = cell.createTextCursor()
    cursor.gotoStart(False)
    cursor.goRight(5, True)
    cursor.CharWeight = 150.0


def sheets(doc):
    doc.Sheets.insertNewByName("Notes", 1)
    doc.Sheets.getByName("Notes").getCellRangeByName("A1").setString("see Budget")


STOCK_ROWS = ["Item,Qty,Price,Total", "Nails,007,0.10,=B2*C2", "Screws,12,0.05,=B3*C3",
              "Bolts,3,0.25,=B4*C4", "Glue", "Sum,=SUM(B2:B4),,=SUM(D2:D4)"]


def make_stock(work):
    lines = []
    for line in range(1, 513):
        if line <= len(STOCK_ROWS):
            lines.append(STOCK_ROWS[line - 1])
        elif line == 256:
            lines.append("=0/0,=0/0,=0/0")
        elif 259 <= line < 259 + len(STOCK_ROWS):
            row = line - 258
            lines.append(",".join("=%d/0" % (3840 + 16 * row + column) for column in range(1, 5)))
        else:
            lines.append("")
    csv = os.path.join(work, "stock.csv")
    with open(csv, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    pdb = os.path.join(work, "Stock.pdb")
    separators = ["--list-separator", ",", "--decimal-symbol", "."]
    subprocess.run([TOOL, "-q"] + separators + ["to-pdb", csv, pdb], check=True)
    subprocess.run([TOOL, "-q", "to-xlsx", pdb, os.path.join(HERE, "stock.xlsx")], check=True)


def deleted_row(doc):
    doc.Sheets.getByIndex(0).Rows.removeByIndex(2, 1)


def sorted_rows(doc):
    sheet = doc.Sheets.getByIndex(0)
    rows = sheet.getCellRangeByName("A2:D4")
    field = uno.createUnoStruct("com.sun.star.table.TableSortField")
    field.Field = 0
    field.IsAscending = True
    rows.sort((prop("SortFields", uno.Any("[]com.sun.star.table.TableSortField", (field,))),
               prop("ContainsHeader", False)))


def copied_rows(doc):
    sheet = doc.Sheets.getByIndex(0)
    target = sheet.getCellRangeByName("A8").CellAddress
    sheet.copyRange(target, sheet.getCellRangeByName("A2:D3").RangeAddress)


def inserted_column(doc):
    sheet = doc.Sheets.getByIndex(0)
    sheet.Columns.insertByIndex(2, 1)
    sheet.getCellRangeByName("C2").setString("box")


def deleted_column(doc):
    doc.Sheets.getByIndex(0).Columns.removeByIndex(1, 1)


def one_cell_row(doc):
    doc.Sheets.getByIndex(0).Rows.insertByIndex(4, 1)


def openpyxl_inserted_column(source, target):
    import openpyxl
    book = openpyxl.load_workbook(source)
    book.worksheets[0].insert_cols(3)
    book.save(target)


def openpyxl_copied_row(source, target):
    import openpyxl
    book = openpyxl.load_workbook(source)
    sheet = book.worksheets[0]
    for column in "ABCD":
        sheet[column + "8"] = sheet[column + "2"].value
    book.save(target)


def sheet_before(doc):
    doc.Sheets.insertNewByName("Sheet2", 0)


def sheet_copied(doc):
    doc.Sheets.copyByName("budget", "budget_2", 1)


def unchanged(doc):
    pass


def text_over_text(doc):
    sheet = doc.Sheets.getByIndex(0)
    sheet.getCellRangeByName("D2").setString("7")
    sheet.getCellRangeByName("B1").setString("typed")


def openpyxl_sheet_before(source, target):
    import openpyxl
    book = openpyxl.load_workbook(source)
    book.create_sheet("Sheet2", 0)
    book.save(target)


def openpyxl_resaved(source, target):
    import openpyxl
    openpyxl.load_workbook(source).save(target)


def pandas_resaved(source, target):
    import pandas
    sheets = pandas.read_excel(source, sheet_name=None, header=None, dtype=str,
                               keep_default_na=False)
    with pandas.ExcelWriter(target, engine="openpyxl") as writer:
        for name, frame in sheets.items():
            frame.to_excel(writer, sheet_name=name, header=False, index=False)


LIBREOFFICE = {
    "lo-changed-text.xlsx": (changed_text, "budget.xlsx"),
    "lo-inserted-row.xlsx": (inserted_row, "budget.xlsx"),
    "lo-typed.xlsx": (typed, "budget.xlsx"),
    "lo-rich-text.xlsx": (rich_text, "budget.xlsx"),
    "lo-sheets.xlsx": (sheets, "budget.xlsx"),
    "lo-sheet-before.xlsx": (sheet_before, "budget.xlsx"),
    "lo-sheet-copied.xlsx": (sheet_copied, "budget.xlsx"),
    "lo-rewrites.xlsx": (unchanged, "rewrites.xlsx"),
    "lo-text-over-text.xlsx": (text_over_text, "rewrites.xlsx"),
    "lo-stock-deleted-row.xlsx": (deleted_row, "stock.xlsx"),
    "lo-stock-sorted.xlsx": (sorted_rows, "stock.xlsx"),
    "lo-stock-copied-rows.xlsx": (copied_rows, "stock.xlsx"),
    "lo-stock-inserted-column.xlsx": (inserted_column, "stock.xlsx"),
    "lo-stock-deleted-column.xlsx": (deleted_column, "stock.xlsx"),
    "lo-stock-one-cell-row.xlsx": (one_cell_row, "stock.xlsx"),
}
GNUMERIC = {
    "gnumeric-resaved.xlsx": "budget.xlsx",
    "gnumeric-typed.xlsx": "lo-typed.xlsx",
    "gnumeric-rewrites.xlsx": "rewrites.xlsx",
}
PYTHON = {
    "py-budget-inserted-column.xlsx": (openpyxl_inserted_column, "budget.xlsx"),
    "py-stock-copied-row.xlsx": (openpyxl_copied_row, "stock.xlsx"),
    "openpyxl-sheet-before.xlsx": (openpyxl_sheet_before, "budget.xlsx"),
    "openpyxl-rewrites.xlsx": (openpyxl_resaved, "rewrites.xlsx"),
    "pandas-rewrites.xlsx": (pandas_resaved, "rewrites.xlsx"),
}


def with_office(work):
    """Runs work(desktop, profile) with LibreOffice started on a profile of its own."""
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    office, desktop = connect(profile)
    try:
        work(desktop, profile)
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        office.wait(timeout=30)
        shutil.rmtree(profile, ignore_errors=True)


def main():
    every = ["stock.xlsx", "rewrites.xlsx"] + list(LIBREOFFICE) + list(GNUMERIC) + list(PYTHON)
    wanted = sys.argv[1:] or every
    unknown = [name for name in wanted if name not in every]
    if unknown:
        sys.exit("no such fixture: " + ", ".join(unknown))
    scratch = tempfile.mkdtemp(prefix="fixtures-")
    try:
        if "stock.xlsx" in wanted:
            make_stock(scratch)
        if "rewrites.xlsx" in wanted:
            database = os.path.join(scratch, "rewrites.pdb")
            write_rewrites_pdb(database)
            subprocess.run([TOOL, "to-xlsx", database, os.path.join(HERE, "rewrites.xlsx")],
                           check=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    def office_edits(desktop, profile):
        for name in wanted:
            if name in LIBREOFFICE:
                change, source = LIBREOFFICE[name]
                edit(desktop, name, change, source)

    if any(name in LIBREOFFICE for name in wanted):
        with_office(office_edits)
    for name in wanted:
        if name in GNUMERIC:
            subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:xlsx2",
                            os.path.join(HERE, GNUMERIC[name]), os.path.join(HERE, name)],
                           check=True, stderr=subprocess.DEVNULL)
        elif name in PYTHON:
            make, source = PYTHON[name]
            make(os.path.join(HERE, source), os.path.join(HERE, name))


if __name__ == "__main__":
    main()

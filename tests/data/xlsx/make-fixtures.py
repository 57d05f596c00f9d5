#!/usr/bin/python3
# Makes the workbook fixtures of this folder from budget.xlsx (the converter's own workbook of
# examples/budget.csv: to-pdb, then to-xlsx), as LibreOffice and Gnumeric save them after an
# edit. Needs LibreOffice (python3-uno, libreoffice-calc-nogui) and Gnumeric (ssconvert):
#
#   /usr/bin/python3 tests/data/xlsx/make-fixtures.py
#
# Each fixture, and what was done to it in LibreOffice Calc before it was saved as .xlsx:
#   lo-changed-text.xlsx  A3 "Food" changed to "Groceries"
#   lo-inserted-row.xlsx  a row inserted above row 3, "Fuel" typed into its A3
#   lo-typed.xlsx         typed into the empty row 7: A7 1234.5, B7 2026-12-25 (a date), C7 15%,
#                         D7 TRUE, E7 =1/0 (a live formula whose value is an error), F7 =B2*2
#   lo-rich-text.xlsx     A1 "Item" made "Items here", its first five characters bold
#   lo-sheets.xlsx        a worksheet "Notes" inserted after the first, "see Budget" in its A1
# From stock.xlsx, the converter's workbook of a sheet whose cell (r, c) has the attribute
# 3840 + 16 r + c (made here from STOCK_ROWS with the tool: $TABREL_CSV, else the native
# build's), so that the attribute each cell comes back with tells which cell it was:
#   lo-stock-deleted-row.xlsx     row 3 deleted
#   lo-stock-sorted.xlsx          rows 2 to 4 sorted by column A
#   lo-stock-copied-rows.xlsx     rows 2 and 3 copied and pasted to rows 8 and 9
#   lo-stock-inserted-column.xlsx a column inserted before C, "box" typed into its C2
#   lo-stock-deleted-column.xlsx  column B deleted
#   lo-stock-one-cell-row.xlsx    a row inserted above the one-cell row 5
# and with openpyxl:
#   py-budget-inserted-column.xlsx budget.xlsx after ws.insert_cols(3)
#   py-stock-copied-row.xlsx       row 2's values set into row 8, cell by cell
# and by Gnumeric's ssconvert:
#   gnumeric-resaved.xlsx budget.xlsx opened and saved as it is
#   gnumeric-typed.xlsx   lo-typed.xlsx opened and saved as it is
import os
import shutil
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.lang import Locale
from com.sun.star.util.NumberFormat import DATE, LOGICAL, PERCENT

HERE = os.path.dirname(os.path.abspath(__file__))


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


def edit(desktop, name, change, source="budget.xlsx"):
    url = uno.systemPathToFileUrl(os.path.join(HERE, source))
    doc = desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
    change(doc)
    out = uno.systemPathToFileUrl(os.path.join(HERE, name))
    doc.storeToURL(out, (prop("FilterName", "Calc MS Excel 2007 XML"),))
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
    tool = os.environ.get("TABREL_CSV") or os.path.join(HERE, "../../../build/native/cli/tabrel-csv")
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
    subprocess.run([tool, "-q"] + separators + ["to-pdb", csv, pdb], check=True)
    subprocess.run([tool, "-q", "to-xlsx", pdb, os.path.join(HERE, "stock.xlsx")], check=True)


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


def openpyxl_edits():
    import openpyxl
    book = openpyxl.load_workbook(os.path.join(HERE, "budget.xlsx"))
    book.worksheets[0].insert_cols(3)
    book.save(os.path.join(HERE, "py-budget-inserted-column.xlsx"))
    book = openpyxl.load_workbook(os.path.join(HERE, "stock.xlsx"))
    sheet = book.worksheets[0]
    for column in "ABCD":
        sheet[column + "8"] = sheet[column + "2"].value
    book.save(os.path.join(HERE, "py-stock-copied-row.xlsx"))


def main():
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    office, desktop = connect(profile)
    try:
        edit(desktop, "lo-changed-text.xlsx", changed_text)
        edit(desktop, "lo-inserted-row.xlsx", inserted_row)
        edit(desktop, "lo-typed.xlsx", typed)
        edit(desktop, "lo-rich-text.xlsx", rich_text)
        edit(desktop, "lo-sheets.xlsx", sheets)
        make_stock(profile)
        for name, change in (("lo-stock-deleted-row.xlsx", deleted_row),
                             ("lo-stock-sorted.xlsx", sorted_rows),
                             ("lo-stock-copied-rows.xlsx", copied_rows),
                             ("lo-stock-inserted-column.xlsx", inserted_column),
                             ("lo-stock-deleted-column.xlsx", deleted_column),
                             ("lo-stock-one-cell-row.xlsx", one_cell_row)):
            edit(desktop, name, change, "stock.xlsx")
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        office.wait(timeout=30)
        shutil.rmtree(profile, ignore_errors=True)
    openpyxl_edits()
    for source, target in (("budget.xlsx", "gnumeric-resaved.xlsx"),
                           ("lo-typed.xlsx", "gnumeric-typed.xlsx")):
        subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:xlsx2",
                        os.path.join(HERE, source), os.path.join(HERE, target)],
                       check=True, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()

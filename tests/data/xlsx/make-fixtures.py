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


def edit(desktop, name, change, filter_name="Calc MS Excel 2007 XML"):
    url = uno.systemPathToFileUrl(os.path.join(HERE, "budget.xlsx"))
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


def save_edited(fixtures, filter_name="Calc MS Excel 2007 XML"):
    """Saves each (name, change) of fixtures: budget.xlsx after the change, in that filter."""
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    office, desktop = connect(profile)
    try:
        for name, change in fixtures:
            edit(desktop, name, change, filter_name)
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        office.wait(timeout=30)
        shutil.rmtree(profile, ignore_errors=True)


def main():
    save_edited((("lo-changed-text.xlsx", changed_text), ("lo-inserted-row.xlsx", inserted_row),
                 ("lo-typed.xlsx", typed), ("lo-rich-text.xlsx", rich_text),
                 ("lo-sheets.xlsx", sheets)))
    for source, target in (("budget.xlsx", "gnumeric-resaved.xlsx"),
                           ("lo-typed.xlsx", "gnumeric-typed.xlsx")):
        subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:xlsx2",
                        os.path.join(HERE, source), os.path.join(HERE, target)],
                       check=True, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
# Makes the OpenDocument fixtures (.ods) of this folder from budget.xlsx (and stock.xlsx, which
# make-fixtures.py writes with the tool), as LibreOffice saves
# them in its own format after the same edits as the workbook fixtures of make-fixtures.py
# (whose edits and LibreOffice connection this script takes), so that a test can set each
# against its .xlsx twin. Needs LibreOffice (python3-uno, libreoffice-calc-nogui):
#
#   /usr/bin/python3 tests/data/xlsx/make-ods-fixtures.py
#
# Each fixture, and what was done to budget.xlsx in LibreOffice Calc before it was saved as .ods:
#   lo-untouched.ods     nothing
#   lo-changed-text.ods  as lo-changed-text.xlsx (A3 "Food" changed to "Groceries")
#   lo-inserted-row.ods  as lo-inserted-row.xlsx (a row inserted above row 3, "Fuel" in A3)
#   lo-typed.ods         as lo-typed.xlsx (a number, a date, a percentage, a truth value and
#                        two formulas typed into row 7)
#   lo-rich-text.ods     as lo-rich-text.xlsx (A1 "Items here", partly bold)
#   lo-sheets.ods        as lo-sheets.xlsx (a worksheet "Notes" after the first)
#   lo-stock-sorted.ods, lo-stock-copied-rows.ods, lo-stock-inserted-column.ods
#                        as their .xlsx twins: stock.xlsx's rows 2 to 4 sorted, rows 2 and 3
#                        copied to row 8, a column inserted before C with "box" in C2
#   lo-texts.ods         texts typed into row 8 that OpenDocument writes with its own elements
#                        (spaces, a tab, line breaks, empty lines), and A1:B1 merged, which
#                        leaves B1 "Jan" a covered cell
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# The texts of lo-texts.ods, A8 onwards; the test holds the same list.
TEXTS = [" lead", "trail ", "two  spaces", "tab\there", "line\nbreak", "a\n\nb", "x \n y",
         "   "]


def workbook_fixtures():
    spec = importlib.util.spec_from_file_location(
        "make_fixtures", os.path.join(HERE, "make-fixtures.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def untouched(doc):
    pass


def texts(doc):
    sheet = doc.Sheets.getByIndex(0)
    for column, text in enumerate(TEXTS):
        sheet.getCellByPosition(column, 7).setString(text)
    sheet.getCellRangeByName("A1:B1").merge(True)


def main():
    made = workbook_fixtures()
    fixtures = (("lo-untouched.ods", untouched), ("lo-changed-text.ods", made.changed_text),
                ("lo-inserted-row.ods", made.inserted_row), ("lo-typed.ods", made.typed),
                ("lo-rich-text.ods", made.rich_text), ("lo-sheets.ods", made.sheets),
                ("lo-texts.ods", texts))
    stock = (("lo-stock-sorted.ods", made.sorted_rows),
             ("lo-stock-copied-rows.ods", made.copied_rows),
             ("lo-stock-inserted-column.ods", made.inserted_column))

    def save(desktop, profile):
        for name, change in fixtures:
            made.edit(desktop, name, change, filter_name="calc8")
        for name, change in stock:
            made.edit(desktop, name, change, "stock.xlsx", "calc8")

    made.with_office(save)


if __name__ == "__main__":
    main()

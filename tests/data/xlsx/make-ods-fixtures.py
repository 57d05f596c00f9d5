#!/usr/bin/python3
# Makes the OpenDocument fixtures (.ods) of this folder: LibreOffice's own format, saved after
# the same edits of the same workbooks as the workbook fixtures of make-fixtures.py (whose
# edits, workbooks and LibreOffice connection this script takes), so that a test can set each
# against its .xlsx twin. Needs LibreOffice (python3-uno, libreoffice-calc-nogui), and the
# workbooks that make-fixtures.py writes:
#
#   /usr/bin/python3 tests/data/xlsx/make-ods-fixtures.py
#
# Each fixture, and what was done in LibreOffice Calc before it was saved as .ods:
#   lo-untouched.ods     nothing, to budget.xlsx
#   lo-texts.ods         texts typed into budget.xlsx's row 8 that OpenDocument writes with its
#                        own elements (spaces, a tab, line breaks, empty lines), and A1:B1
#                        merged, which leaves B1 "Jan" a covered cell
#   lo-sheet-before-far.ods  a worksheet inserted before the sheet, as lo-sheet-before.xlsx,
#                        with "far" in its A300, below the rows a sheet has
#   lo-NAME.ods          for each lo-NAME.xlsx of TWINS, its edit of its workbook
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


TWINS = ["lo-changed-text.xlsx", "lo-inserted-row.xlsx", "lo-typed.xlsx", "lo-rich-text.xlsx",
         "lo-sheets.xlsx", "lo-sheet-before.xlsx", "lo-sheet-copied.xlsx", "lo-rewrites.xlsx",
         "lo-text-over-text.xlsx", "lo-stock-sorted.xlsx", "lo-stock-copied-rows.xlsx",
         "lo-stock-inserted-column.xlsx"]


def main():
    made = workbook_fixtures()

    def sheet_before_far(doc):
        made.sheet_before(doc)
        doc.Sheets.getByIndex(0).getCellRangeByName("A300").setString("far")

    fixtures = [("lo-untouched.ods", untouched, "budget.xlsx"),
                ("lo-texts.ods", texts, "budget.xlsx"),
                ("lo-sheet-before-far.ods", sheet_before_far, "budget.xlsx")]
    for twin in TWINS:
        change, source = made.LIBREOFFICE[twin]
        fixtures.append((twin[:-len(".xlsx")] + ".ods", change, source))

    def save(desktop, profile):
        for name, change, source in fixtures:
            made.edit(desktop, name, change, source, "calc8")

    made.with_office(save)


if __name__ == "__main__":
    main()

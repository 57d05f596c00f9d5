"""The peers of bench/workbook.sh: Python's workbook libraries on the same sheet.

  workbook_peers.py xlsxwriter CSV XLSX        every field of CSV as a text cell (shared texts)
  workbook_peers.py openpyxl-write CSV XLSX    the same with openpyxl's write-only workbook
  workbook_peers.py openpyxl-read XLSX         every cell of every worksheet, read-only
"""
import csv
import sys


def rows_of(path):
    with open(path, newline="", encoding="cp1252") as f:
        yield from csv.reader(f)


def main(mode, *paths):
    if mode == "xlsxwriter":
        import xlsxwriter

        book = xlsxwriter.Workbook(paths[1])
        sheet = book.add_worksheet()
        for r, row in enumerate(rows_of(paths[0])):
            for c, text in enumerate(row):
                if text:
                    sheet.write_string(r, c, text)
        book.close()
    elif mode == "openpyxl-write":
        import openpyxl

        book = openpyxl.Workbook(write_only=True)
        sheet = book.create_sheet()
        for row in rows_of(paths[0]):
            sheet.append(row)
        book.save(paths[1])
    elif mode == "openpyxl-read":
        import openpyxl

        book = openpyxl.load_workbook(paths[0], read_only=True)
        cells = 0
        for sheet in book.worksheets:
            for row in sheet.iter_rows(values_only=True):
                cells += sum(1 for value in row if value is not None)
        book.close()
        print(cells)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(*sys.argv[1:])

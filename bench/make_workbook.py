#!/usr/bin/env python3
"""Writes the workbooks that bench/workbook_read.sh reads: a full sheet (254 x 254) of inline
texts, each of the most characters a cell holds (4095), as a spreadsheet made elsewhere would
(one worksheet, no shared texts).

    bench/make_workbook.py full OUT.xlsx      distinct texts of letters, digits and spaces
    bench/make_workbook.py escapes OUT.xlsx   every character written as the escape _x0041_:
                                              about 3 MB of archive that inflates to 1.9 GB

Deterministic: the same bytes on every run. Python's standard library only.
"""
import random
import sys
import zipfile

ROWS = COLUMNS = 254
TEXT = 4095
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELATIONSHIPS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PACKAGE = "http://schemas.openxmlformats.org/package/2006"


def column_letters(n):
    letters = ""
    while n:
        n, rest = divmod(n - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters


def main():
    kind, out = sys.argv[1], sys.argv[2]
    if kind not in ("full", "escapes"):
        sys.exit("usage: make_workbook.py full|escapes OUT.xlsx")
    alphabet = bytes(b"abcdefghijklmnopqrstuvwxyz0123456789 " * 7)[:256]
    table = bytes.maketrans(bytes(range(256)), alphabet)
    random_bytes = random.Random(1).randbytes
    escapes = b"_x0041_" * TEXT
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as book:
        book.writestr("[Content_Types].xml",
                      f'<?xml version="1.0"?><Types xmlns="{PACKAGE}/content-types"/>')
        book.writestr("xl/workbook.xml",
                      f'<workbook xmlns="{MAIN}" xmlns:r="{RELATIONSHIPS}"><sheets>'
                      '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
        book.writestr("xl/_rels/workbook.xml.rels",
                      f'<Relationships xmlns="{PACKAGE}/relationships"><Relationship Id="rId1" '
                      f'Type="{RELATIONSHIPS}/worksheet" Target="worksheets/sheet1.xml"/>'
                      '</Relationships>')
        with book.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as sheet:
            sheet.write(f'<worksheet xmlns="{MAIN}"><sheetData>'.encode())
            for row in range(1, ROWS + 1):
                cells = [f'<row r="{row}">'.encode()]
                for column in range(1, COLUMNS + 1):
                    text = escapes if kind == "escapes" else random_bytes(TEXT).translate(table)
                    cells.append(f'<c r="{column_letters(column)}{row}" t="inlineStr"><is><t>'
                                 .encode() + text + b"</t></is></c>")
                cells.append(b"</row>")
                sheet.write(b"".join(cells))
            sheet.write(b"</sheetData></worksheet>")


if __name__ == "__main__":
    main()

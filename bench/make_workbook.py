#!/usr/bin/env python3
"""Writes the workbooks that bench/workbook_read.sh reads: a full sheet (254 x 254) of inline
texts, each of the most characters a cell holds (4095), as a spreadsheet made elsewhere would
(one worksheet, no shared texts).

    bench/make_workbook.py full OUT.xlsx      distinct texts of letters, digits and spaces
    bench/make_workbook.py escapes OUT.xlsx   every character written as the escape _x0041_:
                                              about 3 MB of archive that inflates to 1.9 GB
    bench/make_workbook.py ods OUT.ods        the full sheet as an OpenDocument spreadsheet
    bench/make_workbook.py repeats OUT.ods    an OpenDocument spreadsheet whose second
                                              worksheet repeats a text over every row and
                                              column a spreadsheet has (a few hundred bytes)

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


ODS_NAMESPACES = (
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')


def write_ods(out, write_tables):
    """An OpenDocument spreadsheet whose office:spreadsheet write_tables(part) fills."""
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as book:
        book.writestr(zipfile.ZipInfo("mimetype"),
                      "application/vnd.oasis.opendocument.spreadsheet", zipfile.ZIP_STORED)
        with book.open("content.xml", "w", force_zip64=True) as part:
            part.write(f'<office:document-content {ODS_NAMESPACES}><office:body>'
                       '<office:spreadsheet>'.encode())
            write_tables(part)
            part.write(b"</office:spreadsheet></office:body></office:document-content>")


def main():
    kind, out = sys.argv[1], sys.argv[2]
    if kind not in ("full", "escapes", "ods", "repeats"):
        sys.exit("usage: make_workbook.py full|escapes|ods|repeats OUT")
    alphabet = bytes(b"abcdefghijklmnopqrstuvwxyz0123456789 " * 7)[:256]
    table = bytes.maketrans(bytes(range(256)), alphabet)
    random_bytes = random.Random(1).randbytes
    if kind == "ods":
        def sheet(part):
            part.write(b'<table:table table:name="Sheet1">')
            for _ in range(ROWS):
                part.write(b"<table:table-row>" + b"".join(
                    b'<table:table-cell office:value-type="string"><text:p>' +
                    random_bytes(TEXT).translate(table).replace(b"  ", b" x") +
                    b"</text:p></table:table-cell>" for _ in range(COLUMNS)) +
                    b"</table:table-row>")
            part.write(b"</table:table>")
        write_ods(out, sheet)
        return
    if kind == "repeats":
        def repeated(part):
            part.write(b'<table:table table:name="Sheet1"><table:table-row><table:table-cell '
                       b'office:value-type="string"><text:p>a</text:p></table:table-cell>'
                       b'</table:table-row></table:table><table:table table:name="Tabrel sheet '
                       b'data"><table:table-row table:number-rows-repeated="1048576">'
                       b'<table:table-cell table:number-columns-repeated="16384" '
                       b'office:value-type="string"><text:p>' + b"x" * TEXT +
                       b"</text:p></table:table-cell></table:table-row></table:table>")
        write_ods(out, repeated)
        return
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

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
    bench/make_workbook.py copies IN.xlsx N OUT.xlsx|OUT.ods
                                              the workbook IN as to-xlsx writes it with its
                                              sheet N times over, the copies after it (as
                                              .ods: its worksheets as tables, texts inline)

Deterministic: the same bytes on every run. Python's standard library only.
"""
import html
import random
import re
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


def write_copies(source, copies, out):
    """The workbook source (to-xlsx's) with its first worksheet copies times over."""
    with zipfile.ZipFile(source) as book:
        names = book.namelist()
        if out.endswith(".ods"):
            strings = [html.unescape(text).encode() for text in re.findall(
                r"<si><t[^>]*>(.*?)</t></si>", book.read("xl/sharedStrings.xml").decode(),
                re.S)]
            workbook = book.read("xl/workbook.xml").decode()
            tables = re.findall(r'<sheet name="([^"]*)"', workbook)

            def table(part, name, worksheet):
                part.write(b'<table:table table:name="' + name.encode() + b'">')
                xml = book.read(worksheet).decode()
                for row in re.finditer(r'<row r="(\d+)">(.*?)</row>', xml):
                    cells = {}
                    for ref, index in re.findall(r'<c r="([A-Z]+)\d+"[^>]*><v>(\d+)</v></c>',
                                                 row.group(2)):
                        number = 0
                        for letter in ref:
                            number = number * 26 + ord(letter) - 64
                        cells[number] = strings[int(index)]
                    part.write(b'<table:table-row>')
                    for column in range(1, max(cells) + 1):
                        text = cells.get(column)
                        part.write(b"<table:table-cell/>" if text is None else
                                   b'<table:table-cell office:value-type="string"><text:p>' +
                                   html.escape(text.decode(), False).encode() +
                                   b"</text:p></table:table-cell>")
                    part.write(b"</table:table-row>")
                    # rows are consecutive in to-xlsx's worksheets
                part.write(b"</table:table>")

            def all_tables(part):
                for copy in range(copies):
                    table(part, tables[0] + ("" if copy == 0 else f" {copy + 1}"),
                          "xl/worksheets/sheet1.xml")
                table(part, tables[1], "xl/worksheets/sheet2.xml")
            write_ods(out, all_tables)
            return
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as copy_book:
            for name in names:
                data = book.read(name)
                if name == "xl/workbook.xml":
                    first = re.search(rb'<sheet name="([^"]*)" sheetId="1" r:id="rId1"/>', data)
                    more = b"".join(b'<sheet name="' + first.group(1) + b" %d" % n +
                                    b'" sheetId="%d" r:id="rCopy%d"/>' % (n + 10, n)
                                    for n in range(2, copies + 1))
                    data = data.replace(first.group(0), first.group(0) + more)
                elif name == "xl/_rels/workbook.xml.rels":
                    more = b"".join(
                        b'<Relationship Id="rCopy%d" Type="%s/worksheet" '
                        b'Target="worksheets/copy%d.xml"/>' % (n, RELATIONSHIPS.encode(), n)
                        for n in range(2, copies + 1))
                    data = data.replace(b"</Relationships>", more + b"</Relationships>")
                copy_book.writestr(name, data)
            sheet = book.read("xl/worksheets/sheet1.xml")
            for n in range(2, copies + 1):
                copy_book.writestr(f"xl/worksheets/copy{n}.xml", sheet)


def main():
    if sys.argv[1:2] == ["copies"] and len(sys.argv) == 5:
        write_copies(sys.argv[2], int(sys.argv[3]), sys.argv[4])
        return
    kind, out = sys.argv[1], sys.argv[2]
    if kind not in ("full", "escapes", "ods", "repeats"):
        sys.exit("usage: make_workbook.py full|escapes|ods|repeats OUT, "
                 "or copies IN.xlsx N OUT")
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

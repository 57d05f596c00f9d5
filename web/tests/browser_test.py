#!/usr/bin/python3
"""The page in a real browser (Debian's headless Chromium through chromedriver): files chosen
and dropped, both directions with every option, the bytes of each download against what
tabrel-csv writes from the same input, the messages and warnings against the tool's, the
preview's cells, attributes and details, the keyboard, a phone-sized screen, and the size
budget of the page's files.

    TABREL_SITE=build/web/site TABREL_CSV=build/native/cli/tabrel-csv \
    TABREL_SHEETGEN=build/native/bench/sheetgen /usr/bin/python3 web/tests/browser_test.py
"""

import csv
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_driver import Page, SiteServer  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Absolute: the tool runs in a folder of its own.
SITE = os.path.abspath(os.environ.get("TABREL_SITE", os.path.join(ROOT, "build/web/site")))
TOOL = os.path.abspath(os.environ.get("TABREL_CSV", os.path.join(ROOT, "build/native/cli/tabrel-csv")))
SHEETGEN = os.path.abspath(os.environ.get("TABREL_SHEETGEN",
                                          os.path.join(ROOT, "build/native/bench/sheetgen")))
BUDGET_CSV = os.path.join(ROOT, "examples/budget.csv")
# The page runs the whole tool, every check and message included: 400 KB until the checks that
# name what would change a sheet (separator, moved rows and columns, spellings, fixed lines off
# their place, decimal symbol, cell order) brought it to about 430 KB; editing in the grid (the
# editor, undo and redo, the writer of the edited cells in the module) and the worker that
# runs the conversions to about 470 KB, and the workbook commands of the tool (whose libraries are
# in the second module) and the page's workbook choice to about 480 KB; the tool's refusal of
# other programs' files by their first bytes (about 3.5 KB), of an output that looks like a
# second input, its names for misspelled options and commands and the copy's watch of the CSV
# lines to about 492 KB; the names of OpenDocument files by their media type about 2 KB more;
# the tool's side of the workbook route's sheet told by its cells (the spreadsheets' own changes
# of texts undone on the pairs the comparison makes, their notes, info of a workbook, texts from
# a workbook shown with their control characters escaped) to about 507 KB; separators taken as
# characters of Windows-1252 and named as characters, and the note of texts that hold a
# separator which does not come back from the CSV file, about 4 KB more; the tool's diff and show
# commands (the comparison of two sheets, which the page is to use for what changed before a
# download, and their words) and the choice of a workbook's sheet cell by cell to about 545 KB;
# the grid's selection, its copy and paste of blocks of cells and the names to save as that the
# browser would change (about 11 KB of JavaScript) to about 555 KB; a conversion's findings as
# data (their kinds, places, values and fixes, made from the report for the page to word
# itself) about 9 KB more; edits kept over a change that would replace their sheet (the
# question, Undo of a dropped sheet), the one download with the edits, what changed and the
# comparison with a file (about 17 KB of JavaScript and HTML) to about 584 KB; the page's own
# words for every kind of finding (words.js, about 23 KB), the findings and the tool's checks of
# a CSV file handed to it as JSON (about 9 KB of WebAssembly) and the page's summary line to
# about 620 KB; dropped edits that come back with the option chosen again, about 1.5 KB more;
# the checks of the input, the characters that do not convert and the database's name as
# findings too, with the tool's words made from them, about 8 KB more; the page's words for
# those kinds (about 3.5 KB of JavaScript) to about 635 KB; the words of a workbook's notes,
# which the tool makes from their kinds where the workbook reader wrote them, 3 KB more.
PAGE_BUDGET_BYTES = 639 * 1024
# The workbook form is a module of its own, which the page loads only when it needs it; its
# libraries (the workbook writer, the archive reader, the XML parser) weigh about 285 KB; with
# the findings as data and the tool's words made from them, it is about 769 KB.
WORKBOOK_MODULE = ("tabrel-xlsx.js", "tabrel-xlsx.wasm")
WORKBOOK_MODULE_BUDGET_BYTES = 771 * 1024


def sheet_csv(cells, lines_below=()):
    """A sheet CSV file: the cell lines (a list of rows of fields), padded to 254 lines, then
    lines 255 onwards."""
    lines = [",".join(row) for row in cells]
    if lines_below:
        lines += [""] * (254 - len(lines)) + list(lines_below)
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


class Work:
    """A temporary folder for the tool's runs."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="tabrel-web-test.")

    def file(self, name, data=None):
        path = os.path.join(self.path, name)
        if data is not None:
            with open(path, "wb") as out:
                out.write(data)
        return path

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as file:
            return file.read()

    def tool(self, *args):
        """Runs tabrel-csv in the folder; returns its exit status and standard error."""
        # The page gives both separators; the tool's defaults come from no registry file here.
        env = {**os.environ, "TABREL_REGISTRY": os.path.join(self.path, "no-registry.reg")}
        done = subprocess.run([TOOL, *args], cwd=self.path, capture_output=True, env=env)
        return done.returncode, done.stderr.decode("utf-8", "replace").rstrip("\n")

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = SiteServer(SITE)
        cls.page = Page(cls.server.url)

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.server.close()

    def setUp(self):
        self.page.open()
        self.work = Work()
        self.addCleanup(self.work.close)

    def give(self, name, data):
        """Chooses a file with these bytes in the page's file field."""
        self.page.choose_file(self.work.file(name, data))

    def assertSaysWhatTheToolSays(self, page_text, tool_err):
        """The page's words against the tool's for one run: as many warnings and notes, the same
        summary after the names, a failure for a failure; and none of the tool's options nor a
        file of the page's own."""
        def kinds(lines, marks):
            return [next((kind for kind, mark in marks if mark in line), "other") for line in lines]
        page_lines, tool_lines = page_text.split("\n"), tool_err.split("\n")
        # The tool's notes that it gives no data for stand as it words them.
        self.assertEqual(kinds(page_lines, [("warning", "Warning: "), ("note", "Note: "),
                                            ("warning", ": warning: "), ("note", ": note: ")]),
                         kinds(tool_lines, [("warning", ": warning: "), ("note", ": note: ")]),
                         f"{page_text}\n-- the tool:\n{tool_err}")
        if " -> " in tool_lines[-1]:
            self.assertEqual(page_lines[-1].rsplit(": ", 1)[-1], tool_lines[-1].rsplit(": ", 1)[-1])
        self.assertPagesOwnWords(page_text)

    def assertPagesOwnWords(self, text):
        self.assertIsNone(re.search(r"--[a-z]", text), text)
        for scratch in ("cells/", "keep-from/", "output/", "./", "/work", "/edit", "RuntimeError"):
            self.assertNotIn(scratch, text)

    def database(self, csv_bytes, *options):
        """The database that the tool makes of csv_bytes, as Budget.pdb."""
        self.work.file("made.csv", csv_bytes)
        status, err = self.work.tool(*options, "to-pdb", "made.csv", "Budget.pdb")
        self.assertEqual(status, 0, err)
        return self.work.read("Budget.pdb")


class ConversionTest(PageTest):
    """Every download against the tool's output for the same input and options."""

    def test_budget_csv_downloads_the_database_of_the_tool(self):
        # What a newcomer does: drop examples/budget.csv, save it as Budget.pdb. The page reads
        # UTF-8 by default; budget.csv is ASCII, so the tool without --utf8 gives the same.
        with open(BUDGET_CSV, "rb") as file:
            self.page.drop_file("budget.csv", file.read())
        self.assertEqual(self.page.find("#output-name").get_attribute("value"), "budget.pdb")
        self.page.set_output_name("Budget.pdb")
        name, data = self.page.download()
        status, err = self.work.tool("to-pdb", BUDGET_CSV, "Budget.pdb")
        self.assertEqual(status, 0, err)
        self.assertEqual(name, "Budget.pdb")
        self.assertEqual(data, self.work.read("Budget.pdb"))
        self.assertEqual(self.page.messages(),
                         "budget.csv -> Budget.pdb: 20 cells, 5 rows, 4 columns, 776 bytes")

    def test_both_directions_with_each_option_give_the_tool_bytes(self):
        with open(BUDGET_CSV, "rb") as file:
            budget = file.read()
        budget_db = self.database(budget)
        semicolons = "\r\n".join(['"Item";"Rate";"Sum"', '"Tea, green";"1,5";"=SUM(B1;B2)"',
                                  '"x,y";"2,25";""']).encode()
        # Windows-1252 "Caf\xe9" and the euro sign 0x80; the same texts in UTF-8.
        accents_1252 = b'"Caf\xe9","\x80 4,50"\r\n"na\xefve","=A1"\r\n'
        accents_utf8 = accents_1252.decode("cp1252").encode("utf-8")
        accents_db = self.database(accents_1252)
        keep_db = self.database(sheet_csv([['"a"', '"b"'], ['"c"']],
                                          ["=5/0", "=1/0,=2/0,=3/0", "=300/0", "",
                                           "=7/0,=9/0,", "=11/0,"]))
        spelled_db = self.database(b'"a","007"\r\n')
        # name, bytes, page settings (separators, encoding, cells only, keep from, keep
        # spelling), output, tool options
        cases = [
            ("budget.csv", budget, {}, "budget.pdb", ["--utf8"]),
            ("Budget.pdb", budget_db, {}, "Budget.csv", ["--utf8"]),
            ("budget.csv", budget, {"encoding": "1252"}, "budget.pdb", []),
            ("Budget.pdb", budget_db, {"cells": True}, "Budget.csv", ["--utf8", "--cells-only"]),
            ("rates.csv", semicolons, {"separators": ";,"}, "rates.pdb",
             ["--utf8", "--list-separator", ";", "--decimal-symbol", ","]),
            ("Budget.pdb", budget_db, {"separators": ";,"}, "Budget.csv",
             ["--utf8", "--list-separator", ";", "--decimal-symbol", ","]),
            ("cafe.csv", accents_1252, {"encoding": "1252"}, "cafe.pdb", []),
            ("cafe.csv", accents_utf8, {}, "cafe.pdb", ["--utf8"]),
            ("Accents.pdb", accents_db, {}, "Accents.csv", ["--utf8"]),
            ("Accents.pdb", accents_db, {"encoding": "1252"}, "Accents.csv", []),
            ("edited.csv", b'"A","B"\r\n"C"\r\n', {"keep": keep_db}, "edited.pdb",
             ["--utf8", "--keep-from", "keep-from/Budget.pdb"]),
            ("edited.csv", b'"a","7"\r\n', {"keep": spelled_db}, "edited.pdb",
             ["--utf8", "--keep-from", "keep-from/Budget.pdb"]),
            ("edited.csv", b'"a","7"\r\n', {"keep": spelled_db, "spelling": True}, "edited.pdb",
             ["--utf8", "--keep-from", "keep-from/Budget.pdb", "--keep-spelling"]),
        ]
        for name, data, settings, output, options in cases:
            with self.subTest(name=name, settings={k: v for k, v in settings.items() if k != "keep"}):
                self.page.open()
                self.give(name, data)
                if "separators" in settings:
                    self.page.select("#separators", settings["separators"])
                if "encoding" in settings:
                    self.page.select("#encoding", settings["encoding"])
                if settings.get("cells"):
                    self.page.click("#cells-only")
                if "keep" in settings:
                    os.makedirs(self.work.file("keep-from"), exist_ok=True)
                    self.page.choose_file(self.work.file("keep-from/Budget.pdb", settings["keep"]),
                                          field="#keep-from")
                if settings.get("spelling"):
                    self.page.click("#keep-spelling")
                self.assertFalse(self.page.failed(), self.page.messages())
                downloaded, page_bytes = self.page.download()
                self.work.file(name, data)
                status, err = self.work.tool("-v", *options,
                                             "to-pdb" if output.endswith(".pdb") else "to-csv",
                                             name, output)
                self.assertEqual(status, 0, err)
                self.assertEqual(downloaded, output)
                self.assertEqual(page_bytes, self.work.read(output))
                self.assertSaysWhatTheToolSays(self.page.messages(), err)

    def test_the_database_is_named_after_the_name_to_save_as(self):
        # As the tool names it after OUTPUT: without ".pdb", in Windows-1252 with UTF-8 (the
        # page's default), cut to 31 bytes; and as the bytes are without --utf8.
        with open(BUDGET_CSV, "rb") as file:
            self.give("budget.csv", file.read())
        shutil.copy(BUDGET_CSV, self.work.file("budget.csv"))
        long_name = "Übersicht der Ausgaben für das Jahr 2026.pdb"
        self.page.set_output_name(long_name)
        # encoding, tool options, the name field
        cases = [("1252", [], "Übersicht der Ausgaben für da".encode()),
                 ("utf8", ["--utf8"], "Übersicht der Ausgaben für das ".encode("cp1252"))]
        for encoding, options, name_field in cases:
            with self.subTest(encoding=encoding):
                self.page.select("#encoding", encoding)
                name, data = self.page.download()
                self.assertEqual(name, long_name)
                status, err = self.work.tool(*options, "to-pdb", "budget.csv", long_name)
                self.assertEqual(status, 0, err)
                self.assertEqual(data, self.work.read(long_name))
                self.assertEqual(data[:32], name_field + b"\0")

    def test_the_encoding_option_decides_the_csv_bytes(self):
        # Not only equal to the tool: the two settings write different bytes for "Café".
        database = self.database(b'"Caf\xe9"\r\n')
        self.give("Cafe.pdb", database)
        _, utf8 = self.page.download()
        self.page.select("#encoding", "1252")
        _, windows = self.page.download()
        self.assertTrue(utf8.startswith(b'"Caf\xc3\xa9"\r\n'), utf8[:20])
        self.assertTrue(windows.startswith(b'"Caf\xe9"\r\n'), windows[:20])

    def test_a_written_database_reads_back_and_converts_back(self):
        # The database the page wrote is read again for the preview and, downloaded and given
        # back, converts to the tool's CSV: a file written with no permissions would fail both.
        with open(BUDGET_CSV, "rb") as file:
            self.give("budget.csv", file.read())
        self.assertIn("cells       20", self.details_text())
        name, database = self.page.download()
        self.page.open()
        self.give(name, database)
        self.assertEqual(self.page.find('input[value="to-csv"]').is_selected(), True)
        _, back = self.page.download()
        self.work.file(name, database)
        self.work.tool("--utf8", "to-csv", name, "budget.csv")
        self.assertEqual(back, self.work.read("budget.csv"))

    def test_the_direction_follows_the_header_and_can_be_changed(self):
        with open(BUDGET_CSV, "rb") as file:
            budget = file.read()
        budget_db = self.database(budget)
        # A database with another creator is no sheet database: taken as CSV.
        other_creator = budget_db[:64] + b"XXXX" + budget_db[68:]
        for name, data, expected in [("budget.csv", budget, "to-pdb"),
                                     ("Budget.pdb", budget_db, "to-csv"),
                                     ("renamed.csv", budget_db, "to-csv"),
                                     ("Other.pdb", other_creator, "to-pdb")]:
            with self.subTest(name=name):
                self.page.open()
                self.page.drop_file(name, data)
                self.assertTrue(self.page.find(f'input[value="{expected}"]').is_selected())
        # The last one turned to to-csv by hand: the tool's message for a database of another
        # creator. A name typed to save as keeps its stem.
        self.page.set_output_name("Mine.pdb")
        self.page.click('input[value="to-csv"]')
        self.assertEqual(self.page.find("#output-name").get_attribute("value"), "Mine.csv")
        self.page.set_output_name("Other.csv")
        self.work.file("Other.pdb", other_creator)
        status, err = self.work.tool("-v", "--utf8", "to-csv", "Other.pdb", "Other.csv")
        self.assertEqual(status, 1)
        self.assertIn("not a TbRl file", err)
        self.assertEqual(self.page.messages(), "Other.pdb: PDB input file: not a TbRl file.")
        self.assertTrue(self.page.failed())

    def details_text(self):
        return self.page.driver.execute_script(
            "return [...document.querySelectorAll('#details dt')].map(dt => "
            "dt.textContent.padEnd(12) + dt.nextElementSibling.textContent).join('\\n');")


class MessageTest(PageTest):
    """Failures, warnings and notes in the page's own words: the files as the user named them,
    the fixes by the page's controls, as many as the tool gives for the same run."""

    def test_failures_and_warnings_say_what_the_tool_says(self):
        unmatched = b'"a","b"\r\n"c","d"\r\n"open,"e"\r\n'
        stray = b'"a",b"c\r\n"x"y,"z"\r\n'
        too_many = ",".join(f'"{i}"' for i in range(255)).encode() + b"\r\n"
        bad_utf8 = b'"ok"\r\n"caf\xe9"\r\n'
        cases = [
            # name, bytes, tool options, the conversion fails
            ("broken.csv", unmatched, ["--utf8"], True),
            ("stray.csv", stray, ["--utf8"], False),
            ("wide.csv", too_many, ["--utf8"], True),
            ("latin.csv", bad_utf8, ["--utf8"], True),
            ("semi.csv", b'"a";"b"\r\n"c";"d"\r\n', ["--utf8"], False),
        ]
        for name, data, options, fails in cases:
            with self.subTest(name=name):
                self.page.open()
                self.give(name, data)
                self.work.file(name, data)
                status, err = self.work.tool("-v", *options, "to-pdb", name, stem(name) + ".pdb")
                self.assertEqual(status != 0, fails, err)
                self.assertSaysWhatTheToolSays(self.page.messages(), err)
                self.assertEqual(self.page.failed(), fails)
                self.assertEqual(self.page.find("#download").is_enabled(), not fails)
        # The place is in the message: the line of the open quotation mark.
        self.page.open()
        self.give("broken.csv", unmatched)
        self.assertTrue(self.page.messages().startswith(
            "broken.csv, line 3: a quoted field begins on this line and never ends"))
        self.assertEqual(self.page.find("#messages").get_attribute("role"), "alert")
        self.assertEqual(self.page.find_all("#grid td"), [])

    def test_each_kind_of_warning_in_the_pages_words(self):
        spelled = self.database(b'"a","007"\r\n')
        below = sheet_csv([['"a"', '"b"']], ["=5/0", "#DIV/0!", "=44/0"])
        regional = self.database(b'"x;y","1"\r\n')
        utf8_text = '"Caf\u00e9"\r\n'.encode()
        png = b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"
        cases = [
            # what, file name, bytes, page settings, the lines the page shows (in order, each
            # the start of a line)
            ("another list separator", "semi.csv", b'"a";"1,5"\r\n"c";"2,5"\r\n', {}, [
                'Warning: semi.csv: the list separator seems to be ";", not ",": ";" cuts 2 of '
                'the 2 cell lines',
                'Note: semi.csv: the warnings about 2 fields with quotation marks out of place '
                'are left out',
                "semi.csv -> semi.pdb: 4 cells, 2 rows, 2 columns"]),
            ("the separator's fix", "semi.csv", b'"a";"1,5"\r\n"c";"2,5"\r\n', {}, [
                'Warning: semi.csv: the list separator seems to be ";", not ",": ";" cuts 2 of '
                'the 2 cell lines that hold anything into 2 fields each, "," none of them into '
                'two or more fields. Choose ";" and "," at "List separator and decimal symbol" '
                'under Options.']),
            ("UTF-8 read as Windows-1252", "cafe.csv", utf8_text, {"encoding": "1252"}, [
                'Warning: cafe.csv looks like UTF-8 (line 1 is the first with a character beyond '
                'ASCII), but it is read as Windows-1252: choose "UTF-8" at "CSV character set" '
                'under Options.']),
            ("Windows-1252 read as UTF-8", "latin.csv", b'"caf\xe9"\r\n', {}, [
                'latin.csv is not UTF-8: it may be Windows-1252: choose "Windows-1252" at "CSV '
                'character set" under Options.']),
            ("values below the cells", "values.csv", below, {}, [
                "Warning: values.csv, line 256, field 1: 1 field on line 256 is no coded number "
                '(=N/0), the first "#DIV/0!": a desktop spreadsheet saved values instead of '
                "formulas, and what those lines carry took its defaults. To keep it, save the CSV "
                "file with formulas instead of values in the spreadsheet and choose it again, or "
                "choose the database the CSV file was made from at \"Keep attributes, sheet "
                'numbers and records 1 and 2 from an earlier database" under Options']),
            ("a spelling given back", "edited.csv", b'"a","7"\r\n', {"keep": spelled}, [
                'Warning: edited.csv, line 1: cell B1: "7" is "007" of Budget.pdb in another '
                "spelling",
                "Warning: edited.csv: to give these cells their texts from Budget.pdb back, tick "
                '"Give back the earlier database\'s texts of values that a spreadsheet spelled its '
                'own way" under Options']),
            ("a character that comes back otherwise", "Budget.pdb", regional,
             {"separators": ";,"}, [
                'Note: Budget.pdb: 1 text holds the list separator ";" (A1), which comes back '
                'from the CSV file as "," when it is converted to a database; a workbook keeps '
                'this text as it is ("Sheet database to Workbook (.xlsx)" under Direction)']),
            ("a file named -", "-", b'"a","b"\r\n', {}, ["- -> -.pdb: 2 cells, 1 row, 2 columns"]),
            ("another program's file", "a.png", png, {}, [
                "a.png: this is a PNG image: a sheet file holds text; an image has none to "
                "convert."]),
        ]
        for what, name, data, settings, expected in cases:
            with self.subTest(what=what):
                self.page.open()
                if "encoding" in settings:
                    Select(self.page.find("#encoding")).select_by_value(settings["encoding"])
                self.give(name, data)
                if "separators" in settings:
                    self.page.select("#separators", settings["separators"])
                if "keep" in settings:
                    os.makedirs(self.work.file("keep"), exist_ok=True)
                    self.page.choose_file(self.work.file("keep/Budget.pdb", settings["keep"]),
                                          field="#keep-from")
                text = self.page.messages()
                lines = text.split("\n")
                at = 0
                for start in expected:
                    found = next((i for i in range(at, len(lines)) if lines[i].startswith(start)),
                                 None)
                    self.assertIsNotNone(found, f"{start}\n-- not in:\n{text}")
                    at = found + 1
                self.assertPagesOwnWords(text)

    def test_kinds_the_converter_may_hand_over_are_worded(self):
        # The page's words for findings built by hand, as web_findings gives them: kinds that
        # a run of the tool in the page does not reach as data today (the tool's checks of its
        # input, a character that does not convert, the names of the database).
        place = {"file": "input", "line": 0, "field": 0, "row": 0, "column": 0, "record": None}
        cases = [
            # kind, severity, the finding's own fields, the line the page shows
            ("other-separator-fits", "warning",
             {"character": ";", "becomes": ",", "number": 3, "count": 4, "first": 4, "which": 0},
             'Warning: in.csv: the list separator seems to be ";", not ",": ";" cuts 4 of the 4 '
             'cell lines that hold anything into 3 fields each, "," none of them into two or '
             'more fields. Choose ";" and "," at "List separator and decimal symbol" under '
             "Options."),
            ("looks-like-utf8", "warning", {"at": {**place, "line": 7}},
             "Warning: in.csv: it looks like UTF-8 (line 7 is the first with a character beyond "
             'ASCII), but it is read as Windows-1252: choose "UTF-8" at "CSV character set" '
             "under Options"),
            ("invalid-utf8", "error", {"byte": 0xE9, "at": {**place, "line": 2, "field": 1}},
             'in.csv, line 2, field 1: byte 0xE9 is in no UTF-8 character: the file may be '
             'Windows-1252: choose "Windows-1252" at "CSV character set" under Options.'),
            ("undefined-byte", "error", {"byte": 0x81, "at": {**place, "row": 3, "column": 2}},
             "in.csv, cell B3: byte 0x81 is no Windows-1252 character, so it has no UTF-8 form: "
             'choose "Windows-1252" at "CSV character set" under Options'),
            ("no-windows1252-form", "error", {"number": 0x416, "at": {**place, "line": 4, "field": 2}},
             "in.csv, line 4, field 2: U+0416 has no Windows-1252 form"),
            ("earlier-name-differs", "note", {"text": "edited", "other": "Budget"},
             'Note: out.pdb: the database is named "edited", and Hot.pdb is named "Budget": the '
             'handheld will take it for another sheet than "Budget"'),
            ("empty-input", "note", {}, "Note: in.csv: the file is empty: the database holds no cells"),
        ]
        for kind, severity, fields, expected in cases:
            with self.subTest(kind=kind):
                finding = {"kind": kind, "severity": severity, "status": 0, "statusText": "",
                           "at": place, "items": [], "count": 0, "number": 0, "first": 0,
                           "last": 0, "text": "", "character": "", "byte": 0, "other": "",
                           "becomes": "", "which": 0, "flags": 0, "movedRows": [],
                           "movedColumns": [], "fixes": [], **fields}
                text = self.page.driver.execute_script("""
                    return TabrelWords.conversion(
                        {items: [{conversion: 'csv-to-database', findings: [arguments[0]]}],
                         checks: null, failed: arguments[1], summary: null, messages: ''},
                        {input: 'in.csv', earlier: 'Hot.pdb', output: 'out.pdb'}, {utf8: true});""",
                    finding, severity == "error")
                self.assertTrue(text.startswith(expected), text)
                self.assertPagesOwnWords(text)

    def test_the_edited_database_is_said_in_the_users_names(self):
        original = self.database(b'"Item","Jan"\r\n"Rent","800"\r\n')
        self.page.drop_file("Hot.pdb", original)
        self.page.set_output_name("Hot.pdb")
        self.page.grid_cell(2, 2).click()
        ActionChains(self.page.driver).send_keys("950", Keys.ENTER).perform()
        self.page.change(self.page.find('input[name="direction"][value="to-pdb"]').click)
        self.page.download()
        text = self.page.messages()
        self.assertTrue(text.startswith("Hot.pdb downloaded, with the edited cell B2."), text)
        self.assertPagesOwnWords(text)

    def test_an_output_name_with_a_folder_is_refused(self):
        with open(BUDGET_CSV, "rb") as file:
            self.give("budget.csv", file.read())
        self.page.set_output_name("sub/Budget.pdb")
        self.assertTrue(self.page.failed())
        self.assertFalse(self.page.find("#download").is_enabled())


def stem(name):
    return name.rsplit(".", 1)[0]


class PreviewTest(PageTest):
    """The grid, the cell panel and the details."""

    def cell_panel(self):
        return [self.page.find(f"#cell-{part}").text for part in ("name", "text", "attribute")]

    def test_budget_cells_formulas_and_headers(self):
        with open(BUDGET_CSV, "rb") as file:
            self.give("budget.csv", file.read())
        page = self.page
        self.assertEqual([th.text for th in page.find_all("#grid thead th")], ["A", "B", "C", "D"])
        self.assertEqual([th.text for th in page.find_all("#grid tbody th")],
                         ["1", "2", "3", "4", "5"])
        with open(BUDGET_CSV, newline="", encoding="ascii") as file:
            rows = list(csv.reader(file))
        for r, row in enumerate(rows, start=1):
            for c, text in enumerate(row, start=1):
                self.assertEqual(page.grid_text(r, c), text)
        self.assertEqual(page.grid_cell(2, 4).get_attribute("class"), "formula")
        self.assertFalse(page.grid_cell(2, 3).get_attribute("class"))
        self.assertEqual(page.find("#grid").get_attribute("role"), "grid")
        ActionChains(page.driver).move_to_element(page.grid_cell(4, 1)).perform()
        self.assertEqual(self.cell_panel(), ["A4", "Travel, local", "3840 (0x00000F00)"])

    def test_attributes_and_details_of_a_sheet_with_everything(self):
        data = sheet_csv([['"a"', '"b"', '"=A1*2"'], ['"c"']],
                         ["=5/0,,=6/0", "=1/0,=2/0,=3/0", "=300/0", "", "=7/0,=-9/0,", "=11/0,"])
        self.give("full.csv", data)
        page = self.page
        # The first cell has the focus in the grid; the arrow keys move it.
        page.grid_cell(1, 1).click()
        self.assertEqual(self.cell_panel(), ["A1", "a", "7 (0x00000007)"])
        ActionChains(page.driver).send_keys(Keys.ARROW_RIGHT).perform()
        self.assertEqual(self.cell_panel(), ["B1", "b", "-9 (0xFFFFFFF7)"])
        ActionChains(page.driver).send_keys(Keys.ARROW_DOWN).perform()
        self.assertEqual(self.cell_panel(), ["B2", "(empty)", "no cell"])
        ActionChains(page.driver).send_keys(Keys.END).perform()
        self.assertEqual(self.cell_panel(), ["C2", "(empty)", "no cell"])
        ActionChains(page.driver).send_keys(Keys.ARROW_UP).perform()
        self.assertEqual(self.cell_panel(), ["C1", "=A1*2", "3840 (0x00000F00)"])
        active = page.driver.switch_to.active_element
        self.assertEqual(active.text, "=A1*2")
        self.assertEqual(active.get_attribute("aria-describedby"), "cell-attribute")
        # The details are info's facts, the tool's words.
        self.work.file("full.csv", data)
        self.work.tool("--utf8", "to-pdb", "full.csv", "full.pdb")
        info = subprocess.run([TOOL, "--utf8", "info", "full.pdb"], cwd=self.work.path,
                              capture_output=True, text=True).stdout
        details = page.driver.execute_script(
            "return [...document.querySelectorAll('#details dt')].map(dt => "
            "[dt.textContent, dt.nextElementSibling.textContent]);")
        expected = [[line[:12].strip(), line[12:]] for line in info.splitlines()]
        self.assertEqual(details, expected)
        self.assertIn(["record 1", "1 entry: 1=44"], details)  # 300 as a signed byte
        self.assertIn(["sheet", "1 2 3"], details)

    def test_a_full_sheet(self):
        full = self.work.file("full.csv")
        subprocess.run([SHEETGEN, full], check=True)
        with open(full, "rb") as file:
            self.page.drop_file("full.csv", file.read())
        page = self.page
        grid = page.find("#grid")
        self.assertEqual([grid.get_attribute("aria-rowcount"), grid.get_attribute("aria-colcount")],
                         ["255", "255"])
        # Every cell of the sheet against the tool's CSV of the database the page wrote: the
        # grid draws the cells in view, so the frame is scrolled over the whole sheet.
        _, database = page.download()
        self.work.file("page.pdb", database)
        self.work.tool("--utf8", "--cells-only", "to-csv", "page.pdb", "page.csv")
        with open(self.work.file("page.csv"), newline="", encoding="utf-8") as file:
            expected = [[text.replace("\r\n", "\n") for text in row] for row in csv.reader(file)]
        page.driver.set_script_timeout(120)
        shown, headers = page.driver.execute_async_script("""
            const done = arguments[0];
            const frame = document.getElementById('grid-frame');
            const shown = {};
            const headers = {};
            const frameDrawn = () => new Promise((resolve) =>
                requestAnimationFrame(() => setTimeout(resolve, 0)));
            (async () => {
              for (let top = 0; ; top += frame.clientHeight - 48) {
                for (let left = 0; ; left += frame.clientWidth - 208) {
                  frame.scrollTop = top;
                  frame.scrollLeft = left;
                  await frameDrawn();
                  for (const tr of document.querySelectorAll('#grid tr')) {
                    const row = tr.getAttribute('aria-rowindex') - 1;
                    for (const cell of tr.querySelectorAll('[aria-colindex]')) {
                      const column = cell.getAttribute('aria-colindex') - 1;
                      (row === 0 ? headers : shown)[row + ',' + column] = cell.textContent;
                    }
                  }
                  if (left >= frame.scrollWidth - frame.clientWidth) break;
                }
                if (top >= frame.scrollHeight - frame.clientHeight) break;
              }
              done([shown, headers]);
            })();""")
        self.assertEqual(headers["0,1"], "A")
        self.assertEqual(headers["0,26"], "Z")
        self.assertEqual(headers["0,27"], "AA")
        self.assertEqual(headers["0,254"], "IT")
        for r in range(1, 255):
            self.assertEqual(shown[f"{r},0"], str(r))
            row = expected[r - 1] if r <= len(expected) else []
            texts = [shown[f"{r},{c}"] for c in range(1, 255)]
            self.assertEqual(texts, row + [""] * (254 - len(row)), f"row {r}")
        # Ctrl+End reaches the last cell from the first, which keeps the focus.
        page.driver.execute_async_script("""
            const done = arguments[0];
            const frame = document.getElementById('grid-frame');
            frame.scrollTop = frame.scrollLeft = 0;
            requestAnimationFrame(() => setTimeout(done, 0));""")
        page.grid_cell(1, 1).click()
        ActionChains(page.driver).key_down(Keys.CONTROL).send_keys(Keys.END) \
            .key_up(Keys.CONTROL).perform()
        self.assertEqual(page.find("#cell-name").text, "IT254")
        active = page.driver.switch_to.active_element
        self.assertEqual([active.get_attribute("aria-colindex"),
                          active.find_element("xpath", "..").get_attribute("aria-rowindex")],
                         ["255", "255"])


def csv_cells(data):
    """The cells of a CSV file of the tool, by (row, column), as texts."""
    rows = list(csv.reader(io.StringIO(data.decode("cp1252"), newline="")))
    return {(r, c): text for r, row in enumerate(rows[:254], start=1)
            for c, text in enumerate(row, start=1) if text}


def budget_edited(text_b2):
    """examples/budget.csv with B2 holding another text."""
    with open(BUDGET_CSV, "rb") as file:
        lines = file.read().split(b"\r\n")
    lines[1] = lines[1].replace(b'"800"', b'"' + text_b2.encode() + b'"', 1)
    return b"\r\n".join(lines)


class GridTest(PageTest):
    """The keys and a HotSync backup's sheet for the tests that edit the grid."""

    # A sheet with attributes, sheet numbers and records 1 and 2 of its own, as a handheld's
    # backup holds one.
    SHEET = sheet_csv([['"Item"', '"Jan"', '"Total"'], ['"Rent"', '"800"', '"=B2*12"'],
                       ['"Food"', '"312.50"', '"=B3*12"']],
                      ["=5/0,,=6/0", "=1/0,=2/0,=3/0", "=44/0", "", "=7/0,=-9/0,=11/0,",
                       "=12/0,=13/0,=14/0,", "=15/0,=16/0,=17/0,"])

    def keys(self, *keys):
        ActionChains(self.page.driver).send_keys(*keys).perform()

    def control(self, key, shift=False):
        chain = ActionChains(self.page.driver).key_down(Keys.CONTROL)
        if shift:
            chain = chain.key_down(Keys.SHIFT)
        chain = chain.send_keys(key)
        if shift:
            chain = chain.key_up(Keys.SHIFT)
        chain.key_up(Keys.CONTROL).perform()

    def cell_panel(self):
        return [self.page.find(f"#cell-{part}").text for part in ("name", "text", "attribute")]

    def give_backup(self):
        """Drops the sheet as a HotSync backup names it; returns its bytes."""
        original = self.database(self.SHEET)
        self.page.drop_file("Budget.PDB", original)
        return original

    def as_database(self):
        """Chooses the database itself as what to download (a database opens to CSV)."""
        radio = self.page.find('input[name="direction"][value="to-pdb"]')
        if not radio.is_selected():
            self.page.change(radio.click)

    def download_edited(self):
        self.as_database()
        return self.page.download()

    def budget_with_edit(self):
        """budget.csv converted, B2 typed over with 950."""
        with open(BUDGET_CSV, "rb") as file:
            self.give("budget.csv", file.read())
        self.page.grid_cell(2, 2).click()
        self.keys("950", Keys.ENTER)

    def tool_edited_budget(self):
        """What to-pdb --keep-from makes of budget.csv's database with B2 950, named budget."""
        self.work.file("budget.csv", budget_edited("800"))
        self.work.file("edited.csv", budget_edited("950"))
        os.makedirs(self.work.file("out"), exist_ok=True)
        status, err = self.work.tool("--utf8", "to-pdb", "budget.csv", "budget.pdb")
        self.assertEqual(status, 0, err)
        status, err = self.work.tool("--utf8", "--keep-from", "budget.pdb", "to-pdb",
                                     "edited.csv", "out/budget.pdb")
        self.assertEqual(status, 0, err)
        return self.work.read("out/budget.pdb")

    def edit_state(self):
        return self.page.find("#edit-state").text


class EditTest(GridTest):
    """The cells edited in the grid, and the database written from them."""

    def test_one_download_holds_the_edits_and_says_so(self):
        original = self.give_backup()
        page = self.page
        downloads = [b for b in page.find_all("button") if b.text.startswith("Download")]
        self.assertEqual([b.get_attribute("id") for b in downloads], ["download"])
        self.assertEqual(downloads[0].text, "Download Budget.csv")
        page.grid_cell(2, 2).click()
        self.keys("950", Keys.ENTER)
        self.assertEqual(downloads[0].text, "Download Budget.csv (with 1 edited cell)")
        # The CSV file holds the edit: the tool's CSV of the edited database.
        name, data = page.download()
        self.assertEqual(name, "Budget.csv")
        self.assertEqual(page.messages().split("\n")[0],
                         "Budget.csv downloaded, with the edited cell B2.")
        edited = self.download_edited()[1]
        self.work.file("Edited.pdb", edited)
        status, err = self.work.tool("--utf8", "to-csv", "Edited.pdb", "Edited.csv")
        self.assertEqual(status, 0, err)
        self.assertEqual(data, self.work.read("Edited.csv"))
        self.assertNotEqual(edited, original)
        # So does the workbook: the tool's of the edited database.
        page.change(page.find('input[name="direction"][value="to-xlsx"]').click)
        name, workbook = page.download()
        self.assertEqual(name, "Budget.xlsx")
        status, err = self.work.tool("to-xlsx", "Edited.pdb", "Edited.xlsx")
        self.assertEqual(status, 0, err)
        self.assertEqual(workbook_parts(workbook), workbook_parts(self.work.read("Edited.xlsx")))
        self.as_database()
        page.find("#undo").click()
        self.assertEqual(downloads[0].text, "Download Budget.pdb")
        self.assertEqual(page.download()[1], original)

    def test_two_corrected_cells_are_the_only_changes_of_the_database(self):
        original = self.give_backup()
        page = self.page
        # B2 typed over; A3 edited with a line break added.
        page.grid_cell(2, 2).click()
        self.keys("950", Keys.ENTER)
        page.grid_cell(3, 1).click()
        self.keys(Keys.F2, " and drink")
        ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.ENTER) \
            .key_up(Keys.SHIFT).perform()
        self.keys("(weekly)", Keys.ENTER)
        self.assertEqual(page.grid_text(2, 2), "950")
        self.assertEqual(page.grid_text(3, 1), "Food and drink\n(weekly)")
        self.assertEqual(page.find("#edit-state").text, "2 cells edited, not yet downloaded.")
        name, data = self.download_edited()
        self.assertEqual(name, "Budget.pdb")
        self.assertEqual(page.find("#edit-state").text, "2 cells edited, downloaded.")
        self.assertFalse(page.failed(), page.messages())
        # The tool's CSV of the download against the original's: those two cells alone.
        self.work.file("Budget.pdb", data)
        self.work.file("Original.pdb", original)
        for database in ("Budget", "Original"):
            status, err = self.work.tool("to-csv", database + ".pdb", database + ".csv")
            self.assertEqual(status, 0, err)
        edited = self.work.read("Budget.csv")
        before = self.work.read("Original.csv")
        cells, cells_before = csv_cells(edited), csv_cells(before)
        changed = {place for place in cells.keys() | cells_before.keys()
                   if cells.get(place) != cells_before.get(place)}
        self.assertEqual(changed, {(2, 2), (3, 1)})
        self.assertEqual(cells[(3, 1)], "Food and drink\r\n(weekly)")
        # Lines 255 on: the sheet's numbers, records 1 and 2 and the attributes as they were.
        self.assertEqual(edited.split(b"\r\n")[-259:], before.split(b"\r\n")[-259:])
        # Byte for byte what to-pdb --keep-from the original makes of a CSV file of the cells.
        by_hand = "\r\n".join([
            '"Item","Jan","Total"', '"Rent","950","=B2*12"',
            '"Food and drink\r\n(weekly)","312.50","=B3*12"']) + "\r\n"
        self.work.file("by-hand.csv", by_hand.encode())
        status, err = self.work.tool("--keep-from", "Original.pdb", "to-pdb", "by-hand.csv",
                                     "Budget.pdb")
        self.assertEqual(status, 0, err)
        self.assertEqual(data, self.work.read("Budget.pdb"))

    def test_escape_delete_undo_redo_and_a_new_cell(self):
        self.give_backup()
        page = self.page
        page.grid_cell(1, 2).click()
        # Escape leaves the cell as it was, both after typing over and after F2.
        for start in ("x", Keys.F2):
            self.keys(start, "yz", Keys.ESCAPE)
            self.assertEqual(page.grid_text(1, 2), "Jan")
            self.assertTrue(page.find("#cell-editor").get_attribute("hidden"))
        self.assertEqual(page.find("#edit-state").text, "No cell edited.")
        self.assertEqual(page.find("#download").text, "Download Budget.csv")
        self.assertEqual(page.driver.switch_to.active_element.text, "Jan")
        # Delete clears; a double-click edits; a cell beyond the sheet gets the default
        # attribute, an edited one keeps its own.
        self.keys(Keys.DELETE)
        self.assertEqual(page.grid_text(1, 2), "")
        self.assertEqual(self.cell_panel(), ["B1", "(empty)", "no cell"])
        ActionChains(page.driver).double_click(page.grid_cell(1, 1)).perform()
        self.keys(Keys.BACKSPACE * 4, "Thing", Keys.ENTER)
        self.keys(Keys.ARROW_UP)
        self.assertEqual(self.cell_panel(), ["A1", "Thing", "7 (0x00000007)"])
        self.keys(Keys.END, Keys.ARROW_RIGHT, "new", Keys.TAB)
        self.assertEqual(page.grid_text(1, 4), "new")
        self.keys(Keys.ARROW_LEFT)
        self.assertEqual(self.cell_panel(), ["D1", "new", "3840 (0x00000F00)"])
        self.assertEqual(page.find("#edit-state").text, "3 cells edited, not yet downloaded.")
        # Undo takes the steps back one by one, redo brings them again: D1, A1, B1 after each.
        row_one = lambda: [page.grid_text(1, c) or "" for c in (4, 1, 2)]  # noqa: E731
        for after in (["", "Thing", ""], ["", "Item", ""], ["", "Item", "Jan"]):
            self.control("z")
            self.assertEqual(row_one(), after)
        self.assertEqual([page.grid_text(1, 1), page.grid_text(1, 2)], ["Item", "Jan"])
        self.assertEqual(page.find("#edit-state").text, "No cell edited.")
        self.assertFalse(page.find("#undo").is_enabled())
        self.control("y")
        self.assertEqual(page.grid_text(1, 2), "")
        self.control("z", shift=True)
        self.assertEqual(page.grid_text(1, 1), "Thing")
        page.find("#undo").click()
        self.assertEqual(page.grid_text(1, 1), "Item")
        page.find("#redo").click()
        self.assertEqual(page.grid_text(1, 1), "Thing")
        self.assertEqual(page.find("#edit-state").text, "2 cells edited, not yet downloaded.")

    def test_a_refused_text_says_why_at_the_cell(self):
        self.give_backup()
        page = self.page
        # text, the reason shown
        cases = [
            ("caf\u0151", "B2: U+0151 has no Windows-1252 form, and the database holds its "
                           "texts in Windows-1252: replace the character or remove it"),
            ("x" * 4096, "B2: 4096 characters, more than the 4095 a cell holds"),
            ("\ufffd", "B2: U+FFFD has no Windows-1252 form: it is the replacement character"),
        ]
        for text, reason in cases:
            with self.subTest(reason=reason):
                page.grid_cell(2, 2).click()
                self.keys(Keys.F2)
                page.driver.execute_script("arguments[0].value = arguments[1];",
                                           page.find("#cell-editor"), text)
                self.keys(Keys.ENTER)
                problem = page.find("#cell-problem")
                self.assertTrue(problem.text.startswith(reason), problem.text)
                self.assertEqual(problem.get_attribute("role"), "alert")
                editor = page.find("#cell-editor")
                self.assertTrue(editor.is_displayed())
                self.assertEqual(editor.get_attribute("aria-invalid"), "true")
                # Below the cell, beside it on the screen.
                cell, shown = page.grid_cell(2, 2).rect, problem.rect
                self.assertLess(abs(shown["x"] - cell["x"]), 2)
                self.assertGreater(shown["y"], cell["y"])
                self.keys(Keys.ESCAPE)
                self.assertEqual(page.grid_text(2, 2), "800")
                self.assertFalse(problem.is_displayed())
        # 4095 characters, and characters that Windows-1252 has, are taken.
        page.grid_cell(2, 2).click()
        self.keys(Keys.F2)
        page.driver.execute_script("arguments[0].value = arguments[1];",
                                   page.find("#cell-editor"), "\u20ac" * 4095)
        self.keys(Keys.ENTER)
        self.assertEqual(page.grid_text(2, 2), "\u20ac" * 4095)
        self.assertFalse(page.find("#cell-problem").is_displayed())

    def test_a_text_left_as_it_was_is_never_refused(self):
        # Byte 0x81 has no character in Windows-1252: the database holds it as it is, and the
        # converter refuses it only as a new text.
        self.work.file("odd.csv", b'"a\x81b","x"\r\n')
        status, err = self.work.tool("to-pdb", "odd.csv", "Odd.pdb")
        self.assertEqual(status, 0, err)
        self.page.drop_file("Odd.pdb", self.work.read("Odd.pdb"))
        page = self.page
        # keys in the editor of A1, what the grid then holds
        for keys in [(Keys.F2, Keys.ENTER), (Keys.F2, "z", Keys.BACKSPACE, Keys.ENTER),
                     (Keys.F2, Keys.TAB)]:
            with self.subTest(keys=keys):
                page.grid_cell(1, 1).click()
                self.keys(*keys)
                self.assertFalse(page.find("#cell-problem").is_displayed())
                self.assertFalse(page.find("#cell-editor").is_displayed())
                self.assertEqual(page.grid_text(1, 1), "a\x81b")
                self.assertEqual(self.edit_state(), "No cell edited.")
        # A new text with that character is refused as typed.
        page.grid_cell(1, 2).click()
        self.keys(Keys.F2)
        page.driver.execute_script("arguments[0].value = arguments[1];",
                                   page.find("#cell-editor"), "\x81")
        self.keys(Keys.ENTER)
        self.assertIn("B1: U+0081 has no Windows-1252 form", page.find("#cell-problem").text)

    def test_leaving_with_edits_not_downloaded_asks_first(self):
        self.give_backup()
        page = self.page
        asks = ("const event = new Event('beforeunload', {cancelable: true});"
                "window.dispatchEvent(event); return event.defaultPrevented;")
        self.assertFalse(page.driver.execute_script(asks))
        page.grid_cell(2, 2).click()
        self.keys("1", Keys.ENTER)
        self.assertTrue(page.driver.execute_script(asks))
        self.download_edited()
        self.assertFalse(page.driver.execute_script(asks))
        page.grid_cell(1, 2).click()
        self.keys("2", Keys.ENTER)
        self.assertTrue(page.driver.execute_script(asks))
        # Undone to the sheet as read: nothing to lose.
        self.control("z")
        self.control("z")
        self.assertFalse(page.driver.execute_script(asks))

    def test_edits_stay_over_an_option_that_keeps_the_sheet(self):
        # The CSV options change the CSV file, not the database in the grid.
        self.give_backup()
        page = self.page
        page.grid_cell(2, 2).click()
        self.keys("1", Keys.ENTER)
        page.select("#separators", ";,")
        self.assertEqual(page.grid_text(2, 2), "1")
        self.assertEqual(page.find("#edit-state").text, "1 cell edited, not yet downloaded.")
        # So does a new name to save as, which renames the database a CSV file gives.
        with open(BUDGET_CSV, "rb") as file:
            path = self.work.file("budget.csv", file.read())
        page.ask(lambda: page.find("#file-input").send_keys(path))
        page.click("#ask-drop")
        page.grid_cell(2, 2).click()
        self.keys("1", Keys.ENTER)
        page.set_output_name("Other.pdb")
        self.assertEqual(page.grid_text(2, 2), "1")
        self.assertEqual(page.find("#edit-state").text, "1 cell edited, not yet downloaded.")


class KeptEditsTest(GridTest):
    """Edits are the user's work: a change that would replace their sheet asks first, dropped
    edits come back with Undo, a text open in the editor goes into the download or stops it,
    and the sheet keeps its database name."""

    def test_a_change_that_replaces_the_edited_sheet_asks_first(self):
        page = self.page
        keep_db = self.database(self.SHEET)
        os.makedirs(self.work.file("earlier"), exist_ok=True)
        keep_path = self.work.file("earlier/Budget.pdb", keep_db)
        other = self.work.file("other.csv", b'"x","y"\r\n')
        # what replaces the sheet, the change, how to see that it was undone
        changes = [
            ("separators", lambda: Select(page.find("#separators")).select_by_value(";,"),
             lambda: page.find("#separators").get_attribute("value") == ",."),
            ("another file", lambda: page.find("#file-input").send_keys(other),
             lambda: page.find("#file-name").text.startswith("budget.csv")),
            ("an earlier database", lambda: page.find("#keep-from").send_keys(keep_path),
             lambda: page.find("#keep-from-clear").get_attribute("disabled") is not None),
        ]
        expected = self.tool_edited_budget()
        for what, change, undone in changes:
            for choice in ("keep", "download", "drop"):
                with self.subTest(change=what, choice=choice):
                    page.open()
                    self.budget_with_edit()
                    asked = page.ask(change)
                    self.assertEqual(asked, "budget.csv has 1 edited cell (B2), not yet "
                                            "downloaded. The change gives another sheet in "
                                            "place of this one.")
                    before = page.conversions()
                    if choice == "download":
                        name, data = page.download("#ask-download")
                        self.assertEqual((name, data), ("budget.pdb", expected))
                    else:
                        page.find(f"#ask-{choice}").click()
                    page.wait_for_conversion(before)
                    if choice == "keep":
                        self.assertTrue(undone())
                        self.assertEqual(page.grid_text(2, 2), "950")
                        self.assertEqual(page.messages(), "The edits are kept: the file and "
                                                          "options are as they were.")
                        self.assertEqual(page.download(), ("budget.pdb", expected))
                        continue
                    self.assertFalse(undone())
                    self.assertNotEqual(page.grid_text(2, 2), "950")
                    self.assertEqual(page.find("#edit-state").text,
                                     "The edit of budget.csv went with its sheet: Undo brings "
                                     "it back.")
                    # Undo brings the sheet back with its edit, its options and its own undo.
                    summary, _ = page.changes(lambda: page.find("#undo").click())
                    self.assertEqual(summary, "1 cell changed")
                    self.assertTrue(undone())
                    self.assertEqual(page.grid_text(2, 2), "950")
                    self.assertEqual(page.messages(), "The edit of budget.csv is back, with its "
                                                      "sheet and options.")
                    self.assertEqual(page.find("#edit-state").text,
                                     "1 cell edited, downloaded." if choice == "download"
                                     else "1 cell edited, not yet downloaded.")
                    self.assertEqual(page.download(), ("budget.pdb", expected))
                    page.find("#undo").click()
                    self.assertEqual(page.grid_text(2, 2), "800")

    def test_the_option_chosen_again_brings_the_dropped_edits_back(self):
        page = self.page
        self.budget_with_edit()
        page.ask(lambda: Select(page.find("#separators")).select_by_value(";,"))
        page.click("#ask-drop")
        self.assertNotEqual(page.grid_text(2, 2), "950")
        summary, _ = page.changes(lambda: page.select("#separators", ",."))
        self.assertEqual(summary, "1 cell changed")
        self.assertEqual(page.grid_text(2, 2), "950")
        self.assertEqual(page.messages().split("\n")[-1], "The edit of this sheet is back.")
        self.assertEqual(self.edit_state(), "1 cell edited, not yet downloaded.")
        self.assertEqual(page.download(), ("budget.pdb", self.tool_edited_budget()))

    def test_edits_downloaded_go_without_a_question_and_come_back(self):
        page = self.page
        self.budget_with_edit()
        page.download()
        page.select("#separators", ";,")
        self.assertEqual(page.find("#ask").get_attribute("open"), None)
        self.assertTrue(page.find("#undo").is_enabled())
        page.grid_cell(1, 1).click()
        self.control("z")
        self.assertEqual(page.grid_text(2, 2), "950")
        self.assertEqual(page.find("#separators").get_attribute("value"), ",.")

    def test_a_file_that_cannot_be_taken_leaves_the_edits(self):
        page = self.page
        self.budget_with_edit()
        before = page.conversions()
        page.driver.execute_script("""
            const transfer = new DataTransfer();
            transfer.items.add(new File(['a'], 'a.csv'));
            transfer.items.add(new File(['b'], 'b.csv'));
            document.body.dispatchEvent(new DragEvent('drop', {bubbles: true, dataTransfer: transfer}));
        """)
        page.wait_for_conversion(before)
        self.assertTrue(page.messages().endswith("The sheet shown and its edits stay as they were."))
        self.assertEqual(page.grid_text(2, 2), "950")
        self.assertEqual(page.find("#edit-state").text, "1 cell edited, not yet downloaded.")

    def test_a_text_open_in_the_editor_is_taken_or_stops_the_download(self):
        original = self.give_backup()
        page = self.page
        self.as_database()
        page.grid_cell(2, 2).click()
        self.keys("950", Keys.ENTER)
        # F3, beyond the sheet's columns: the text typed, the editor left open.
        # text, the message, whether the download holds it
        cases = [
            ("\u03a9 refused", "Nothing was downloaded: F3: U+03A9 has no Windows-1252 form", False),
            ("\u20ac 5", "Budget.pdb downloaded, with the 2 edited cells B2, F3.", True),
        ]
        for text, said, taken in cases:
            with self.subTest(text=text):
                for name in os.listdir(page.downloads):
                    os.remove(os.path.join(page.downloads, name))
                page.grid_cell(3, 3).click()
                self.keys(Keys.ARROW_RIGHT * 3, "x")
                page.driver.execute_script("arguments[0].value = arguments[1];",
                                           page.find("#cell-editor"), text)
                if taken:
                    name, data = page.download()
                    self.assertEqual(name, "Budget.pdb")
                    self.assertEqual(page.messages().split("\n")[0], said)
                    self.work.file("Original.pdb", original)
                    self.work.file("Budget.pdb", data)
                    status, err = self.work.tool("--utf8", "--cells-only", "to-csv", "Budget.pdb",
                                                 "cells.csv")
                    self.assertEqual(status, 0, err)
                    self.assertIn('"950"', self.work.read("cells.csv").decode())
                    self.assertIn('"\u20ac 5"', self.work.read("cells.csv").decode())
                else:
                    page.find("#download").click()
                    self.assertTrue(page.messages().startswith(said), page.messages())
                    self.assertTrue(page.failed())
                    editor = page.find("#cell-editor")
                    self.assertTrue(editor.is_displayed())
                    self.assertEqual(page.driver.switch_to.active_element, editor)
                    self.assertEqual(os.listdir(page.downloads), [])
                    self.keys(Keys.ESCAPE)
        self.assertEqual(page.find("#edit-state").text, "2 cells edited, downloaded.")

    def test_the_edited_database_keeps_the_name_of_its_sheet(self):
        page = self.page
        budget = self.database(self.SHEET)
        self.work.file("cafe.csv", self.SHEET)
        status, err = self.work.tool("--utf8", "to-pdb", "cafe.csv", "Caf\u00e9.pdb")
        self.assertEqual(status, 0, err)
        cafe = self.work.read("Caf\u00e9.pdb")
        note = ("Hot.pdb holds the sheet \"Budget\", the name the handheld knows it by: the name "
                "to save as names the file only.")
        # file dropped, its bytes, save as, the database name written, the note
        cases = [
            ("Hot.pdb", budget, "Hot.pdb", "Budget", note),
            ("Budget.pdb", budget, "Budget.pdb", "Budget", None),
            ("Caf\u00e9.pdb", cafe, "Caf.pdb", "Caf",
             "Caf.pdb holds the sheet under the name \"Caf\", not its own \"Caf\u00e9\": the page "
             "names a database after a file name of ASCII characters only, and the handheld "
             "will take it for another sheet."),
        ]
        for dropped, data, save_as, named, said in cases:
            with self.subTest(dropped=dropped):
                page.open()
                page.drop_file(dropped, data)
                self.as_database()
                page.set_output_name(save_as)
                page.grid_cell(2, 2).click()
                self.keys("950", Keys.ENTER)
                name, written = page.download()
                self.assertEqual(name, save_as)
                self.assertEqual(written[:32].split(b"\0")[0], named.encode())
                lines = page.messages().split("\n")
                self.assertEqual(lines[1] if said else None, said)
                if dropped == "Hot.pdb":
                    # Byte for byte the tool's, with the database named as the sheet was.
                    self.work.file("Backup-Hot.pdb", data)
                    self.work.file("e.csv", b'"Item","Jan","Total"\r\n"Rent","950","=B2*12"\r\n'
                                            b'"Food","312.50","=B3*12"\r\n')
                    os.makedirs(self.work.file("Install"), exist_ok=True)
                    status, err = self.work.tool("--keep-from", "Backup-Hot.pdb", "to-pdb",
                                                 "e.csv", "Install/Budget.pdb")
                    self.assertEqual((status, err), (0, ""))
                    self.assertEqual(written, self.work.read("Install/Budget.pdb"))


class ChangesTest(GridTest):
    """What changed, before the download: the edits in the words of tabrel-csv diff, and the
    differences from a file compared with, its cells marked in the grid."""

    def marked(self):
        return self.page.driver.execute_script("""
            return [...document.querySelectorAll('#grid td.differs')].map((td) =>
              [Number(td.parentElement.getAttribute('aria-rowindex')) - 1,
               Number(td.getAttribute('aria-colindex')) - 1]);""")

    def test_the_edits_are_listed_as_the_tool_compares_them(self):
        self.give_backup()
        page = self.page
        self.assertEqual(page.find("#changes-summary").text, "No cell edited.")
        # the keys, the summary, the list
        steps = [
            (lambda: (page.grid_cell(2, 2).click(), self.keys("950", Keys.ENTER)),
             "1 cell changed", ['B2 changed: "800" -> "950"']),
            (lambda: (page.grid_cell(3, 1).click(), self.keys(Keys.DELETE)),
             "1 cell changed, 1 cell removed", ['A3 removed: "Food"', 'B2 changed: "800" -> "950"']),
            (lambda: (page.grid_cell(1, 3).click(), self.keys(Keys.ARROW_RIGHT, "new", Keys.ENTER)),
             "1 cell changed, 1 cell added, 1 cell removed",
             ['D1 added: "new"', 'A3 removed: "Food"', 'B2 changed: "800" -> "950"']),
            (lambda: page.find("#undo").click(), "1 cell changed, 1 cell removed",
             ['A3 removed: "Food"', 'B2 changed: "800" -> "950"']),
        ]
        for action, summary, lines in steps:
            with self.subTest(summary=summary):
                shown, listed = page.changes(action)
                self.assertEqual(shown, summary)
                self.assertEqual(sorted(listed), sorted(lines))
        # Marked in the grid as edited.
        self.assertIn("edited", page.grid_cell(2, 2).get_attribute("class"))

    def test_compare_with_a_database_a_csv_file_and_a_workbook(self):
        original = self.give_backup()
        page = self.page
        page.grid_cell(2, 2).click()
        self.keys("950", Keys.ENTER)
        self.work.file("Original.pdb", original)
        status, err = self.work.tool("to-xlsx", "Original.pdb", "Original.xlsx")
        self.assertEqual(status, 0, err)
        self.work.file("changed.csv", sheet_csv([['"Item"', '"Jan"', '"Total"'],
                                                 ['"Rent"', '"950"', '"=B2*12"'],
                                                 ['"Fish"', '"312.50"', '"=B3*12"']]))
        name, edited = self.download_edited()
        self.work.file(name, edited)
        # the file compared with, the cells marked
        for other, marked in [("Original.pdb", [[2, 2]]), ("Original.xlsx", [[2, 2]]),
                              ("changed.csv", [[3, 1]])]:
            with self.subTest(other=other):
                done = subprocess.run([TOOL, "--list-separator", ",", "--decimal-symbol", ".",
                                       "--utf8", "--color=never", "diff", other, name],
                                      cwd=self.work.path, capture_output=True)
                self.assertEqual(done.returncode, 1, done.stderr)
                lines = done.stdout.decode().splitlines()
                summary, listed = page.changes(
                    lambda: page.find("#compare-with").send_keys(self.work.file(other)),
                    f"Differences from {other}")
                self.assertEqual(page.find("#changes-heading").text, f"Differences from {other}")
                self.assertEqual(listed + [summary], lines)
                self.assertEqual(self.marked(), marked)
        # Stop comparing: the edits' own changes again.
        summary, listed = page.changes(lambda: page.find("#compare-clear").click())
        self.assertEqual((summary, listed), ("1 cell changed", ['B2 changed: "800" -> "950"']))
        self.assertEqual(self.marked(), [])

    def test_a_first_user_loads_edits_sees_what_changed_and_downloads(self):
        page = self.page
        with open(BUDGET_CSV, "rb") as file:
            page.drop_file("budget.csv", file.read())
        summary, listed = page.changes(
            lambda: (page.grid_cell(2, 2).click(), self.keys("950", Keys.ENTER)))
        self.assertEqual((summary, listed), ("1 cell changed", ['B2 changed: "800" -> "950"']))
        self.assertIn("edited", page.grid_cell(2, 2).get_attribute("class"))
        self.assertEqual(page.find("#download").text, "Download budget.pdb (with 1 edited cell)")
        name, data = page.download()
        self.assertEqual(name, "budget.pdb")
        self.assertEqual(data, self.tool_edited_budget())
        self.assertEqual(page.find("#edit-state").text, "1 cell edited, downloaded.")

class ClipboardTest(GridTest):
    """Blocks of cells copied out of the grid and pasted into it through the system's clipboard,
    as a desktop spreadsheet copies them: the texts of a row between tabs, rows on lines."""

    def setUp(self):
        super().setUp()
        self.page.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"],
            "origin": self.server.url.rstrip("/")})

    def put_on_clipboard(self, text):
        self.page.driver.execute_async_script(
            "navigator.clipboard.writeText(arguments[0]).then(arguments[1]);", text)

    def clipboard(self):
        return self.page.driver.execute_async_script(
            "navigator.clipboard.readText().then(arguments[0]);")

    def rows(self, top, left, bottom, right):
        return [[self.page.grid_text(r, c) or "" for c in range(left, right + 1)]
                for r in range(top, bottom + 1)]

    def paste_at(self, row, column, text):
        """Pastes text at the cell of row and column, reached with the arrow keys from A1."""
        self.page.grid_cell(1, 1).click()
        self.keys(*[Keys.ARROW_DOWN] * (row - 1), *[Keys.ARROW_RIGHT] * (column - 1))
        self.put_on_clipboard(text)
        self.control("v")

    def test_a_pasted_block_fills_the_cells_from_the_focus_as_one_step(self):
        original = self.give_backup()
        page = self.page
        page.grid_cell(1, 2).click()
        # As LibreOffice copies three rows: a text with a tab, one with quotation marks, an
        # empty cell that clears the cell under it, a line break after the last row.
        self.put_on_clipboard('1\t2\r\n"a\tb"\t"say ""hi"""\r\n\tx\r\n')
        self.control("v")
        after = [["Item", "1", "2"], ["Rent", "a\tb", 'say "hi"'], ["Food", "", "x"]]
        self.assertEqual(self.rows(1, 1, 3, 3), after)
        self.assertEqual(self.edit_state(), "6 cells edited, not yet downloaded.")
        self.assertEqual(page.find("#cell-name").text, "B1")
        # One step: undo takes the whole block back, redo brings it again.
        self.control("z")
        self.assertEqual(self.rows(1, 1, 3, 3), [["Item", "Jan", "Total"], ["Rent", "800", "=B2*12"],
                                                 ["Food", "312.50", "=B3*12"]])
        self.assertFalse(page.find("#undo").is_enabled())
        self.control("y")
        self.assertEqual(self.rows(1, 1, 3, 3), after)
        # The database holds those cells and nothing else changed.
        _, data = self.download_edited()
        self.work.file("Pasted.pdb", data)
        self.work.file("Original.pdb", original)
        for database in ("Pasted", "Original"):
            status, err = self.work.tool("to-csv", database + ".pdb", database + ".csv")
            self.assertEqual(status, 0, err)
        cells, before = csv_cells(self.work.read("Pasted.csv")), csv_cells(self.work.read("Original.csv"))
        changed = {place: cells.get(place) for place in cells.keys() | before.keys()
                   if cells.get(place) != before.get(place)}
        self.assertEqual(changed, {(1, 2): "1", (1, 3): "2", (2, 2): "a\tb", (2, 3): 'say "hi"',
                                   (3, 2): None, (3, 3): "x"})

    def test_a_block_with_a_refused_text_or_too_large_pastes_nothing(self):
        self.give_backup()
        page = self.page
        # clipboard, where, the reason shown
        cases = [
            ("ok\tcaf\u0151\r\n", (2, 2),
             "C2: U+0151 has no Windows-1252 form, and the database holds its texts in Windows-1252"),
            ("a\n" + "x" * 4096 + "\n", (1, 1), "A2: 4096 characters, more than the 4095 a cell holds"),
            ("x\n" * 254, (2, 1), "A2: the block of 254 rows and 1 column does not fit"),
            ("a\tb\tc", (1, 253), "IS1: the block of 1 row and 3 columns does not fit"),
        ]
        for text, (row, column), reason in cases:
            with self.subTest(reason=reason):
                page.open()
                self.give_backup()
                self.paste_at(row, column, text)
                problem = page.find("#cell-problem")
                self.assertTrue(problem.is_displayed())
                self.assertIn(reason, problem.text)
                self.assertTrue(problem.text.endswith("Nothing was pasted."), problem.text)
                self.assertEqual(self.edit_state(), "No cell edited.")
                self.assertFalse(page.find("#undo").is_enabled())
                # The next key takes the reason away.
                self.keys(Keys.ARROW_DOWN)
                self.assertFalse(problem.is_displayed())

    def test_copied_cells_paste_back_as_they_were(self):
        self.give_backup()
        page = self.page
        tricky = ['two\nlines', 'a "quote"', "tab\there", "", "=B2*12"]
        page.grid_cell(1, 1).click()
        for at, text in enumerate(tricky):
            if text:
                self.keys(Keys.F2)
                page.driver.execute_script("arguments[0].value = arguments[1];",
                                           page.find("#cell-editor"), text)
                self.keys(Keys.TAB)
            else:
                self.keys(Keys.DELETE, Keys.ARROW_RIGHT)
        # A1:E1 and A2:E2 selected with Shift and the arrow keys, copied.
        self.keys(Keys.HOME)
        ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(
            Keys.ARROW_DOWN, *[Keys.ARROW_RIGHT] * 4).key_up(Keys.SHIFT).perform()
        self.assertEqual(page.find("#cell-name").text, "E2")
        self.control("c")
        self.assertEqual(self.clipboard(),
                         '"two\nlines"\t"a ""quote"""\t"tab\there"\t\t=B2*12\r\n'
                         "Rent\t800\t=B2*12\t\t")
        self.paste_at(6, 2, self.clipboard())
        self.assertEqual(self.rows(6, 2, 7, 6), [tricky, ["Rent", "800", "=B2*12", "", ""]])
        # Delete clears the selected block as one step.
        page.grid_cell(6, 2).click()
        ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.ARROW_RIGHT).key_up(
            Keys.SHIFT).perform()
        self.keys(Keys.DELETE)
        self.assertEqual(self.rows(6, 2, 6, 3), [["", ""]])
        self.control("z")
        self.assertEqual(self.rows(6, 2, 6, 3), [tricky[:2]])

    def test_a_block_pasted_in_the_editor_fills_cells_and_a_line_stays_a_text(self):
        self.give_backup()
        page = self.page
        page.grid_cell(2, 2).click()
        self.keys(Keys.F2)
        self.put_on_clipboard("p\tq")
        self.control("v")
        self.assertFalse(page.find("#cell-editor").is_displayed())
        self.assertEqual(self.rows(2, 2, 2, 3), [["p", "q"]])
        # Lines without tabs are the text of the one cell, line breaks and all.
        self.keys(Keys.ARROW_DOWN, Keys.F2, Keys.BACKSPACE * 6)
        self.put_on_clipboard("one\ntwo")
        self.control("v")
        self.keys(Keys.ENTER)
        self.assertEqual(self.rows(3, 2, 4, 2), [["one\ntwo"], [""]])


class FileTest(PageTest):
    """Files chosen again, named as the output, read late or not at all, dropped together."""

    def test_a_file_chosen_again_after_it_changed_is_read_again(self):
        path = self.work.file("sheet.csv", b'"one"\r\n')
        self.page.choose_file(path)
        _, first = self.page.download()
        self.work.file("sheet.csv", b'"two","three"\r\n')
        self.page.choose_file(path)
        _, second = self.page.download()
        self.assertEqual(self.page.grid_text(1, 2), "three")
        status, err = self.work.tool("--utf8", "to-pdb", "sheet.csv", "sheet.pdb")
        self.assertEqual(status, 0, err)
        self.assertEqual(second, self.work.read("sheet.pdb"))
        self.assertNotEqual(first, second)

    def test_an_output_named_as_the_input_is_another_file(self):
        with open(BUDGET_CSV, "rb") as file:
            budget = file.read()
        os.mkdir(self.work.file("output"))
        # name, bytes, the direction switched by hand, the tool's operands
        cases = [
            ("x.pdb", b"", None, ["to-pdb", "x.pdb", "output/x.pdb"]),
            ("x.pdb", budget, None, ["to-pdb", "x.pdb", "output/x.pdb"]),
            ("budget.csv", budget, "to-csv", ["to-csv", "budget.csv", "output/budget.csv"]),
        ]
        for name, data, switch, operands in cases:
            with self.subTest(name=name, size=len(data), switch=switch):
                self.page.open()
                self.give(name, data)
                if switch:
                    self.page.click(f'input[value="{switch}"]')
                self.work.file(name, data)
                status, err = self.work.tool("-v", "--utf8", *operands)
                self.assertNotIn("the output is the input", err)
                self.assertSaysWhatTheToolSays(self.page.messages(), err)
                self.assertEqual(self.page.failed(), status != 0)
                if status == 0:
                    downloaded, page_bytes = self.page.download()
                    self.assertEqual(downloaded, name)
                    self.assertEqual(page_bytes, self.work.read(operands[2]))

    def test_the_keep_from_folder_is_no_file_of_the_user(self):
        keep = self.database(b'"a","b"\r\n')
        # The source or the name to save as called as the page's folder for --keep-from.
        for source, output in [("keep-from", "keep-from.pdb"), ("edited.csv", "keep-from")]:
            with self.subTest(source=source, output=output):
                self.page.open()
                self.give(source, b'"A","B"\r\n')
                self.page.set_output_name(output)
                self.page.choose_file(self.work.file("keep-from.1/Budget.pdb", keep)
                                      if os.path.isdir(self.work.file("keep-from.1"))
                                      else self.make_keep(keep), field="#keep-from")
                self.assertFalse(self.page.failed(), self.page.messages())
                self.work.file(source, b'"A","B"\r\n')
                status, err = self.work.tool("-v", "--utf8", "--keep-from", "keep-from.1/Budget.pdb",
                                             "to-pdb", source, output)
                self.assertEqual(status, 0, err)
                self.assertSaysWhatTheToolSays(self.page.messages(), err)
                _, data = self.page.download()
                self.assertEqual(data, self.work.read(output))
                # Both go: a CSV file left at the next case's output would be a second input.
                os.remove(self.work.file(output))
                os.remove(self.work.file(source))

    def make_keep(self, keep):
        os.mkdir(self.work.file("keep-from.1"))
        return self.work.file("keep-from.1/Budget.pdb", keep)

    def test_the_last_file_chosen_wins_over_a_larger_one_before_it(self):
        before = self.page.conversions()
        self.page.driver.execute_script("""
            const drop = (file) => {
              const transfer = new DataTransfer();
              transfer.items.add(file);
              document.body.dispatchEvent(new DragEvent('drop', {bubbles: true, dataTransfer: transfer}));
            };
            drop(new File([new Uint8Array(64 << 20).fill(0x41)], 'large.csv'));
            drop(new File(['"small"\\r\\n'], 'small.csv'));""")
        self.page.wait_for_conversion(before)
        # The larger file's read ends later, and changes nothing.
        self.page.driver.execute_async_script("""
            const done = arguments[0];
            new File([new Uint8Array(64 << 20)], 'x').arrayBuffer().then(() => done());""")
        self.assertEqual(self.page.conversions(), before + 1)
        self.assertEqual(self.page.find("#file-name").text, "small.csv, 9 bytes")
        self.assertEqual(self.page.find("#output-name").get_attribute("value"), "small.pdb")
        self.assertEqual(self.page.grid_text(1, 1), "small")

    def test_an_unreadable_file_is_said_and_leaves_nothing_to_download(self):
        with open(BUDGET_CSV, "rb") as file:
            self.give("budget.csv", file.read())
        self.page.driver.execute_script("""
            File.prototype.arrayBuffer = () => Promise.reject(
                new DOMException('The file could not be read.', 'NotReadableError'));""")
        self.page.drop_file("cut.csv", b'"a"')
        self.assertEqual(self.page.messages(),
                         "cut.csv: the file could not be read (The file could not be read.). "
                         "Choose it again once it is complete.")
        self.assertTrue(self.page.failed())
        self.assertFalse(self.page.find("#download").is_enabled())
        self.assertEqual(self.page.find_all("#grid td"), [])

    def test_a_drop_of_two_files_is_said(self):
        before = self.page.conversions()
        self.page.driver.execute_script("""
            const transfer = new DataTransfer();
            transfer.items.add(new File(['"a"'], 'a.csv'));
            transfer.items.add(new File(['"b"'], 'b.csv'));
            document.body.dispatchEvent(new DragEvent('drop', {bubbles: true, dataTransfer: transfer}));""")
        self.page.wait_for_conversion(before)
        self.assertEqual(self.page.messages(), "2 files were dropped: the page converts one file at "
                                               "a time. Drop or choose one of them.")
        self.assertTrue(self.page.failed())
        self.assertFalse(self.page.find("#download").is_enabled())


class WorkerTest(PageTest):
    """A large file converts off the page's thread, with a sign of work, and its memory goes."""

    def test_a_large_file_converts_in_the_worker_and_its_memory_is_given_back(self):
        page = self.page
        main_heap = page.driver.execute_script("return window.tabrelPage.module.HEAPU8.length;")
        workers = page.driver.execute_script("return window.tabrelPage.workers;")
        before = page.conversions()
        # 254 rows of 254 cells of 1000 characters: a 65 MB sheet.
        page.driver.execute_script("""
            const cell = '"' + 'x'.repeat(1000) + '"';
            const line = new Array(254).fill(cell).join(',') + '\\r\\n';
            const file = new File([line.repeat(254)], 'large.csv');
            const transfer = new DataTransfer();
            transfer.items.add(file);
            document.body.dispatchEvent(new DragEvent('drop', {bubbles: true, dataTransfer: transfer}));""")
        # First the header test, then the conversion, each with its sign.
        WebDriverWait(page.driver, 30, poll_frequency=0.02).until(
            lambda _: page.find("#busy").is_displayed()
            and page.find("#busy").text == "Converting large.csv...")
        self.assertEqual(page.find("body").get_attribute("aria-busy"), "true")
        page.wait_for_conversion(before)
        self.assertFalse(page.find("#busy").is_displayed())
        self.assertTrue(page.messages().startswith("large.csv -> large.pdb: 64516 cells"),
                        page.messages())
        # The page's own module did not do the work; the worker's grew and was replaced.
        self.assertEqual(page.driver.execute_script("return window.tabrelPage.module.HEAPU8.length;"),
                         main_heap)
        self.assertGreater(page.driver.execute_script("return window.tabrelPage.workerHeapBytes;"),
                           64 << 20)
        self.assertEqual(page.driver.execute_script("return window.tabrelPage.workers;"), workers + 1)
        # The download is the tool's, and the next file runs in a small module again.
        _, data = page.download()
        line = ",".join(['"' + "x" * 1000 + '"'] * 254) + "\r\n"
        self.work.file("large.csv", (line * 254).encode())
        status, err = self.work.tool("--utf8", "to-pdb", "large.csv", "large.pdb")
        self.assertEqual(status, 0, err)
        self.assertEqual(data, self.work.read("large.pdb"))
        with open(BUDGET_CSV, "rb") as file:
            page.drop_file("budget.csv", file.read())
        self.assertLess(page.driver.execute_script("return window.tabrelPage.workerHeapBytes;"),
                        64 << 20)


class NameAndMessageTest(PageTest):
    """Names isolated from the text around them, and messages that say what happened."""

    def bdi_texts(self, css):
        return self.page.driver.execute_script(
            "return [...document.querySelectorAll(arguments[0] + ' bdi')].map(b => b.textContent);",
            css)

    def test_names_with_a_right_to_left_override_are_isolated(self):
        # The browser saves a download's U+202E as "_": so does the name to save as, which the
        # button shows.
        name = "bud\u202eget.pdb"
        with open(BUDGET_CSV, "rb") as file:
            self.page.drop_file(name, self.database(file.read()))
        output = "bud_get.csv"
        self.assertFalse(self.page.failed(), self.page.messages())
        self.assertTrue(self.page.messages().startswith(
            'The name to save as is "bud_get.csv": the browser saves "_" for U+202E in the name '
            'of a download.\nbud\u202eget.pdb -> bud_get.csv: '), self.page.messages())
        for css, names in [("#file-name", [name]), ("#message-text", [output, name, output]),
                           ("#download", [output])]:
            with self.subTest(css=css):
                self.assertEqual(self.bdi_texts(css), names)
        # The bytes count stays after the name, read left to right: the name ends at its bdi.
        self.assertTrue(self.page.find("#file-name").text.endswith(", 776 bytes"))
        button = self.bdi_texts("#download")[0]
        downloaded, _ = self.page.download()
        self.assertEqual(downloaded, button)

    def test_warnings_an_empty_name_and_a_partial_read_are_told_apart(self):
        page = self.page
        self.give("stray.csv", b'"a",b"c\r\n"x"y,"z"\r\n')
        self.assertTrue(page.messages().startswith("Warning: stray.csv, line 1, field 2: "))
        self.assertEqual(page.find("#messages").get_attribute("class"), "warned")
        self.assertTrue(page.find("#messages-heading").text.startswith("Messages: done, with "))
        with open(BUDGET_CSV, "rb") as file:
            self.give("budget.csv", file.read())
        self.assertEqual(page.find("#messages").get_attribute("class"), "")
        self.assertEqual(page.find("#messages-heading").text, "Messages")
        # No name to save as: no sheet either.
        page.change(lambda: page.driver.execute_script("""
            const field = document.getElementById('output-name');
            field.value = '';
            field.dispatchEvent(new Event('change'));"""))
        self.assertTrue(page.failed())
        self.assertEqual(page.find_all("#grid td"), [])
        # A database cut short: the cells before the cut, said to be a part, not editable.
        with open(BUDGET_CSV, "rb") as file:
            database = self.database(file.read())
        page.open()
        self.give("Cut.pdb", database[:700])
        note = page.find("#preview-note").text
        self.assertTrue(note.startswith("Only part of the sheet: the database breaks a rule"), note)
        self.assertIn("17 cells", note)
        self.assertEqual(page.find("#grid").get_attribute("aria-readonly"), "true")
        page.grid_cell(1, 1).click()
        ActionChains(page.driver).send_keys("x", Keys.ENTER).perform()
        self.assertEqual(page.grid_text(1, 1), "Item")
        self.assertFalse(page.find("#download").is_enabled())

    def test_a_name_the_browser_would_change_is_shortened_or_trimmed_with_a_note(self):
        with open(BUDGET_CSV, "rb") as file:
            budget = file.read()
        self.give("budget.csv", budget)
        # name typed, name saved (None: as typed), what the note says
        cases = [
            ("b" * 236 + ".pdb", None, None),
            ("b" * 241 + ".pdb", "b" * 236 + ".pdb", "at most 240 bytes, and this one had 245"),
            ("\u00fc" * 118 + ".pdb", None, None),
            ("\u00fc" * 119 + ".pdb", "\u00fc" * 118 + ".pdb", "this one had 242"),
            ("\u20ac" * 80 + ".pdb", "\u20ac" * 78 + ".pdb", "this one had 244"),
            (".hidden.pdb", "hidden.pdb", "no dot or space at the start of a name"),
        ]
        for typed, saved, note in cases:
            with self.subTest(length=len(typed), note=note):
                self.page.set_output_name(typed)
                self.assertFalse(self.page.failed(), self.page.messages())
                self.assertEqual(self.page.find("#output-name").get_attribute("value"),
                                 saved or typed)
                if note:
                    self.assertIn(f'The name to save as is "{saved}": ', self.page.messages())
                    self.assertIn(note, self.page.messages())
                else:
                    self.assertNotIn("The name to save as", self.page.messages())
                downloaded, _ = self.page.download()
                self.assertEqual(downloaded, saved or typed)
        # A file with a long name, and one named ".csv": the sheet is shown, the name to save
        # as is one the browser keeps.
        for name, saved in [("c" * 246 + ".csv", "c" * 236 + ".pdb"), (".csv", "Sheet.pdb")]:
            with self.subTest(name=name[:12]):
                self.page.open()
                self.give(name, budget)
                self.assertFalse(self.page.failed(), self.page.messages())
                self.assertEqual(self.page.grid_text(1, 1), "Item")
                downloaded, _ = self.page.download()
                self.assertEqual(downloaded, saved)


class LoadTest(unittest.TestCase):
    """The page served as it may be: under a strict policy, from file://, without WebAssembly."""

    POLICY = ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; "
              "style-src 'self'; img-src 'self' data:")

    def load(self, url):
        page = Page(url)
        self.addCleanup(page.close)
        return page

    def violations(self, page):
        return [entry["message"] for entry in page.driver.get_log("browser")
                if "Content Security Policy" in entry["message"]]

    def test_the_page_works_under_its_content_security_policy(self):
        server = SiteServer(SITE, {"Content-Security-Policy": self.POLICY})
        self.addCleanup(server.close)
        page = self.load(server.url)
        meta = page.find('meta[http-equiv="Content-Security-Policy"]').get_attribute("content")
        self.assertEqual(meta, self.POLICY)
        with open(BUDGET_CSV, "rb") as file:
            page.drop_file("budget.csv", file.read())
        page.grid_cell(2, 2).click()
        ActionChains(page.driver).send_keys("9", Keys.ENTER).perform()
        page.download()
        self.assertFalse(page.failed(), page.messages())
        self.assertEqual(self.violations(page), [])

    def test_a_refused_compile_and_file_urls_are_explained(self):
        server = SiteServer(SITE, {"Content-Security-Policy": "script-src 'self'"})
        self.addCleanup(server.close)
        # url, the start of the message
        cases = [
            (server.url, "The browser did not let the converter (WebAssembly) start. A "
                         "Content-Security-Policy"),
            ("file://" + os.path.join(SITE, "index.html"),
             "The converter cannot start from a file opened in the browser (file://)"),
        ]
        for url, message in cases:
            with self.subTest(url=url[:8]):
                page = self.load(url)
                self.assertTrue(page.messages().startswith(message), page.messages())
                self.assertTrue(page.failed())
        self.assertIn("http.server", page.messages())


# The tool's word for a workbook input while this build cannot read one.
READER_NOT_BUILT = "reading workbooks is not built yet"


def workbook_parts(data):
    """The parts of a workbook archive by name, without docProps/core.xml, which holds the
    time it was written."""
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        return {name: archive.read(name) for name in archive.namelist()
                if name != "docProps/core.xml"}


class WorkbookTest(PageTest):
    """Workbooks both ways, in the module that the page loads when it first needs it."""

    def workbook(self, database, name="Budget.pdb"):
        """The workbook that the tool writes of database."""
        self.work.file(name, database)
        status, err = self.work.tool("to-xlsx", name, "made.xlsx")
        self.assertEqual(status, 0, err)
        return self.work.read("made.xlsx")

    def give_anew(self, name, data, direction):
        """Gives the file to a page opened anew; the direction follows from its content."""
        self.page.open()
        self.give(name, data)
        self.assertTrue(self.page.find(f'input[value="{direction}"]').is_selected())

    def csv_options_apply(self):
        """Whether the options of the CSV form are offered: both fields and no note, or
        neither field and the note why."""
        enabled = [self.page.find(css).is_enabled() for css in ("#separators", "#encoding")]
        note = self.page.find("#csv-only").is_displayed()
        self.assertEqual(enabled, [not note] * 2)
        return not note

    def test_a_database_to_a_workbook_has_the_cells_of_the_tool(self):
        with open(BUDGET_CSV, "rb") as file:
            budget_db = self.database(file.read())
        # Texts that a spreadsheet's CSV import would change, a line break, a formula,
        # Windows-1252 letters, and cells past the fixed lines' columns.
        awkward_db = self.database(sheet_csv(
            [['"007"', '"1e5"', '"-0"', '"=1/0"'],
             ['" lead and trail "', '"two\r\nlines"', '"Caf\xe9 \x80 \x9f"', '"say ""hi"""'],
             [""] * 30 + ['"far"']]))
        # name, database, a name typed to save as (or None), the name downloaded
        cases = [("Budget.pdb", budget_db, None, "Budget.xlsx"),
                 ("Awkward.pdb", awkward_db, "Mine.csv", "Mine.xlsx")]
        for name, database, typed, output in cases:
            with self.subTest(name=name):
                self.give_anew(name, database, "to-csv")
                self.assertTrue(self.csv_options_apply())
                if typed:
                    self.page.set_output_name(typed)
                self.page.click('input[value="to-xlsx"]')
                self.assertFalse(self.csv_options_apply())
                self.assertTrue(self.page.find("#cells-only").get_attribute("disabled"))
                self.assertFalse(self.page.failed(), self.page.messages())
                downloaded, page_bytes = self.page.download()
                self.work.file(name, database)
                status, err = self.work.tool("-v", "to-xlsx", name, output)
                self.assertEqual(status, 0, err)
                self.assertEqual(downloaded, output)
                tool_bytes = self.work.read(output)
                self.assertEqual(workbook_parts(page_bytes), workbook_parts(tool_bytes))
                # The archives' sizes may differ by the time each holds.
                self.assertEqual(self.page.messages(), err.replace(
                    f" {len(tool_bytes)} bytes", f" {len(page_bytes)} bytes"))
                # The grid shows the database converted.
                self.assertEqual(self.page.grid_text(1, 1),
                                 "Item" if name == "Budget.pdb" else "007")

    def test_a_workbook_converts_to_the_database_of_the_tool(self):
        with open(BUDGET_CSV, "rb") as file:
            budget_db = self.database(file.read())
        budget_xlsx = self.workbook(budget_db)
        # The same workbook saved by LibreOffice as an OpenDocument spreadsheet.
        with open(os.path.join(ROOT, "tests/data/xlsx/lo-untouched.ods"), "rb") as file:
            budget_ods = file.read()
        # name, bytes, the database for --keep-from (or None), output
        cases = [("budget.xlsx", budget_xlsx, None, "budget.pdb"),
                 ("renamed.csv", budget_xlsx, None, "renamed.pdb"),
                 ("edited.xlsx", budget_xlsx, budget_db, "edited.pdb"),
                 ("budget.ods", budget_ods, None, "budget.pdb")]
        reader_built = True
        for name, data, keep, output in cases:
            with self.subTest(name=name):
                self.give_anew(name, data, "to-pdb")
                self.assertFalse(self.csv_options_apply())
                options = []
                if keep:
                    os.makedirs(self.work.file("keep-from"), exist_ok=True)
                    self.page.choose_file(self.work.file("keep-from/Budget.pdb", keep),
                                          field="#keep-from")
                    options = ["--keep-from", "keep-from/Budget.pdb"]
                self.assertEqual(self.page.find("#output-name").get_attribute("value"), output)
                self.work.file(name, data)
                status, err = self.work.tool("-v", *options, "to-pdb", name, output)
                # The page says what the tool says, in its own words.
                self.assertSaysWhatTheToolSays(self.page.messages(), err)
                if READER_NOT_BUILT in err:
                    reader_built = False
                    self.assertTrue(self.page.failed())
                    continue
                self.assertEqual(status, 0, err)
                downloaded, page_bytes = self.page.download()
                self.assertEqual(downloaded, output)
                self.assertEqual(page_bytes, self.work.read(output))
                self.assertEqual(self.page.grid_text(1, 1), "Item")
        if not reader_built:
            self.skipTest("this build of tabrel-csv reads no workbooks yet: only the messages "
                          "were compared")

    def test_the_workbook_module_is_loaded_only_when_needed(self):
        # A browser of its own, which has nothing in its cache, and a server that lists what
        # was asked for.
        server = SiteServer(SITE)
        self.addCleanup(server.close)
        page = Page(server.url)
        self.addCleanup(page.close)
        module = {"tabrel-xlsx.js", "tabrel-xlsx.wasm"}
        self.assertIn("tabrel.wasm", server.requested)
        with open(BUDGET_CSV, "rb") as file:
            budget = file.read()
        page.drop_file("budget.csv", budget)
        self.assertFalse(page.failed(), page.messages())
        self.assertEqual(module & set(server.requested), set())
        page.driver.execute_script("""
            window.busyTexts = [];
            new MutationObserver(() => busyTexts.push(document.getElementById('busy').textContent))
                .observe(document.getElementById('busy'), {childList: true, subtree: true});""")
        page.drop_file("Budget.pdb", self.database(budget))
        page.click('input[value="to-xlsx"]')
        self.assertFalse(page.failed(), page.messages())
        self.assertEqual(module & set(server.requested), module)
        self.assertIn("Loading the workbook part of the converter...",
                      page.driver.execute_script("return window.busyTexts;"))

    def test_a_workbook_module_that_cannot_be_loaded_is_said(self):
        with open(BUDGET_CSV, "rb") as file:
            budget_db = self.database(file.read())
        for missing in [("tabrel-xlsx.wasm",), ("tabrel-xlsx.js", "tabrel-xlsx.wasm")]:
            with self.subTest(missing=missing):
                site = tempfile.mkdtemp(prefix="tabrel-web-site.")
                self.addCleanup(shutil.rmtree, site, True)
                for name in os.listdir(SITE):
                    if name not in missing:
                        shutil.copy(os.path.join(SITE, name), site)
                server = SiteServer(site)
                self.addCleanup(server.close)
                page = Page(server.url)
                self.addCleanup(page.close)
                page.choose_file(self.work.file("Budget.pdb", budget_db))
                page.click('input[value="to-xlsx"]')
                self.assertTrue(page.failed())
                # In the page's words, not the browser's error of the missing module.
                self.assertEqual(page.messages(),
                                 "Budget.pdb was not converted: the workbook part of the converter "
                                 "could not be loaded from the site. Check the connection to the "
                                 "site, then choose the file again.")
                self.assertFalse(page.find("#download").is_enabled())
                # The rest of the page goes on working.
                page.click('input[value="to-csv"]')
                self.assertFalse(page.failed(), page.messages())
                self.assertTrue(page.find("#download").is_enabled())


class LayoutTest(PageTest):
    """The keyboard, the focus, a larger font, a dark screen, a tall one and a phone's."""

    def full_sheet(self, page):
        full = self.work.file("full.csv")
        subprocess.run([SHEETGEN, full], check=True)
        with open(full, "rb") as file:
            page.drop_file("full.csv", file.read())

    def active_in_view(self, page):
        """Whether the focused cell lies inside the grid's frame on the screen."""
        return page.driver.execute_script("""
            const cell = document.activeElement;
            if (cell.tagName !== 'TD') return false;
            const frame = document.getElementById('grid-frame').getBoundingClientRect();
            const box = cell.getBoundingClientRect();
            return box.top >= frame.top && box.bottom <= frame.bottom + 1 &&
                   box.left >= frame.left && box.right <= frame.right + 1;""")

    def test_tab_reaches_the_grid_after_a_scroll_with_the_mouse(self):
        page = self.page
        self.full_sheet(page)
        page.driver.execute_async_script("""
            const done = arguments[0];
            const frame = document.getElementById('grid-frame');
            frame.scrollTop = 3000;
            frame.scrollLeft = 2000;
            requestAnimationFrame(() => setTimeout(done, 0));""")
        page.driver.execute_script("document.getElementById('download').focus();")
        for _ in range(20):
            ActionChains(page.driver).send_keys(Keys.TAB).perform()
            if page.driver.switch_to.active_element.tag_name == "td":
                break
        self.assertEqual(page.driver.switch_to.active_element.tag_name, "td")
        self.assertTrue(self.active_in_view(page))
        self.assertEqual(page.find("#cell-name").text, "A1")

    def test_arrow_keys_keep_the_cell_in_view_with_a_larger_font(self):
        large = Page(self.server.url, font_size=24)
        try:
            self.assertEqual(large.driver.execute_script(
                "return getComputedStyle(document.documentElement).fontSize;"), "24px")
            self.full_sheet(large)
            large.grid_cell(1, 1).click()
            for presses, key in [(40, Keys.ARROW_DOWN), (12, Keys.ARROW_RIGHT),
                                 (3, Keys.PAGE_DOWN), (20, Keys.ARROW_UP)]:
                for _ in range(presses):
                    ActionChains(large.driver).send_keys(key).perform()
                    self.assertTrue(self.active_in_view(large), large.find("#cell-name").text)
            self.assertEqual(large.find("#cell-name").text, f"M{41 + 3 * self.page_rows(large) - 20}")
            # The focused cell's ring is drawn, and is not the selection's own.
            ring = large.driver.execute_script(
                "const s = getComputedStyle(document.activeElement);"
                "return [s.outlineStyle, parseFloat(s.outlineWidth)];")
            self.assertEqual(ring[0], "solid")
            self.assertGreaterEqual(ring[1], 3)
        finally:
            large.close()

    def page_rows(self, page):
        return page.driver.execute_script("""
            const frame = document.getElementById('grid-frame');
            const row = document.querySelector('#grid tbody tr').getBoundingClientRect().height;
            return Math.max(Math.floor(frame.clientHeight / row) - 2, 1);""")

    def test_a_dark_screen_gets_a_dark_page(self):
        page = self.page
        colours = ("const body = getComputedStyle(document.body);"
                   "return [body.backgroundColor, body.color];")
        light = page.driver.execute_script(colours)
        page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        try:
            dark = page.driver.execute_script(colours)
        finally:
            page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

        def brightness(colour):
            red, green, blue = (int(part) for part in colour[colour.index("(") + 1:-1].split(",")[:3])
            return (red + green + blue) / 3
        self.assertGreater(brightness(light[0]), 200)
        self.assertLess(brightness(dark[0]), 60)
        self.assertGreater(brightness(dark[1]), 180)

    def test_a_tall_screen_shows_more_of_the_sheet_and_the_details_stay_short(self):
        tall = Page(self.server.url, width=2400, height=2000)
        try:
            self.full_sheet(tall)
            height = tall.find("#grid-frame").rect["height"]
            self.assertGreater(height, 1200)
            # The attributes of a sheet with many of them scroll within their line.
            attributes = tall.driver.execute_script("""
                const dt = [...document.querySelectorAll('#details dt')]
                    .find(dt => dt.textContent === 'attributes');
                const dd = dt.nextElementSibling;
                return [dd.getBoundingClientRect().height, dd.scrollHeight];""")
            self.assertLess(attributes[0], 400)
            self.assertGreater(attributes[1], attributes[0])
        finally:
            tall.close()

    def test_a_phone_shows_the_sheet_on_its_first_screens_without_key_help(self):
        phone = Page(self.server.url, width=390, height=844, phone=True)
        try:
            with open(BUDGET_CSV, "rb") as file:
                phone.drop_file("budget.csv", file.read())
            top = phone.driver.execute_script(
                "return document.getElementById('grid-frame').getBoundingClientRect().top;")
            options = phone.driver.execute_script(
                "return document.getElementById('options').getBoundingClientRect().top;")
            self.assertLess(top, 844)
            self.assertGreater(options, top)
            self.assertFalse(phone.find("#grid-help").is_displayed())
        finally:
            phone.close()


# The contrast of every text drawn on the page against the background it stands on, as WCAG
# counts it: each element's own text (and the value of a field) in its computed colour, over the
# first background of it or its ancestors that is not transparent.
LOW_CONTRAST = """
    const channel = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
    const parse = (colour) => colour.match(/[\\d.]+/g).map(Number);
    const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    const background = (element) => {
        for (let at = element; at; at = at.parentElement) {
            const colour = parse(getComputedStyle(at).backgroundColor);
            if (colour.length < 4 || colour[3] > 0) return colour;
        }
        return [255, 255, 255];
    };
    const low = [];
    for (const element of document.querySelectorAll('body *')) {
        const own = [...element.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim()) ||
            (['INPUT', 'SELECT', 'TEXTAREA'].includes(element.tagName) && element.type !== 'file'
             && element.value);
        const style = getComputedStyle(element);
        if (!own || !element.getClientRects().length || style.visibility !== 'visible') continue;
        const [a, b] = [luminance(parse(style.color)), luminance(background(element))];
        const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
        if (ratio < 4.5) {
            low.push(`${element.tagName}#${element.id}.${element.className}: ` +
                     `${element.textContent.trim().slice(0, 30)} ${ratio.toFixed(2)}`);
        }
    }
    return low;"""


class ContrastTest(GridTest):
    """Every text at least 4.5:1 in the light and the dark theme, in each state of the page."""

    def states(self):
        """Brings the page into each state in turn; yields its name."""
        page = self.page
        self.give_backup()
        page.grid_cell(2, 2).click()
        self.keys("9", Keys.ENTER)
        ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.ARROW_RIGHT).key_up(
            Keys.SHIFT).perform()
        yield "edited, selected, a formula"
        self.keys(Keys.F2)
        page.driver.execute_script("arguments[0].value = '\u0151';", page.find("#cell-editor"))
        self.keys(Keys.ENTER)
        yield "a refused text"
        self.keys(Keys.ESCAPE)
        with open(BUDGET_CSV, "rb") as file:
            budget = file.read()
        path = self.work.file("budget.csv", budget)
        page.ask(lambda: page.find("#file-input").send_keys(path))
        yield "asked about the edits"
        page.click("#ask-drop")
        page.select("#separators", ";,")
        yield "warnings"
        page.drop_file("broken.csv", b'"a\r\n')
        yield "a failure"
        page.drop_file("Cut.pdb", self.database(budget)[:700])
        yield "a part of a sheet"

    def test_every_text_has_a_contrast_of_at_least_4_5_in_both_themes(self):
        for theme in ("light", "dark"):
            self.page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": "prefers-color-scheme", "value": theme}]})
            try:
                self.page.open()
                for state in self.states():
                    with self.subTest(theme=theme, state=state):
                        self.assertEqual(self.page.driver.execute_script(LOW_CONTRAST), [])
            finally:
                self.page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


class PhoneTest(GridTest):
    """The grid's editor and the options on a phone-sized screen."""

    def setUp(self):
        super().setUp()
        self.phone = Page(self.server.url, width=390, height=844, phone=True)
        self.addCleanup(self.phone.close)

    def test_the_editor_and_its_focus_ring_stay_inside_the_grid(self):
        phone = self.phone
        phone.drop_file("Budget.PDB", self.database(self.SHEET))
        # The last column in view, and the first.
        columns = phone.driver.execute_script(
            "return document.querySelectorAll('#grid thead th').length;")
        for column in (columns, 1):
            with self.subTest(column=column):
                phone.grid_cell(2, column).click()
                ActionChains(phone.driver).send_keys(Keys.F2).perform()
                editor, frame, cell = phone.driver.execute_script("""
                    const editor = document.getElementById('cell-editor');
                    const style = getComputedStyle(editor);
                    const ring = parseFloat(style.outlineWidth) + parseFloat(style.outlineOffset);
                    const box = editor.getBoundingClientRect();
                    const frame = document.getElementById('grid-frame');
                    const inside = frame.getBoundingClientRect();
                    return [[box.left - ring, box.right + ring, box.width],
                            [inside.left, inside.left + frame.clientWidth],
                            document.activeElement === editor ? 0 : -1];""")
                self.assertEqual(cell, 0)
                self.assertGreaterEqual(editor[0], frame[0])
                self.assertLessEqual(editor[1], frame[1])
                # It leaves at least half of the columns in view uncovered.
                self.assertLessEqual(editor[2], (frame[1] - frame[0]) / 2 + 1)
                ActionChains(phone.driver).send_keys(Keys.ESCAPE).perform()

    def test_choosing_an_option_does_not_scroll_the_page_away_from_the_result(self):
        phone = self.phone
        with open(BUDGET_CSV, "rb") as file:
            phone.drop_file("budget.csv", file.read())
        where = ("return [window.scrollY, "
                 "document.getElementById('grid-frame').getBoundingClientRect().top];")
        phone.driver.execute_script(
            "document.getElementById('separators').scrollIntoView({block: 'center'});")
        before = phone.driver.execute_script(where)
        # The warnings above make the page longer: it stays, and the sheet comes nearer.
        phone.select("#separators", ";,")
        self.assertIn("warning", phone.messages())
        after = phone.driver.execute_script(where)
        self.assertEqual(after[0], before[0])
        self.assertGreaterEqual(after[1], before[1])


class PageFormTest(PageTest):
    """What the page is made of: labels, a phone-sized screen, the size budget."""

    def test_every_field_has_a_label_and_the_grid_its_headers(self):
        unlabelled = self.page.driver.execute_script(
            "return [...document.querySelectorAll('input, select')]"
            ".filter(e => e.labels.length === 0 && !e.closest('label')).map(e => e.id || e.name);")
        self.assertEqual(unlabelled, [])
        with open(BUDGET_CSV, "rb") as file:
            self.give("budget.csv", file.read())
        scopes = self.page.driver.execute_script(
            "return [...document.querySelectorAll('#grid th')].map(th => th.scope);")
        self.assertEqual(scopes, ["col"] * 4 + ["row"] * 5)

    def test_keyboard_reaches_the_file_field_the_options_and_the_grid(self):
        with open(BUDGET_CSV, "rb") as file:
            self.give("budget.csv", file.read())
        self.page.driver.execute_script("document.activeElement.blur();")
        order = []
        for _ in range(20):
            ActionChains(self.page.driver).send_keys(Keys.TAB).perform()
            active = self.page.driver.switch_to.active_element
            order.append(active.get_attribute("id") or active.tag_name)
            if active.tag_name == "td":
                break
        self.assertEqual(order[0], "file-input")
        for field in ("separators", "encoding", "output-name", "download"):
            self.assertIn(field, order)
        self.assertEqual(order[-1], "td")

    def test_readable_on_a_phone_sized_screen(self):
        phone = Page(self.server.url, width=390, height=844, phone=True)
        try:
            with open(BUDGET_CSV, "rb") as file:
                phone.drop_file("budget.csv", file.read())
            width, scroll_width = phone.driver.execute_script(
                "return [window.innerWidth, document.documentElement.scrollWidth];")
            self.assertEqual(width, 390)
            self.assertLessEqual(scroll_width, width)
            # Nothing sticks out of the screen: the sheet scrolls inside its frame.
            for css in ("#grid-frame", "#download", "#output-name", "#separators", "#side"):
                rect = phone.find(css).rect
                self.assertLessEqual(rect["x"] + rect["width"], width, css)
        finally:
            phone.close()

    def test_the_page_files_fit_the_size_budget(self):
        sizes = {name: os.path.getsize(os.path.join(SITE, name)) for name in os.listdir(SITE)}
        self.assertIn("tabrel.wasm", sizes)
        workbook = {name: sizes.pop(name) for name in WORKBOOK_MODULE if name in sizes}
        self.assertLessEqual(sum(sizes.values()), PAGE_BUDGET_BYTES, sizes)
        self.assertLessEqual(sum(workbook.values()), WORKBOOK_MODULE_BUDGET_BYTES, workbook)


if __name__ == "__main__":
    unittest.main(verbosity=2)

// The page's way into the converter: tabrel-csv itself, run over files in memory (emscripten's
// file system in the browser), and a reader of a database's cells for the page's preview.
// The page writes its inputs as files, runs the tool's command line on them and reads the
// output file back, so that the page gives the bytes, messages and warnings of the tool.
//
// Plain C functions, as the page calls them through the module's exports.
#pragma once

#include <cstddef>

#ifdef __cplusplus
#include <vector>

#include "cli/cli.h"

// The findings of the conversions of the last web_run, as data (cli.h's ItemFindings), for the
// page's words: each names its input and output as the page named them on the command line,
// and its places name files by their role, never by a path.
const std::vector<tabrel::ItemFindings>& WebRunFindings();
#endif

extern "C" {

// Runs tabrel-csv with args: length bytes of arguments, each ending in NUL, the program's
// name left out. Returns the exit status; what it printed is in web_output and web_messages,
// and its findings in WebRunFindings, until the next call.
int web_run(const char* args, size_t length);
const char* web_output();
const char* web_messages();

// The findings of the last web_run as JSON, for the page's own words: an array with an object
// for each conversion, {"conversion": "csv-to-database" (or "workbook-to-database",
// "database-to-csv", "database-to-workbook"), "keepingFrom", "wrongSeparator", "input",
// "output", "findings"}, each finding an object of engine/findings.h's Finding with its kind and
// fixes' kinds named in lower case with hyphens ("stray-quote", "keep-from-earlier"), its
// status's own words as "statusText" ("PDB input file: not a TbRl file"), places as
// {"file": "input" | "earlier" | "output", "line", "field", "row", "column", "record" (or
// null)}, moved lines as [first, last, from, copy], characters as strings ("" for none), texts
// in UTF-8 (a database's Windows-1252 converted). Valid until the next call.
const char* web_findings();

// The checks of a CSV file at path that the tool makes before it converts one, as JSON for the
// page's words: {"utf8": "ascii" | "utf8" | "not-utf8", "utf8Line": the line of the first
// character beyond ASCII of a UTF-8 file, "foreign": null, or {"what", "fix"} for a file of
// another program (a PNG image), "notText": whether its start is no CSV text (UTF-16, binary),
// "separator": null, or the list separator that fits
// the file better than list, {"separator", "fields", "lines", "evenLines" (of the lines that
// hold anything, those it cuts evenly), "inUse", "inUseEvenLines", "decimal", "number" (the
// decimal symbol of the numbers in its fields and the first of them)}}. Valid until the next
// call.
const char* web_input_checks(const char* path, char list, char decimal);

// 1 when the file at path begins with a sheet database's header (type "Data", creator
// "TbRl"), else 0, also for a file that cannot be read.
int web_is_database(const char* path);

// 1 when the file at path starts as a zip archive, which the tool takes for a workbook
// (cli/input_checks.h), else 0, also for a file that cannot be read.
int web_is_workbook(const char* path);

// The letters of a column from 1, as the tool names it ("A", "AA", "IT" for 254); valid until
// the next call.
const char* web_column_name(int column);

// Reads the cells of the sheet database at path in the order of its cell records, as the
// database-to-CSV conversion reads them, up to the first rule broken. Returns the address of
// a table that stays valid until the next call, and its size in *size:
//   4 bytes  number of cells n (little-endian)
//   n times  1 byte row, 1 byte column, 1 byte 1 when the cell has an attribute,
//            4 bytes attribute (little-endian), 2 bytes text length m (little-endian),
//            m bytes of text as stored (Windows-1252)
// A file that cannot be read gives 0 cells.
const unsigned char* web_cells(const char* path, size_t* size);

// Checks a cell text typed in the grid (length bytes of UTF-8) as the conversion to a database
// checks a cell: Windows-1252 characters only, at most 4095 of them. Returns "" for a text
// the cell can hold, else why not; valid until the next call.
const char* web_check_text(const char* text, size_t length);

// Writes the cells of the sheet database at original, with edits, as a CSV file of the cells
// alone at csvPath (list separator ",", decimal symbol ".", Windows-1252), with the writer of
// to-csv --cells-only: the file that to-pdb --keep-from original turns into the edited
// database. edits, size bytes:
//   4 bytes  number of edits n (little-endian)
//   n times  1 byte row, 1 byte column (1 to 254), 4 bytes text length m (little-endian),
//            m bytes of text in UTF-8; an empty text removes the cell
// A later edit of a cell replaces an earlier one. Returns 0, or 1 with the reason in
// web_messages: an edit table that breaks its layout, a text that web_check_text refuses, an
// original that cannot be read whole, a CSV file that cannot be written.
int web_write_edited(const char* original, const unsigned char* edits, size_t size,
                     const char* csvPath);

}  // extern "C"

// The sheet as a spreadsheet workbook (.xlsx): its layout and its writer. This file is the one
// place that describes what our workbooks hold; the writer (sheet_xlsx.cc) writes it and the
// reader takes it back.
//
// Rows and columns are counted from 1, as a spreadsheet shows them (column A = 1, IT = 254).
//
// Worksheet 1, the sheet, named after the database (WorksheetNameFor):
//   the cell (R, C) of the database at row R, column C (rows 1-254, columns A-IT); every cell a
//   text (a shared string) in a cell format with the number format "@" (text), so that no
//   spreadsheet reads a number, date or formula into it on opening; a cell whose text holds a
//   line break also wraps. A text that begins with "=" is a formula of the handheld's: it is
//   written as that text, not as a formula, so that a formula a spreadsheet would refuse never
//   keeps the workbook from opening, and its text comes back exactly. Column widths follow the
//   longest line of the column's texts (kMinColumnWidth to kMaxColumnWidth characters).
//
// Worksheet 2, kExtrasSheetName, hidden: what the database holds besides the texts, all of it
// texts in the same cell format (numbers spelled as below):
//
//   row  A                   B                  C ...                 spelled
//   1    kExtrasTitle          kExtrasFormat                              fixed texts
//   2    kNameLabel          database name                            a text
//   3    kSheetRecordLabel   field 1            fields 2 to 11 (C-L)  numbers
//   4    kRecord1Label       entry 1's column   entry 2's ...         numbers, 1 to 254
//   5    kRecord1ValueLabel  entry 1's value    entry 2's ...         numbers, -128 to 127
//   6    kRecord2Label       entry 1's column   entry 2's ...         numbers, 1 to 254
//   7    kRecord2ValueLabel  entry 1's value    entry 2's ...         numbers
//   8    kRowLabel           kColumnLabel       kAttributeLabel       fixed texts; D8 kTextLabel
//   9+   one line per cell of worksheet 1, in the sheet's order (by row, then column):
//        A its row, B its column, C its attribute (numbers), D a copy of its text; for a text
//        that a spreadsheet may change on its own when it saves the workbook (TextAtRisk), E
//        and on: the text in its exact form (below), cut into pieces of at most
//        kMaxCellTextLength characters, at most kExactFormPieces of them (E to H)
//
// The sheet record's fields are those of the CSV form's line 256: field 1 is the number at
// offset 10 of the sheet record body, field 2 the one at offset 2, field 3 the one at offset 6,
// fields 4 to 11 the eight values at offset 20; each the signed 32-bit little-endian number
// there. Records 1 and 2 hold as many entries as the database, in its order, up to 254 (B to
// IU). The cell lines list every cell record, an empty text too (whose worksheet-1 cell is
// empty); the copy of a cell's text lets the reader tell a text edited on worksheet 1 from a
// cell that moved with an inserted or deleted row or column.
//
// The spreadsheets on hand change some texts on their own when they open and save a workbook,
// the copy in D too: LibreOffice reads a carriage return before or after a line feed as part of
// that line end, Gnumeric drops DEL, and openpyxl (and so pandas) undoes an _xHHHH_ escape and
// writes what it gives unescaped, so that the next reader undoes the escape in the database's
// text. A text at risk holds a character from U+0001 to U+001F other than tab and line feed,
// DEL, one of the five control characters below, or an underscore that begins "_x" (or "_X"),
// four hexadecimal digits and an underscore. Its exact form holds none of those: each of the
// bytes 01-1F, 7F, 81, 8D, 8F, 90, 9D, "_" and kExactFormEscape is written as kExactFormEscape
// and two upper-case hexadecimal digits; every other byte is its character. So the second
// worksheet tells the text as the database held it, and the copy in D how the spreadsheet gave
// it back: a cell of worksheet 1 equal to that copy is untouched.
//
// Numbers are spelled in decimal, "-" before a negative one, no "+", no leading zeros ("0" for
// zero), no spaces.
//
// Texts: the database's texts as workbook_text.h writes them (UTF-8, with the _xHHHH_ escape).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sheet_extras.h"
#include "engine/workbook_text.h"
#include "platform/file.h"

namespace tabrel {

// Worksheet 1.
inline constexpr double kMinColumnWidth = 8.43;  // the spreadsheets' usual width
inline constexpr double kMaxColumnWidth = 60;
inline constexpr size_t kMaxWorksheetNameLength = 31;  // characters
// A worksheet name cannot hold these, begin or end with an apostrophe, be blank or be
// kReservedWorksheetName (in any case); WorksheetNameFor puts kWorksheetNameStandIn instead of
// a character that cannot stand where it is, and names a blank one kBlankWorksheetName.
inline constexpr std::string_view kWorksheetNameRefused = "[]:*?/\\";
inline constexpr std::string_view kReservedWorksheetName = "History";
inline constexpr char kWorksheetNameStandIn = '_';
inline constexpr std::string_view kBlankWorksheetName = "Sheet";

// Worksheet 2.
inline constexpr std::string_view kExtrasSheetName = "Tabrel sheet data";
inline constexpr std::string_view kExtrasTitle =
    "What the sheet database holds besides its texts, for converting this workbook back into "
    "a database. Leave this worksheet as it is.";
inline constexpr std::string_view kExtrasFormat = "tabrel-sheet-data 1";
inline constexpr std::string_view kNameLabel = "database name";
inline constexpr std::string_view kSheetRecordLabel = "sheet record";
inline constexpr std::string_view kRecord1Label = "record 1 columns";
inline constexpr std::string_view kRecord1ValueLabel = "record 1 values";
inline constexpr std::string_view kRecord2Label = "record 2 columns";
inline constexpr std::string_view kRecord2ValueLabel = "record 2 values";
inline constexpr std::string_view kRowLabel = "row";
inline constexpr std::string_view kColumnLabel = "column";
inline constexpr std::string_view kAttributeLabel = "attribute";
inline constexpr std::string_view kTextLabel = "text";

inline constexpr int kLabelColumn = 1;       // A
inline constexpr int kFirstValueColumn = 2;  // B
inline constexpr int kExtrasTitleRow = 1;
inline constexpr int kNameRow = 2;
inline constexpr int kSheetRecordRow = 3;
inline constexpr int kRecord1Row = 4;
inline constexpr int kRecord1ValueRow = 5;
inline constexpr int kRecord2Row = 6;
inline constexpr int kRecord2ValueRow = 7;
inline constexpr int kCellHeadingRow = 8;
inline constexpr int kFirstCellRow = 9;
inline constexpr int kCellRowColumn = 1;        // A
inline constexpr int kCellColumnColumn = 2;     // B
inline constexpr int kCellAttributeColumn = 3;  // C
inline constexpr int kCellTextColumn = 4;       // D
inline constexpr int kCellExactColumn = 5;      // E
inline constexpr int kExactFormPieces = 4;
inline constexpr char kExactFormEscape = '\\';
inline constexpr size_t kSheetRecordFields = 11;

// The worksheet-1 name for a database name (Windows-1252), in UTF-8: the name within the rules
// above, never kExtrasSheetName.
std::string WorksheetNameFor(std::string_view databaseName);

// Whether a database text is at risk (above), and so written in its exact form too.
bool TextAtRisk(std::string_view text);

// Appends a database text's exact form to out (Windows-1252, as a database text).
void AppendExactForm(std::string_view text, std::string& out);

// The database text of an exact form; false for a form that holds an escape that the writer
// does not write.
bool ReadExactForm(std::string_view form, std::string& text);

// The pieces of an exact form (E to H): each at most kMaxCellTextLength characters, no escape
// cut in two.
std::vector<std::string_view> ExactFormPieces(std::string_view form);

// The spelling of a number above.
std::string SpellNumber(int32_t value);

// zlib's compression level of the workbook's parts. Of a full sheet's parts, level 5 makes an
// archive 0.5 % larger than the default level 6 in about two thirds of the time; lower levels
// cost a tenth to a quarter more bytes.
inline constexpr int kWorkbookCompression = 5;

// Writes content as a workbook (the parts in this order: [Content_Types].xml,
// _rels/.rels, docProps/app.xml and core.xml, xl/_rels/workbook.xml.rels, xl/workbook.xml,
// xl/styles.xml, the two worksheets, xl/sharedStrings.xml) to out, which must be created; the
// caller commits it. Two calls on the same content write the same bytes. Throws FileError,
// ZipTooLarge (zip_writer.h) and std::bad_alloc.
void WriteSheetXlsx(const NamedSheet& content, ReplacementFile& out);
// The same into the file at path, committed. Returns true, or false with the reason in error
// (the file is then left as it was). Throws std::bad_alloc.
bool WriteSheetXlsx(const NamedSheet& content, const char* path, std::string& error);

}  // namespace tabrel

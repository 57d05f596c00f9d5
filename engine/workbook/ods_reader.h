// Reads an OpenDocument spreadsheet (.ods, as LibreOffice saves it) into the same Workbook as
// a workbook (.xlsx) gives, so that the conversion after it is one: ReadWorkbook tells the form
// by the archive's "mimetype" entry (open_document.h) and comes here for an OpenDocument one.
// Internal to the workbook library.
//
// Parts read, through the archive of workbook_archive.h:
//   mimetype     the media type: a spreadsheet (or its template) is read; any other
//                OpenDocument file is refused by its kind ("a text document (.odt)")
//   styles.xml   the common styles (optional): cell styles and the number styles they use
//   content.xml  the automatic styles, then the tables of office:spreadsheet in their order
//
// Within content.xml (namespaces told apart; anything else passed by):
//   table:null-date table:date-value    the day that dates count from (1899-12-30 without it)
//   table:table table:name, table:style-name
//                                        a worksheet; hidden when its style's
//                                        style:table-properties has table:display="false"
//   table:table-row table:number-rows-repeated, table:default-cell-style-name
//   table:table-cell, table:covered-table-cell (a cell under a merged one, read the same)
//       table:number-columns-repeated   the cell that many times, in the next columns
//       table:style-name                its style; else the row's, else the column's default
//       table:formula                   "of:=[.B2]*2": written "=B2*2" as the .xlsx form
//                                       spells it (references without brackets and dots, "!"
//                                       after a sheet, "," between arguments); another
//                                       namespace ("msoxl:=") only loses its prefix
//       office:value-type and           float, currency: office:value; percentage: the same,
//       its value                       a percentage; date: office:date-value, the days since
//                                       the null date; time: office:time-value (PnDTnHnMnS),
//                                       in days; boolean: office:boolean-value; string:
//                                       office:string-value, else the paragraphs;
//                                       none: the paragraphs
//       calcext:value-type="error"      an error value (without a formula: its paragraphs)
//       text:p, text:h children         paragraphs, joined by line feeds; inside them
//                                       text:s (text:c spaces, one without), text:tab,
//                                       text:line-break, text:span, text:a and the other text
//                                       elements give their text; white space runs in the XML
//                                       are one space; anything of another namespace (a
//                                       drawing) is passed by
//       office:annotation, draw:*        a comment or a shape, not the cell's text: passed by
//       text:list, table:table           in a cell: refused (no cell of a sheet holds one)
//   the number styles (number:*-style)  date, time and percentage styles make a float's note
//                                       what an .xlsx cell format makes it
//
// Every input is hostile: a repeat count beyond a spreadsheet's rows or columns, a row or
// column past them, and more cells or text than kMaxTableCells and kMaxTableTextBytes
// (repeats counted, in a worksheet read) are refused; repeats of an empty cell or row only
// move the place, and copies are made only of cells with content, never past the worksheet's
// SheetLimits (of the second worksheet only those KeepsExtrasCell keeps), so the sheet holds at
// most 254 x 254 cells whatever the counts say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/workbook/workbook_archive.h"
#include "engine/workbook/xlsx_reader.h"

namespace tabrel::workbook_parts {

// The cells, and the bytes of their texts, that one worksheet read may hold with repeats
// counted: the extras worksheet's cell lines and first rows several times over.
inline constexpr uint64_t kMaxTableCells = 8 * kSheetCellsMost;
inline constexpr uint64_t kMaxTableTextBytes = kMaxSharedStringBytes;
// The rows of a table: LibreOffice's largest sheets ("jumbo sheets") have 16777216, which it
// writes out to the last, empty, as its usual ones to row 1048576.
inline constexpr int kOdsMostRows = 1 << 24;
// Cell styles and number styles, and the steps of a style's parents followed.
inline constexpr size_t kMaxOdsStyles = kMaxCellFormats;
inline constexpr int kMaxStyleParents = 16;

// True when the archive is an OpenDocument spreadsheet; false when it is no OpenDocument file.
// Throws the refusal of any other OpenDocument file.
bool IsOpenDocumentSpreadsheet(Archive& archive);

// Reads the spreadsheet as ReadWorkbook reads a workbook, in one pass over content.xml: the
// first table named extrasSheetName is workbook.extras; the sheet is the first other table, within
// the sheet's rows and columns, or with choose (and an extras worksheet and several others) the
// one that choose picks among them all (TakeChosenSheet: one more pass over content.xml counts
// them, keeping the texts of one, and another reads the one chosen when it is not that one),
// each read with its first problem noted. Returns true, or false with problem filled in by the
// choice; throws ReadFailure.
bool ReadOpenDocumentWorkbook(Archive& archive, std::string_view extrasSheetName,
                              Workbook& workbook, WorkbookProblem& problem, SheetChooser* choose);

}  // namespace tabrel::workbook_parts

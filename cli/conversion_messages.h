// The words tabrel-csv finds for the findings of a conversion (engine/findings.h): where a
// failure lies and why, and the warnings about what the input holds that its author probably
// did not mean. Each message names the file and, where there is one, the line
// ("in.csv:200: ..."), as compilers do, so that an editor can jump there. The entry points
// that take a report make its findings first and word them.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/separator_choice.h"
#include "engine/conversion_report.h"
#include "engine/findings.h"
#include "engine/status.h"

namespace tabrel {

// A count of things or of bytes, "1 cell", "2 cells": a file's size may not fit a 32-bit size_t.
std::string Plural(uint64_t count, const char* one, const char* many);

// Pieces of the findings' words that the front ends' wordings share.
namespace words {
// A text in quotation marks, cut when it is long.
std::string Quoted(std::string_view text);
// "line 3", "lines 3 to 8".
std::string Lines(uint64_t first, uint64_t last);
// "a, b and c".
std::string Listed(const std::vector<std::string>& parts);
// The roles of the lines below the cells (kRole... bits) in words, the first capitalised:
// "Record 2 (line 255) and the cell attributes (lines 259 to 512)".
std::string RoleList(unsigned roles);
// The cells a finding names: "B3, C4 and D5", the first few and how many more.
std::string CellList(const Finding& finding);
bool HasFix(const Finding& finding, FixKind kind);
// "rows 3 to 8 were rows 2 to 7", "row 9 copies row 2", "column D was column C".
std::string MovedLinesText(const MovedLines& run, bool rows);
// What the findings of these kinds say happened, without their place and their fixes: the
// lines below the cells off their place (kLinesBelowMoved), the fields below the cells that
// are no coded numbers (kNotCodedNumbers), the rows and columns moved (kLinesMoved, the first
// few and how many more), a cell in another spelling than in the earlier sheet (kRespelled),
// a cell record out of order (kRecordOutOfOrder), a text cut in output (kTextCut).
std::string LinesBelowMovedText(const Finding& finding);
std::string NotCodedNumbersText(const Finding& finding);
std::string MovedRunsText(const Finding& finding);
std::string RespelledText(const FindingItem& cell, const std::string& earlier, bool restored,
                          bool workbookIn);
std::string RecordOutOfOrderText(const FindingItem& record);
std::string TextCutText(const FindingItem& cut, std::string_view output, MessageForm form);
}  // namespace words

// The files as the messages name them: the input and the output as the user knows them, and
// the earlier database (--keep-from's, or the sheet that a workbook holds).
struct FindingNames {
    std::string input;
    std::string earlier;
    std::string output;
};

// Writes the tool's lines for findings of the given conversion, in their order.
void WriteFindings(std::ostream& err, const std::vector<Finding>& findings,
                   const FindingNames& names, ConversionKind conversion,
                   MessageForm form = MessageForm::kTool);

// The words of a finding of the input's checks (kOtherSeparatorFits to kOptionLeftOut), after
// the input's name: "warning: the file looks like UTF-8 ...".
std::string InputCheckText(const Finding& finding);

// The words of a workbook's note (kNumberShownAs to kSheetBitCleared), after "note: ": of a
// cell in its worksheet ("Data!B3: a truth value: ..."), or of the workbook; before VisibleText.
std::string WorkbookNoteText(const Finding& finding);

// The message for a failure finding, without a line end: the status's own text, then the
// place and the reason.
std::string FailureMessage(const Finding& failure, const FindingNames& names);

// The message for a failed conversion, without a line end. inName and outName are the input
// and output as the user knows them. The status's own text stays as it is; the place and the
// reason follow it.
std::string ConversionFailure(ConvStatus status, const ConversionReport& report,
                              const std::string& inName, const std::string& outName);

// What else bears on the warnings of a CSV-to-database conversion.
struct CsvWarningContext {
    // The lines below the cells did not matter, as an earlier database gave what they carry.
    bool keepingFrom = false;
    // The input was found to be cut by another list separator (SeparatorWarning): the
    // quotation marks out of place, line 258, the fields below the cells that are no coded
    // numbers and the formulas that came back as values are what such a file shows, so their
    // warnings are left out for one note that says so, rather than blame quotation marks or a
    // spreadsheet's saved values.
    bool wrongSeparator = false;
    // Who reads the warnings (separator_choice.h).
    MessageForm form = MessageForm::kTool;
};

// Writes a warning line for each thing of note in the report of a CSV-to-database
// conversion.
void WriteCsvWarnings(std::ostream& err, const std::string& inName, const ConversionReport& report,
                      const CsvWarningContext& context);

// What WriteDatabaseWarnings calls a CSV file it wrote.
inline constexpr std::string_view kCsvOutput = "the CSV file";

// Writes a warning line for each thing of note in the report of a conversion of a database
// into output (kCsvOutput, "the workbook"): cell records out of the sheet's order, texts cut,
// and into a CSV file the texts that hold a regional character which does not come back from
// it (a note that names the cells, and for the tool the workbook, which keeps them).
void WriteDatabaseWarnings(std::ostream& err, const std::string& inName,
                           const ConversionReport& report, std::string_view output = kCsvOutput,
                           MessageForm form = MessageForm::kTool);

// The form of a to-pdb input, which tells how its messages name their places: a CSV file by
// its lines ("in.csv:12: ..."), a workbook by its rows and cells alone.
enum class InputForm { kCsv, kWorkbook };

// Writes the warnings and notes of a conversion into a database that compared the cells with
// the earlier sheet keepName: rows and columns that moved, texts that came back in another
// spelling (and were given back, with --keep-spelling).
void WriteKeepFromMessages(std::ostream& err, const std::string& inName,
                           const std::string& keepName, const ConversionReport& report,
                           InputForm form = InputForm::kCsv);

// UTF-8 text as a terminal shows it unchanged: control characters (C0, DEL, C1) and bytes in no
// UTF-8 sequence written as \xNN, so that a text from a file cannot act on the terminal.
std::string VisibleText(std::string_view utf8);

// A database's Windows-1252 text (a name) as VisibleText shows its UTF-8 form.
std::string VisibleWindows1252(std::string_view text);

// Writes the notes and warnings of a workbook-to-database conversion: those of its cells and of
// the workbook (ConversionReport::workbookNotes), the formulas of keepName
// (the earlier sheet: the second worksheet's, or --keep-from's) that came back as values, and
// what WriteKeepFromMessages writes, naming rows and cells.
void WriteWorkbookMessages(std::ostream& err, const std::string& inName,
                           const std::string& keepName, const ConversionReport& report);

}  // namespace tabrel

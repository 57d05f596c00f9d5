// What the workbook readers' tests share: a worksheet's cells in one line, and the check of a
// table of refusals.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cell_names.h"
#include "engine/conversion_report.h"
#include "engine/status.h"
#include "engine/workbook/sheet_xlsx.h"
#include "engine/workbook/xlsx_reader.h"

namespace tabrel::testing {

// A workbook conversion's notes as the data they are, one a line: the kind, the cell in its
// worksheet (or the sheet's worksheet), the text in quotation marks, the other name in
// brackets, the number, and "first" ("percentage Data!B1 \"0.15\"", "worksheets budget
// [Tabrel sheet data] 3 first").
inline std::string NotesOf(const ConversionReport& report) {
    static constexpr const char* kNames[] = {
        "date",        "time",        "percentage", "amount",     "scientific", "-0",
        "truth value", "error value", "date text",  "worksheets", "no extras",  "sheet bit"};
    std::string all;
    for (const WorkbookNote& note : report.workbookNotes.first) {
        all += kNames[static_cast<size_t>(note.kind)];
        if (note.row != 0) {
            all += " " + note.worksheet + "!" + CellName(note.row, note.column);
        } else if (!note.worksheet.empty()) {
            all += " " + note.worksheet;
        }
        all += note.text.empty() ? "" : " \"" + note.text + "\"";
        all += note.other.empty() ? "" : " [" + note.other + "]";
        all += note.number == 0 ? "" : " " + std::to_string(note.number);
        all += note.first ? " first\n" : "\n";
    }
    return all;
}

// The cells of a worksheet as "A1=text;B1=text", values marked "A1:=5".
inline std::string Describe(const WorkbookWorksheet& sheet) {
    std::string out;
    for (const WorkbookCell& cell : sheet.cells) {
        out += (out.empty() ? "" : ";") + CellName(cell.row, cell.column) +
               (cell.isValue ? ":=" : "=") + cell.text;
    }
    return out;
}

// Expects the sheet to hold the cells Describe gives as expected, of these kinds (none: not
// checked).
inline void ExpectCells(const WorkbookWorksheet& sheet, const std::string& expected,
                        const std::vector<WorkbookValueKind>& kinds) {
    EXPECT_EQ(Describe(sheet), expected);
    if (!kinds.empty()) {
        ASSERT_EQ(sheet.cells.size(), kinds.size());
        for (size_t i = 0; i < kinds.size(); ++i) {
            EXPECT_EQ(sheet.cells[i].kind, kinds[i]) << i;
        }
    }
}

struct FailureCase {
    const char* what;
    std::string bytes;
    ConvStatus status;
    std::string reason;  // a part of the reason
    int row = 0;
    int column = 0;
};

// Expects ReadWorkbook to refuse each case's bytes with its status, reason and cell.
inline void ExpectFailures(const std::vector<FailureCase>& cases) {
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook workbook;
        WorkbookProblem problem;
        ASSERT_FALSE(ReadWorkbook(c.bytes, kExtrasSheetName, workbook, problem));
        EXPECT_EQ(problem.status, c.status);
        EXPECT_NE(problem.reason.find(c.reason), std::string::npos) << problem.reason;
        if (c.row != 0) {
            EXPECT_EQ(problem.row, c.row);
            EXPECT_EQ(problem.column, c.column);
        }
    }
}

}  // namespace tabrel::testing

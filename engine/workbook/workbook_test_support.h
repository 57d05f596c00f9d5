// What the workbook readers' tests share: a worksheet's cells in one line, and the check of a
// table of refusals.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cell_names.h"
#include "engine/status.h"
#include "engine/workbook/sheet_xlsx.h"
#include "engine/workbook/xlsx_reader.h"

namespace tabrel::testing {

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

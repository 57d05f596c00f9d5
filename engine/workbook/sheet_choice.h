// The sheet among the worksheets of a workbook, as both readers take it: the refusal of a
// workbook with no sheet, and the choice that holds the texts of one worksheet at a time.
// Internal to the workbook library.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/workbook/xlsx_reader.h"

namespace tabrel::workbook_parts {

// The refusal of a workbook whose only worksheet is the extras worksheet.
[[noreturn]] void FailNoSheet(std::string_view extrasSheetName);

// How a reader of the worksheets that may be the sheet takes each: passed by, read for the
// chooser's Count alone (its texts let go as they come), or read whole with its texts.
enum class CandidateRead { kPassBy, kCount, kKeep };

// Reads the worksheets that may be the sheet in their order, each as how says (one entry for
// each), the one kept into into, read with its first problem noted rather than thrown.
using CandidateReader =
    std::function<void(const std::vector<CandidateRead>& how, WorkbookWorksheet& into)>;

// The sheet that choose picks among the worksheets at others (their places among the
// worksheets; two or more, and workbook.extras read) into workbook.sheet and sheetIndex, with the
// texts of one of them held at a time: read counts every one and keeps the one choose calls
// likely, and reads the one chosen again when it is another. held: the place among others of
// the worksheet that workbook.sheet holds already, read whole (and not counted), if any. False
// with problem filled in: choose's, or that of the worksheet chosen.
bool TakeChosenSheet(SheetChooser& choose, const std::vector<size_t>& others, Workbook& workbook,
                     std::optional<size_t> held, const CandidateReader& read,
                     WorkbookProblem& problem);

}  // namespace tabrel::workbook_parts

/*
 * Refuses a workbook without a sheet, or settles which worksheet is the sheet. The chooser sees
 * the extras, names a likely worksheet, is given the cells of the candidates and then decides; a
 * wrong guess costs a second reading.
 */
#include "engine/workbook/sheet_choice.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/workbook/read_failure.h"

namespace tabrel::workbook_parts {

void FailNoSheet(std::string_view extrasSheetName) {
    Fail("the workbook's only worksheet is \"" + std::string(extrasSheetName) +
         "\", which holds what the database holds besides its texts: the sheet's own "
         "worksheet is missing");
}

bool TakeChosenSheet(SheetChooser& choose, const std::vector<size_t>& others, Workbook& workbook,
                     std::optional<size_t> held, const CandidateReader& read,
                     WorkbookProblem& problem) {
    std::vector<std::string> names;
    for (size_t place : others) {
        names.push_back(workbook.worksheetNames[place]);
    }
    choose.Begin(workbook.extras);
    // There are two or more names, so size() - 1 cannot wrap.
    const size_t likely = std::min(choose.Likely(names), names.size() - 1);
    std::vector<CandidateRead> how(names.size(), CandidateRead::kCount);
    if (held == likely) {
        how[likely] = CandidateRead::kPassBy;
    } else {
        workbook.sheet = WorkbookWorksheet{};
        how[likely] = CandidateRead::kKeep;
    }
    read(how, workbook.sheet);
    // The likely worksheet was kept or passed by, not read as kCount, so its cells are counted
    // here.
    for (const WorkbookCell& cell : workbook.sheet.cells) {
        choose.Count(likely, cell);
    }
    size_t chosen = 0;
    if (!choose.Choose(names, chosen, problem)) {
        return false;
    }
    if (chosen != likely) {
        workbook.sheet = WorkbookWorksheet{};
        std::vector<CandidateRead> only(names.size(), CandidateRead::kPassBy);
        only[chosen] = CandidateRead::kKeep;
        read(only, workbook.sheet);
    }
    // Looked at only after the choice, so a problem in a likely worksheet that lost goes with it.
    if (workbook.sheet.problem.status != kStatusOk) {
        problem = std::move(workbook.sheet.problem);
        return false;
    }
    workbook.sheetIndex = others[chosen];
    return true;
}

}  // namespace tabrel::workbook_parts

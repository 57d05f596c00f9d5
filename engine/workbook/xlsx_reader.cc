/*
 * Turns an archive, from memory or an open file, into a Workbook by running the part readers in
 * the order their results depend on each other. An OpenDocument spreadsheet is handed to its own
 * reader; otherwise the worksheet list, relationships, shared texts and cell formats are gathered
 * before any worksheet. The extras worksheet is read ahead of the sheet, because a chooser decides
 * by what it records. Failures inside travel as ReadFailure and become false with a filled problem
 * at one place.
 */
#include "engine/workbook/xlsx_reader.h"

#include <functional>
#include <optional>
#include <utility>

#include "engine/workbook/ods_reader.h"
#include "engine/workbook/sheet_choice.h"
#include "engine/workbook/workbook_archive.h"
#include "engine/workbook/xlsx_parts.h"

namespace tabrel {
namespace {

using namespace workbook_parts;

// ReadWorkbook of the archive in source: the bytes in memory or a file.
template <class Source>
bool ReadWorkbookOf(Source& source, std::string_view extrasSheetName, Workbook& workbook,
                    WorkbookProblem& problem, const WorkbookLimits& limits,
                    const WorkbookReadOptions& options) {
    SheetChooser* choose = options.choose;
    try {
        // Clears what a reused workbook held. After a failure it may still hold what was read up
        // to then, so callers go by the return value.
        workbook = Workbook{};
        Archive archive(source, limits);
        if (IsOpenDocumentSpreadsheet(archive)) {
            return ReadOpenDocumentWorkbook(archive, extrasSheetName, workbook, problem,
                                            options.choose);
        }
        const std::vector<SheetEntryRef> sheets = ReadWorkbookPart(archive);
        if (sheets.empty()) {
            Fail("xl/workbook.xml: the workbook has no worksheet");
        }
        const WorkbookRelationships relationships = ReadWorkbookRelationships(archive);
        const std::vector<CellText> strings = ReadSharedStrings(archive, limits);
        const std::vector<FormatKind> formats = ReadCellFormats(archive);
        for (const SheetEntryRef& sheet : sheets) {
            workbook.worksheetNames.push_back(sheet.name);
            workbook.worksheetHidden.push_back(sheet.hidden);
        }
        // count: where given, the cells are handed to it and not kept.
        auto readSheet = [&](const SheetEntryRef& entry, SheetLimits bounds,
                             WorkbookWorksheet& into, bool lenient,
                             std::function<void(const WorkbookCell&)> count = {},
                             bool again = false) {
            const std::string part = WorksheetPart(relationships, entry);
            into.name = entry.name;
            ReadWorksheet(archive, part, strings, formats, bounds, into, lenient,
                          options.keepUnreadableTexts, std::move(count), again);
        };
        std::vector<size_t> others;  // the worksheets that may be the sheet
        for (size_t i = 0; i < sheets.size(); ++i) {
            // Only the first worksheet of this name is the extras; a second one of the same name
            // counts as a candidate for the sheet.
            if (sheets[i].name == extrasSheetName && !workbook.hasExtras) {
                readSheet(sheets[i],
                          SheetLimits{kWorkbookMostRows, kWorkbookMostColumns, KeepsExtrasCell},
                          workbook.extras, false);
                workbook.hasExtras = true;
            } else {
                others.push_back(i);
            }
        }
        // Reached when the extras worksheet is the only one listed.
        if (others.empty()) {
            FailNoSheet(extrasSheetName);
        }
        constexpr SheetLimits kSheet{kSheetRows, kSheetColumns};
        // Without a real choice the first candidate is read strictly: a cell that no sheet can
        // hold refuses the workbook.
        if (choose == nullptr || !workbook.hasExtras || others.size() == 1) {
            workbook.sheetIndex = others.front();
            readSheet(sheets[others.front()], kSheet, workbook.sheet, false);
            return true;
        }
        // The first call reads each once; the second, the one chosen again.
        bool readBefore = false;
        auto readCandidates = [&](const std::vector<CandidateRead>& how, WorkbookWorksheet& into) {
            // Taken before the flag is set, so all worksheets of the first call are read with
            // again false.
            const bool again = readBefore;
            readBefore = true;
            // Here i is a place among the candidates, not in the workbook: with the extras second
            // of three worksheets, others is {0, 2} and i = 1 means sheets[2].
            for (size_t i = 0; i < others.size(); ++i) {
                const SheetEntryRef& entry = sheets[others[i]];
                if (how[i] == CandidateRead::kKeep) {
                    // Lenient, since a cell too far out in a worksheet that is not chosen must not
                    // refuse the workbook.
                    readSheet(entry, kSheet, into, true, {}, again);
                } else if (how[i] == CandidateRead::kCount) {
                    // Takes only the name and any problem, and is dropped after the read; the
                    // cells go to the chooser under place i.
                    WorkbookWorksheet counted;
                    readSheet(entry, kSheet, counted, true,
                              [&, i](const WorkbookCell& cell) { choose->Count(i, cell); });
                }
            }
        };
        return TakeChosenSheet(*choose, others, workbook, std::nullopt, readCandidates, problem);
    } catch (ReadFailure& failure) {
        // Other exceptions, such as FileError and std::bad_alloc, pass through to the caller.
        problem = std::move(failure.problem);
        return false;
    }
}

}  // namespace

bool ReadWorkbook(std::string_view bytes, std::string_view extrasSheetName, Workbook& workbook,
                  WorkbookProblem& problem, const WorkbookLimits& limits,
                  const WorkbookReadOptions& options) {
    return ReadWorkbookOf(bytes, extrasSheetName, workbook, problem, limits, options);
}

bool ReadWorkbook(InputFile& in, std::string_view extrasSheetName, Workbook& workbook,
                  WorkbookProblem& problem, const WorkbookLimits& limits,
                  const WorkbookReadOptions& options) {
    return ReadWorkbookOf(in, extrasSheetName, workbook, problem, limits, options);
}

}  // namespace tabrel

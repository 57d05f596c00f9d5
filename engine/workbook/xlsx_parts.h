// The parts of a workbook (.xlsx), each read by a unit of its own, in the order ReadWorkbook
// reads them (xlsx_reader.h names what each holds):
//   xlsx_workbook_part.cc   xl/workbook.xml and its relationships
//   xlsx_shared_strings.cc  xl/sharedStrings.xml
//   xlsx_styles.cc          xl/styles.xml
//   xlsx_worksheet.cc       the worksheets
// Internal to the workbook library.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/workbook/cell_texts.h"
#include "engine/workbook/workbook_archive.h"
#include "engine/workbook/xlsx_reader.h"

namespace tabrel::workbook_parts {

// ---- xl/workbook.xml and its relationships ----

struct SheetEntryRef {
    std::string name;
    std::string relationship;
    bool hidden = false;  // state "hidden" or "veryHidden"
};

// The worksheets that xl/workbook.xml lists, in its order.
std::vector<SheetEntryRef> ReadWorkbookPart(Archive& archive);

// xl/_rels/workbook.xml.rels: the target of each relationship id, and whether it is external.
struct WorkbookRelationships {
    std::map<std::string, std::string> targets;
    std::map<std::string, bool> external;
};
WorkbookRelationships ReadWorkbookRelationships(Archive& archive);

// The part of the worksheet entry, through its relationship. Refuses a relationship that is
// missing or a part that could lie elsewhere than in the archive.
std::string WorksheetPart(const WorkbookRelationships& relationships, const SheetEntryRef& entry);

// ---- xl/sharedStrings.xml ----

// The shared texts in their order, none when the workbook has no such part.
std::vector<CellText> ReadSharedStrings(Archive& archive, const WorkbookLimits& limits);

// ---- xl/styles.xml: the number format of each cell format ----

enum class FormatKind { kOther, kDate, kTime, kPercentage, kCurrency, kScientific };

// What each cell format shows a number as, in their order; none when the workbook has no
// styles.
std::vector<FormatKind> ReadCellFormats(Archive& archive);

// ---- The worksheets ----

// Reads the worksheet in part into `into`, within bounds, its cells' texts and formats from
// strings and formats. lenient: a cell that no sheet can hold is left out, the first of them
// noted in into.problem, rather than thrown. keepUnreadable:
// WorkbookReadOptions::keepUnreadableTexts. count: where given, each cell is handed to it and
// not kept. again: as Archive::Read takes it.
void ReadWorksheet(Archive& archive, const std::string& part, const std::vector<CellText>& strings,
                   const std::vector<FormatKind>& formats, SheetLimits bounds,
                   WorkbookWorksheet& into, bool lenient, bool keepUnreadable,
                   std::function<void(const WorkbookCell&)> count, bool again);

}  // namespace tabrel::workbook_parts

// What a sheet database holds besides its cell texts: the cell attributes, the sheet record's
// numbers and records 1 and 2. Read from the database that a CSV file was made from, it lets
// the CSV file's cells go back into a sheet without losing the rest, when the CSV file no
// longer carries it (a spreadsheet saved values instead of the coded numbers, or the file holds
// the cells only).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_report.h"
#include "engine/sheet_csv.h"
#include "engine/sheet_db.h"
#include "engine/sheet_moves.h"
#include "engine/status.h"
#include "platform/file.h"

namespace tabrel {

struct SheetExtras {
    // The sheet record in the written layout; its version, cell count and constants are the
    // writer's own when it is written.
    std::array<uint8_t, kSheetBodySize> sheetBody = kSheetBodyTemplate;
    // Records 1 and 2 in the written layout (5-byte record-2 entries).
    std::vector<uint8_t> record1Body;
    std::vector<uint8_t> record2Body;
    AttributeGrid attributes{kDefaultCellAttribute};
    // The cells, by row and then column; of several records for one cell the last one counts.
    struct Cell {
        int row = 0;
        int column = 0;
        std::string text;
        // From a workbook's second worksheet: its copy of the text as the spreadsheet that saved
        // the workbook gave it back, where that differs from text (which the worksheet holds in
        // a form that no spreadsheet changes, sheet_xlsx.h).
        std::optional<std::string> copy = std::nullopt;
    };
    std::vector<Cell> cells;
    // Those of them whose text is a formula (begins with "=").
    using Formula = Cell;
    std::vector<Formula> formulas;
};

// The sheet content that the three forms meet at: a database's name and all that it holds.
// A database is read into it and written from it, and so is a workbook.
struct NamedSheet {
    // The name in the database's header, Windows-1252, at most kMaxNameLength bytes.
    std::string name;
    // The sheet record's format version as read (a sheet is always written as
    // kWrittenVersion).
    uint16_t version = kWrittenVersion;
    SheetExtras sheet;
};

// Reads the extras of the sheet database at pdbPath. Returns kStatusOk, or the status of the
// database-to-CSV direction that the database gives (10 for one that cannot be opened, with
// the system's reason in report->failureReason when a report is given). Throws FileError for
// a read error after the file was opened.
ConvStatus ReadSheetExtras(const char* pdbPath, SheetExtras& extras,
                           ConversionReport* report = nullptr);

// Reads the sheet database open in `in` into content, as ReadSheetExtras does, with the name
// from its header. A text that fills the whole text buffer is cut to kMaxCellTextLength and
// noted in report->cutTexts, as the CSV form does. Returns kStatusOk or the status of the
// first rule the database breaks; throws FileError for a read error.
ConvStatus ReadNamedSheet(InputFile& in, NamedSheet& content, ConversionReport& report);

// A sheet read for a comparison: what NamedSheet holds, the cells not as texts of their own
// (sheet.sheet's cells, formulas and attributes stay empty) but each a view into texts, blocks
// that hold them one after the other, with its attribute (kDefaultCellAttribute where the
// database's version has none), by row and then column; texts are cut to kMaxCellTextLength
// as ReadNamedSheet cuts them. It holds the database's texts about once.
struct ComparedSheet {
    NamedSheet sheet;
    std::vector<std::unique_ptr<char[]>> texts;
    std::vector<MatchCell> cells;
};

// Reads the sheet database open in `in` into content, as ReadNamedSheet reads it (without its
// notes of texts cut and of the cell order). Returns kStatusOk or the status of the first rule
// the database breaks; throws FileError for a read error.
ConvStatus ReadComparedSheet(InputFile& in, ComparedSheet& content);

}  // namespace tabrel

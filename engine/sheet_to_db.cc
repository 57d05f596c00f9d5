#include "engine/sheet_to_db.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/sheet_moves.h"
#include "engine/text_rewrites.h"
#include "engine/value_spelling.h"

namespace tabrel {
namespace {

// The earlier cell that each new cell came from (CellOrigin::cell), or none.
using EarlierCells = std::vector<const SheetExtras::Cell*>;

// Gives each cell whose entry in replacements (one for each record, in their order) is not
// nullptr that text.
void ReplaceCellTexts(SheetDbCellRecords& cells,
                      const std::vector<const std::string*>& replacements) {
    SheetDbCellRecords replaced;
    replaced.Reserve(cells.count(), cells.bytes().size());
    size_t index = 0;
    cells.ForEach([&](uint8_t row, uint8_t column, std::string_view text) {
        const std::string* replacement = replacements[index++];
        std::string_view kept = replacement ? std::string_view(*replacement) : text;
        replaced.Add(row, column, kept.size(), [kept](char* destination) {
            std::memcpy(destination, kept.data(), kept.size());
        });
    });
    cells = std::move(replaced);
}

// Notes the cells whose earlier text was a formula and whose text now is another text that is
// no formula: a spreadsheet saved the formula's value.
void NoteFormulaValues(const SheetDbCellRecords& cells, const EarlierCells& earlier,
                       ConversionReport& report) {
    size_t index = 0;
    cells.ForEach([&](uint8_t row, uint8_t column, std::string_view text) {
        const SheetExtras::Cell* before = earlier[index++];
        if (before != nullptr && before->text.starts_with('=') && text != before->text &&
            !text.starts_with('=')) {
            if (report.formulaValueCount++ < CsvPlaces::kKept) {
                report.formulaValues.push_back(
                    FormulaValue{row, column, std::string(text), before->text});
            }
        }
    });
}

// Notes the cells whose text spells the value of the earlier text in another spelling, and
// gives them the earlier text when restore is set.
void NoteRespelled(SheetDbCellRecords& cells, const std::array<uint64_t, kSheetRows + 1>& rowLine,
                   const EarlierCells& earlier, bool restore, const std::vector<bool>* values,
                   ConversionReport& report) {
    std::vector<const std::string*> restored;
    size_t index = 0;
    cells.ForEach([&](uint8_t row, uint8_t column, std::string_view text) {
        const SheetExtras::Cell* before = earlier[index++];
        const bool same = before != nullptr &&
                          (values == nullptr || (*values)[CellFlagIndex(row, column)]) &&
                          SameValueOtherSpelling(before->text, text);
        if (same) {
            report.respelled.Note(
                Respelled{row, column, rowLine[row], before->text, std::string(text)});
        }
        restored.push_back(same ? &before->text : nullptr);
    });
    if (!restore || report.respelled.count == 0) {
        return;
    }
    ReplaceCellTexts(cells, restored);
    report.respelledRestored = true;
}

// Gives the cells whose texts a spreadsheet changed on its own the texts of the earlier cells
// they came from (RecognizeRewrite), and notes them by kind.
void RestoreRewrittenTexts(SheetDbCellRecords& cells, const EarlierCells& earlier,
                           ConversionReport& report) {
    std::vector<const std::string*> replacements;
    bool any = false;
    size_t index = 0;
    cells.ForEach([&](uint8_t row, uint8_t column, std::string_view text) {
        const SheetExtras::Cell* before = earlier[index++];
        const std::string* back = nullptr;
        if (before != nullptr) {
            if (auto kind = RecognizeRewrite(before->text, before->copy, text)) {
                report.rewrittenTexts[static_cast<size_t>(*kind)].Note(CellRef{row, column});
                back = &before->text;
                any = true;
            }
        }
        replacements.push_back(back);
    });
    if (any) {
        ReplaceCellTexts(cells, replacements);
    }
}

// Notes what moved in the report, and gives the new cells the attributes of the cells they
// came from when any came from elsewhere than its own place or took the default.
std::optional<AttributeGrid> TakeMoves(const SheetMoves& moves, std::span<const MatchCell> now,
                                       const std::array<uint64_t, kSheetRows + 1>& rowLine,
                                       const AttributeGrid& attributes, ConversionReport& report) {
    CellMoves& noted = report.moves;
    noted.rows = moves.rows;
    noted.columns = moves.columns;
    noted.line = rowLine[static_cast<size_t>(moves.rows.empty() ? 1 : moves.rows.front().first)];
    bool elsewhere = false;
    for (size_t k = 0; k < now.size(); ++k) {
        const CellOrigin& origin = moves.origins[k];
        elsewhere = elsewhere || origin.undecided || origin.row != now[k].row ||
                    origin.column != now[k].column;
        if (origin.undecided) {
            if (noted.undecided.count == 0) {
                noted.undecidedLine = rowLine[static_cast<size_t>(now[k].row)];
            }
            noted.undecided.Note(CellRef{now[k].row, now[k].column});
        }
    }
    if (!elsewhere) {
        return std::nullopt;
    }
    AttributeGrid moved(kDefaultCellAttribute);
    for (size_t k = 0; k < now.size(); ++k) {
        const CellOrigin& origin = moves.origins[k];
        if (origin.row != 0 && origin.column != 0 && !origin.undecided) {
            moved.at(now[k].row, now[k].column) = attributes.at(origin.row, origin.column);
        }
    }
    return moved;
}

// Adds to cells the earlier sheet's empty texts at the places their rows and columns went to
// that cells leave empty; their attributes go into attributes, when given (else each stands at
// its own place, where keep's attributes serve).
void PlaceEmptyTexts(SheetDbCellRecords& cells, const SheetMoves& moves, const SheetExtras& keep,
                     std::optional<AttributeGrid>& attributes, ConversionReport& report) {
    // The new lines of each earlier line.
    std::array<std::vector<uint8_t>, kSheetRows + 1> rowsOf;
    std::array<std::vector<uint8_t>, kSheetColumns + 1> columnsOf;
    for (size_t line = 1; line <= static_cast<size_t>(kSheetRows); ++line) {
        rowsOf[moves.rowFrom[line]].push_back(static_cast<uint8_t>(line));
        columnsOf[moves.columnFrom[line]].push_back(static_cast<uint8_t>(line));
    }
    std::vector<bool> taken(static_cast<size_t>(kSheetRows + 1) * (kSheetColumns + 1));
    auto place = [](int row, int column) {
        return static_cast<size_t>(row) * (kSheetColumns + 1) + static_cast<size_t>(column);
    };
    cells.ForEach(
        [&](uint8_t row, uint8_t column, std::string_view) { taken[place(row, column)] = true; });
    struct Empty {
        uint8_t row;
        uint8_t column;
        const std::string* text;  // "", or a text whose copy a spreadsheet left empty
        bool operator<(const Empty& other) const {
            return row != other.row ? row < other.row : column < other.column;
        }
    };
    std::vector<Empty> empties;
    for (const SheetExtras::Cell& cell : keep.cells) {
        // An empty copy (of a text such as DEL alone, which Gnumeric drops) came back as no
        // cell either: the text at its place.
        if (!cell.copy.value_or(cell.text).empty() || cell.row < 1 || cell.row > kSheetRows ||
            cell.column < 1 || cell.column > kSheetColumns) {
            continue;
        }
        for (uint8_t row : rowsOf[static_cast<size_t>(cell.row)]) {
            for (uint8_t column : columnsOf[static_cast<size_t>(cell.column)]) {
                if (!taken[place(row, column)]) {
                    taken[place(row, column)] = true;
                    empties.push_back(Empty{row, column, &cell.text});
                    if (!cell.text.empty()) {
                        report
                            .rewrittenTexts[static_cast<size_t>(
                                RecognizeRewrite(cell.text, cell.copy, "")
                                    .value_or(TextRewrite::kOther))]
                            .Note(CellRef{row, column});
                    }
                    if (attributes) {
                        attributes->at(row, column) = keep.attributes.at(cell.row, cell.column);
                    }
                }
            }
        }
    }
    if (empties.empty()) {
        return;
    }
    std::sort(empties.begin(), empties.end());
    SheetDbCellRecords merged;
    merged.Reserve(cells.count() + empties.size(), cells.bytes().size());
    auto empty = empties.begin();
    auto addEmptiesBefore = [&](Empty limit) {
        for (; empty != empties.end() && *empty < limit; ++empty) {
            const std::string& text = *empty->text;
            merged.Add(empty->row, empty->column, text.size(), [&text](char* destination) {
                std::memcpy(destination, text.data(), text.size());
            });
        }
    };
    cells.ForEach([&](uint8_t row, uint8_t column, std::string_view text) {
        addEmptiesBefore(Empty{row, column, nullptr});
        merged.Add(row, column, text.size(), [text](char* destination) {
            std::memcpy(destination, text.data(), text.size());
        });
    });
    addEmptiesBefore(Empty{kSheetRows + 1, 0, nullptr});
    cells = std::move(merged);
}

}  // namespace

std::optional<AttributeGrid> CompareCellsWithEarlier(
    SheetDbCellRecords& cells, const std::array<uint64_t, kSheetRows + 1>& rowLine,
    const SheetExtras& keep, bool restoreSpellings, bool emptyTexts, ConversionReport& report,
    const std::vector<bool>* workbookValues) {
    std::vector<MatchCell> before;
    before.reserve(keep.cells.size());
    for (const SheetExtras::Cell& cell : keep.cells) {
        const bool inside = cell.row >= 1 && cell.row <= kSheetRows && cell.column >= 1 &&
                            cell.column <= kSheetColumns;
        // A workbook's cells are matched with the copies as a spreadsheet gave them back.
        const std::string& text = workbookValues && cell.copy ? *cell.copy : cell.text;
        before.push_back(MatchCell{cell.row, cell.column, text,
                                   inside ? keep.attributes.at(cell.row, cell.column) : 0});
    }
    std::vector<MatchCell> now;
    now.reserve(cells.count());
    cells.ForEach([&now](uint8_t row, uint8_t column, std::string_view text) {
        now.push_back(MatchCell{row, column, text, 0});
    });
    const SheetMoves moves = MatchSheetCells(before, now);
    std::optional<AttributeGrid> attributes =
        TakeMoves(moves, now, rowLine, keep.attributes, report);
    EarlierCells earlier(now.size(), nullptr);
    for (size_t k = 0; k < now.size(); ++k) {
        const int32_t from = moves.origins[k].cell;
        earlier[k] = from < 0 ? nullptr : &keep.cells[static_cast<size_t>(from)];
    }
    now.clear();  // its texts are the cells', which the spellings may replace
    if (workbookValues) {
        RestoreRewrittenTexts(cells, earlier, report);
    }
    NoteFormulaValues(cells, earlier, report);
    NoteRespelled(cells, rowLine, earlier, restoreSpellings, workbookValues, report);
    if (emptyTexts) {
        PlaceEmptyTexts(cells, moves, keep, attributes, report);
    }
    return attributes;
}

ConvStatus WriteConvertedSheet(const char* pdbPath, const FileIdentity& inputIdentity,
                               const std::string& name,
                               std::array<uint8_t, kSheetBodySize> sheetBody,
                               std::span<const uint8_t> record1Body,
                               std::span<const uint8_t> record2Body,
                               const AttributeGrid& attributes, SheetDbCellRecords& cells,
                               const CommitPolicy& commit, ConversionReport& report) {
    sheetBody[kSheetClearedByte] &= static_cast<uint8_t>(~kSheetClearedBit);
    StoreBigEndian16(sheetBody.data() + kSheetCellCountOffset,
                     static_cast<uint16_t>(cells.count()));
    int rows = 0;
    int columns = 0;
    cells.SetAttributes([&](uint8_t row, uint8_t column) {
        rows = std::max(rows, static_cast<int>(row));
        columns = std::max(columns, static_cast<int>(column));
        return attributes.at(row, column);
    });

    if (IdentifyPath(pdbPath).SameFileAs(inputIdentity)) {
        report.failureReason = kOutputIsInput;
        return kStatusPdbCannotCreate;
    }
    ReplacementFile out;
    if (!out.Create(pdbPath)) {
        report.failureReason = out.createFailure();
        return kStatusPdbCannotCreate;
    }
    WriteSheetDb(out, name, sheetBody, record1Body, record2Body, cells);
    out.Commit(commit);
    report.cells = cells.count();
    report.rows = std::max(report.rows, rows);
    report.columns = std::max(report.columns, columns);
    return kStatusOk;
}

}  // namespace tabrel

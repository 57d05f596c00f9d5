#include "engine/db_to_csv.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/byte_block.h"
#include "engine/conversion_files.h"
#include "engine/hot_inline.h"
#include "engine/sheet_db.h"
#include "platform/file.h"

namespace tabrel {
namespace {

// The text of a cell record whose text fills the whole text buffer, cut to what a cell holds,
// noted in report. Out of the reading loop, which it would otherwise keep from being inlined.
TABREL_APART std::string_view CutCellText(const SheetDbCell& cell, size_t record,
                                          ConversionReport& report) {
    if (report.cutTextCount++ < ConversionReport::kCutTextsKept) {
        report.cutTexts.push_back(ConversionReport::CutText{record, cell.row, cell.column,
                                                            cell.text[kMaxCellTextLength]});
    }
    return cell.text.substr(0, kMaxCellTextLength);
}

// The cells whose texts hold a separator that does not come back from the CSV file
// (ThroughCsvFile), noted in the report.
class RegionalCharacterNotes {
public:
    RegionalCharacterNotes(const Separators& separators, ConversionReport& report)
        : m_texts(report.regionalCharacterTexts) {
        const char characters[] = {separators.list, separators.decimal};
        for (size_t i = 0; i < m_texts.size(); ++i) {
            const char back = ThroughCsvFile(characters[i], separators);
            if (back != characters[i]) {
                m_texts[i].character = characters[i];
                m_texts[i].becomes = back;
                m_blocks.fill(ByteBlock::Repeat(characters[i]));
                m_atStake = true;
            }
        }
        // With both at stake, one block each.
        if (m_texts[0].character != '\0' && m_texts[1].character != '\0') {
            m_blocks[0] = ByteBlock::Repeat(m_texts[0].character);
        }
    }

    // With "," and ".", nothing: the texts need no look.
    bool atStake() const { return m_atStake; }

    // Looks at a cell's text sixteen bytes at a time for the two characters: a short text in
    // one block, a longer one in whole blocks, the last of which ends with the text.
    void Look(const SheetDbCell& cell, std::string_view text) {
        const char* p = text.data();
        const size_t n = text.size();
        unsigned found = 0;
        if (n < ByteBlock::kSize) {
            found = MaskOfAny(ByteBlock::LoadShort(p, n), m_blocks) & ((1u << n) - 1);
        } else {
            for (size_t at = 0; at < n; at += ByteBlock::kSize) {
                found |=
                    MaskOfAny(ByteBlock::Load(p + std::min(at, n - ByteBlock::kSize)), m_blocks);
            }
        }
        if (found != 0) [[unlikely]] {
            Note(cell, text);
        }
    }

private:
    TABREL_APART void Note(const SheetDbCell& cell, std::string_view text) {
        for (RegionalCharacterTexts& texts : m_texts) {
            if (texts.character != '\0' && text.find(texts.character) != std::string_view::npos) {
                texts.Note(CellRef{cell.row, cell.column});
            }
        }
    }

    std::array<RegionalCharacterTexts, 2>& m_texts;
    std::array<ByteBlock, 2> m_blocks{};
    bool m_atStake = false;
};

// The looks at a cell's text: the one above, and none.
struct LookAtText {
    RegionalCharacterNotes& notes;
    TABREL_HOT_INLINE void operator()(const SheetDbCell& cell, std::string_view text) const {
        notes.Look(cell, text);
    }
};
struct NoLook {
    TABREL_HOT_INLINE void operator()(const SheetDbCell&, std::string_view) const {}
};

// Runs read(look) with the look at the cells' texts that the separators need, and with "," and
// "." with none, so that that loop stays as it is.
template <typename Read>
ConvStatus WithRegionalLook(RegionalCharacterNotes& notes, Read read) {
    return notes.atStake() ? read(LookAtText{notes}) : read(NoLook{});
}

}  // namespace

namespace {

ConvStatus ConvertToCsvInto(const char* pdbPath, const char* csvPath, const Separators& separators,
                            ConversionReport& report, const PdbToCsvOptions& options) {
    try {
        InputFile in;
        ReplacementFile out;
        if (ConvStatus status = OpenConversionFiles(pdbPath, in, csvPath, out, kStatusPdbCannotOpen,
                                                    kStatusOutputCannotCreate, report);
            status != kStatusOk) {
            return status;
        }
        // The writer keeps the cell attributes for the attribute lines.
        SheetCsvWriter writer(out, separators);
        SheetDbReader reader(in);
        RegionalCharacterNotes regional(separators, report);
        if (ConvStatus status = reader.ReadHead(); status != kStatusOk) {
            return status;
        }

        int lastRow = 0;
        size_t cells = 0;
        int rows = 0;
        int columns = 0;
        auto count = [&](const SheetDbCell& cell) {
            lastRow = cell.row;
            ++cells;
            rows = std::max(rows, cell.row);
            columns = std::max(columns, cell.column);
        };
        // A text that fills the whole text buffer has no room for its NUL: a cell holds one
        // character less, and the CSV file gets that much, with a note, so that it reads back.
        auto cellText = [&](const SheetDbCell& cell) {
            if (cell.text.size() <= kMaxCellTextLength) [[likely]] {
                return cell.text;
            }
            return CutCellText(cell, reader.nextRecord() - 1, report);
        };
        auto reportCounts = [&] {
            // The report counts the cells read before a failure too.
            report.cells += cells;
            report.rows = std::max(report.rows, rows);
            report.columns = std::max(report.columns, columns);
        };
        // The writer tells the cells out of order, by their index among the cells written.
        auto reportOrder = [&] {
            report.cellOrder = writer.cellOrder();
            for (CellOrder::Record& record : report.cellOrder.first) {
                record.record += kFixedRecords;
            }
        };
        if (options.content == CsvContent::kCellsOnly) {
            // A table as wide as the highest column in use: the cells are kept until it is
            // known, their texts one after the other.
            struct KeptCell {
                int row;
                int column;
                size_t length;
            };
            std::vector<KeptCell> kept;
            std::string texts;
            ConvStatus status = WithRegionalLook(regional, [&](auto look) {
                return reader.ReadCells([&](const SheetDbCell& cell) {
                    const std::string_view text = cellText(cell);
                    look(cell, text);
                    kept.push_back({cell.row, cell.column, text.size()});
                    texts.append(text);
                    count(cell);
                });
            });
            reportCounts();
            if (status != kStatusOk) {
                return status;
            }
            writer.SetTableWidth(columns);
            size_t at = 0;
            for (const KeptCell& cell : kept) {
                writer.WriteCell(cell.row, cell.column,
                                 std::string_view(texts).substr(at, cell.length));
                at += cell.length;
            }
            writer.EndLastCellLine();
            reportOrder();
            in.Close();
            out.Commit(options.commit);
            return kStatusOk;
        }

        // Cells are written as they are read; the rest of the file follows the last one.
        ConvStatus status = WithRegionalLook(regional, [&](auto look) {
            return reader.ReadCells([&](const SheetDbCell& cell) {
                const std::string_view text = cellText(cell);
                look(cell, text);
                if (cell.hasAttribute) {
                    writer.WriteCell(cell.row, cell.column, text, cell.attribute);
                } else {
                    writer.WriteCell(cell.row, cell.column, text);
                }
                count(cell);
            });
        });
        reportCounts();
        reportOrder();
        if (status != kStatusOk) {
            return status;
        }
        writer.FinishCellLines();
        writer.WriteRecord2Line(reader.record2());
        const uint8_t* sheet = reader.sheetBody().data();
        writer.WriteSheetLine(LoadLittleEndian32<int32_t>(sheet + kSheetFirstOffset),
                              LoadLittleEndian32<int32_t>(sheet + kSheetSecondOffset),
                              LoadLittleEndian32<int32_t>(sheet + kSheetThirdOffset));
        writer.WriteRecord1Line(reader.record1());
        writer.WriteAttributeLines(lastRow);
        in.Close();
        out.Commit(options.commit);
        return kStatusOk;
    } catch (const std::bad_alloc&) {
        return kStatusFromPdbOutOfMemory;
    }
}

}  // namespace

ConvStatus ConvertPdbToCsv(const char* pdbPath, const char* csvPath, const Separators& separators,
                           ConversionReport* report, const PdbToCsvOptions& options) {
    ConversionReport ownReport;
    return ConvertToCsvInto(pdbPath, csvPath, separators, report ? *report : ownReport, options);
}

}  // namespace tabrel

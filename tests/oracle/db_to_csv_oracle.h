// The database-to-CSV direction as it stood before its reader and writer were rewritten for
// speed: the record reader with its byte codecs, the CSV writer and the conversion, kept
// verbatim as a reference for the differential tests and the fuzz checks. Never linked into the
// converter itself. It shares the engine's plain types and constants, not its code.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_report.h"
#include "engine/sheet_csv.h"
#include "engine/sheet_db.h"
#include "engine/sheet_db_info.h"
#include "engine/status.h"
#include "platform/file.h"

namespace tabrel::oracle {

// The reference reader: two reads and a skip per cell record.
class SheetDbReader {
public:
    explicit SheetDbReader(InputFile& in) : m_in(in) {}

    ConvStatus ReadHead();
    const std::array<uint8_t, kHeaderSize>& header() const { return m_header; }
    size_t recordCount() const;
    bool hasVersion() const { return m_hasVersion; }
    uint16_t version() const { return m_version; }
    const std::array<uint8_t, kSheetBodySize>& sheetBody() const { return m_sheetBody; }
    std::span<const SheetEntry> record1() const { return m_record1; }
    std::span<const SheetEntry> record2() const { return m_record2; }
    bool HasMoreCells() const { return m_nextRecord < m_sizes.size(); }
    size_t nextRecord() const { return m_nextRecord; }
    ConvStatus ReadCell(SheetDbCell& cell);

private:
    bool ReadExactly(void* dst, size_t n) { return m_in.Read(dst, n) == n; }
    bool SizeRecord(size_t record);
    ConvStatus ReadSheetRecord();
    ConvStatus ReadEntries(size_t record, size_t entrySize, size_t maxBody, ConvStatus status,
                           std::vector<SheetEntry>& entries);

    InputFile& m_in;
    std::array<uint8_t, kHeaderSize> m_header{};
    bool m_hasVersion = false;
    std::vector<uint32_t> m_sizes;
    bool m_lastSized = true;
    uint32_t m_lastOffset = 0;
    size_t m_nextRecord = 0;
    uint16_t m_version = 0;
    std::array<uint8_t, kSheetBodySize> m_sheetBody{};
    std::vector<SheetEntry> m_record1;
    std::vector<SheetEntry> m_record2;
    std::array<char, kCellTextBufferSize> m_text{};
};

// The reference writer: each cell text gathered in a string, then handed to the file.
class SheetCsvWriter {
public:
    SheetCsvWriter(ReplacementFile& out, const Separators& separators);

    void WriteCell(int row, int column, std::string_view text);
    void FinishCellLines();
    // The cells alone as a table of width fields; added after the rewrite, in the same plain way.
    void SetTableWidth(int width) { m_tableWidth = width; }
    void EndLastCellLine();
    void WriteRecord2Line(std::span<const SheetEntry> entries);
    void WriteSheetLine(int32_t first, int32_t second, int32_t third);
    void WriteRecord1Line(std::span<const SheetEntry> entries);
    void WriteAttributeLines(const AttributeGrid& attributes, int lastRow);

private:
    void WriteLineEnds(int count);
    void EndTableLine();
    void WriteSeparators(int count);
    void WriteEntries(std::span<const SheetEntry> entries);

    ReplacementFile& m_out;
    Separators m_separators;
    int m_line = 1;
    int m_column = 1;
    int m_tableWidth = 0;
    std::array<uint8_t, kSheetRows> m_lastColumn{};
    std::string m_scratch;
    std::array<bool, 256> m_special{};
};

// The reference conversion and inspection, through the reference reader and writer.
ConvStatus ConvertPdbToCsv(const char* pdbPath, const char* csvPath, const Separators& separators,
                           ConversionReport* report = nullptr,
                           CsvContent content = CsvContent::kWholeSheet);
ConvStatus InspectSheetDb(const char* path, SheetDbInfo& info);

}  // namespace tabrel::oracle

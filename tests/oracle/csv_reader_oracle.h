// The CSV reading side as it was before the one-pass scanner: the line reader, the tokenizer,
// the coded numbers and the CSV-to-database conversion with the database writer it called,
// kept unchanged as a reference. The differential tests (and the CSV fuzz checks) run it beside
// the product code on the same inputs and require the same statuses, reports and output
// bytes. It lives with the tests only and is linked into no program that ships.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_report.h"
#include "engine/csv_to_db.h"
#include "engine/sheet_csv.h"
#include "engine/status.h"
#include "platform/file.h"

namespace tabrel::oracle {

int SplitCsvLine(std::string_view line, std::vector<std::string>& fields,
                 const Separators& separators);
int SplitCsvLine(std::string_view line, std::vector<std::string>& fields,
                 const Separators& separators, CsvLineFlaws& flaws);
bool IsCodedNumber(std::string_view field);
int32_t CodedNumberValue(std::string_view field);

class CsvLineReader {
public:
    enum class Result { kLine, kEnd, kTooLong, kUnmatchedQuote };

    CsvLineReader(InputFile& in, char listSeparator);
    Result ReadLine(std::string& line);
    uint64_t startLine() const { return m_startLine; }
    uint64_t quoteLine() const { return m_quoteLine; }
    // Mended since: after kTooLong, a quoted field is still open at the limit.
    bool openAtLimit() const { return m_openAtLimit; }

private:
    enum class State : uint8_t {
        kFieldStart,
        kUnquoted,
        kQuoted,
        kQuoteInQuoted,
        kSpanning,
        kQuoteInSpanning,
        kHidden,
        kLineEnd,
        kBadClose
    };
    static constexpr size_t kStates = 7;

    bool FillChunk();
    bool NextIsLineFeed();

    InputFile& m_in;
    std::array<std::array<State, 256>, kStates> m_transitions;
    bool m_started = false;
    bool m_done = false;
    std::vector<char> m_chunk;
    std::vector<char> m_line;
    size_t m_next = 0;
    size_t m_end = 0;
    uint64_t m_fileLine = 1;
    uint64_t m_startLine = 0;
    uint64_t m_quoteLine = 0;
    bool m_openAtLimit = false;
};

ConvStatus ConvertCsvToPdb(const char* csvPath, const char* pdbPath, const Separators& separators,
                           ConversionReport* report = nullptr, const CsvToPdbOptions& options = {});

}  // namespace tabrel::oracle

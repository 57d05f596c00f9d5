// CsvScanner: the line reader's and the tokenizer's rules in one pass (sheet_csv.h).
//
// How a line is read: csv_scanner_steps.h.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/byte_block.h"
#include "engine/csv_scanner_steps.h"

namespace tabrel {
namespace {

using namespace csv_form;
// Bytes taken from the file at a time, at least; the buffer starts at twice that.
constexpr size_t kReadChunkSize = 64 * 1024;

}  // namespace

CsvScanner::CsvScanner(InputFile& in, const Separators& separators)
    : m_in(in),
      m_separator(separators.list),
      m_mapped(separators.list != kInternalListSeparator ||
               separators.decimal != kInternalDecimalSymbol),
      m_fast(separators.list != '\0' && separators.list != kQuote &&
             !IsCsvLineEnd(separators.list)) {
    const char listSeparator = separators.list;
    // As SplitCsvLine maps a field: first the decimal symbol to ".", then the list separator
    // to ",".
    for (size_t byte = 0; byte < m_internal.size(); ++byte) {
        auto c = static_cast<char>(static_cast<uint8_t>(byte));
        if (separators.decimal != kInternalDecimalSymbol && c == separators.decimal) {
            c = kInternalDecimalSymbol;
        }
        if (separators.list != kInternalListSeparator && c == separators.list) {
            c = kInternalListSeparator;
        }
        m_internal[byte] = c;
    }
    auto stop = [this](char c, uint8_t where) { m_stops[static_cast<uint8_t>(c)] |= where; };
    for (uint8_t where : {kStopUnquoted, kStopQuoted, kStopHidden}) {
        stop(kCarriageReturn, where);
        stop(kLineFeed, where);
    }
    stop('\0', kStopUnquoted | kStopQuoted);
    stop(kQuote, kStopUnquoted | kStopQuoted);
    stop(listSeparator, kStopUnquoted);
    m_separatorBytes.fill(listSeparator);
}

bool CsvScanner::Fill(size_t& i) {
    if (m_atEnd) {
        return false;
    }
    if (m_lineStart > 0) {
        // The bytes before the line are done with.
        std::memmove(m_buffer.data(), m_buffer.data() + m_lineStart, m_dataEnd - m_lineStart);
        i -= m_lineStart;
        m_dataEnd -= m_lineStart;
        m_lineStart = 0;
    }
    if (m_buffer.size() - m_dataEnd < kReadChunkSize) {
        m_buffer.resize(std::max(2 * m_buffer.size(), m_dataEnd + 2 * kReadChunkSize));
    }
    size_t got = m_in.ReadAvailable(m_buffer.data() + m_dataEnd, m_buffer.size() - m_dataEnd);
    if (got == 0) {
        m_atEnd = true;
        return false;
    }
    m_dataEnd += got;
    return true;
}

bool CsvScanner::BytesFollow() {
    if (m_done) {
        return false;
    }
    m_lineStart = m_lineEnd = m_next;
    size_t i = m_next;
    const bool more = i < m_dataEnd || Fill(i);
    m_lineStart = m_lineEnd = m_next = i;  // Fill moves the bytes, also when none came
    return more;
}

CsvScanner::Result CsvScanner::NextLine() {
    KeepFields keep{*this};
    return NextLine(keep);
}

CsvScanner::Result CsvScanner::LineEnd(size_t i) {
    // i is the CR or LF that ends the line; a LF after a CR belongs to it.
    const size_t length = i - m_lineStart;
    bool cr = m_buffer[i] == kCarriageReturn;
    ++i;
    if (cr && (i < m_dataEnd || Fill(i)) && m_buffer[i] == kLineFeed) {
        ++i;
    }
    m_lineEnd = m_lineStart + length;  // Fill may have moved the line
    m_next = i;
    ++m_fileLine;
    return Result::kLine;
}

CsvScanner::Result CsvScanner::Fault(Result result) {
    m_done = true;
    m_lineEnd = m_lineStart;
    return result;
}

uint64_t CsvScanner::LineOf(const CsvFieldSpan& field) const {
    // The line ends inside quoted fields before the field, and the LF separators so far: all of
    // them stand before the field while a taker holds it.
    const auto breaks = std::lower_bound(m_breaks.begin(), m_breaks.end(), field.begin);
    return m_startLine + m_separatorFeeds + static_cast<uint64_t>(breaks - m_breaks.begin());
}

void CsvScanner::AppendLogicalLine(std::string& out) const {
    std::string_view line = bytes();
    size_t from = 0;
    for (uint32_t at : m_breaks) {
        out.append(line.substr(from, at - from));
        out.push_back(kLineFeed);
        from = at + 1;
        if (line[at] == kCarriageReturn && from < line.size() && line[from] == kLineFeed) {
            ++from;
        }
    }
    out.append(line.substr(from));
}

void CsvScanner::CopyLongOrFoldedText(const CsvFieldSpan& field, char* dst) const {
    const char* p = m_buffer.data() + m_lineStart + field.begin;
    const char* end = m_buffer.data() + m_lineStart + field.end;
    if (field.plain) {
        std::memcpy(dst, p, field.length);
    } else {
        char* out = dst;
        // A short text with room to read after it (most are): its quotation marks and CRs found
        // at once, and the runs between them stored whole, as the room after the text allows.
        const size_t size = field.end - field.begin;
        constexpr size_t kShort = 2 * ByteBlock::kSize;
        if (size <= kShort && m_buffer.size() - (m_lineStart + field.begin) >= 2 * kShort) {
            const std::array<ByteBlock, 2> specialBytes = {ByteBlock::Repeat(kQuote),
                                                           ByteBlock::Repeat(kCarriageReturn)};
            auto specials = [&](const char* at) {
                return uint32_t{MaskOfAny(ByteBlock::Load(at), specialBytes)};
            };
            uint32_t mask = specials(p) | specials(p + ByteBlock::kSize) << ByteBlock::kSize;
            if (size < kShort) {
                mask &= (uint32_t{1} << size) - 1;
            }
            size_t from = 0;
            while (mask != 0) {
                const auto at = static_cast<size_t>(std::countr_zero(mask));
                std::memcpy(out, p + from, kShort);
                out += at - from;
                if (p[at] == kQuote) {
                    *out++ = kQuote;  // one of the doubled pair
                    from = at + 2;
                    mask &= ~(uint32_t{3} << at);
                } else {
                    *out++ = kLineFeed;
                    from = at + 1 + (at + 1 < size && p[at + 1] == kLineFeed);
                    mask &= mask - 1;
                }
            }
            std::memcpy(out, p + from, kShort);
            p = end;
        }
        while (p != end) {
            char c = *p++;
            if (c == kQuote) {
                ++p;  // the second of a doubled pair
            } else if (c == kCarriageReturn) {
                c = kLineFeed;
                if (p != end && *p == kLineFeed) {
                    ++p;
                }
            }
            *out++ = c;
        }
    }
    if (m_mapped) {
        for (char* c = dst; c != dst + field.length; ++c) {
            *c = m_internal[static_cast<uint8_t>(*c)];
        }
    }
}

std::string_view CsvScanner::FoldedText(const CsvFieldSpan& field, std::string& scratch) const {
    scratch.resize(field.length + kCsvTextSlack);
    CopyText(field, scratch.data());
    return std::string_view(scratch.data(), field.length);
}

CsvLineReader::Result CsvLineReader::ReadLine(std::string& line) {
    line.clear();
    Result result = m_scanner.NextLine();
    if (result == Result::kLine) {
        m_scanner.AppendLogicalLine(line);
    }
    return result;
}

}  // namespace tabrel

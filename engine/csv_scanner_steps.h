// CsvScanner's reading of a line, for the files that have it hand the fields to a taker of
// their own (CsvScanner::NextLine(Take&)): csv_scanner.cc and the conversion that lays out
// cell records while it reads.
//
// A line is walked field by field. Within a field only a few bytes matter, and the scanner
// looks for them 16 bytes at a time (byte_block.h):
//
//   where                      bytes that stop the search
//   unquoted field             the list separator, quotation mark, CR, LF, NUL
//   quoted field               quotation mark, CR, LF, NUL
//   rest of a line after NUL   CR, LF
//
// What the line rules (CsvLineReader) and the tokenizer (SplitCsvLine) decide per byte is
// decided at those bytes, in their order of rules (a line end first, then NUL, then the
// quotation mark, then the separator; after the closing mark of a field across lines the
// separator before a line end), so that lines, fields, faults and their places are theirs. The
// one rule that counts characters rather than bytes is the line limit: a CR LF inside a quoted
// field is one character, so the limit moves one byte further on with each (m_folds).
//
// Faults are found in the order of the line's bytes. A line that reaches the limit is too long
// (kTooLong), whatever stands there, a quoted field still open included (m_openAtLimit): past
// the limit the file can no longer become a sheet, so nothing after it is read to learn how the
// field would end. A quotation mark is unmatched (kUnmatchedQuote, or splitUnmatched) where
// that shows first: at the end of the file inside a quoted field, at a NUL inside one (the
// tokenizer sees no closing mark; the line may still run on past the limit), or at the
// character after the closing mark of a field across lines.
#pragma once

#include <algorithm>
#include <bit>

#include "engine/byte_block.h"
#include "engine/hot_inline.h"
#include "engine/sheet_csv.h"

namespace tabrel {

inline bool IsCsvLineEnd(char c) {
    return c == csv_form::kCarriageReturn || c == csv_form::kLineFeed;
}

template <uint8_t Stop>
TABREL_HOT_INLINE size_t CsvScanner::FindStop(size_t i, size_t end) const {
    using namespace csv_form;
    const char* data = m_buffer.data();
    // Candidates first: every byte up to CR (13), the quotation mark and the separator; the
    // table then tells the stops among them (a tab inside a field is no stop).
    const ByteBlock low = ByteBlock::Repeat(kCarriageReturn);
    const ByteBlock quote = ByteBlock::Repeat(kQuote);
    const ByteBlock separator = ByteBlock::LoadAligned(m_separatorBytes.data());
    while (end - i >= ByteBlock::kSize) {
        const ByteBlock bytes = ByteBlock::Load(data + i);
        ByteBlock found = bytes.AtMost(low);
        if constexpr (Stop != kStopHidden) {
            found = found | (bytes == quote);
        }
        if constexpr (Stop == kStopUnquoted) {
            found = found | (bytes == separator);
        }
        for (unsigned mask = found.Bits(); mask != 0; mask &= mask - 1) {
            size_t at = i + static_cast<size_t>(std::countr_zero(mask));
            if (m_stops[static_cast<uint8_t>(data[at])] & Stop) {
                return at;
            }
        }
        i += ByteBlock::kSize;
    }
    for (; i < end; ++i) {
        if (m_stops[static_cast<uint8_t>(data[i])] & Stop) {
            return i;
        }
    }
    return end;
}

template <class Take>
CsvScanner::Result CsvScanner::NextLine(Take& take) {
    using namespace csv_form;
    m_startLine = m_fileLine;
    m_folds = 0;
    m_breaks.clear();
    m_fieldCount = 0;
    m_nonEmpty = 0;
    m_lastPosition = 0;
    m_extraPosition = 0;
    m_splitUnmatched = false;
    m_openAtLimit = false;
    m_hideFields = false;
    m_nulCut = {};
    m_extraLine = 0;
    m_beyondLine = 0;
    m_separatorFeeds = 0;
    m_strayQuote = {};
    m_textAfterQuote = {};
    m_lineStart = m_lineEnd = m_next;
    if (m_done) {
        return Result::kEnd;
    }
    size_t i = m_next;
    if (i == m_dataEnd && !Fill(i)) {
        // The end of the file ends the last line, which a file with no bytes does not have.
        m_done = true;
        m_lineStart = m_lineEnd = i;
        return m_started ? Result::kLine : Result::kEnd;
    }
    m_started = true;
    // The buffer's state in locals, taken again after every Fill, which may move the line.
    const char* data = m_buffer.data();
    size_t dataEnd = m_dataEnd;
    size_t limit = Limit();
    auto fill = [&](size_t& at) {
        bool more = Fill(at);
        data = m_buffer.data();
        dataEnd = m_dataEnd;
        limit = Limit();
        return more;
    };

    // The end of the file ends the line that it stops (no fault).
    auto endOfFile = [this](size_t at) {
        m_done = true;
        m_lineEnd = at;
        m_next = at;
        return Result::kLine;
    };
    // Where the scan stands between two stops.
    enum class At { kFieldStart, kUnquoted, kQuoted, kAfterQuote, kHidden };
    At at = At::kFieldStart;
    size_t position = 0;    // of the field being read
    size_t fieldBegin = 0;  // where its text begins, from the line's start
    uint32_t fieldFolds = 0;
    bool plain = true;
    bool spanning = false;  // the quoted field has crossed a line end
    for (;;) {
        switch (at) {
            case At::kFieldStart: {
                if (m_fast) {
                    // The usual fields, taken whole while they lie within the bytes read and
                    // the limit: empty ones, quoted ones on one line, and unquoted ones, each
                    // ended by the list separator or a line end. All else is left to the steps
                    // below, from the field's start.
                    const size_t end = std::min(dataEnd, limit);
                    const size_t lineStart = m_lineStart;
                    while (i < end) {
                        const size_t field = position + 1;
                        const char c = data[i];
                        if (c == m_separator) {
                            position = field;
                            ++i;
                            continue;
                        }
                        size_t begin;
                        size_t textEnd = 0;  // the byte after the field
                        uint32_t folds = 0;
                        if (c == kQuote) {
                            // Up to the closing mark, over doubled ones; each mark and the
                            // byte after it must lie within end.
                            begin = i + 1;
                            bool closed = false;
                            for (size_t from = begin; end - from >= 2;) {
                                const size_t mark = FindStop<kStopQuoted>(from, end - 1);
                                if (mark == end - 1 || data[mark] != kQuote) {
                                    break;
                                }
                                if (data[mark + 1] != kQuote) {
                                    textEnd = mark + 1;  // past the closing mark
                                    closed = true;
                                    break;
                                }
                                ++folds;
                                from = mark + 2;
                            }
                            if (!closed) {
                                break;
                            }
                        } else {
                            if (m_stops[static_cast<uint8_t>(c)] != 0) {
                                break;
                            }
                            begin = i;
                            textEnd = FindStop<kStopUnquoted>(i + 1, end);
                            if (textEnd == end || data[textEnd] == kQuote) {
                                break;
                            }
                        }
                        const char after = data[textEnd];
                        if (after == m_separator) {
                            NoteField(take, field, begin - lineStart,
                                      textEnd - (c == kQuote) - lineStart, folds, folds == 0);
                            position = field;
                            i = textEnd + 1;
                            continue;
                        }
                        if (IsCsvLineEnd(after)) {
                            NoteField(take, field, begin - lineStart,
                                      textEnd - (c == kQuote) - lineStart, folds, folds == 0);
                            return LineEnd(textEnd);
                        }
                        break;
                    }
                }
                ++position;
                if (i == dataEnd && !fill(i)) {
                    return endOfFile(i);
                }
                char c = data[i];
                if (IsCsvLineEnd(c)) {
                    return LineEnd(i);
                }
                if (i == limit) {
                    return Fault(Result::kTooLong);
                }
                if (c == '\0') {
                    NoteNulCut(position);
                    at = At::kHidden;
                } else if (c == kQuote) {
                    m_quoteLine = m_fileLine;
                    ++i;
                    fieldBegin = i - m_lineStart;
                    fieldFolds = 0;
                    plain = true;
                    spanning = false;
                    at = At::kQuoted;
                } else if (c == m_separator) {
                    ++i;
                } else {
                    fieldBegin = i - m_lineStart;
                    at = At::kUnquoted;
                }
                break;
            }
            case At::kUnquoted: {
                const size_t end = std::min(dataEnd, limit);
                i = FindStop<kStopUnquoted>(i, end);
                if (i == end) {
                    if (i == dataEnd && !fill(i)) {
                        NoteField(take, position, fieldBegin, i - m_lineStart, 0, true);
                        return endOfFile(i);
                    }
                    if (i == limit) {
                        if (IsCsvLineEnd(data[i])) {
                            NoteField(take, position, fieldBegin, i - m_lineStart, 0, true);
                            return LineEnd(i);
                        }
                        return Fault(Result::kTooLong);
                    }
                    break;  // more bytes came in
                }
                char c = data[i];
                if (IsCsvLineEnd(c) || c == '\0' || c == m_separator) {
                    NoteField(take, position, fieldBegin, i - m_lineStart, 0, true);
                    if (IsCsvLineEnd(c)) {
                        return LineEnd(i);
                    }
                    if (c == '\0') {
                        NoteNulCut(position);
                        at = At::kHidden;
                    } else {
                        ++i;
                        at = At::kFieldStart;
                    }
                } else {
                    // A quotation mark inside an unquoted field.
                    if (m_strayQuote.field == 0 && !m_hideFields) {
                        m_strayQuote = CsvFlawPlace{m_fileLine + m_separatorFeeds, position};
                    }
                    ++i;
                }
                break;
            }
            case At::kQuoted: {
                const size_t end = std::min(dataEnd, limit);
                i = FindStop<kStopQuoted>(i, end);
                if (i == end) {
                    if (i == dataEnd && !fill(i)) {
                        return Fault(Result::kUnmatchedQuote);  // open at the end of the file
                    }
                    if (i == limit) {
                        m_openAtLimit = true;  // open at the limit
                        return Fault(Result::kTooLong);
                    }
                    break;
                }
                char c = data[i];
                if (c == kQuote) {
                    ++i;
                    at = At::kAfterQuote;
                } else if (IsCsvLineEnd(c)) {
                    // The field's line feed; the field now spans lines.
                    m_breaks.push_back(static_cast<uint32_t>(i - m_lineStart));
                    ++m_fileLine;
                    plain = false;
                    spanning = true;
                    ++i;
                    if (c == kCarriageReturn && (i < dataEnd || fill(i)) && data[i] == kLineFeed) {
                        ++i;
                        ++m_folds;
                        ++limit;
                        ++fieldFolds;
                    }
                } else {
                    // NUL: the tokenizer sees the field without its closing mark.
                    if (!m_hideFields) {
                        m_splitUnmatched = true;
                    }
                    at = At::kHidden;
                }
                break;
            }
            case At::kAfterQuote: {
                // i is the byte after a quotation mark that closes the field or doubles.
                const bool more = i < dataEnd || fill(i);
                const size_t close = i - 1;  // after Fill, which may move the line
                if (!more) {
                    NoteField(take, position, fieldBegin, close - m_lineStart, fieldFolds, plain);
                    return endOfFile(i);
                }
                char c = data[i];
                bool atLimit = i == limit;
                if (spanning) {
                    // The closing mark of a field across lines must end it for certain.
                    if (c == kQuote || c == m_separator) {
                        if (atLimit) {
                            m_openAtLimit = c == kQuote;  // a doubled mark: the field goes on
                            return Fault(Result::kTooLong);
                        }
                        if (c == kQuote) {
                            ++fieldFolds;
                            ++i;
                            at = At::kQuoted;
                            break;
                        }
                        NoteField(take, position, fieldBegin, close - m_lineStart, fieldFolds,
                                  false);
                        if (c == '\0') {
                            NoteNulCut(position);
                            m_hideFields = true;  // a NUL separator: the tokenizer stops there
                        } else if (c == kLineFeed) {
                            // A LF separator stays in the line, where it counts as a line end
                            // inside a field when flaws are placed.
                            ++m_separatorFeeds;
                        }
                        ++i;
                        at = At::kFieldStart;
                        break;
                    }
                    if (IsCsvLineEnd(c)) {
                        NoteField(take, position, fieldBegin, close - m_lineStart, fieldFolds,
                                  false);
                        return LineEnd(i);
                    }
                    return Fault(Result::kUnmatchedQuote);
                }
                if (IsCsvLineEnd(c)) {
                    NoteField(take, position, fieldBegin, close - m_lineStart, fieldFolds, plain);
                    return LineEnd(i);
                }
                if (atLimit) {
                    m_openAtLimit = c == kQuote;  // a doubled mark: the field goes on
                    return Fault(Result::kTooLong);
                }
                if (c == '\0') {
                    NoteField(take, position, fieldBegin, close - m_lineStart, fieldFolds, plain);
                    NoteNulCut(position);
                    at = At::kHidden;
                } else if (c == kQuote) {
                    // A doubled quotation mark: one of the text's.
                    ++fieldFolds;
                    plain = false;
                    ++i;
                    at = At::kQuoted;
                } else {
                    NoteField(take, position, fieldBegin, close - m_lineStart, fieldFolds, plain);
                    if (c != m_separator && m_textAfterQuote.field == 0 && !m_hideFields) {
                        m_textAfterQuote = CsvFlawPlace{m_fileLine + m_separatorFeeds, position};
                    }
                    ++i;  // consumed as the separator, whatever it is
                    at = At::kFieldStart;
                }
                break;
            }
            case At::kHidden: {
                const size_t end = std::min(dataEnd, limit);
                i = FindStop<kStopHidden>(i, end);
                if (i == end) {
                    if (i == dataEnd && !fill(i)) {
                        return endOfFile(i);
                    }
                    if (i == limit) {
                        if (IsCsvLineEnd(data[i])) {
                            return LineEnd(i);
                        }
                        return Fault(Result::kTooLong);
                    }
                    break;
                }
                return LineEnd(i);
            }
        }
    }
}

}  // namespace tabrel

// CsvScanner's reading of a line, for the files that have it hand the fields to a taker of
// their own (CsvScanner::NextLine(Take&)): csv_scanner.cc and the conversion that lays out
// cell records while it reads.
//
// A line is walked field by field, in steps named by where the walk stands (Step): at a
// field's start (FieldStart, whose fast path TakeUsualFields takes the usual fields whole), in
// an unquoted field (Unquoted), in a quoted one (Quoted), after a quotation mark in it
// (AfterQuote: AfterQuoteOnOneLine, or AfterQuoteAcrossLines for a field across lines), and in the
// rest of a line the tokenizer does not see (Hidden). Each step carries the walk (Walk) from one
// stop to the next and gives the next step; a field ends in EndField. Within a field only a few
// bytes matter, and the scanner looks for them 16 bytes at a time (byte_block.h):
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

// What one line's walk carries from step to step.
struct CsvScanner::Walk {
    // The buffer's state, taken again after every Fill, which may move the line.
    const char* data;
    size_t dataEnd;
    size_t limit;
    size_t i;                       // the next byte to look at
    size_t position = 0;            // of the field being read
    size_t fieldBegin = 0;          // where its text begins, from the line's start
    uint32_t fieldFolds = 0;        // its doubled quotation marks and CR LF pairs
    bool plain = true;              // its bytes are its text
    bool spanning = false;          // the quoted field has crossed a line end
    Result result = Result::kLine;  // once a step gives Step::kDone
};

template <class Take>
CsvScanner::Result CsvScanner::NextLine(Take& take) {
    StartLine();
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
    Walk w{m_buffer.data(), m_dataEnd, Limit(), i};
    Step step = Step::kFieldStart;
    for (;;) {
        switch (step) {
            case Step::kFieldStart:
                step = FieldStart(w, take);
                break;
            case Step::kUnquoted:
                step = Unquoted(w, take);
                break;
            case Step::kQuoted:
                step = Quoted(w);
                break;
            case Step::kAfterQuote:
                step = AfterQuote(w, take);
                break;
            case Step::kHidden:
                step = Hidden(w);
                break;
            case Step::kDone:
                return w.result;
        }
    }
}

TABREL_HOT_INLINE void CsvScanner::StartLine() {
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
}

TABREL_HOT_INLINE bool CsvScanner::Fill(Walk& w) {
    // Through a copy of i, so that only the copy's address reaches Fill: the walk stays in
    // registers.
    size_t i = w.i;
    const bool more = Fill(i);
    w.i = i;
    w.data = m_buffer.data();
    w.dataEnd = m_dataEnd;
    w.limit = Limit();
    return more;
}

TABREL_HOT_INLINE CsvScanner::Reach CsvScanner::Reached(Walk& w) {
    if (w.i == w.dataEnd && !Fill(w)) {
        return Reach::kFileEnd;
    }
    if (w.i != w.limit) {
        return Reach::kMoreBytes;
    }
    return IsCsvLineEnd(w.data[w.i]) ? Reach::kLineEndAtLimit : Reach::kLimit;
}

TABREL_HOT_INLINE CsvScanner::Step CsvScanner::Finish(Walk& w, Result result) {
    w.result = result;
    return Step::kDone;
}

TABREL_HOT_INLINE CsvScanner::Step CsvScanner::EndOfFile(Walk& w) {
    // The end of the file ends the line that it stops (no fault).
    m_done = true;
    m_lineEnd = w.i;
    m_next = w.i;
    return Finish(w, Result::kLine);
}

template <class Take>
TABREL_HOT_INLINE void CsvScanner::EndField(Walk& w, Take& take, size_t end) {
    NoteField(take, w.position, w.fieldBegin, end - m_lineStart, w.fieldFolds, w.plain);
}

template <class Take>
TABREL_HOT_INLINE CsvScanner::Step CsvScanner::FieldStart(Walk& w, Take& take) {
    using namespace csv_form;
    if (m_fast && TakeUsualFields(w, take)) {
        return Step::kDone;
    }
    ++w.position;
    if (w.i == w.dataEnd && !Fill(w)) {
        return EndOfFile(w);
    }
    const char c = w.data[w.i];
    if (IsCsvLineEnd(c)) {
        return Finish(w, LineEnd(w.i));
    }
    if (w.i == w.limit) {
        return Finish(w, Fault(Result::kTooLong));
    }
    if (c == '\0') {
        NoteNulCut(w.position);
        return Step::kHidden;
    }
    if (c != kQuote && c == m_separator) {
        ++w.i;
        return Step::kFieldStart;
    }
    w.fieldFolds = 0;
    w.plain = true;
    if (c == kQuote) {
        m_quoteLine = m_fileLine;
        w.spanning = false;
        ++w.i;
        w.fieldBegin = w.i - m_lineStart;
        return Step::kQuoted;
    }
    w.fieldBegin = w.i - m_lineStart;
    return Step::kUnquoted;
}

template <class Take>
TABREL_HOT_INLINE bool CsvScanner::TakeUsualFields(Walk& w, Take& take) {
    using namespace csv_form;
    // The usual fields, taken whole while they lie within the bytes read and the limit: empty
    // ones, quoted ones on one line, and unquoted ones, each ended by the list separator or a
    // line end. All else is left to the steps, from the field's start.
    const char* const data = w.data;
    const size_t end = std::min(w.dataEnd, w.limit);
    const size_t lineStart = m_lineStart;
    size_t& i = w.i;
    while (i < end) {
        const size_t field = w.position + 1;
        const char c = data[i];
        if (c == m_separator) {
            w.position = field;
            ++i;
            continue;
        }
        size_t begin;
        size_t textEnd = 0;  // the byte after the field
        uint32_t folds = 0;
        if (c == kQuote) {
            begin = i + 1;
            if (!FindClosingQuote(data, begin, end, textEnd, folds)) {
                return false;
            }
        } else {
            if (m_stops[static_cast<uint8_t>(c)] != 0) {
                return false;
            }
            begin = i;
            textEnd = FindStop<kStopUnquoted>(i + 1, end);
            if (textEnd == end || data[textEnd] == kQuote) {
                return false;
            }
        }
        // A field that the separator or a line end ends is taken.
        const char after = data[textEnd];
        const bool lineEnds = after != m_separator;
        if (lineEnds && !IsCsvLineEnd(after)) {
            return false;
        }
        NoteField(take, field, begin - lineStart, textEnd - (c == kQuote) - lineStart, folds,
                  folds == 0);
        if (lineEnds) {
            w.result = LineEnd(textEnd);
            return true;
        }
        w.position = field;
        i = textEnd + 1;
    }
    return false;
}

TABREL_HOT_INLINE bool CsvScanner::FindClosingQuote(const char* data, size_t begin, size_t end,
                                                    size_t& textEnd, uint32_t& folds) const {
    using namespace csv_form;
    // Up to the closing mark, over doubled ones; each mark and the byte after it must lie
    // within end.
    for (size_t from = begin; end - from >= 2;) {
        const size_t mark = FindStop<kStopQuoted>(from, end - 1);
        if (mark == end - 1 || data[mark] != kQuote) {
            break;
        }
        if (data[mark + 1] != kQuote) {
            textEnd = mark + 1;  // past the closing mark
            return true;
        }
        ++folds;
        from = mark + 2;
    }
    return false;
}

template <class Take>
TABREL_HOT_INLINE CsvScanner::Step CsvScanner::Unquoted(Walk& w, Take& take) {
    const size_t end = std::min(w.dataEnd, w.limit);
    w.i = FindStop<kStopUnquoted>(w.i, end);
    if (w.i == end) {
        switch (Reached(w)) {
            case Reach::kMoreBytes:
                return Step::kUnquoted;
            case Reach::kFileEnd:
                EndField(w, take, w.i);
                return EndOfFile(w);
            case Reach::kLimit:
                return Finish(w, Fault(Result::kTooLong));
            case Reach::kLineEndAtLimit:
                break;  // the line ends below
        }
    }
    const char c = w.data[w.i];
    if (!IsCsvLineEnd(c) && c != '\0' && c != m_separator) {
        // A quotation mark inside an unquoted field.
        if (m_strayQuote.field == 0 && !m_hideFields) {
            m_strayQuote = CsvFlawPlace{m_fileLine + m_separatorFeeds, w.position};
        }
        ++w.i;
        return Step::kUnquoted;
    }
    EndField(w, take, w.i);
    if (IsCsvLineEnd(c)) {
        return Finish(w, LineEnd(w.i));
    }
    if (c == '\0') {
        NoteNulCut(w.position);
        return Step::kHidden;
    }
    ++w.i;
    return Step::kFieldStart;
}

TABREL_HOT_INLINE CsvScanner::Step CsvScanner::Quoted(Walk& w) {
    using namespace csv_form;
    const size_t end = std::min(w.dataEnd, w.limit);
    w.i = FindStop<kStopQuoted>(w.i, end);
    if (w.i == end) {
        switch (Reached(w)) {
            case Reach::kMoreBytes:
                return Step::kQuoted;
            case Reach::kFileEnd:
                return Finish(w, Fault(Result::kUnmatchedQuote));  // open at the end of the file
            case Reach::kLimit:
            case Reach::kLineEndAtLimit:
                m_openAtLimit = true;  // open at the limit
                return Finish(w, Fault(Result::kTooLong));
        }
    }
    const char c = w.data[w.i];
    if (c == kQuote) {
        ++w.i;
        return Step::kAfterQuote;
    }
    if (c == '\0') {
        // The tokenizer sees the field without its closing mark.
        if (!m_hideFields) {
            m_splitUnmatched = true;
        }
        return Step::kHidden;
    }
    CrossLineEnd(w, c);
    return Step::kQuoted;
}

TABREL_HOT_INLINE void CsvScanner::CrossLineEnd(Walk& w, char c) {
    using namespace csv_form;
    // A line end inside the quoted field, which now spans lines.
    m_breaks.push_back(static_cast<uint32_t>(w.i - m_lineStart));
    ++m_fileLine;
    w.plain = false;
    w.spanning = true;
    ++w.i;
    if (c == kCarriageReturn && (w.i < w.dataEnd || Fill(w)) && w.data[w.i] == kLineFeed) {
        ++w.i;
        ++m_folds;
        ++w.limit;
        ++w.fieldFolds;
    }
}

TABREL_HOT_INLINE bool CsvScanner::QuoteGoesOn(Walk& w, char c, Step& step) {
    if (w.i == w.limit) {
        m_openAtLimit = c == csv_form::kQuote;  // a doubled mark: the field goes on
        step = Finish(w, Fault(Result::kTooLong));
        return true;
    }
    if (c == csv_form::kQuote) {
        // A doubled quotation mark: one of the text's.
        ++w.fieldFolds;
        w.plain = false;
        ++w.i;
        step = Step::kQuoted;
        return true;
    }
    return false;
}

template <class Take>
TABREL_HOT_INLINE CsvScanner::Step CsvScanner::AfterQuote(Walk& w, Take& take) {
    // w.i is the byte after a quotation mark that closes the field or doubles.
    const bool more = w.i < w.dataEnd || Fill(w);
    const size_t close = w.i - 1;  // after Fill, which may move the line
    if (!more) {
        EndField(w, take, close);
        return EndOfFile(w);
    }
    const char c = w.data[w.i];
    return w.spanning ? AfterQuoteAcrossLines(w, take, c, close)
                      : AfterQuoteOnOneLine(w, take, c, close);
}

template <class Take>
TABREL_HOT_INLINE CsvScanner::Step CsvScanner::AfterQuoteOnOneLine(Walk& w, Take& take, char c,
                                                                   size_t close) {
    using namespace csv_form;
    if (IsCsvLineEnd(c)) {
        EndField(w, take, close);
        return Finish(w, LineEnd(w.i));
    }
    if (Step step; QuoteGoesOn(w, c, step)) {
        return step;
    }
    EndField(w, take, close);
    if (c == '\0') {
        NoteNulCut(w.position);
        return Step::kHidden;
    }
    if (c != m_separator && m_textAfterQuote.field == 0 && !m_hideFields) {
        m_textAfterQuote = CsvFlawPlace{m_fileLine + m_separatorFeeds, w.position};
    }
    ++w.i;  // consumed as the separator, whatever it is
    return Step::kFieldStart;
}

template <class Take>
TABREL_HOT_INLINE CsvScanner::Step CsvScanner::AfterQuoteAcrossLines(Walk& w, Take& take, char c,
                                                                     size_t close) {
    using namespace csv_form;
    // The closing mark of a field across lines must end it for certain.
    if (c == kQuote || c == m_separator) {
        if (Step step; QuoteGoesOn(w, c, step)) {
            return step;
        }
        EndField(w, take, close);
        if (c == '\0') {
            NoteNulCut(w.position);
            m_hideFields = true;  // a NUL separator: the tokenizer stops there
        } else if (c == kLineFeed) {
            // A LF separator stays in the line, where it counts as a line end inside a field
            // when flaws are placed.
            ++m_separatorFeeds;
        }
        ++w.i;
        return Step::kFieldStart;
    }
    if (IsCsvLineEnd(c)) {
        EndField(w, take, close);
        return Finish(w, LineEnd(w.i));
    }
    return Finish(w, Fault(Result::kUnmatchedQuote));
}

TABREL_HOT_INLINE CsvScanner::Step CsvScanner::Hidden(Walk& w) {
    // The rest of a line that the tokenizer does not see: only its end counts.
    const size_t end = std::min(w.dataEnd, w.limit);
    w.i = FindStop<kStopHidden>(w.i, end);
    if (w.i == end) {
        switch (Reached(w)) {
            case Reach::kMoreBytes:
                return Step::kHidden;
            case Reach::kFileEnd:
                return EndOfFile(w);
            case Reach::kLimit:
                return Finish(w, Fault(Result::kTooLong));
            case Reach::kLineEndAtLimit:
                break;
        }
    }
    return Finish(w, LineEnd(w.i));
}

}  // namespace tabrel

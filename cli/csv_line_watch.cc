#include "cli/csv_line_watch.h"

#include "platform/text.h"

namespace tabrel {
namespace {

using namespace csv_form;

bool IsLineEnd(char c) {
    return c == kCarriageReturn || c == kLineFeed;
}

// A separator that the reader gives a meaning of its own besides (refused by the tool anyway).
bool IsOrdinarySeparator(char c) {
    return c != kQuote && c != '\0' && !IsLineEnd(c);
}

}  // namespace

CsvLineWatch::CsvLineWatch(const CsvReading& reading) {
    if (reading.listSeparator && IsOrdinarySeparator(*reading.listSeparator) &&
        (!reading.utf8 || static_cast<uint8_t>(*reading.listSeparator) < 0x80)) {
        m_separator = reading.listSeparator;
    }
}

size_t CsvLineWatch::Take(std::string_view piece) {
    for (size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (m_markHeld < kUtf8ByteOrderMark.size() && m_taken == m_markHeld) {
            ++m_taken;
            if (c == kUtf8ByteOrderMark[m_markHeld]) {
                // Perhaps a byte order mark, which makes the file UTF-8 and which the reader
                // does not see.
                ++m_lineBytes;
                if (++m_markHeld == kUtf8ByteOrderMark.size() && m_separator &&
                    static_cast<uint8_t>(*m_separator) >= 0x80) {
                    m_separator.reset();
                }
                continue;
            }
            // No mark: the bytes held are the line's first.
            const size_t held = m_markHeld;
            m_markHeld = kUtf8ByteOrderMark.size();
            for (size_t k = 0; k < held; ++k) {
                Follow(kUtf8ByteOrderMark[k]);
            }
        } else {
            ++m_taken;
        }
        if (m_afterLineCr && c == kLineFeed) {
            m_afterLineCr = false;  // the LF of a CR LF that ended the line
            continue;
        }
        m_afterLineCr = false;
        if (m_lines == kCsvMostLines) {
            m_done = true;  // the first byte of the line after the most: the reader stops
            return i + 1;
        }
        if (++m_lineBytes > kCsvCopyLineLimit) {
            m_done = true;  // a line longer than the reader takes
            return i + 1;
        }
        if (!Follow(c)) {
            m_done = true;
            return i + 1;
        }
    }
    return piece.size();
}

void CsvLineWatch::EndLine(char c) {
    ++m_lines;
    m_lineBytes = 0;
    m_afterLineCr = c == kCarriageReturn;
    m_step = Step::kFieldStart;
}

bool CsvLineWatch::Follow(char c) {
    if (!m_separator) {
        FollowUnknown(c);
        return true;
    }
    // The rules of the reader's steps, in their order at each byte: a line end, NUL, the
    // quotation mark, the separator.
    switch (m_step) {
        case Step::kFieldStart:
            if (IsLineEnd(c)) {
                EndLine(c);
            } else if (c == '\0') {
                m_step = Step::kHidden;
            } else if (c == kQuote) {
                m_step = Step::kQuoted;
                m_spanning = false;
            } else if (c != *m_separator) {
                m_step = Step::kUnquoted;
            }
            return true;
        case Step::kUnquoted:
            if (IsLineEnd(c)) {
                EndLine(c);
            } else if (c == '\0') {
                m_step = Step::kHidden;
            } else if (c == *m_separator) {
                m_step = Step::kFieldStart;
            }
            return true;  // a quotation mark inside the field is one of its characters
        case Step::kQuoted:
            if (c == kQuote) {
                m_step = Step::kAfterQuote;
            } else if (c == '\0') {
                m_step = Step::kHidden;
            } else if (IsLineEnd(c)) {
                m_spanning = true;
            }
            return true;
        case Step::kAfterQuote:
            if (c == kQuote) {
                m_step = Step::kQuoted;  // a doubled quotation mark
            } else if (IsLineEnd(c)) {
                EndLine(c);
            } else if (m_spanning && c != *m_separator) {
                return false;  // a field across lines closed by anything else: the reader stops
            } else if (c == '\0') {
                m_step = Step::kHidden;
            } else {
                m_step = Step::kFieldStart;  // consumed as the separator, whatever it is
            }
            return true;
        case Step::kHidden:
            if (IsLineEnd(c)) {
                EndLine(c);
            }
            return true;
    }
    return true;
}

void CsvLineWatch::FollowUnknown(char c) {
    if (c == kQuote) {
        m_unquotedFor = 0;
    } else if (m_unquotedFor <= kCsvCopyLineLimit) {
        ++m_unquotedFor;
    }
    if (IsLineEnd(c)) {
        if (m_unquotedFor > kCsvCopyLineLimit) {
            EndLine(c);
        } else {
            // Perhaps inside a quoted field: the line goes on as far as the watch knows, and
            // its length counts from here only (the reader's is no shorter).
            m_lineBytes = 0;
            m_afterLineCr = false;
        }
    }
}

}  // namespace tabrel

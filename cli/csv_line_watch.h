// The lines of a CSV file as the reader cuts them (CsvScanner, csv_scanner_steps.h), followed
// byte by byte while the file is copied from standard input, a pipe or a device, so that the
// copy ends where the reader would stop: on a line longer than it takes, or at the first byte
// of the line after the most it reads (kCsvMostLines). The conversion of the copy then stops
// at the same place, with the status the whole input would give.
//
// The watch knows the list separator, and so where a quoted field begins, when it is an
// ordinary byte of the copy: an ASCII one, or any one for a file read as Windows-1252. Where it
// does not (a separator beyond ASCII in a file read as UTF-8, where the separator is several
// bytes), it counts only the line ends that no quoted field can hide: before the first
// quotation mark, and once more bytes than a line holds have followed the last one (a field
// still open there has made the line too long, and the reader stops on it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/sheet_csv.h"

namespace tabrel {

// The longest line a copy takes, in bytes: the reader's longest line in Windows-1252
// characters, each of which UTF-8 writes in at most three bytes (a CR LF inside a quoted field,
// one character, in two), and a byte order mark.
inline constexpr uint64_t kCsvCopyLineLimit = 3 * (uint64_t{kCsvMaxLineLength} + 1) + 3;

// What the copy of a CSV file knows of how it will be read.
struct CsvReading {
    std::optional<char> listSeparator;  // none: not known
    bool utf8 = false;                  // read as UTF-8 (--utf8); a byte order mark says so too
};

class CsvLineWatch {
public:
    explicit CsvLineWatch(const CsvReading& reading);

    // Returns how many bytes of piece the copy takes: all of them, or those up to where the
    // reader stops (then done() is true).
    size_t Take(std::string_view piece);
    bool done() const { return m_done; }
    // The lines ended so far, and whether bytes of another one were taken since.
    uint64_t lines() const { return m_lines; }
    bool lineOpen() const { return m_lineBytes != 0; }

private:
    // Where the reader stands in a line (the steps of CsvScanner).
    enum class Step : uint8_t { kFieldStart, kUnquoted, kQuoted, kAfterQuote, kHidden };

    // The byte c of the line: false where the reader stops on it.
    bool Follow(char c);
    // The byte c, the separator not known: the line ends no quoted field can hide.
    void FollowUnknown(char c);
    void EndLine(char c);

    std::optional<char> m_separator;  // as a byte of the copy, when known
    bool m_done = false;
    uint64_t m_taken = 0;        // bytes so far
    size_t m_markHeld = 0;       // the bytes of a byte order mark at the start, 3 once past it
    uint64_t m_lines = 0;        // lines ended
    uint64_t m_lineBytes = 0;    // of the line being read
    bool m_afterLineCr = false;  // the line ended at a CR, whose LF belongs to it
    Step m_step = Step::kFieldStart;
    bool m_spanning = false;  // the quoted field has crossed a line end
    // Without the separator: the bytes since the last quotation mark (up to one more than a
    // line holds; so many from the start).
    uint64_t m_unquotedFor = kCsvCopyLineLimit + 1;
};

}  // namespace tabrel

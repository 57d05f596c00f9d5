// Checks of a CSV input against the common mistakes of a conversion to a database: a UTF-8
// file converted as Windows-1252, and a file read with the wrong list separator. They read the
// file once more before the conversion and change nothing; the tool turns what they find into
// warnings. Each stops as soon as its answer is known, so that a full sheet costs little.
//
// Every function reads the file at path from its start; a file that cannot be opened gives
// the answer "nothing found" (the conversion reports it), and a read error throws FileError.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/sheet_csv.h"

namespace tabrel {

// True when the file begins with the UTF-8 byte order mark, EF BB BF. No Windows-1252 text
// starts with those three bytes ("ï»¿").
bool StartsWithUtf8ByteOrderMark(const std::string& path);

// What the bytes of a file are, as far as UTF-8 goes.
struct Utf8Scan {
    enum class Kind {
        kAscii,    // no byte beyond 0x7F
        kUtf8,     // bytes beyond 0x7F, each in a valid UTF-8 sequence
        kNotUtf8,  // a byte that is in none
    };
    Kind kind = Kind::kAscii;
    // For kUtf8: the line of the first byte beyond 0x7F, lines counted as a text editor does
    // (CR LF, LF or CR end one).
    int firstNonAsciiLine = 0;
};

// Reads the file until its first invalid UTF-8 sequence, or to its end. Valid sequences are
// those of the Unicode standard: no overlong forms, no surrogates, nothing beyond U+10FFFF; a
// sequence cut off by the end of the file is invalid.
Utf8Scan ScanUtf8(const std::string& path);

// A list separator that fits a file better than the one in use.
struct SeparatorGuess {
    char separator = ',';
    int fields = 0;    // the fields it cuts each cell line into
    int lastLine = 0;  // the last cell line that holds anything
};

// Reads the cell lines (1 to 254) as the conversion does, with the separators in use, and
// tells whether each line that holds anything is one field, while one of ";", tab and ","
// (tried in that order, the one in use left out) cuts every such line into the same number of
// fields, two or more. Empty fields at the end of a line count, as a spreadsheet writes every
// column of each row. Stops at the first line that has more than one field under the
// separator in use.
std::optional<SeparatorGuess> GuessListSeparator(const std::string& path, const Separators& inUse);

// The note for a CSV file read as UTF-8 for the byte order mark it starts with.
inline constexpr std::string_view kByteOrderMarkNote =
    "note: the file starts with a UTF-8 byte order mark: read as UTF-8, as with --utf8";

// The warning for a file that ScanUtf8 finds to be UTF-8, for a conversion that reads it as
// Windows-1252; nothing for any other file.
std::optional<std::string> Utf8Warning(const std::string& path);

// The warning for a file that GuessListSeparator finds a better list separator for, naming it
// and the options to give; nothing for any other file.
std::optional<std::string> SeparatorWarning(const std::string& path, const Separators& inUse);

}  // namespace tabrel

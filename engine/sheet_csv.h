// The sheet CSV file: the text form of one sheet database.
//
// Lines are numbered from 1. Lines 1 to 254 hold the cell texts, line R being sheet row R and
// a field's position (counted over all fields, empty ones included) its column. Below them
// fixed lines carry, as coded numbers ("=N/0"), what the database holds besides the texts:
//
//   line 255      record-2 entries: a coded number at position C is the entry with index C
//   line 256      the sheet record: fields 1 to 11 (only the first three are written)
//   line 257      record-1 entries: a coded number at position C, its value cut to 8 bits
//   line 258      spacer, ignored whatever it holds
//   259 to 512    cell attributes: line 258 + R belongs to row R, position C to cell (R, C)
//
// Fields are separated by the regional list separator; the database itself always holds ","
// and "." in its texts, so reading maps the regional characters to those and writing maps them
// back. Texts are single-byte characters, copied byte for byte.
//
// Reading: a line ends at CR LF, LF or CR. A field whose first character is a quotation mark
// is quoted: the list separator has no meaning inside it, a doubled quotation mark stands for
// one, and a line end inside it belongs to its text and is taken as LF. The one character
// after the closing quotation mark of a field on one line is consumed as the separator,
// whatever it is (files edited by hand rely on it). A quoted field that spans a line end must
// be closed by a quotation mark followed by the list separator, a line end or the end of the
// file: anything else there means that a quotation mark is missing, and reading stops rather
// than shift every later line of the sheet.
// Writing: every cell text is quoted, and every line ends in CR LF, also a line feed inside a
// text. So the writer never puts a quotation mark inside an unquoted field, nor text after a
// closing quotation mark: the reader notes both (CsvLineFlaws), as one missing or extra
// quotation mark always leaves one of them behind.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cell_order.h"
#include "engine/hot_inline.h"
#include "engine/sheet_db.h"
#include "platform/file.h"
#include "platform/text.h"

namespace tabrel {

inline constexpr int kSheetRows = 254;
inline constexpr int kSheetColumns = 254;
inline constexpr int32_t kDefaultCellAttribute = 3840;
// The size of the line buffer of the original design (4094 characters, a separator and a NUL).
// Lines are no longer held to it: see kCsvMaxLineLength.
inline constexpr size_t kCsvLineBufferSize = 4096;
// The longest text a cell holds: the database's text buffer less the text's NUL.
inline constexpr size_t kMaxCellTextLength = kCellTextBufferSize - 1;  // 4095
// The longest line the reader takes: the longest cell line the writer writes from a database
// the reader accepts. A row of 254 cells, each text of 4095 characters that are all quotation
// marks, written quoted with every mark doubled, and 253 separators between the cells:
//   254 x (1 + 2 x 4095 + 1) + 253 = 2,081,021 characters.
// A line feed in a text is written as CR LF but read back as one character, so it counts less
// than a doubled quotation mark; the fixed lines and the attribute lines are far shorter.
// (Only a database with several cell records for one row and column, or with rows out of
// order, gets longer lines: the writer puts such records on the current line, where they merge
// into one field and cannot come back as they were anyway.)
inline constexpr size_t kCsvMaxLineLength =
    kSheetColumns * (1 + 2 * kMaxCellTextLength + 1) + (kSheetColumns - 1);
static_assert(kCsvMaxLineLength == 2'081'021);

// Line numbers of the fixed lines.
inline constexpr int kRecord2Line = 255;
inline constexpr int kSheetLine = 256;
inline constexpr int kRecord1Line = 257;
inline constexpr int kSpacerLine = 258;
inline constexpr int kFirstAttributeLine = 259;
inline constexpr int kLastAttributeLine = kSpacerLine + kSheetRows;  // 512
// The most lines the reader reads. A sheet's CSV file has 512 and the lines after them carry
// nothing; a file that goes on after this many is no sheet, nor a table that a desktop
// spreadsheet saves (1,048,576 rows at most), but an endless input such as `yes`: the reader
// stops at its next line with kStatusTooManyRows instead of reading on.
inline constexpr uint64_t kCsvMostLines = uint64_t{1} << 20;
// Fields of the sheet line that carry a number; later ones are ignored.
inline constexpr int kSheetLineFields = 11;

// The characters that the form gives a meaning besides the separators, and the separators that
// the database's own texts hold; for the reader and the writer of the form.
namespace csv_form {
inline constexpr char kInternalListSeparator = ',';
inline constexpr char kInternalDecimalSymbol = '.';
inline constexpr char kQuote = '"';
inline constexpr char kCarriageReturn = '\r';
inline constexpr char kLineFeed = '\n';
}  // namespace csv_form

// SplitCsvLine's result for a quoted field without its closing quotation mark.
inline constexpr int kSplitUnmatchedQuote = -10;

// The separators of a CSV file.
struct Separators {
    char list = ',';
    char decimal = '.';
};

// What a character of a database text is after a CSV file with these separators: written in
// the regional form, then read back into the internal one. Every character comes back as it
// was but the regional characters themselves, which the file holds as they are and reading
// maps: a list separator other than "," comes back as ",", a decimal symbol other than "."
// and "," as "." (with ";" and ",", a text "a;b" comes back as "a,b"; its "," is written as
// ";" and so comes back).
char ThroughCsvFile(char c, const Separators& separators);

// Cuts one line (without its line end) into fields, appending one string per field to fields,
// and returns the number of non-empty fields, or kSplitUnmatchedQuote. Empty fields at the end
// are removed; those between non-empty ones stay, since they carry positions. Field texts are
// mapped to the internal "," and "." form. The line ends at its first NUL. After
// kSplitUnmatchedQuote the fields before the bad one stay in the list. Linear in the line.
int SplitCsvLine(std::string_view line, std::vector<std::string>& fields,
                 const Separators& separators);

// Shapes in one line that the writer never writes. Positions are field positions from 1 (0:
// none found) and offsets into the line, of the first field of each kind.
struct CsvLineFlaws {
    // A quotation mark inside an unquoted field, as in a"b.
    size_t strayQuoteField = 0;
    size_t strayQuoteOffset = 0;
    // A character other than the list separator after the closing quotation mark of a field,
    // as in "ab"cd: it is consumed as the separator and lost.
    size_t textAfterQuoteField = 0;
    size_t textAfterQuoteOffset = 0;
};
// The same, noting the first flaws of the line in flaws.
int SplitCsvLine(std::string_view line, std::vector<std::string>& fields,
                 const Separators& separators, CsvLineFlaws& flaws);

// Returns true when field is a coded number: longer than 3 characters, "=" first, "/0" last.
inline bool IsCodedNumber(std::string_view field) {
    return field.size() > 3 && field.front() == '=' && field[field.size() - 2] == '/' &&
           field.back() == '0';
}
// Returns the value of a coded number: the decimal integer after "=", read as atoi reads it
// (leading white space, one sign, digits up to the first other character; none give 0), held
// to the range of a signed 32-bit number.
int32_t CodedNumberValue(std::string_view field);
// True when the number of a coded number lies beyond the range of a signed 32-bit number, so
// that CodedNumberValue gives the nearest end of it. (Only a value of INT32_MIN or INT32_MAX
// can come from such a number.)
bool CodedNumberOutOfRange(std::string_view field);
// Returns IsCodedNumber(field), and when it is one, its CodedNumberValue in value. The form the
// writer gives ("=", a minus sign or none, 1 to 9 digits, "/0") is read here at once.
TABREL_HOT_INLINE bool ReadCodedNumber(std::string_view field, int32_t& value) {
    if (!IsCodedNumber(field)) {
        return false;
    }
    const char* p = field.data() + 1;
    const bool minus = *p == '-';
    p += minus;
    const char* const digitsEnd = field.data() + field.size() - 2;  // the "/"
    if (p != digitsEnd && digitsEnd - p <= 9) {
        int32_t number = 0;
        for (; p != digitsEnd; ++p) {
            const auto digit = static_cast<unsigned>(*p - '0');
            if (digit > 9) {
                break;
            }
            number = number * 10 + static_cast<int32_t>(digit);
        }
        if (p == digitsEnd) {
            value = minus ? -number : number;
            return true;
        }
    }
    value = CodedNumberValue(field);
    return true;
}
// Returns "=N/0".
std::string FormatCodedNumber(int32_t value);

// How reading a line ends: with a line, at the end of the file, or on a fault of the line.
enum class CsvLineReaderResult { kLine, kEnd, kTooLong, kUnmatchedQuote };

// One non-empty field of a line that CsvScanner has read: its position, and where its text
// lies in the line's bytes (CsvScanner::bytes), without the quotation marks of a quoted field.
struct CsvFieldSpan {
    size_t position = 0;  // from 1, over all fields of the line
    uint32_t begin = 0;
    uint32_t end = 0;
    // The text's length: a doubled quotation mark and a line end inside the field (CR LF, LF or
    // CR) count one character each.
    uint32_t length = 0;
    // The bytes begin to end are the text as they stand: no doubled quotation mark, no line end.
    bool plain = true;
};

// Room that CsvScanner::CopyText may write beyond a text, so that it copies short texts whole.
inline constexpr size_t kCsvTextSlack = 32;

// Where a shape that the writer never writes was found: the line of the file and the field's
// position (0: none found).
struct CsvFlawPlace {
    uint64_t line = 0;
    size_t field = 0;
};

// Reads a CSV file line by line and cuts each line into its fields, in one pass over the bytes:
// the line reader's rules (CsvLineReader) and the tokenizer's (SplitCsvLine) applied together.
// The file is read in large pieces straight into the scanner's buffer, which holds the line
// being read; fields are spans of that buffer, so nothing is copied per field or per line.
// Memory grows with the longest line read.
class CsvScanner {
public:
    using Result = CsvLineReaderResult;

    CsvScanner(InputFile& in, const Separators& separators);

    // Reads the next line, with the results of CsvLineReader::ReadLine. After kLine the
    // accessors below describe it until the next call; the line's fields are those that
    // SplitCsvLine gives for the line that ReadLine gives, for any list separator but the
    // quotation mark (which the tokenizer, appending it to the line, makes close or double a
    // quotation mark at the line's end; the tool refuses it as a separator).
    Result NextLine();
    // Whether the file goes on after the line ends read so far, so that NextLine would read a
    // line that is not the empty one the end of the file ends. Between two lines only: the
    // last line's bytes and fields are gone.
    bool BytesFollow();
    // The line of the file on which the next line begins.
    uint64_t fileLine() const { return m_fileLine; }
    // The same, handing each field that fields() would hold to take(const CsvFieldSpan&) as
    // soon as it is read, in order, and keeping none (fields() is empty). Within the call the
    // field's text is there for CopyText and Text; the line as a whole (bytes) is not.
    // Defined in csv_scanner_steps.h.
    template <class Take>
    Result NextLine(Take& take);

    // The line's bytes as they stand in the file, without its line end; line ends inside
    // quoted fields are as they stand too (see AppendLogicalLine).
    std::string_view bytes() const {
        return std::string_view(m_buffer.data() + m_lineStart, m_lineEnd - m_lineStart);
    }
    // Appends to out the line as CsvLineReader::ReadLine gives it: every line end inside a
    // quoted field as one LF.
    void AppendLogicalLine(std::string& out) const;
    // The non-empty fields, in order, up to the kSheetColumns-th.
    std::span<const CsvFieldSpan> fields() const {
        return std::span<const CsvFieldSpan>(m_fields.data(), m_fieldCount);
    }
    // All non-empty fields of the line, and the position of the last one (0: none). The
    // position is what SplitCsvLine leaves as the field count.
    size_t nonEmptyFields() const { return m_nonEmpty; }
    size_t lastPosition() const { return m_lastPosition; }
    // The position of the non-empty field after the kSheetColumns-th, and the line of the file
    // on which it begins; 0 when there is none.
    size_t firstExtraPosition() const { return m_extraPosition; }
    uint64_t firstExtraLine() const { return m_extraLine; }
    // The line of the file on which the first non-empty field beyond column kSheetColumns
    // begins, as noted by NoteBeyond (NextLine() notes it itself); 0 when none was noted.
    uint64_t beyondLastColumnLine() const { return m_beyondLine; }
    // Notes field, of a position beyond column kSheetColumns, for beyondLastColumnLine: for
    // the takers of NextLine(Take&), while they hold the field.
    void NoteBeyond(const CsvFieldSpan& field) {
        if (m_beyondLine == 0) {
            m_beyondLine = LineOf(field);
        }
    }
    // The line of the file on which field begins, while a taker holds it.
    TABREL_APART uint64_t LineOf(const CsvFieldSpan& field) const;
    // SplitCsvLine returns kSplitUnmatchedQuote for this line: a quoted field is still open at
    // a NUL, which hides the rest of the line from the tokenizer. Also after kTooLong: the NUL
    // came before the limit.
    bool splitUnmatched() const { return m_splitUnmatched; }
    // After kTooLong: a quoted field is still open at the limit (quoteLine is where it begins).
    bool openAtLimit() const { return m_openAtLimit; }
    // The first NUL of the line outside a quoted field, which hides the rest of the line from
    // the tokenizer: its line of the file, and the position of the field it ends (or begins);
    // field 0: none.
    CsvFlawPlace nulCut() const { return m_nulCut; }
    // The first quotation mark inside an unquoted field, and the first character other than
    // the list separator after a closing quotation mark (CsvLineFlaws), with their lines.
    CsvFlawPlace strayQuote() const { return m_strayQuote; }
    CsvFlawPlace textAfterQuote() const { return m_textAfterQuote; }

    // Writes the text of field to dst, which has room for field.length + kCsvTextSlack bytes
    // (the bytes after the text may be overwritten), as SplitCsvLine gives it: doubled
    // quotation marks once, line ends inside as LF, mapped to the internal form.
    void CopyText(const CsvFieldSpan& field, char* dst) const {
        const char* p = m_buffer.data() + m_lineStart + field.begin;
        if (field.plain && !m_mapped && field.length <= kCsvTextSlack &&
            m_buffer.size() - (m_lineStart + field.begin) >= kCsvTextSlack) {
            std::memcpy(dst, p, kCsvTextSlack);  // one fixed copy, as most texts are short
            return;
        }
        CopyLongOrFoldedText(field, dst);
    }
    // The same text, as a view of the line where the field's bytes are its text, else of
    // scratch. Valid until the next call or NextLine.
    std::string_view Text(const CsvFieldSpan& field, std::string& scratch) const {
        if (field.plain && !m_mapped) {
            return std::string_view(m_buffer.data() + m_lineStart + field.begin, field.length);
        }
        return FoldedText(field, scratch);
    }
    // The bytes of field as they stand in the file, before mapping: a quoted field's without
    // its quotation marks, with its doubled quotation marks and line ends. Valid as CopyText.
    std::string_view RawText(const CsvFieldSpan& field) const {
        return std::string_view(m_buffer.data() + m_lineStart + field.begin,
                                field.end - field.begin);
    }

    // As CsvLineReader's.
    uint64_t startLine() const { return m_startLine; }
    uint64_t quoteLine() const { return m_quoteLine; }

private:
    // Bytes that stop a search in a field: which ones, by where the search stands.
    enum Stops : uint8_t { kStopUnquoted = 1, kStopQuoted = 2, kStopHidden = 4 };

    std::string_view FoldedText(const CsvFieldSpan& field, std::string& scratch) const;
    void CopyLongOrFoldedText(const CsvFieldSpan& field, char* dst) const;
    template <uint8_t Stop>
    size_t FindStop(size_t i, size_t end) const;
    // Makes the byte at i (== m_dataEnd) available, moving the line to the buffer's start or
    // growing the buffer as needed; i follows the move. Returns false at the end of the file.
    bool Fill(size_t& i);
    // The first byte of the line that would go beyond kCsvMaxLineLength characters.
    size_t Limit() const { return m_lineStart + kCsvMaxLineLength + m_folds; }
    // Notes the field at position whose text lies from begin to end of the line (from its
    // start), with folds doubled quotation marks and line ends inside.
    template <class Take>
    TABREL_HOT_INLINE void NoteField(Take& take, size_t position, size_t begin, size_t end,
                                     uint32_t folds, bool plain) {
        if (begin == end || m_hideFields) {
            return;
        }
        ++m_nonEmpty;
        m_lastPosition = position;
        const CsvFieldSpan field{position, static_cast<uint32_t>(begin), static_cast<uint32_t>(end),
                                 static_cast<uint32_t>(end - begin - folds), plain};
        if (m_nonEmpty <= kSheetColumns) {
            take(field);
        } else if (m_extraPosition == 0) {
            m_extraPosition = position;
            m_extraLine = LineOf(field);
        }
    }
    // Notes the first NUL of the line outside a quoted field, standing in the field at position.
    void NoteNulCut(size_t position) {
        if (m_nulCut.field == 0 && !m_hideFields) {
            m_nulCut = CsvFlawPlace{m_fileLine + m_separatorFeeds, position};
        }
    }
    // The taker of NextLine(): keeps the fields for fields().
    struct KeepFields {
        CsvScanner& scanner;
        void operator()(const CsvFieldSpan& field) {
            if (field.position > static_cast<size_t>(kSheetColumns)) {
                scanner.NoteBeyond(field);
            }
            scanner.m_fields[scanner.m_fieldCount++] = field;
        }
    };
    Result LineEnd(size_t i);
    Result Fault(Result result);

    // The steps of NextLine(Take&), in csv_scanner_steps.h. Each takes the walk of the line
    // (Walk) from one stop to the next and says where it stands then; kDone: the line has its
    // result.
    enum class Step : uint8_t { kFieldStart, kUnquoted, kQuoted, kAfterQuote, kHidden, kDone };
    // Where a search that found no stop ended: more bytes came in, the file ended, or the limit
    // is reached (at a line end, or inside the line).
    enum class Reach : uint8_t { kMoreBytes, kFileEnd, kLimit, kLineEndAtLimit };
    struct Walk;
    void StartLine();
    bool Fill(Walk& w);  // Fill(w.i), the walk's view of the buffer taken again
    Reach Reached(Walk& w);
    Step Finish(Walk& w, Result result);
    Step EndOfFile(Walk& w);
    // Notes the field being read, whose text ends at end.
    template <class Take>
    void EndField(Walk& w, Take& take, size_t end);
    template <class Take>
    Step FieldStart(Walk& w, Take& take);
    // The fast path of FieldStart; true when it ended the line.
    template <class Take>
    bool TakeUsualFields(Walk& w, Take& take);
    // Finds the closing quotation mark of the quoted field whose text begins at begin, over
    // doubled marks (counted in folds): true, with the byte after it in textEnd, when it and
    // the byte after it lie before end.
    bool FindClosingQuote(const char* data, size_t begin, size_t end, size_t& textEnd,
                          uint32_t& folds) const;
    template <class Take>
    Step Unquoted(Walk& w, Take& take);
    Step Quoted(Walk& w);
    // Takes the line end c at w.i inside a quoted field.
    void CrossLineEnd(Walk& w, char c);
    // At the byte c after a quotation mark: true, with the step in step, where the mark does
    // not end the field: a line too long at the limit, or a doubled mark.
    bool QuoteGoesOn(Walk& w, char c, Step& step);
    template <class Take>
    Step AfterQuote(Walk& w, Take& take);
    // The byte c at w.i after the quotation mark at close.
    template <class Take>
    Step AfterQuoteOnOneLine(Walk& w, Take& take, char c, size_t close);
    template <class Take>
    Step AfterQuoteAcrossLines(Walk& w, Take& take, char c, size_t close);
    Step Hidden(Walk& w);

    InputFile& m_in;
    char m_separator;
    bool m_mapped;  // the separators are not the internal "," and "."
    bool m_fast;    // the list separator is an ordinary byte (see NextLine)
    std::array<uint8_t, 256> m_stops{};
    alignas(16) std::array<char, 16> m_separatorBytes{};  // the list separator in each byte
    std::array<char, 256> m_internal{};                   // each byte in the internal form
    std::vector<char> m_buffer;  // the line being read starts at m_lineStart
    size_t m_lineStart = 0;
    size_t m_lineEnd = 0;
    size_t m_next = 0;  // the first byte not yet read
    size_t m_dataEnd = 0;
    bool m_atEnd = false;  // the input gave everything
    bool m_started = false;
    bool m_done = false;
    uint64_t m_fileLine = 1;
    uint64_t m_startLine = 0;
    uint64_t m_quoteLine = 0;

    // The line read last.
    size_t m_folds = 0;              // CR LF pairs inside quoted fields: two bytes, one character
    std::vector<uint32_t> m_breaks;  // offsets of the CRs of line ends inside quoted fields
    std::array<CsvFieldSpan, kSheetColumns> m_fields{};
    size_t m_fieldCount = 0;
    size_t m_nonEmpty = 0;
    size_t m_lastPosition = 0;
    size_t m_extraPosition = 0;
    bool m_splitUnmatched = false;
    bool m_openAtLimit = false;
    bool m_hideFields = false;  // the tokenizer sees no more of the line
    CsvFlawPlace m_nulCut;
    uint64_t m_extraLine = 0;
    uint64_t m_beyondLine = 0;
    uint64_t m_separatorFeeds = 0;  // LF list separators after fields across lines
    CsvFlawPlace m_strayQuote;
    CsvFlawPlace m_textAfterQuote;
};

// Reads the logical lines of a CSV file from an open input.
class CsvLineReader {
public:
    using Result = CsvLineReaderResult;

    CsvLineReader(InputFile& in, char listSeparator)
        : m_scanner(in, Separators{listSeparator, '.'}) {}

    // Reads the next line into line, without its line end. A file with no bytes has no line;
    // otherwise the end of the file ends the last line, which is thus empty after a final line
    // end. kTooLong: the line holds more than kCsvMaxLineLength characters, also when a quoted
    // field is still open there (openAtLimit). kUnmatchedQuote: a quoted field is still open at
    // the end of the file within that length, or a field that spans a line end is followed by
    // something other than the list separator, a line end or the end of the file. Memory grows
    // with the longest line read.
    // After anything but kLine, line is empty.
    Result ReadLine(std::string& line);
    // As CsvScanner's.
    bool BytesFollow() { return m_scanner.BytesFollow(); }
    uint64_t fileLine() const { return m_scanner.fileLine(); }

    // The line of the file, counted from 1 over every line end (those inside quoted fields
    // too), on which the line last read begins.
    uint64_t startLine() const { return m_scanner.startLine(); }
    // After kUnmatchedQuote, or kTooLong with openAtLimit: the line of the file on which the
    // open quoted field begins.
    uint64_t quoteLine() const { return m_scanner.quoteLine(); }
    bool openAtLimit() const { return m_scanner.openAtLimit(); }

private:
    CsvScanner m_scanner;
};

// The cell attributes of a sheet, by row and column from 1 to 254.
class AttributeGrid {
public:
    explicit AttributeGrid(int32_t fill)
        : m_values(static_cast<size_t>(kSheetRows) * kSheetColumns, fill) {}
    int32_t& at(int row, int column) {
        return m_values[static_cast<size_t>(row - 1) * kSheetColumns +
                        static_cast<size_t>(column - 1)];
    }
    int32_t at(int row, int column) const {
        return m_values[static_cast<size_t>(row - 1) * kSheetColumns +
                        static_cast<size_t>(column - 1)];
    }

private:
    std::vector<int32_t> m_values;
};

// In an AttributeGrid being written out: the cell has no attribute, its field stays empty.
inline constexpr int32_t kNoAttribute = -1;

// What a written sheet CSV file holds: the whole sheet, or the cell lines alone (for programs
// that take a CSV file as a table; such a file converts back with the defaults).
enum class CsvContent { kWholeSheet, kCellsOnly };

// Writes a sheet CSV file in order: the cells, then the fixed lines, then the attribute lines.
class SheetCsvWriter {
public:
    SheetCsvWriter(ReplacementFile& out, const Separators& separators);

    // Writes the cell (row, column), quoted, moving to its line and column first. A row lower
    // than the current line stays on the current line. Rows and columns are 1 to 254.
    void WriteCell(int row, int column, std::string_view text);
    // The same, and keeps the cell's attribute for WriteAttributeLines(lastRow).
    void WriteCell(int row, int column, std::string_view text, int32_t attribute);
    // Ends the cell lines: the next output begins line 255.
    void FinishCellLines();
    // Makes the cell lines a plain table of width fields (1 to 254, at least the highest
    // column written), for a file of cells alone: each line from row 1 to the last one written
    // is filled up with empty fields to that width, and a line without a cell in a table of one
    // column is an empty quoted field, so that no line of the table is empty. Before the first
    // cell.
    void SetTableWidth(int width) { m_tableWidth = width; }
    // The cells written so far that did not come after the cell before them, in rows and then
    // columns: the lines hold them where the cursor stood, next to or after the cells before
    // (CellOrder; Record::record is the cell's index among the cells written, from 0).
    const CellOrder& cellOrder() const { return m_order; }
    // Ends the line of the last cell written, when there is one (filled up to the table's
    // width, when one is set), and writes no empty lines after it: for a file of cells alone.
    void EndLastCellLine();
    // Writes line 255 from the record-2 entries: each entry's coded number at the position of
    // its index; an index at or before the current position appends it there.
    void WriteRecord2Line(std::span<const SheetEntry> entries);
    // Writes line 256 from the three numbers of the sheet record.
    void WriteSheetLine(int32_t first, int32_t second, int32_t third);
    // Writes line 257 from the record-1 entries, as line 255, and the empty line 258.
    void WriteRecord1Line(std::span<const SheetEntry> entries);
    // Writes the attribute lines of rows 1 to lastRow; row R's line has one field for each
    // column up to the last column written for R, each ended by the list separator.
    void WriteAttributeLines(const AttributeGrid& attributes, int lastRow);
    // The same from the attributes kept with the cells; cells written without one have none,
    // and a later cell at the same place replaces the attribute of an earlier one.
    void WriteAttributeLines(int lastRow);

private:
    // Everything is put straight into the file's buffer: Room gives space for n characters,
    // Produced appends those from start to end.
    char* Room(size_t n) { return reinterpret_cast<char*>(m_out.Room(n)); }
    void Produced(const char* start, const char* end) {
        m_out.Produced(static_cast<size_t>(end - start));
    }
    // What both WriteCell do.
    void PutCell(int row, int column, std::string_view text);
    void WriteLineEnds(int count);
    // Fills the current line up to the table's width and ends it.
    void EndTableLine();
    // The attribute lines from the attribute of (row, column) as attribute(row, column).
    template <typename Attribute>
    void WriteAttributeLinesFrom(Attribute attribute, int lastRow);
    void WriteSeparators(int count);
    void WriteEntries(std::span<const SheetEntry> entries);
    // Puts the n characters of text at p as they stand inside quotation marks (regional,
    // marks doubled, line feeds after a CR) and returns the end; p has room for 2 n + 16
    // characters, since blocks of text are copied whole.
    char* PutQuoted(char* p, const char* text, size_t n) const;
    // PutQuoted looking for the first Specials special characters only.
    template <size_t Specials>
    char* PutText(char* p, const char* text, size_t n) const;
    // Puts the special character c at p as PutQuoted does; returns the end.
    char* PutSpecial(char* p, char c) const;
    // Notes the cell being written as out of order, at the cursor as it stands.
    TABREL_APART void NoteOutOfOrder(int row, int column);
    // Writes the quoted text of a cell longer than the file's room takes at once.
    void WriteLongText(std::string_view text, bool oneSeparator);

    ReplacementFile& m_out;
    Separators m_separators;
    int m_line = 1;
    int m_column = 1;
    int m_tableWidth = 0;  // 0: lines end after their last cell
    std::array<uint8_t, kSheetRows> m_lastColumn{};
    // The cells written, and those that did not come after the cell before them (their
    // index among the cells, from 0).
    size_t m_cells = 0;
    CellOrder m_order;
    // The attributes kept with the cells, row by row; a row's are set to kNoAttribute when its
    // first cell is written (its last column still 0), the other rows are never read.
    std::unique_ptr<int32_t[]> m_attributes;
    // What each byte becomes in the regional form.
    std::array<char, 256> m_regional{};
    // The special characters, those a cell text cannot keep as they are (mapped to the
    // regional form, doubled or given a CR), each repeated over sixteen bytes: the line feed and
    // the quotation mark first, then "," or "." where they are mapped (at most four in all, the
    // places past their number repeating the quotation mark).
    alignas(16) std::array<std::array<char, 16>, 4> m_specialBlocks{};
    size_t m_specialCount = 0;
    // The default attribute's coded number and the list separator: the usual attribute field.
    std::array<char, 8> m_defaultAttributeField{};
};

}  // namespace tabrel

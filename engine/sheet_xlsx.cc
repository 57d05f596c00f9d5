/*
 * Turns a named sheet into a workbook with libxlsxwriter. WriteSheetXlsx adds a visible worksheet
 * with the texts at their own places and a hidden one with the name, the record fields and a table
 * of the cells, then closes the workbook, which writes the file. Both worksheets are filled
 * through one CellWriter, which writes everything as text and keeps the first library error,
 * looked at once before the close. Texts pass from Windows-1252 bytes to UTF-8 with _xHHHH_
 * escapes; those that might not survive another program are also stored in an exact form, which
 * ReadExactForm turns back into bytes.
 */
#include "engine/sheet_xlsx.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/windows1252.h"

namespace tabrel {
namespace {

// The characters that a workbook text holds as _xHHHH_.
bool IsEscaped(uint32_t codePoint) {
    // Tab and line feed can stand in the XML as they are. A carriage return is escaped with the
    // other controls, as an XML parser would turn it into a line feed.
    return codePoint < 0x20 && codePoint != '\t' && codePoint != '\n';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True when the underscore at text[at] would begin an escape sequence in what is written: "_x"
// (or "_X") and four hexadecimal digits, then an underscore or a character written escaped.
bool BeginsEscape(std::string_view text, size_t at) {
    constexpr size_t kDigits = 4;
    constexpr size_t kEnd = 2 + kDigits;  // the position of the closing underscore
    // The length test comes first, so that the indexes up to at + 6 below exist: "_x0041_" with
    // its 7 characters passes, "_x0041" with 6 does not.
    if (text.size() - at <= kEnd || (text[at + 1] != 'x' && text[at + 1] != 'X')) {
        return false;
    }
    for (size_t i = 2; i < kEnd; ++i) {
        if (!IsHexDigit(text[at + i])) {
            return false;
        }
    }
    const char next = text[at + kEnd];
    // A control character counts as a closing underscore because its own escape starts with one:
    // "_x0041" followed by byte 01 would be written "_x0041_x0001_", and its first seven
    // characters would read back as "A".
    return next == '_' || IsEscaped(WorkbookCodePoint(static_cast<unsigned char>(next)));
}

// True for a byte that an exact form writes as an escape.
bool EscapedInExactForm(unsigned char byte) {
    // The underscore is included so that an exact form never holds anything resembling _xHHHH_,
    // and AppendWorkbookText adds no escapes to it. In 0x80 to 0x9F only the bytes without a
    // Windows-1252 character count: 0x81 is escaped, 0x80 (the euro sign) is not.
    return byte < 0x20 || byte == 0x7F || byte == static_cast<unsigned char>(kExactFormEscape) ||
           byte == '_' || (byte >= 0x80 && byte <= 0x9F && WorkbookCodePoint(byte) == byte);
}

// The underscore at text[at] begins "_x" (or "_X"), four hexadecimal digits and an underscore.
bool BeginsEscapeForm(std::string_view text, size_t at) {
    // Stricter than BeginsEscape: the closing underscore has to be in the text itself, not come
    // from the escape of the next character.
    constexpr size_t kLength = 7;  // _xHHHH_
    if (text.size() - at < kLength || (text[at + 1] != 'x' && text[at + 1] != 'X') ||
        text[at + kLength - 1] != '_') {
        return false;
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at) + 2,
                       text.begin() + static_cast<std::ptrdiff_t>(at) + kLength - 1, IsHexDigit);
}

// The buffer holds exactly seven characters and the terminator, enough for code points up to FFFF.
// Carriage return gives _x000D_, an underscore _x005F_.
void AppendEscape(uint32_t codePoint, std::string& out) {
    std::array<char, 8> escape{};
    std::snprintf(escape.data(), escape.size(), "_x%04X_", static_cast<unsigned>(codePoint));
    out.append(escape.data(), 7);
}

// True for an empty name as well, which WorksheetNameFor relies on.
bool IsAsciiBlank(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The number of characters of a text's longest line, and its lines.
struct TextLines {
    size_t longest = 0;
    size_t lines = 1;
};
// Counts bytes, each being one character in the database's encoding. "ab\ncde" gives a longest
// line of 3 and 2 lines; an empty text gives 0 and 1, and a line feed at the end adds a line.
TextLines MeasureLines(std::string_view text) {
    TextLines measure;
    size_t line = 0;
    for (char c : text) {
        if (c == '\n') {
            ++measure.lines;
            line = 0;
        } else {
            measure.longest = std::max(measure.longest, ++line);
        }
    }
    return measure;
}

struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

// Writes the cells of a workbook, keeping the first library error.
class CellWriter {
public:
    // The formats belong to the workbook, so the writer must not be used once that is closed or
    // freed.
    CellWriter(lxw_format* text, lxw_format* wrapped) : m_text(text), m_wrapped(wrapped) {}

    // Writes the database text at (row, column), counted from 1.
    void Text(lxw_worksheet* sheet, int row, int column, std::string_view text) {
        m_buffer.clear();
        AppendWorkbookText(text, m_buffer);
        const bool wraps = text.find('\n') != std::string_view::npos;
        // The library counts rows and columns from 0. Passing a C string loses nothing after a
        // zero byte, as that byte is already the text _x0000_ in the buffer.
        Written(worksheet_write_string(sheet, static_cast<lxw_row_t>(row - 1),
                                       static_cast<lxw_col_t>(column - 1), m_buffer.c_str(),
                                       wraps ? m_wrapped : m_text));
    }
    void Number(lxw_worksheet* sheet, int row, int column, int32_t value) {
        Text(sheet, row, column, SpellNumber(value));
    }
    // Later calls go on after a failure, and neither their success nor another error replaces the
    // first one.
    void Written(lxw_error error) {
        if (m_error == LXW_NO_ERROR) {
            m_error = error;
        }
    }
    lxw_error error() const { return m_error; }

private:
    lxw_format* m_text;
    lxw_format* m_wrapped;
    std::string m_buffer;
    lxw_error m_error = LXW_NO_ERROR;
};

// The height of a row of the given lines, in points: the spreadsheets' 15 a line, within their
// limit of 409.
constexpr double kLineHeight = 15;
constexpr double kMaxRowHeight = 409;

// The cells' rows and columns index the two arrays unchecked, so they must not exceed
// kMaxCellPosition.
void WriteSheetWorksheet(lxw_worksheet* sheet, const SheetExtras& extras, CellWriter& cells) {
    std::array<size_t, kMaxCellPosition + 1> longest{};
    std::array<size_t, kMaxCellPosition + 1> lines{};
    for (const SheetExtras::Cell& cell : extras.cells) {
        cells.Text(sheet, cell.row, cell.column, cell.text);
        const TextLines measure = MeasureLines(cell.text);
        longest[static_cast<size_t>(cell.column)] =
            std::max(longest[static_cast<size_t>(cell.column)], measure.longest);
        lines[static_cast<size_t>(cell.row)] =
            std::max(lines[static_cast<size_t>(cell.row)], measure.lines);
    }
    for (int column = kMinCellPosition; column <= kMaxCellPosition; ++column) {
        const size_t characters = longest[static_cast<size_t>(column)];
        // A column with no characters keeps the default width; others get one character of room
        // beyond their longest line, within the two limits.
        if (characters > 0) {
            const double width =
                std::clamp(static_cast<double>(characters) + 1, kMinColumnWidth, kMaxColumnWidth);
            cells.Written(worksheet_set_column(sheet, static_cast<lxw_col_t>(column - 1),
                                               static_cast<lxw_col_t>(column - 1), width, nullptr));
        }
    }
    for (int row = kMinCellPosition; row <= kMaxCellPosition; ++row) {
        const size_t count = lines[static_cast<size_t>(row)];
        // Rows without cells (0) or with single lines (1) keep the default height. Three lines
        // give 45 points; 28 would give 420 and are held to 409.
        if (count > 1) {
            const double height = std::min(kLineHeight * static_cast<double>(count), kMaxRowHeight);
            cells.Written(
                worksheet_set_row(sheet, static_cast<lxw_row_t>(row - 1), height, nullptr));
        }
    }
}

// Writes an entry list of a record body: the columns on one row, the values on the next.
template <class Value>
void WriteEntries(lxw_worksheet* sheet, CellWriter& cells, const std::vector<uint8_t>& body,
                  size_t entrySize, int row, std::string_view label, std::string_view valueLabel,
                  Value value) {
    cells.Text(sheet, row, kLabelColumn, label);
    cells.Text(sheet, row + 1, kLabelColumn, valueLabel);
    int column = kFirstValueColumn;
    // An entry is a column byte followed by its value, so entrySize must cover 1 byte plus what
    // value reads. An incomplete entry at the end is left out: with entries of 5 bytes, a body of
    // 12 gives two.
    for (size_t at = 0; at + entrySize <= body.size(); at += entrySize, ++column) {
        cells.Number(sheet, row, column, body[at]);
        cells.Number(sheet, row + 1, column, value(body.data() + at + 1));
    }
}

void WriteDataWorksheet(lxw_worksheet* sheet, const NamedSheet& content, CellWriter& cells) {
    const SheetExtras& extras = content.sheet;
    cells.Text(sheet, kDataTitleRow, kLabelColumn, kDataTitle);
    cells.Text(sheet, kDataTitleRow, kFirstValueColumn, kDataFormat);
    cells.Text(sheet, kNameRow, kLabelColumn, kNameLabel);
    cells.Text(sheet, kNameRow, kFirstValueColumn, content.name);

    cells.Text(sheet, kSheetRecordRow, kLabelColumn, kSheetRecordLabel);
    const uint8_t* body = extras.sheetBody.data();
    std::array<size_t, kSheetRecordFields> offsets{kSheetFirstOffset, kSheetSecondOffset,
                                                   kSheetThirdOffset};
    // The remaining fields lie 4 bytes apart, so i = 2 sets offsets[5] to kSheetExtraValuesOffset
    // + 8. kSheetRecordFields has to equal 3 + kSheetExtraValues, or the array is overrun or keeps
    // zero offsets.
    for (size_t i = 0; i < kSheetExtraValues; ++i) {
        offsets[3 + i] = kSheetExtraValuesOffset + 4 * i;
    }
    for (size_t field = 0; field < kSheetRecordFields; ++field) {
        cells.Number(sheet, kSheetRecordRow, kFirstValueColumn + static_cast<int>(field),
                     LoadLittleEndian32<int32_t>(body + offsets[field]));
    }

    // The value is one signed byte: 0xFF is written as -1.
    WriteEntries(sheet, cells, extras.record1Body, kRecord1EntrySize, kRecord1Row, kRecord1Label,
                 kRecord1ValueLabel,
                 [](const uint8_t* p) { return static_cast<int32_t>(static_cast<int8_t>(*p)); });
    // The value is four bytes, lowest first: 10 27 00 00 is written as 10000.
    WriteEntries(sheet, cells, extras.record2Body, kRecord2EntrySize, kRecord2Row, kRecord2Label,
                 kRecord2ValueLabel,
                 [](const uint8_t* p) { return LoadLittleEndian32<int32_t>(p); });

    cells.Text(sheet, kCellHeadingRow, kCellRowColumn, kRowLabel);
    cells.Text(sheet, kCellHeadingRow, kCellColumnColumn, kColumnLabel);
    cells.Text(sheet, kCellHeadingRow, kCellAttributeColumn, kAttributeLabel);
    cells.Text(sheet, kCellHeadingRow, kCellTextColumn, kTextLabel);
    int row = kFirstCellRow;
    std::string exact;
    for (const SheetExtras::Cell& cell : extras.cells) {
        cells.Number(sheet, row, kCellRowColumn, cell.row);
        cells.Number(sheet, row, kCellColumnColumn, cell.column);
        cells.Number(sheet, row, kCellAttributeColumn, extras.attributes.at(cell.row, cell.column));
        cells.Text(sheet, row, kCellTextColumn, cell.text);
        if (TextAtRisk(cell.text)) {
            exact.clear();
            AppendExactForm(cell.text, exact);
            int column = kCellExactColumn;
            // The pieces are views into exact, which must stay unchanged until the loop ends. They
            // go into neighbouring columns, since escapes can make the form three times as long as
            // the text.
            for (std::string_view piece : ExactFormPieces(exact)) {
                cells.Text(sheet, row, column++, piece);
            }
        }
        ++row;
    }
    constexpr double kLabelWidth = 18;
    cells.Written(worksheet_set_column(sheet, 0, 0, kLabelWidth, nullptr));
    // Hiding works because this worksheet is added second: the first one is active by default, and
    // a workbook needs a visible one.
    worksheet_hide(sheet);
}

std::string LibraryError(const char* what, lxw_error error) {
    return std::string(what) + ": " + lxw_strerror(error);
}

}  // namespace

// Gives every byte a code point, so no text fails to convert: 0x80 becomes U+20AC, while 0x81,
// undefined in Windows-1252, stays U+0081.
uint32_t WorkbookCodePoint(unsigned char byte) {
    uint32_t codePoint = 0;
    return Windows1252ToCodePoint(byte, codePoint) ? codePoint : byte;
}

// The inverse of WorkbookCodePoint; false for a character that no database byte stands for, such
// as U+4E2D.
bool WorkbookByte(uint32_t codePoint, unsigned char& byte) {
    if (CodePointToWindows1252(codePoint, byte)) {
        return true;
    }
    // The five bytes that Windows-1252 leaves undefined.
    if (codePoint == 0x81 || codePoint == 0x8D || codePoint == 0x8F || codePoint == 0x90 ||
        codePoint == 0x9D) {
        byte = static_cast<unsigned char>(codePoint);
        return true;
    }
    return false;
}

std::string WorksheetNameFor(std::string_view databaseName) {
    std::string name;
    // Cutting before the conversion makes the limit count characters: each byte becomes one
    // character, though perhaps several bytes of UTF-8.
    const std::string_view cut = databaseName.substr(0, kMaxWorksheetNameLength);
    for (size_t i = 0; i < cut.size(); ++i) {
        const auto byte = static_cast<unsigned char>(cut[i]);
        const uint32_t codePoint = WorkbookCodePoint(byte);
        const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
        // Tested on the cut name, since the cut can bring an apostrophe from the middle to the
        // end. Spreadsheets refuse one at either end.
        const bool apostropheAtEnd = byte == '\'' && (i == 0 || i + 1 == cut.size());
        if (control || apostropheAtEnd ||
            kWorksheetNameRefused.find(static_cast<char>(byte)) != std::string_view::npos) {
            name.push_back(kWorksheetNameStandIn);
        } else {
            AppendUtf8(codePoint, name);
        }
    }
    if (IsAsciiBlank(name)) {
        return std::string(kBlankWorksheetName);
    }
    // Worksheet names must differ by more than case, and the second worksheet already bears
    // kDataSheetName. The added character is not cut again, so both names compared here have to be
    // shorter than the length limit.
    if (EqualsIgnoringAsciiCase(name, kReservedWorksheetName) ||
        EqualsIgnoringAsciiCase(name, kDataSheetName)) {
        name.push_back(kWorksheetNameStandIn);
    }
    return name;
}

// Carriage return followed by "_x0041_" becomes "_x000D__x005F_x0041_": escaping the first
// underscore keeps the rest literal. An underscore that begins no escape, as in "a_b", is left
// alone.
void AppendWorkbookText(std::string_view text, std::string& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t codePoint = WorkbookCodePoint(static_cast<unsigned char>(text[i]));
        if (IsEscaped(codePoint)) {
            AppendEscape(codePoint, out);
        } else if (codePoint == '_' && BeginsEscape(text, i)) {
            AppendEscape('_', out);
        } else {
            AppendUtf8(codePoint, out);
        }
    }
}

bool TextAtRisk(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Tab, line feed, kExactFormEscape and ordinary underscores are escaped in an exact form
        // but are no reason to store one. What remains is other controls, 0x7F, the undefined
        // bytes and a complete _xHHHH_.
        if (byte == '_' ? BeginsEscapeForm(text, i)
                        : byte != '\t' && byte != '\n' && byte != kExactFormEscape &&
                              EscapedInExactForm(byte)) {
            return true;
        }
    }
    return false;
}

// Each escaped byte becomes kExactFormEscape and two upper-case digits, so 0x9D is followed by
// "9D". ReadExactForm accepts no lower-case digits.
void AppendExactForm(std::string_view text, std::string& out) {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (EscapedInExactForm(byte)) {
            out.push_back(kExactFormEscape);
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
}

// Accepts only the spelling AppendExactForm gives: a raw byte that should be escaped, an escape
// for one that needs none (41 for "A") and a zero byte are all refused. On failure text keeps what
// was read so far. The form must not be a view of text, which is cleared first.
bool ReadExactForm(std::string_view form, std::string& text) {
    auto hex = [](char c) -> int {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    text.clear();
    for (size_t i = 0; i < form.size(); ++i) {
        if (form[i] != kExactFormEscape) {
            if (EscapedInExactForm(static_cast<unsigned char>(form[i]))) {
                return false;
            }
            text.push_back(form[i]);
            continue;
        }
        if (form.size() - i < 3 || hex(form[i + 1]) < 0 || hex(form[i + 2]) < 0) {
            return false;
        }
        const auto byte = static_cast<unsigned char>(hex(form[i + 1]) * 16 + hex(form[i + 2]));
        if (byte == 0 || !EscapedInExactForm(byte)) {
            return false;
        }
        text.push_back(static_cast<char>(byte));
        // With the loop's own step this passes the three characters of the escape.
        i += 2;
    }
    return true;
}

// The pieces view the caller's form and give it back when joined in order; an empty form gives
// none.
std::vector<std::string_view> ExactFormPieces(std::string_view form) {
    constexpr size_t kEscapeLength = 3;
    std::vector<std::string_view> pieces;
    while (!form.empty()) {
        size_t cut = std::min(form.size(), kMaxCellTextLength);
        // Back to the start of an escape that the cut would split.
        for (size_t back = 1; back < kEscapeLength && cut < form.size() && back <= cut; ++back) {
            if (form[cut - back] == kExactFormEscape) {
                cut -= back;
                break;
            }
        }
        pieces.push_back(form.substr(0, cut));
        form.remove_prefix(cut);
    }
    return pieces;
}

std::string SpellNumber(int32_t value) {
    return std::to_string(value);
}

bool WriteSheetXlsx(const NamedSheet& content, const char* path, const char* scratchDir,
                    std::string& error) {
    lxw_workbook_options options{};
    options.tmpdir = const_cast<char*>(scratchDir);
    // The pointer frees the workbook on each early return below. The library creates the file at
    // path only in workbook_close, so those returns write nothing there.
    std::unique_ptr<lxw_workbook, WorkbookFree> workbook(workbook_new_opt(path, &options));
    if (!workbook) {
        error = "the workbook could not be started (out of memory)";
        return false;
    }
    const std::string sheetName = WorksheetNameFor(content.name);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), sheetName.c_str());
    lxw_worksheet* data =
        workbook_add_worksheet(workbook.get(), std::string(kDataSheetName).c_str());
    lxw_format* text = workbook_add_format(workbook.get());
    lxw_format* wrapped = workbook_add_format(workbook.get());
    // The library returns null for a worksheet name it refuses or has already, as well as when
    // memory runs out.
    if (!sheet || !data || !text || !wrapped) {
        error = "the workbook's worksheets could not be made";
        return false;
    }
    // Every cell a text, as the spreadsheet shows it: nothing is read into a number or a date.
    format_set_num_format(text, "@");
    format_set_num_format(wrapped, "@");
    // Without wrapping, a spreadsheet shows a text's line breaks run together on one line.
    format_set_text_wrap(wrapped);

    CellWriter cells(text, wrapped);
    WriteSheetWorksheet(sheet, content.sheet, cells);
    WriteDataWorksheet(data, content, cells);
    // One check covers both worksheets. Returning before the close means that no workbook lacking
    // a cell is written.
    if (cells.error() != LXW_NO_ERROR) {
        error = LibraryError("a cell could not be written", cells.error());
        return false;
    }
    // workbook_close frees the workbook whatever its outcome.
    if (lxw_error closed = workbook_close(workbook.release()); closed != LXW_NO_ERROR) {
        error = LibraryError("the workbook could not be written", closed);
        return false;
    }
    return true;
}

}  // namespace tabrel

/*
 * Gives a web page plain C calls into the converter: run the command line, fetch its output and
 * findings as text or JSON, inspect a file, list a database's cells and write an edited copy as
 * CSV. Results of varying length stay in the globals below and the calls return pointers into
 * them, so a result lasts until a call fills the same global again. web_run comes before
 * web_output, web_messages and web_findings, which report what it stored. web_write_edited
 * replaces the output and the messages too, but leaves the findings of the last run.
 */
#include "web/web_entry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/conversion_messages.h"
#include "cli/info_format.h"
#include "cli/input_checks.h"
#include "cli/text_encoding.h"
#include "engine/cell_names.h"
#include "engine/sheet_csv.h"
#include "engine/sheet_db.h"
#include "engine/status.h"
#include "engine/windows1252.h"
#include "platform/file.h"

namespace {

// The output and the messages belong to the latest web_run or web_write_edited; a pointer from
// web_output or web_messages must not be used after the next of these calls.
std::string g_output;
std::string g_messages;
// Changed by web_run alone, and read by web_findings and WebRunFindings.
std::vector<tabrel::ItemFindings> g_findings;
std::vector<unsigned char> g_cells;
// This text and those below have a buffer each, so that asking for a column name, for example,
// does not disturb the result of web_check_text.
std::string g_textProblem;
std::string g_columnName;
std::string g_findingsJson;
std::string g_checksJson;

// The tables of web_entry.h: a count, then entries.
constexpr size_t kCountSize = 4;
// An edit's row, column and text length, before its text.
constexpr size_t kEditRowOffset = 0;
constexpr size_t kEditColumnOffset = 1;
constexpr size_t kEditLengthOffset = 2;
// One byte of row, one of column and four of length.
constexpr size_t kEditHeadSize = 6;

// Puts the number together byte by byte, lowest first, so neither the alignment of p nor the
// machine's byte order matters: 0x2C 0x01 gives 44 + 256 = 300. bytes must be at most 4, as
// shifting a 32-bit value by 32 or more is undefined.
uint32_t GetLittleEndian(const unsigned char* p, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i) {
        // Widened before the shift: an unsigned char would become a signed int, and a fourth byte
        // of 0x80 or more would reach its sign bit.
        value |= uint32_t{p[i]} << (8 * i);
    }
    return value;
}

// Appends the lowest bytes of value, lowest first, and drops what lies above them: 300 in 2 bytes
// becomes 0x2C 0x01. The caller must choose a width that holds its value.
void PutLittleEndian(std::vector<unsigned char>& out, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// emscripten's file system starts with the umask 0777, so that a file the tool creates would
// have mode 0 and could not be read back (the page previews the database it wrote). A process
// on a desktop starts with 022.
struct StartingUmask {
    // Runs as the program's globals are constructed. 022 takes the write permission from group and
    // others, so a file asked for with 0666 gets 0644.
    StartingUmask() { umask(022); }
} g_startingUmask;

// Why a cell cannot hold text (UTF-8), or "" when it can; its Windows-1252 form in out.
std::string CellTextProblem(std::string_view text, std::string& out) {
    // The conversion and the two calls that explain its failure must share one direction, since
    // bad is a position found under it.
    constexpr auto kDirection = tabrel::TextDirection::kUtf8ToWindows1252;
    out.clear();
    size_t bad = 0;
    bool converted = false;
    try {
        converted = tabrel::ConvertText(kDirection, text, out, &bad);
    } catch (const std::runtime_error& error) {
        // ConvertText can throw as well as return false; both end as a problem text, so callers
        // have one kind of failure to handle.
        return error.what();
    }
    if (!converted) {
        const std::string why = tabrel::DescribeBadCharacter(kDirection, text, bad);
        // The description alone does not tell a person typing a cell what to do, so the two faults
        // with a clear remedy get it added; the others keep the description.
        switch (tabrel::ClassifyBadCharacter(kDirection, text, bad)) {
            case tabrel::CharacterFault::kNoWindows1252Form:
                return why +
                       ", and the database holds its texts in Windows-1252: replace the "
                       "character or remove it";
            case tabrel::CharacterFault::kReplacementCharacter:
                return why +
                       ": it is the replacement character, which a program put in place of a "
                       "character that it could not read: type the character meant";
            default:
                return why;
        }
    }
    // Measured after the conversion, where a character takes one byte: "ë" counts once, though its
    // UTF-8 form has two bytes.
    if (out.size() > tabrel::kMaxCellTextLength) {
        return std::to_string(out.size()) + " characters, more than the " +
               std::to_string(tabrel::kMaxCellTextLength) + " a cell holds";
    }
    return {};
}

// The cells of a sheet, by row and then column.
using SheetCells = std::map<int, std::string>;
// Packs a position into one number whose order is by row and then column, as long as column stays
// within 0 to 255. Row 2, column 3 gives 515, and 515 / 256 = 2 and 515 % 256 = 3 give them back,
// which WriteCellsOnlyCsv relies on.
int CellKey(int row, int column) {
    return row * 256 + column;
}

// Reads every cell of the database at path into cells (of two records for one cell, the
// last); returns "" or why the database cannot be read whole.
std::string ReadAllCells(const char* path, SheetCells& cells) {
    // A FileError thrown while reading is not caught here; web_write_edited turns it into a
    // message.
    tabrel::InputFile in;
    if (!in.Open(path)) {
        return std::string(path) + ": " + in.openFailure();
    }
    tabrel::SheetDbReader reader(in);
    tabrel::ConvStatus status = reader.ReadHead();
    if (status == tabrel::kStatusOk) {
        status = reader.ReadCells([&](const tabrel::SheetDbCell& cell) {
            cells[CellKey(cell.row, cell.column)] = std::string(cell.text);
        });
    }
    // Covers a bad head and a bad cell alike. Cells read before the failure stay in the map, so
    // the caller must look at the returned text before it uses them.
    if (status != tabrel::kStatusOk) {
        return std::string(path) + ": " + tabrel::StatusMessage(status);
    }
    return {};
}

// Applies the edit table of web_write_edited to cells; returns "" or why it cannot.
std::string ApplyEdits(const unsigned char* edits, size_t size, SheetCells& cells) {
    // Also establishes that at is no larger than size, which the unsigned subtractions below need
    // so as not to wrap.
    if (size < kCountSize) {
        return "the edits: no count";
    }
    const uint32_t count = GetLittleEndian(edits, kCountSize);
    size_t at = kCountSize;
    std::string text;
    // An edit of row 5, column 2 to "ab" is the 8 bytes 5, 2, 2, 0, 0, 0, "a", "b"; as the first
    // edit it takes at from 4 to 10 and then to 12.
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < kEditHeadSize) {
            return "the edits: edit " + std::to_string(i + 1) + " is cut off";
        }
        const int row = edits[at + kEditRowOffset];
        const int column = edits[at + kEditColumnOffset];
        const uint32_t length = GetLittleEndian(edits + at + kEditLengthOffset, 4);
        at += kEditHeadSize;
        // Compares with what remains instead of testing at + length, a sum that could wrap where
        // size_t has 32 bits and let a huge length pass.
        if (size - at < length) {
            return "the edits: the text of edit " + std::to_string(i + 1) + " is cut off";
        }
        // A byte can hold positions that a sheet does not have, so they are refused before they
        // can become a key in the map.
        if (row < tabrel::kMinCellPosition || row > tabrel::kMaxCellPosition ||
            column < tabrel::kMinCellPosition || column > tabrel::kMaxCellPosition) {
            return "the edits: edit " + std::to_string(i + 1) + " is of no cell (row " +
                   std::to_string(row) + ", column " + std::to_string(column) + ")";
        }
        // Replaces text with the Windows-1252 form, the encoding of the cells already in the map,
        // so that the two encodings do not mix there.
        const std::string problem = CellTextProblem(
            std::string_view(reinterpret_cast<const char*>(edits + at), length), text);
        if (!problem.empty()) {
            return tabrel::CellName(row, column) + ": " + problem;
        }
        at += length;
        // An empty text removes the cell, which does nothing if there was none. Edits apply in
        // table order, so of two for one cell the later one holds.
        if (text.empty()) {
            cells.erase(CellKey(row, column));
        } else {
            cells[CellKey(row, column)] = text;
        }
    }
    // Bytes left over mean that the count and the entries disagree, so the whole table is refused.
    // The edits are in cells by then, and the caller must not write them.
    if (at != size) {
        return "the edits: " + std::to_string(size - at) + " bytes after the last edit";
    }
    return {};
}

// Writes cells as to-csv --cells-only writes a database's cells; returns "" or why not.
std::string WriteCellsOnlyCsv(const SheetCells& cells, const char* csvPath) {
    tabrel::ReplacementFile out;
    if (!out.Create(csvPath)) {
        return std::string(csvPath) + ": " + out.createFailure();
    }
    tabrel::SheetCsvWriter writer(out, tabrel::Separators{});
    int width = 0;
    // Keys are ordered by row first, so the widest column can stand anywhere and the whole map is
    // searched: keys 257, 260 and 513 are columns 1, 4 and 1, which gives a width of 4.
    for (const auto& [key, text] : cells) {
        width = std::max(width, key % 256);
    }
    // Without cells there is no width to set, and the writer is left as it was constructed.
    if (width > 0) {
        writer.SetTableWidth(width);
    }
    // The map yields its keys in ascending order, so cells go out row by row and left to right,
    // whatever the order of the edits.
    for (const auto& [key, text] : cells) {
        writer.WriteCell(key / 256, key % 256, text);
    }
    writer.EndLastCellLine();
    // Comes last, so that an exception from a write above leaves the function before the file is
    // committed.
    out.Commit();
    return {};
}

// The names of the findings' kinds in web_findings's JSON (web_entry.h), which the page words.
const char* KindName(tabrel::FindingKind kind) {
    using tabrel::FindingKind;
    // Has no default label, so a compiler that warns of unlisted enumerators can point out a kind
    // added later; until it has a case, it comes out as "unknown".
    switch (kind) {
        case FindingKind::kCannotOpen:
            return "cannot-open";
        case FindingKind::kCannotCreate:
            return "cannot-create";
        case FindingKind::kUnmatchedQuote:
            return "unmatched-quote";
        case FindingKind::kTooManyColumns:
            return "too-many-columns";
        case FindingKind::kTooManyLines:
            return "too-many-lines";
        case FindingKind::kCellTextTooLong:
            return "cell-text-too-long";
        case FindingKind::kLineTooLong:
            return "line-too-long";
        case FindingKind::kFailed:
            return "failed";
        case FindingKind::kNulCut:
            return "nul-cut";
        case FindingKind::kLeftOutForSeparator:
            return "left-out-for-separator";
        case FindingKind::kSkippedTexts:
            return "skipped-texts";
        case FindingKind::kLinesBelowMoved:
            return "lines-below-moved";
        case FindingKind::kDecimalSymbolInTexts:
            return "decimal-symbol-in-texts";
        case FindingKind::kStrayQuote:
            return "stray-quote";
        case FindingKind::kTextAfterQuote:
            return "text-after-quote";
        case FindingKind::kSpacerLineUsed:
            return "spacer-line-used";
        case FindingKind::kRowsBeyondSheet:
            return "rows-beyond-sheet";
        case FindingKind::kNotCodedNumbers:
            return "not-coded-numbers";
        case FindingKind::kNumberOutOfRange:
            return "number-out-of-range";
        case FindingKind::kFormulaBecameValue:
            return "formula-became-value";
        case FindingKind::kCodedNumbersUnused:
            return "coded-numbers-unused";
        case FindingKind::kLinesMoved:
            return "lines-moved";
        case FindingKind::kAttributeUndecided:
            return "attribute-undecided";
        case FindingKind::kRespelled:
            return "respelled";
        case FindingKind::kRecordOutOfOrder:
            return "record-out-of-order";
        case FindingKind::kTextCut:
            return "text-cut";
        case FindingKind::kRegionalCharacterInTexts:
            return "regional-character-in-texts";
        case FindingKind::kTextsRewritten:
            return "texts-rewritten";
        case FindingKind::kNumberShownAs:
        case FindingKind::kNegativeZero:
        case FindingKind::kTruthValue:
        case FindingKind::kErrorValue:
        case FindingKind::kDateText:
        case FindingKind::kOtherWorksheets:
        case FindingKind::kNoExtrasWorksheet:
        case FindingKind::kSheetBitCleared:
            // JsonFinding looks for this very name to decide which findings get their wording from
            // WorkbookNoteText, so the two places must change together.
            return "workbook-note";
        case FindingKind::kMoreWorkbookNotes:
            return "more-workbook-notes";
        case FindingKind::kNoWindows1252Form:
            return "no-windows1252-form";
        case FindingKind::kReplacementCharacter:
            return "replacement-character";
        case FindingKind::kInvalidUtf8:
            return "invalid-utf8";
        case FindingKind::kUndefinedByte:
            return "undefined-byte";
        case FindingKind::kOtherSeparatorFits:
            return "other-separator-fits";
        case FindingKind::kLooksLikeUtf8:
            return "looks-like-utf8";
        case FindingKind::kUtf8ByMark:
            return "utf8-by-mark";
        case FindingKind::kEmptyInput:
            return "empty-input";
        case FindingKind::kWorkbookNamedCsv:
            return "workbook-named-csv";
        case FindingKind::kOptionLeftOut:
            return "option-left-out";
        case FindingKind::kDatabaseNamed:
            return "database-named";
        case FindingKind::kEarlierNameDiffers:
            return "earlier-name-differs";
    }
    return "unknown";
}

// Names a fix for the "kind" member of a finding's fixes. JsonFinding puts the name between
// quotation marks without escaping it, so a new name must hold no quotation mark or backslash.
const char* FixName(tabrel::FixKind kind) {
    using tabrel::FixKind;
    switch (kind) {
        case FixKind::kKeepFromEarlier:
            return "keep-from-earlier";
        case FixKind::kKeepSpellings:
            return "keep-spellings";
        case FixKind::kSaveWithFormulas:
            return "save-with-formulas";
        case FixKind::kTypeFormulasBack:
            return "type-formulas-back";
        case FixKind::kDeleteRows:
            return "delete-rows";
        case FixKind::kInsertRows:
            return "insert-rows";
        case FixKind::kRemoveNul:
            return "remove-nul";
        case FixKind::kAddClosingQuote:
            return "add-closing-quote";
        case FixKind::kConvertToWorkbook:
            return "convert-to-workbook";
        case FixKind::kSetAttributesAgain:
            return "set-attributes-again";
        case FixKind::kTypeAsText:
            return "type-as-text";
        case FixKind::kUseSeparators:
            return "use-separators";
        case FixKind::kReadAsUtf8:
            return "read-as-utf8";
        case FixKind::kReadAsWindows1252:
            return "read-as-windows1252";
        case FixKind::kRemoveByteOrderMark:
            return "remove-byte-order-mark";
        case FixKind::kReplaceCharacter:
            return "replace-character";
        case FixKind::kSaveFromOriginal:
            return "save-from-original";
        case FixKind::kChangeCell:
            return "change-cell";
        case FixKind::kNameAfterEarlier:
            return "name-after-earlier";
    }
    return "unknown";
}

// Names the conversion of a run's item for web_findings, which also inserts it unescaped.
const char* ConversionName(tabrel::ConversionKind kind) {
    using tabrel::ConversionKind;
    switch (kind) {
        case ConversionKind::kCsvToDatabase:
            return "csv-to-database";
        case ConversionKind::kWorkbookToDatabase:
            return "workbook-to-database";
        case ConversionKind::kDatabaseToCsv:
            return "database-to-csv";
        case ConversionKind::kDatabaseToWorkbook:
            return "database-to-workbook";
    }
    return "unknown";
}

// A text of a finding: UTF-8 where it is (a CSV file's, a workbook's, a reason), else a
// database's Windows-1252.
std::string JsonText(std::string_view text) {
    // The text is judged as a whole: one sequence that is not UTF-8 makes all of it Windows-1252.
    // Plain ASCII passes as UTF-8, and its bytes mean the same in both.
    bool utf8 = true;
    for (size_t at = 0; at < text.size() && utf8;) {
        uint32_t codePoint = 0;
        const auto byte = static_cast<unsigned char>(text[at]);
        utf8 = byte < 0x80 || tabrel::DecodeUtf8(text, at, codePoint);
        // After a failed decode it does not matter how far this steps, since the loop also stops
        // on utf8.
        at += byte < 0x80 ? 1 : tabrel::Utf8SequenceLength(byte);
    }
    return tabrel::JsonString(text, !utf8);
}

// A lone byte of 0x80 or more cannot be UTF-8, so the character is always taken as Windows-1252.
// NUL stands for no character and becomes an empty string.
std::string JsonCharacter(char c) {
    return tabrel::JsonString(c == '\0' ? std::string_view() : std::string_view(&c, 1), true);
}

std::string JsonPlace(const tabrel::FindingPlace& place) {
    // Indexed by the enumerator's number, so the names must keep the enumerators' order; the same
    // holds for kSeverities and kKinds below.
    static constexpr const char* kRoles[] = {"input", "earlier", "output"};
    // Only record can be absent, and it is then null. The test is for presence, not value, so a
    // record numbered 0 is written as 0.
    return std::string("{\"file\":\"") + kRoles[static_cast<size_t>(place.file)] +
           "\",\"line\":" + std::to_string(place.line) +
           ",\"field\":" + std::to_string(place.field) + ",\"row\":" + std::to_string(place.row) +
           ",\"column\":" + std::to_string(place.column) +
           ",\"record\":" + (place.record ? std::to_string(*place.record) : "null") + "}";
}

std::string JsonMoves(const std::vector<tabrel::MovedLines>& moves) {
    std::string json = "[";
    for (const tabrel::MovedLines& run : moves) {
        json += (json.size() == 1 ? "[" : ",[") + std::to_string(run.first) + "," +
                std::to_string(run.last) + "," + std::to_string(run.from) + "," +
                (run.copy ? "true" : "false") + "]";
    }
    return json + "]";
}

std::string JsonFinding(const tabrel::Finding& finding) {
    static constexpr const char* kSeverities[] = {"error", "warning", "note"};
    // items and fixes are opened here and below but closed in the return statement, which adds "]"
    // after items and "]}" after fixes.
    std::string items = "[";
    for (const tabrel::FindingItem& item : finding.items) {
        items += std::string(items.size() == 1 ? "" : ",") + "{\"at\":" + JsonPlace(item.at) +
                 ",\"from\":" + JsonPlace(item.from) + ",\"text\":" + JsonText(item.text) +
                 ",\"earlier\":" + JsonText(item.earlier) +
                 ",\"character\":" + JsonCharacter(item.character) + ",\"kind\":\"" +
                 KindName(item.kind) + "\",\"number\":" + std::to_string(item.number) + "}";
    }
    std::string fixes = "[";
    for (const tabrel::Fix& fix : finding.fixes) {
        // The std::string around the comma is needed: without it the line would add two character
        // pointers, which does not compile.
        fixes += std::string(fixes.size() == 1 ? "" : ",") + "{\"kind\":\"" + FixName(fix.kind) +
                 "\",\"count\":" + std::to_string(fix.count) +
                 ",\"list\":" + JsonCharacter(fix.list) +
                 ",\"decimal\":" + JsonCharacter(fix.decimal) +
                 ",\"line\":" + std::to_string(fix.line) + "}";
    }
    // A workbook's notes, until the page words their kinds, in the words the tool has for them.
    const std::string text = std::string_view(KindName(finding.kind)) == "workbook-note"
                                 ? tabrel::WorkbookNoteText(finding)
                                 : finding.text;
    // The character goes out as text and again as a number in "byte", because NUL has an empty
    // text. The cast keeps the number within 0 to 255: 0xEB gives 235, not -21, where char is
    // signed.
    return std::string("{\"kind\":\"") + KindName(finding.kind) + "\",\"severity\":\"" +
           kSeverities[static_cast<size_t>(finding.severity)] +
           "\",\"status\":" + std::to_string(static_cast<int>(finding.status)) +
           ",\"statusText\":" + JsonText(tabrel::StatusMessage(finding.status)) +
           ",\"at\":" + JsonPlace(finding.at) + ",\"items\":" + items +
           "],\"count\":" + std::to_string(finding.count) +
           ",\"number\":" + std::to_string(finding.number) +
           ",\"first\":" + std::to_string(finding.first) +
           ",\"last\":" + std::to_string(finding.last) + ",\"text\":" + JsonText(text) +
           ",\"character\":" + JsonCharacter(finding.character) +
           ",\"byte\":" + std::to_string(static_cast<unsigned char>(finding.character)) +
           ",\"other\":" + JsonText(finding.other) +
           ",\"becomes\":" + JsonCharacter(finding.becomes) +
           ",\"which\":" + std::to_string(finding.which) +
           ",\"flags\":" + std::to_string(finding.flags) +
           ",\"movedRows\":" + JsonMoves(finding.movedRows) +
           ",\"movedColumns\":" + JsonMoves(finding.movedColumns) + ",\"fixes\":" + fixes + "]}";
}

}  // namespace

// Gives C++ callers the findings without the JSON. The reference is to the live list, which the
// next web_run clears.
const std::vector<tabrel::ItemFindings>& WebRunFindings() {
    return g_findings;
}

extern "C" {

// Splits args at its zero bytes, runs the tool on the pieces and keeps what it printed and found.
// A zero ends an argument, so "a", 0, "b" gives two arguments with or without a zero at the end,
// while two zeros in a row give an empty argument between them. The pieces are views into args,
// which must stay unchanged during the call.
int web_run(const char* args, size_t length) {
    std::vector<std::string_view> list;
    for (std::string_view rest(args, length); !rest.empty();) {
        size_t end = rest.find('\0');
        list.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    // An empty stream, so that a read of the standard input meets its end at once.
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    // Cleared first because the callback appends, one item at a time, as the run hands them over.
    g_findings.clear();
    int status = tabrel::RunTabrelCsv(list, in, out, err, [](tabrel::ItemFindings&& item) {
        g_findings.push_back(std::move(item));
    });
    // The streams end with this function, so their texts move to the globals that the getters
    // point into.
    g_output = out.str();
    g_messages = err.str();
    return status;
}

const char* web_output() {
    return g_output.c_str();
}

const char* web_messages() {
    return g_messages.c_str();
}

// Joins separate looks at the file at path into one JSON object: its encoding, a foreign format,
// whether it is text, and whether another separator fits better. list and decimal are the
// separators in use and matter to the last look alone.
const char* web_input_checks(const char* path, char list, char decimal) {
    const tabrel::Utf8Scan scan = tabrel::ScanUtf8(path);
    static constexpr const char* kKinds[] = {"ascii", "utf8", "not-utf8"};
    const std::optional<tabrel::ForeignFile> foreign = tabrel::RecognizeForeignFileAt(path, path);
    g_checksJson =
        std::string("{\"utf8\":\"") + kKinds[static_cast<size_t>(scan.kind)] +
        "\",\"utf8Line\":" + std::to_string(scan.firstNonAsciiLine) + ",\"foreign\":" +
        (foreign
             ? "{\"what\":" + JsonText(foreign->what) + ",\"fix\":" + JsonText(foreign->fix) + "}"
             : std::string("null")) +
        ",\"notText\":" + (tabrel::NotCsvTextFile(path, "") ? "true" : "false") + ",\"separator\":";
    const std::optional<tabrel::SeparatorGuess> guess =
        tabrel::GuessListSeparator(path, tabrel::Separators{list, decimal});
    // The JSON so far stops after "separator":, so both ways out must add a value and the outer
    // brace: "null}" here, and an object ending in "}}" below.
    if (!guess) {
        g_checksJson += "null}";
        return g_checksJson.c_str();
    }
    // Sets the even lines of the guessed separator beside those of the one in use, so that the
    // page can show how the two compare.
    g_checksJson += "{\"separator\":" + JsonCharacter(guess->separator) +
                    ",\"fields\":" + std::to_string(guess->fields) +
                    ",\"lines\":" + std::to_string(guess->cut.lines) +
                    ",\"evenLines\":" + std::to_string(guess->cut.evenLines) +
                    ",\"inUse\":" + JsonCharacter(list) +
                    ",\"inUseEvenLines\":" + std::to_string(guess->inUse.evenLines) +
                    ",\"decimal\":" + JsonCharacter(guess->decimal) +
                    ",\"number\":" + JsonText(guess->number) + "}}";
    return g_checksJson.c_str();
}

// Builds the JSON afresh from g_findings, so it may be called repeatedly after one web_run. With
// no items the result is "[]".
const char* web_findings() {
    g_findingsJson = "[";
    for (const tabrel::ItemFindings& item : g_findings) {
        g_findingsJson +=
            std::string(g_findingsJson.size() == 1 ? "" : ",") + "{\"conversion\":\"" +
            ConversionName(item.context.conversion) +
            "\",\"keepingFrom\":" + (item.context.keepingFrom ? "true" : "false") +
            ",\"wrongSeparator\":" + (item.context.wrongSeparator ? "true" : "false") +
            ",\"input\":" + JsonText(item.input) + ",\"output\":" + JsonText(item.output) +
            ",\"findings\":[";
        for (size_t i = 0; i < item.findings.size(); ++i) {
            g_findingsJson += (i == 0 ? "" : ",") + JsonFinding(item.findings[i]);
        }
        g_findingsJson += "]}";
    }
    g_findingsJson += "]";
    return g_findingsJson.c_str();
}

// Looks at the header alone. A file that cannot be opened or read counts as no database, so 0 does
// not tell the page which of these happened.
int web_is_database(const char* path) {
    tabrel::InputFile in;
    if (!in.Open(path)) {
        return 0;
    }
    unsigned char header[tabrel::kHeaderIdentityEnd] = {};
    size_t got = 0;
    try {
        got = in.Read(header, sizeof header);
    } catch (const tabrel::FileError&) {
        return 0;
    }
    // got goes along so that a file shorter than the header can be told from one whose header
    // really holds zeros.
    return tabrel::HasSheetDbTypeAndCreator(header, got);
}

// As in web_is_database, a FileError counts as a plain no.
int web_is_workbook(const char* path) {
    try {
        return tabrel::IsWorkbookFile(path) ? 1 : 0;
    } catch (const tabrel::FileError&) {
        return 0;
    }
}

const char* web_column_name(int column) {
    g_columnName = tabrel::ColumnName(column);
    return g_columnName.c_str();
}

// An entry is row, column, a flag for the attribute, 4 bytes of attribute, 2 of text length and
// then the text, so a cell with "ab" takes 9 + 2 = 11 bytes. Unlike ReadAllCells, it keeps the
// cells before a failure, which suits a preview; the result does not say that reading stopped
// early.
const unsigned char* web_cells(const char* path, size_t* size) {
    // Holds the place of the count, which is known after the reading. If the file does not open or
    // its head is bad, these 4 zero bytes are the whole table.
    g_cells.assign(4, 0);
    uint32_t count = 0;
    tabrel::InputFile in;
    if (in.Open(path)) {
        try {
            tabrel::SheetDbReader reader(in);
            if (reader.ReadHead() == tabrel::kStatusOk) {
                tabrel::SheetDbCell cell;
                // An entry is appended after its cell has been read successfully, so a bad cell
                // ends the table without leaving half an entry.
                while (reader.HasMoreCells() && reader.ReadCell(cell) == tabrel::kStatusOk) {
                    g_cells.push_back(static_cast<unsigned char>(cell.row));
                    g_cells.push_back(static_cast<unsigned char>(cell.column));
                    g_cells.push_back(cell.hasAttribute ? 1 : 0);
                    PutLittleEndian(g_cells, static_cast<uint32_t>(cell.attribute), 4);
                    PutLittleEndian(g_cells, static_cast<uint32_t>(cell.text.size()), 2);
                    g_cells.insert(g_cells.end(), cell.text.begin(), cell.text.end());
                    ++count;
                }
            }
        } catch (const tabrel::FileError&) {
            // The cells read so far.
        }
    }
    // Fills the place kept at the front, lowest byte first; PutLittleEndian cannot do it, as it
    // appends.
    for (size_t i = 0; i < 4; ++i) {
        g_cells[i] = static_cast<unsigned char>(count >> (8 * i));
    }
    *size = g_cells.size();
    return g_cells.data();
}

// Makes the check that ApplyEdits makes for each edit, so the page can learn of a problem before
// it writes. An empty result means that the text fits; the converted form is not kept.
const char* web_check_text(const char* text, size_t length) {
    std::string converted;
    g_textProblem = CellTextProblem(std::string_view(text, length), converted);
    return g_textProblem.c_str();
}

// Reads the database, applies the edits and writes the CSV file, each step running if the one
// before left g_messages empty. A damaged database or a bad edit therefore ends the call before
// csvPath is touched.
int web_write_edited(const char* original, const unsigned char* edits, size_t size,
                     const char* csvPath) {
    g_output.clear();
    try {
        SheetCells cells;
        g_messages = ReadAllCells(original, cells);
        if (g_messages.empty()) {
            g_messages = ApplyEdits(edits, size, cells);
        }
        if (g_messages.empty()) {
            g_messages = WriteCellsOnlyCsv(cells, csvPath);
        }
    } catch (const tabrel::FileError& error) {
        // Exceptions of these two kinds become messages as well, so the caller gets the same 1 as
        // for a problem that a step returned.
        g_messages = error.path() + ": " + error.reason();
    } catch (const std::bad_alloc&) {
        g_messages = "out of memory";
    }
    return g_messages.empty() ? 0 : 1;
}

}  // extern "C"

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

#include "engine/findings.h"
#include "engine/sheet_csv.h"
#include "engine/zip_signature.h"

namespace tabrel {

// The check of an input given to to-pdb that is no CSV text the conversion reads, which it would
// cut at its first NUL byte into nothing of use. It reads the first kTextCheckBytes bytes and
// refuses, in this order:
//   - a sheet database: type "Data" and creator "TbRl" at their offsets of the header;
//   - a byte order mark of UTF-32 (FF FE 00 00, 00 00 FE FF) or UTF-16 (FF FE, FE FF);
//   - the NUL bytes of UTF-16 without a mark: of the byte pairs read (two at least), more than
//     half have a NUL in one place (the second: little-endian) and fewer than a quarter in the
//     other; more than half in both places is a file of NUL bytes, no text.
// A CSV file in Windows-1252 or UTF-8 has no NUL bytes, nor such a start.
inline constexpr size_t kTextCheckBytes = 1024;

// The refusal for the start of a file (at most kTextCheckBytes bytes), or nothing when it may be
// CSV text. toCsvCommand: the command that converts the input as a database, for the message.
std::optional<std::string> NotCsvText(std::string_view start, const std::string& toCsvCommand);
// The same for the file at path, reading its start.
std::optional<std::string> NotCsvTextFile(const std::string& path, const std::string& toCsvCommand);

// True when the start of a file is that of a zip archive (kZipSignature), and so of a
// workbook. What the archive holds is the workbook reader's to check.
bool StartsAsWorkbook(std::string_view start);

// Whether a file that starts as a zip archive is an OpenDocument spreadsheet (.ods), by its
// first bytes: its first entry, a stored "mimetype", says so (engine/open_document.h). Any
// other such archive is taken for a workbook (.xlsx), whose parts the reader checks.
bool StartsAsOpenDocumentSpreadsheet(std::string_view start);

// A file of another program that is no sheet file, told by its first bytes: what it is, and
// what to do to convert what it holds.
struct ForeignFile {
    std::string what;  // "an Office 97-2003 file (an Excel .xls workbook or a Word .doc)"
    std::string fix;   // "save it as a workbook (.xlsx) or as CSV, and convert that"
};
// The start of the file (kTextCheckBytes at most) and its name, which tells a .numbers archive
// and the kind of an Office 97-2003 file. Recognized:
//   - an Office compound file (D0 CF 11 E0 A1 B1 1A E1: .xls, .doc, .ppt);
//   - gzip (1F 8B), bzip2 ("BZh", a digit 1 to 9, 31 41 59 26 53 59), xz, 7-Zip and zstd;
//   - a zip archive whose first entry names no workbook part: the workbook's parts are
//     [Content_Types].xml, _rels/, docProps/, xl/ and customXml/, and an OpenDocument
//     spreadsheet starts with its "mimetype" entry saying so; any other first entry, another
//     OpenDocument kind, or a name ending in .numbers (an Apple Numbers document) is foreign;
//   - PDF ("%PDF-") and images: PNG, JPEG, GIF, TIFF, WebP, BMP (with its header's sizes);
//   - a flat OpenDocument file (.fods): an XML declaration, then the root office:document.
// A workbook, an OpenDocument spreadsheet and CSV text give nothing.
std::optional<ForeignFile> RecognizeForeignFile(std::string_view start, std::string_view name);
// The same for the file at path, reading its start; nothing when it cannot be opened.
std::optional<ForeignFile> RecognizeForeignFileAt(const std::string& path, std::string_view name);
// The same for the file at path; false when it cannot be opened.
bool IsWorkbookFile(const std::string& path);

// True when the file begins with the UTF-8 byte order mark, EF BB BF. No Windows-1252 text
// starts with those three bytes ("ï»¿").
bool StartsWithUtf8ByteOrderMark(const std::string& path);

// For a file that a conversion or info takes for a sheet database and that is none: what it
// looks like instead, "an empty file", for a file of another program what it is and the fix
// (RecognizeForeignFile), for a zip archive "this looks like a workbook (.xlsx): convert it
// with to-pdb" (".ods" for an OpenDocument spreadsheet) or, for text (no NUL among the bytes a
// database header takes), "this
// looks like a CSV file: convert it with to-pdb"; nothing for any other file.
std::optional<std::string> NotADatabaseHint(const std::string& path);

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

// The list separator check. Spreadsheets write every column of each row, so a file cut by its
// real list separator gives most lines that hold anything the same number of fields, two or
// more, while another separator leaves them ragged. The check reads at most the first
// kSeparatorCheckBytes of the file and, in those, at most the cell lines (1 to 254), and cuts
// them under the separator in use and under each of ";", tab, "," and "|" as the conversion
// would (quoted fields, a doubled quotation mark, line ends inside quotes, the character after
// a closing quotation mark taken as the separator). Empty fields at the end of a line count;
// empty lines do not, nor a last line cut by the byte limit unless it is the only one.
//
// Under a separator, a line is clean when no quotation mark is out of place: none inside an
// unquoted field and no character other than the separator or a line end after a closing
// quotation mark (the writer writes neither, and a file cut by the wrong separator shows them
// at every quoted text, as "a";"b" read with ","). A separator's evenness is the largest share
// of the lines that hold anything that it cuts cleanly into one and the same number of fields,
// two or more (a file of one column has none under any separator).
//
// Another separator fits better when its evenness is at least kEvenShare and exceeds that of
// the separator in use by at least kEvenMargin; of several, the most even, then the first of
// ";", tab, ",", "|". So the tool's own output, whose texts are all quoted and whose rows vary
// in length, never gets it: under any other separator each of its lines of two or more cells
// has a quotation mark out of place. A few ragged lines, or a few separators inside texts, do
// not change the answer, and a file of one line or a handful gets one as well.
inline constexpr size_t kSeparatorCheckBytes = 32 * 1024;
inline constexpr double kEvenShare = 0.75;
inline constexpr double kEvenMargin = 0.25;

// How one list separator cuts the cell lines that the check reads.
struct SeparatorCut {
    char separator = ',';
    int lines = 0;      // the lines that hold anything
    int lastLine = 0;   // the last of them (lines counted as the conversion counts them)
    int fields = 0;     // the number of fields, two or more, of most of them (0: none; of
                        // two numbers as common, the larger)
    int evenLines = 0;  // the lines it cuts cleanly into that number
    int oneFieldLines = 0;
    double evenness() const { return lines == 0 ? 0 : static_cast<double>(evenLines) / lines; }
};

// Cuts the bytes of the start of a file (whole: they are the whole file) under separator, as
// described above.
SeparatorCut CutCellLines(std::string_view bytes, bool whole, char separator);

// A list separator that fits a file better than the one in use.
struct SeparatorGuess {
    char separator = ',';
    int fields = 0;    // the number of fields it cuts most cell lines into
    int lastLine = 0;  // the last cell line read that holds anything
    SeparatorCut cut;  // how it cuts the lines
    SeparatorCut inUse;
    // The decimal symbol of the numbers in its fields ("312,5", "-0.25"): the one most of them
    // hold, '\0' when no field is such a number; and the first of them that holds it.
    char decimal = '\0';
    std::string number;
};

// Reads the start of the file and tells whether another list separator fits it better than
// the one in use.
std::optional<SeparatorGuess> GuessListSeparator(const std::string& path, const Separators& inUse);

// The finding of a file that ScanUtf8 finds to be UTF-8, for a conversion that reads it as
// Windows-1252 (kLooksLikeUtf8); nothing for any other file. Utf8Warning: its words.
std::optional<Finding> Utf8Finding(const std::string& path);
std::optional<std::string> Utf8Warning(const std::string& path);

// The finding of a file that GuessListSeparator finds a better list separator for
// (kOtherSeparatorFits), with the fix of the separators to give: that one, and the decimal
// symbol of the numbers its fields hold or the one that it would otherwise equal; nothing for
// any other file. SeparatorWarning: its words, naming the options.
std::optional<Finding> SeparatorFinding(const std::string& path, const Separators& inUse);
std::optional<std::string> SeparatorWarning(const std::string& path, const Separators& inUse);

}  // namespace tabrel

/*
 * Holds the checks made before a conversion to tables of small inputs with known answers, for
 * UTF-8 scanning, refusal of text that is no CSV, list separator guessing and recognition of files
 * by their first bytes. A test walks its table in a loop, names the row with SCOPED_TRACE, and
 * either passes the bytes straight to a check or writes them to a file in a TempDir and passes its
 * path. Such a file is overwritten by the next row, so a check has to run before the loop moves
 * on. The separator tables share GuessCase and ExpectGuesses, and ZipStart builds the zip archives
 * by hand. Paths that do not exist are tried as well, since the checks must answer "nothing found"
 * for them.
 */
#include "cli/input_checks.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "cli/cli_test_support.h"
#include "tests/bytes.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;

// The bytes the checks read at a time.
constexpr size_t kChunk = 64 * 1024;

// A file for GuessListSeparator, and what it finds: nothing, or a separator with the number of
// fields of most cell lines, the last of them that holds anything, and the decimal symbol of
// its numbers with the first of them.
struct GuessCase {
    std::string name;
    std::string csv;
    Separators inUse;
    // When this is false, ExpectGuesses compares nothing further, so such rows leave out the
    // members below and keep their defaults.
    bool found;
    char separator = ',';
    int fields = 0;
    int lastLine = 0;
    char decimal = '\0';
    std::string number{};
};

// Runs GuessListSeparator on every row through one reused file. It returns void because ASSERT_EQ
// leaves the function with a plain return. A row whose found is wrong therefore ends the whole
// table, while a wrong separator, count or number is only reported and the next rows still run.
void ExpectGuesses(std::span<const GuessCase> cases) {
    TempDir dir;
    for (const GuessCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.File("in.csv"), c.csv);
        std::optional<SeparatorGuess> guess = GuessListSeparator(dir.File("in.csv"), c.inUse);
        ASSERT_EQ(guess.has_value(), c.found);
        if (guess) {
            EXPECT_EQ(guess->separator, c.separator);
            EXPECT_EQ(guess->fields, c.fields);
            EXPECT_EQ(guess->lastLine, c.lastLine);
            EXPECT_EQ(guess->decimal, c.decimal);
            EXPECT_EQ(guess->number, c.number);
        }
    }
}

// Covers the three kinds of Utf8Scan, the line of the first byte beyond ASCII, and sequences that
// are split between two reads of the file.
TEST(InputChecksTest, ScanUtf8TellsAsciiUtf8AndOtherBytesApart) {
    using Kind = Utf8Scan::Kind;
    // The expected line stays 0 in rows of another kind than kUtf8, where the loop does not look
    // at it.
    struct Case {
        std::string name;
        std::string bytes;
        Kind kind;
        int line;  // of the first byte beyond ASCII, for kUtf8
    };
    // One byte short of a full read, so that whatever is appended begins on the last byte of the
    // first read and goes on in the second. With kChunk = 65536, fill has 65535 bytes: C3 is byte
    // 65536 and A9 opens the next read. A change to the size of the reads must be followed in
    // kChunk, or these rows stop testing the seam.
    const std::string fill(kChunk - 1, 'a');
    const Case cases[] = {
        {"empty", "", Kind::kAscii, 0},
        {"ASCII", "a,b\r\n\"c\"\r\n", Kind::kAscii, 0},
        {"two, three and four bytes", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", Kind::kUtf8, 1},
        {"Windows-1252", "Caf\xE9\r\n", Kind::kNotUtf8, 0},
        {"Windows-1252 after UTF-8", "\xC3\xA9\r\n\x80", Kind::kNotUtf8, 0},
        {"overlong", "\xC0\x80", Kind::kNotUtf8, 0},
        {"overlong three bytes", "\xE0\x80\xAF", Kind::kNotUtf8, 0},
        {"surrogate", "\xED\xA0\x80", Kind::kNotUtf8, 0},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", Kind::kNotUtf8, 0},
        {"lone continuation", "a\x80", Kind::kNotUtf8, 0},
        {"cut by the end of the file", "a\xE2\x82", Kind::kNotUtf8, 0},
        {"lead followed by ASCII",
         "\xC3"
         "A",
         Kind::kNotUtf8, 0},
        // Line ends as a text editor counts them: CR LF, LF and CR.
        {"lines", "a\r\nb\rc\nd\r\n\r\n\xC3\xA9", Kind::kUtf8, 6},
        // A sequence and a CR LF cut by the end of a read.
        {"sequence across reads", fill + "\xC3\xA9", Kind::kUtf8, 1},
        {"four bytes across reads", fill.substr(2) + "\xF0\x9F\x98\x80", Kind::kUtf8, 1},
        {"CR LF across reads", fill + "\r\n\xC3\xA9", Kind::kUtf8, 2},
        {"bad sequence across reads", fill + "\xC3" + "A", Kind::kNotUtf8, 0},
        {"cut after a full read", std::string(kChunk - 2, 'a') + "\xE2\x82", Kind::kNotUtf8, 0},
        {"invalid far after the first", "\xC3\xA9" + std::string(3 * kChunk, 'a') + "\xFF",
         Kind::kNotUtf8, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.File("in.csv"), c.bytes);
        Utf8Scan scan = ScanUtf8(dir.File("in.csv"));
        EXPECT_EQ(scan.kind, c.kind);
        if (c.kind == Kind::kUtf8) {
            EXPECT_EQ(scan.firstNonAsciiLine, c.line);
        }
    }
    // A file that cannot be opened gives the same kind as plain ASCII, so no UTF-8 finding follows
    // from it.
    EXPECT_EQ(ScanUtf8(dir.File("missing.csv")).kind, Kind::kAscii);
}

// Inputs that are no CSV text: what the refusal begins with, or nothing for text.
TEST(InputChecksTest, NotCsvTextRefusesDatabasesAndUtf16AndUtf32) {
    // Widens ASCII text to UTF-16 by giving each character a NUL byte, second for little-endian
    // and first for big-endian. The braces matter: std::string{c, '\0'} is a string of those two
    // characters, while parentheses would ask for c copies of NUL.
    auto utf16 = [](std::string_view text, bool little) {
        std::string bytes;
        for (char c : text) {
            bytes += little ? std::string{c, '\0'} : std::string{'\0', c};
        }
        return bytes;
    };
    // Puts the type at offset 60 and the creator at 64 of a 78-byte header. Of its 39 byte pairs,
    // 32 hold a NUL in both places, so the row also proves the order of the checks: if the NUL
    // bytes were counted first, the input would be refused as a file of NUL bytes.
    std::string database = std::string(60, '\0') + "DataTbRl" + std::string(10, '\0');
    // The name replaces six bytes by six, which keeps the type and creator at their offsets.
    database.replace(0, 6, "Budget");
    // 24 characters, and so 48 bytes and 24 byte pairs in UTF-16, the numbers that the refusal of
    // the unmarked text quotes.
    const std::string text = "Name,Town\r\nAnna,Berlin\r\n";
    struct Case {
        const char* name;
        std::string start;
        std::string refusal;  // the message's start; empty: none
    };
    // The mark of little-endian UTF-32, FF FE 00 00, begins with that of UTF-16, so its row fails
    // if the shorter mark is tried first. 2000 characters make 4000 bytes of UTF-16, but the
    // message speaks of 512 pairs because the check stops at 1024 bytes even when it is handed
    // more. A single pair is below the two that a verdict needs, and the type "Data" without the
    // creator refuses nothing.
    const Case cases[] = {
        {"sheet database", database,
         "this is a sheet database, not a CSV file: convert it with "
         "to-csv (tabrel-csv to-csv B.pdb B.csv)"},
        {"database of another creator", std::string(60, 'x') + "DataXXXX" + text, ""},
        {"UTF-16 little-endian mark", "\xFF\xFE" + utf16(text, true),
         "the file is UTF-16 text (it starts with the byte order mark of UTF-16)"},
        {"UTF-16 big-endian mark", "\xFE\xFF" + utf16(text, false), "the file is UTF-16 text"},
        {"UTF-32 little-endian mark", std::string("\xFF\xFE\0\0", 4) + "a\0\0\0",
         "the file is UTF-32 text"},
        {"UTF-32 big-endian mark", std::string("\0\0\xFE\xFF", 4), "the file is UTF-32 text"},
        {"UTF-16 little-endian without a mark", utf16(text, true),
         "the file looks like UTF-16 text (little-endian, without a byte order mark: 24 of the "
         "24 byte pairs of the first 48 bytes have a NUL byte second)"},
        {"UTF-16 big-endian without a mark", utf16(text, false),
         "the file looks like UTF-16 text (big-endian"},
        {"UTF-16 cut after the first kilobyte", utf16(std::string(2000, 'a'), true),
         "the file looks like UTF-16 text (little-endian, without a byte order mark: 512 of the "
         "512 byte pairs of the first 1024 bytes"},
        {"NUL bytes", std::string(100, '\0'), "100 of the first 100 bytes are NUL bytes"},
        {"text", text, ""},
        {"text with a few NUL bytes", "a,\0b\r\nc,d\0\r\n", ""},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF" + text, ""},
        {"one byte pair", std::string("a\0", 2), ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> refusal = NotCsvText(c.start, "tabrel-csv to-csv B.pdb B.csv");
        if (c.refusal.empty()) {
            // The streamed *refusal is evaluated only when the expectation fails, which is when
            // there is a value to print.
            EXPECT_FALSE(refusal.has_value()) << *refusal;
        } else {
            ASSERT_TRUE(refusal.has_value());
            EXPECT_TRUE(refusal->starts_with(c.refusal)) << *refusal;
            // The refusal of a database names the command to run instead; the others in the table
            // end with the advice on how to save the file, whatever their first words are.
            if (!c.refusal.starts_with("this is a sheet database")) {
                EXPECT_TRUE(
                    refusal->ends_with(": save it as CSV in UTF-8 or Windows-1252 (for "
                                       "UTF-8 convert with --utf8)"))
                    << *refusal;
            }
        }
    }
    // The file's start is read, no more.
    TempDir dir;
    // The UTF-16 part begins right after the bytes that are read, so the file passes as text.
    // Reading even a little further would bring NUL bytes into the count.
    WriteFileBytes(dir.File("long.csv"), std::string(kTextCheckBytes, 'a') + utf16(text, true));
    EXPECT_FALSE(NotCsvTextFile(dir.File("long.csv"), "").has_value());
    WriteFileBytes(dir.File("sheet.pdb"), database);
    EXPECT_TRUE(NotCsvTextFile(dir.File("sheet.pdb"), "").has_value());
    EXPECT_FALSE(NotCsvTextFile(dir.File("missing.csv"), "").has_value());
}

TEST(InputChecksTest, ByteOrderMarkOnlyAtTheStart) {
    TempDir dir;
    // The mark counts only as the file's first three bytes. One byte later, cut to two bytes, or
    // with BE for its last byte, it is none.
    const std::pair<std::string, bool> cases[] = {
        {"\xEF\xBB\xBF", true},   {"\xEF\xBB\xBF\"a\"\r\n", true}, {"\xEF\xBB", false},
        {"a\xEF\xBB\xBF", false}, {"\xEF\xBB\xBE", false},         {"", false},
    };
    for (const auto& [bytes, marked] : cases) {
        WriteFileBytes(dir.File("in.csv"), bytes);
        EXPECT_EQ(StartsWithUtf8ByteOrderMark(dir.File("in.csv")), marked) << bytes;
    }
    EXPECT_FALSE(StartsWithUtf8ByteOrderMark(dir.File("missing.csv")));
}

TEST(InputChecksTest, GuessListSeparatorForFilesOfOneFieldPerLine) {
    using Case = GuessCase;
    const Separators comma{',', '.'};
    const Separators semicolon{';', ','};
    const Case cases[] = {
        {"semicolons", "a;b;c\r\n1;2;3\r\n", comma, true, ';', 3, 2},
        // A spreadsheet writes every column, empty ones at the end too; empty lines count not.
        {"empty fields at the end", "Name;Age;City\r\nBob;30;\r\n\r\n;;\r\n", comma, true, ';', 3,
         4},
        {"tabs", "a\tb\r\nc\td\r\n", comma, true, '\t', 2, 2},
        {"commas read with ;", "a,b\r\nc,d\r\n", semicolon, true, ',', 2, 2},
        {"one line", "x;y\r\n", comma, true, ';', 2, 1},
        // A quoted field keeps a separator inside it.
        {"quoted semicolon", "x;\"a;b\"\r\nd;e\r\n", comma, true, ';', 2, 2},
        {"steadiness: 3 then 2", "a;b;c\r\nd;e\r\n", comma, false},
        {"a line of one field", "a;b\r\nc\r\n", comma, false},
        // The separator in use cuts a line: the file is read right, whatever follows.
        {"commas", "Title\r\na,b\r\nc;d\r\n", comma, false},
        {"empty fields under the one in use", "a;b\r\n,\r\n", comma, false},
        // The conversion takes the character after a closing quotation mark as the separator,
        // whatever it is, but "," leaves it out of place: ";" cuts the line cleanly.
        {"quoted fields", "\"a\";\"b\"\r\n", comma, true, ';', 2, 1},
        {"text", "one\r\ntwo\r\n", comma, false},
        {"empty", "", comma, false},
        {"unmatched quotation mark", "\"a;b\r\n", comma, false},
        // Only the cell lines count: the fixed lines below them are read with other rules.
        {"lines below 254",
         CsvLines(254, [](int) { return std::string("a;b"); }) + "=1/0;=2/0;=3/0\r\nx\r\n", comma,
         true, ';', 2, 254},
    };
    ExpectGuesses(cases);
}

// Tests the cutting alone, without the comparison of separators that GuessListSeparator builds on
// it.
TEST(InputChecksTest, CutCellLinesAsTheConversionReadsThem) {
    struct Case {
        std::string name;
        std::string bytes;
        char separator;
        int lines;
        int fields;  // of most clean lines, two or more; 0 for none
        int evenLines;
        int lastLine;
        // Tells whether the bytes reach the end of the file. If they do, a quotation mark still
        // open at their end is out of place; if not, it may be closed in what was not read.
        bool whole = true;
    };
    const Case cases[] = {
        {"empty fields at the end count", "a;;\r\n;\r\n", ';', 2, 3, 1, 2},
        {"empty lines do not", "\r\n\na;b\r\r\n", ';', 1, 2, 1, 3},
        {"line ends CR, LF and CR LF", "a;b\rc;d\ne;f\r\ng;h", ';', 4, 2, 4, 4},
        {"a doubled quotation mark", "\"a\"\";b\";c\r\n", ';', 1, 2, 1, 1},
        {"a line end inside quotes", "\"a\r\nb\";c\r\nd;e\r\n", ';', 2, 2, 2, 2},
        // Out of place under the separator: the lines count, but not as even.
        {"text after the closing quotation mark", "\"a\",\"b\"\r\n\"c\",\"d\"\r\n", ';', 2, 0, 0,
         2},
        {"a quotation mark inside an unquoted text", "a\"b;c\r\n", ';', 1, 0, 0, 1},
        {"an open quotation mark at the end of the file", "\"a;b\r\n", ';', 1, 0, 0, 1},
        // Cut by the end of what was read: the open field is no fault, and a line cut there
        // counts only when it is the first.
        {"the first line cut", "\"a\";b;\"c", ';', 1, 3, 1, 1, false},
        {"a later line cut", "a;b\r\nc;d;e", ';', 1, 2, 1, 1, false},
        {"only the cell lines",
         CsvLines(kSheetRows, [](int) { return std::string("a;b"); }) + "c;d;e\r\nf;g;h\r\n", ';',
         kSheetRows, 2, kSheetRows, kSheetRows},
        {"one column", "a\r\nb\r\n", ';', 2, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeparatorCut cut = CutCellLines(c.bytes, c.whole, c.separator);
        EXPECT_EQ(cut.separator, c.separator);
        EXPECT_EQ(cut.lines, c.lines);
        EXPECT_EQ(cut.fields, c.fields);
        EXPECT_EQ(cut.evenLines, c.evenLines);
        EXPECT_EQ(cut.lastLine, c.lastLine);
    }
}

TEST(InputChecksTest, GuessListSeparatorLooksAtTheCellLinesAsAWhole) {
    using Case = GuessCase;
    const Separators comma{',', '.'};
    const Separators semicolon{';', ','};
    // ";" cuts 8 of the 10 lines into three fields, 0.8, just above the 0.75 needed. The last two
    // lines have two fields and one.
    const std::string ragged =
        CsvLines(8, [](int) { return std::string("a;b;c"); }) + "total;9\r\nnote\r\n";
    // In the first row "," cuts only "Food;312,5;298,75", a share of 1/3 against the full share of
    // ";", so both the limit of 0.75 and the margin of 0.25 are met. For "1,5;2,5" both separators
    // reach 1, "," with three fields and ";" with two, and without a margin the one in use stays.
    // The row with tabs holds "-0.25", "3,5" and "1.5": the point wins two to one, and the number
    // reported is the first that has it, not the first in the file.
    const Case cases[] = {
        {"decimal commas", "Item;Jan;Feb\r\nRent;800;800\r\nFood;312,5;298,75\r\n", comma, true,
         ';', 3, 3, ',', "312,5"},
        {"a spreadsheet's semicolons", SemicolonSpreadsheetCsv(), comma, true, ';', 5, kSheetRows,
         ',', "312,5"},
        {"tabs", "Item\tJan\r\nRent\t-0.25\r\nFood\t3,5\r\nTax\t1.5\r\n", comma, true, '\t', 2, 4,
         '.', "-0.25"},
        {"bars", "a|b|c\r\n1|2|3\r\nx,y|z|\r\n", comma, true, '|', 3, 3},
        {"quoted texts with commas", "\"a,b\";c\r\n\"d,e\";f\r\n", comma, true, ';', 2, 2},
        {"commas read with ;", "a,b,\"c;d\"\r\n1,2.5,3\r\n", semicolon, true, ',', 3, 2, '.',
         "2.5"},
        // A few ragged lines: 8 of 10 are even.
        {"ragged lines", ragged, comma, true, ';', 3, 10},
        {"too ragged", "a;b;c\r\nd;e;f\r\ng;h\r\ni\r\n", comma, false},
        {"right with ;", "Item;Jan;Feb\r\nRent;800;800\r\nFood;312,5;298,75\r\n", semicolon, false},
        // Decimal commas in every line: "," is as even as the ";" in use.
        {"numbers alike under both", "1,5;2,5\r\n3,5;4,5\r\n", semicolon, false},
        {"semicolons in a few texts", "Name,Note\r\nBob,see a; b\r\nAnn,x;y;z\r\nCid,w\r\n", comma,
         false},
        {"semicolons in quoted texts", "\"a;b\",c\r\n\"d;e\",f\r\n\"g;h\"\r\n", comma, false},
        // The tool's own output: every text quoted, rows of any length.
        {"written by the converter",
         "\"a;b\",\"c\td\",\"e|f\"\r\n\"x;y\"\r\n,\"p;q|r\"\r\n\"1;2\",\"3;4\"\r\n\r\n\"s|t\",\"u|"
         "v\"\r\n",
         comma, false},
        {"one line", "Item;Jan\r\n", comma, true, ';', 2, 1},
        {"one column", "Paris\r\nRome\r\n", comma, false},
    };
    ExpectGuesses(cases);
}

TEST(InputChecksTest, GuessListSeparatorReadsOnlyTheStartOfALargeFile) {
    TempDir dir;
    // Lines of 3 fields, each line 1000 bytes: the lines after the start are not read, and
    // the one cut by the end of what was read does not count.
    const std::string field(498, 'x');
    // 998 characters, 1000 with the line end. The closing ";" adds an empty third field, which
    // counts.
    const std::string line = field + ";" + field + ";";
    WriteFileBytes(dir.File("long.csv"), CsvLines(kSheetRows, [&](int) { return line; }));
    std::optional<SeparatorGuess> guess =
        GuessListSeparator(dir.File("long.csv"), Separators{',', '.'});
    ASSERT_TRUE(guess.has_value());
    EXPECT_EQ(guess->fields, 3);
    // 32768 / 1000 gives 32 whole lines. The 33rd is cut after 768 bytes and left out, so the last
    // line is 32 and all the lines counted are even.
    EXPECT_EQ(guess->lastLine, static_cast<int>(kSeparatorCheckBytes / (line.size() + 2)));
    EXPECT_EQ(guess->cut.evenLines, guess->lastLine);

    // A first line longer than what is read counts, as the only one.
    std::string wide;
    while (wide.size() <= kSeparatorCheckBytes) {
        wide += field + ";";
    }
    WriteFileBytes(dir.File("wide.csv"), wide + "\r\n" + wide + "\r\n");
    guess = GuessListSeparator(dir.File("wide.csv"), Separators{',', '.'});
    ASSERT_TRUE(guess.has_value());
    EXPECT_EQ(guess->lastLine, 1);
    EXPECT_FALSE(GuessListSeparator(dir.File("missing.csv"), Separators{',', '.'}).has_value());
}

// Compares whole messages, so a change of wording in the warning has to be made here too.
TEST(InputChecksTest, SeparatorWarningNamesTheSeparatorAndTheDecimalSymbol) {
    struct Case {
        std::string name;
        std::string csv;
        Separators inUse;
        std::string warning;  // empty for none
    };
    // The words depend on how the separator in use cuts the lines. If it leaves them one clean
    // field each, the warning begins with their range; if it cuts some, or has quotation marks out
    // of place, it gives the counts for both separators. The decimal symbol is named when the
    // numbers show another than the one in use, or when the new list separator would equal it:
    // going from ";" and "," to "," calls for '.'. With "|" and "," in use and "1,5" in the file,
    // the symbol is right already and is not mentioned.
    const Case cases[] = {
        {"decimal commas",
         "Item;Jan;Feb\r\nRent;800;800\r\nFood;312,5;298,75\r\n",
         {',', '.'},
         "warning: the list separator seems to be \";\", not \",\": \";\" cuts 3 of the 3 cell "
         "lines that hold anything into 3 fields each, \",\" only 1 of them into one number of "
         "two or more fields: convert with --list-separator ';' --decimal-symbol ',' (its fields "
         "hold numbers such as \"312,5\")"},
        {"quoted texts",
         "\"Name\";\"Jan\"\r\n\"Rent\";800\r\n",
         {',', '.'},
         "warning: the list separator seems to be \";\", not \",\": \";\" cuts 2 of the 2 cell "
         "lines that hold anything into 2 fields each, \",\" none of them into two or more "
         "fields with the quotation marks in place: convert with --list-separator ';'"},
        // The separator in use for decimals: "," then needs another decimal symbol.
        {"commas read with ;",
         "a,b\r\nc,d\r\n",
         {';', ','},
         "warning: lines 1 to 2 are one field each under the list separator \";\", while \",\" "
         "cuts each into 2 fields: convert with --list-separator ',' --decimal-symbol '.'"},
        {"decimal points read with ;",
         "a\tb\r\n1.5\t2\r\n",
         {';', ','},
         "warning: lines 1 to 2 are one field each under the list separator \";\", while tab "
         "cuts each into 2 fields: convert with --list-separator tab --decimal-symbol '.' (its "
         "fields hold numbers such as \"1.5\")"},
        {"decimal commas read with | and ,",
         "a;b\r\n1,5;2\r\n",
         {'|', ','},
         "warning: lines 1 to 2 are one field each under the list separator \"|\", while \";\" "
         "cuts each into 2 fields: convert with --list-separator ';'"},
        {"right", "a,b\r\n", {',', '.'}, ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.File("in.csv"), c.csv);
        // value_or("") makes the absence of a warning equal to the empty text of the last row.
        EXPECT_EQ(SeparatorWarning(dir.File("in.csv"), c.inUse).value_or(""), c.warning);
    }
}

}  // namespace
}  // namespace tabrel

namespace tabrel {
namespace {

// A workbook is told by the first four bytes of a zip archive alone, written here by hand:
// "P", "K", 03, 04. Other zip records ("PK" 05 06 ends an empty archive, "PK" 01 02 is a
// directory entry) start no archive.
TEST(InputChecksTest, AWorkbookStartsWithTheZipSignature) {
    struct Case {
        std::string start;
        bool workbook;
    };
    // The four bytes must match exactly and stand first: lower-case letters, a byte order mark
    // before them or a start of three bytes give false. What follows them is not looked at.
    const Case cases[] = {
        {std::string("\x50\x4B\x03\x04", 4), true},
        {std::string("PK\x03\x04\x14\x00\x00\x00", 8), true},
        {"PK\x03", false},
        {"PK\x05\x06", false},
        {"PK\x01\x02", false},
        {"pk\x03\x04", false},
        {"\xEF\xBB\xBFPK\x03\x04", false},
        {"P", false},
        {"", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The starts hold NUL and other unprintable bytes, which PrintToString shows as escapes.
        SCOPED_TRACE(::testing::PrintToString(c.start));
        EXPECT_EQ(StartsAsWorkbook(c.start), c.workbook);
        // The same bytes go through a file as well, so that the two functions cannot drift apart.
        WriteFileBytes(dir.File("start"), c.start);
        EXPECT_EQ(IsWorkbookFile(dir.File("start")), c.workbook);
    }
}

// The start of a zip archive whose first entry, stored, is name holding data.
std::string ZipStart(const std::string& name, const std::string& data) {
    // Two bytes, the low one first, as zip stores its numbers.
    auto le16 = [](size_t v) { return testing::Bytes({uint32_t(v), uint32_t(v >> 8)}); };
    // The local file header in order: version 20, flags, method 0 (stored), time, date, a checksum
    // left at 0, the two sizes (equal, as nothing is compressed), the length of the name and that
    // of the extra field. That makes 30 bytes, so the name starts at offset 30 and the data right
    // after it. The checksum does not match the data, so a recognizer that verified it would break
    // these rows.
    return std::string(kZipSignature) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0) +
           testing::Le32(0) + testing::Le32(uint32_t(data.size())) +
           testing::Le32(uint32_t(data.size())) + le16(name.size()) + le16(0) + name + data;
}

// Checks each format by a start just long enough to tell it, next to texts and spreadsheets that
// begin alike and must give nothing.
TEST(InputChecksTest, FilesOfOtherProgramsAreToldByTheirFirstBytes) {
    struct Case {
        const char* name;
        std::string start;
        const char* file;  // the file's name
        const char* what;  // the start of ForeignFile::what; nullptr: not foreign
    };
    // The length is given because a string made from the literal alone would end at the first NUL
    // and lose the four zero bytes after the signature.
    const std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12);
    // The same compound start gives three answers, by the ending of the file name: .xls, .DOC in
    // capitals, or none that helps. "BZh9,1,2" and "BMW,Audi" share the first letters of bzip2 and
    // BMP but lack the bytes that must follow. The line end in the name "a\nb" has to appear as
    // \x0A, so that a name from an archive cannot break the message. The archive cut to 32 bytes
    // holds two of the eight characters of its first name, too little to judge by.
    const Case cases[] = {
        {"Excel 97-2003", compound, "q1.xls", "an Excel 97-2003 workbook (.xls)"},
        {"Word 97-2003", compound, "letter.DOC", "a Word 97-2003 document (.doc"},
        {"compound file of any name", compound, "-", "an Excel 97-2003 workbook (.xls) or"},
        {"gzip", "\x1F\x8B\x08\x00", "a.csv.gz", "a gzip file"},
        {"bzip2", "BZh91AY&SY\x01", "a.bz2", "a bzip2 file"},
        {"text starting as bzip2's name", "BZh9,1,2\r\n", "a.csv", nullptr},
        {"xz",
         std::string("\xFD"
                     "7zXZ\0\0",
                     7),
         "a.xz", "an xz file"},
        {"7-Zip", "7z\xBC\xAF\x27\x1C\0", "a.7z", "a 7-Zip archive"},
        {"zstd", "\x28\xB5\x2F\xFD", "a.zst", "a zstd file"},
        {"PDF", "%PDF-1.7\n", "a.pdf", "a PDF document"},
        {"PNG", "\x89PNG\r\n\x1A\n", "a.png", "a PNG image"},
        {"JPEG", "\xFF\xD8\xFF\xE0", "a.jpg", "a JPEG image"},
        {"GIF", "GIF89a\x01\x00", "a.gif", "a GIF image"},
        {"GIF 87", "GIF87a", "a.gif", "a GIF image"},
        {"TIFF", std::string("II*\0", 4), "a.tif", "a TIFF image"},
        {"WebP", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "a.webp", "a WebP image"},
        {"BMP", std::string("BM\x3A\0\0\0\0\0\0\0", 10), "a.bmp", "a BMP image"},
        {"text starting BM", "BMW,Audi\r\n", "cars.csv", nullptr},
        {"zip of a CSV file", ZipStart("data.csv", "a,b"), "data.zip",
         "a zip archive that holds no workbook (its first file is data.csv)"},
        {"zip entry shown safely", ZipStart("a\nb", "x"), "x.zip",
         "a zip archive that holds no workbook (its first file is a\\x0Ab)"},
        {"Numbers", ZipStart("Index/Document.iwa", "x"), "Budget.numbers",
         "an Apple Numbers document"},
        {"OpenDocument text", ZipStart("mimetype", "application/vnd.oasis.opendocument.text"),
         "a.odt", "an OpenDocument text document (.odt), not a spreadsheet"},
        {"flat OpenDocument",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<office:document xmlns:office=\"urn\">",
         "budget.fods", "a flat OpenDocument file (.fods"},
        {"flat OpenDocument after a byte order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?><office:document office:version=\"1.3\">", "-",
         "a flat OpenDocument file (.fods"},
        {"text starting as XML", "<?xml,a\r\n<office,b\r\n", "a.csv", nullptr},
        // Workbooks, whatever program wrote them, and CSV text.
        {"workbook, content types first", ZipStart("[Content_Types].xml", "<"), "a.xlsx", nullptr},
        {"workbook, relationships first", ZipStart("_rels/.rels", "<"), "a.xlsx", nullptr},
        {"workbook, properties first", ZipStart("docProps/app.xml", "<"), "a.xlsx", nullptr},
        {"workbook, worksheet first", ZipStart("xl/worksheets/sheet1.xml", "<"), "a", nullptr},
        {"OpenDocument spreadsheet",
         ZipStart("mimetype", "application/vnd.oasis.opendocument.spreadsheet"), "a.ods", nullptr},
        {"zip cut before its first name", ZipStart("data.csv", "").substr(0, 32), "-", nullptr},
        {"CSV text", "\"a\",\"b\"\r\n", "a.csv", nullptr},
        {"empty", "", "a.csv", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ForeignFile> foreign = RecognizeForeignFile(c.start, c.file);
        // Rows without an expected text must not be recognized at all. The continue keeps them
        // from the assertion below, which would end the test.
        if (c.what == nullptr) {
            EXPECT_FALSE(foreign.has_value()) << foreign->what;
            continue;
        }
        ASSERT_TRUE(foreign.has_value());
        EXPECT_TRUE(foreign->what.starts_with(c.what)) << foreign->what;
        // The words of the fix are left open here; it only must not be empty.
        EXPECT_FALSE(foreign->fix.empty());
    }
}

}  // namespace
}  // namespace tabrel

#include "cli/input_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/cli_test_support.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;

// The bytes the checks read at a time.
constexpr size_t kChunk = 64 * 1024;

TEST(InputChecksTest, ScanUtf8TellsAsciiUtf8AndOtherBytesApart) {
    using Kind = Utf8Scan::Kind;
    struct Case {
        std::string name;
        std::string bytes;
        Kind kind;
        int line;  // of the first byte beyond ASCII, for kUtf8
    };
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
    EXPECT_EQ(ScanUtf8(dir.File("missing.csv")).kind, Kind::kAscii);
}

TEST(InputChecksTest, ByteOrderMarkOnlyAtTheStart) {
    TempDir dir;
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
    struct Case {
        std::string name;
        std::string csv;
        Separators inUse;
        bool found;
        char separator = ',';
        int fields = 0;
        int lastLine = 0;
    };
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
        // The character after a closing quotation mark ends the field, whatever it is.
        {"quoted fields", "\"a\";\"b\"\r\n", comma, false},
        {"text", "one\r\ntwo\r\n", comma, false},
        {"empty", "", comma, false},
        {"unmatched quotation mark", "\"a;b\r\n", comma, false},
        // Only the cell lines count: the fixed lines below them are read with other rules.
        {"lines below 254",
         CsvLines(254, [](int) { return std::string("a;b"); }) + "=1/0;=2/0;=3/0\r\nx\r\n", comma,
         true, ';', 2, 254},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.File("in.csv"), c.csv);
        std::optional<SeparatorGuess> guess = GuessListSeparator(dir.File("in.csv"), c.inUse);
        ASSERT_EQ(guess.has_value(), c.found);
        if (guess) {
            EXPECT_EQ(guess->separator, c.separator);
            EXPECT_EQ(guess->fields, c.fields);
            EXPECT_EQ(guess->lastLine, c.lastLine);
        }
    }
}

}  // namespace
}  // namespace tabrel

// The copy's watch of the CSV lines against the reader itself: on every input, the lines it
// counts are the reader's, and it stops where the reader stops on a quotation mark.
#include "cli/csv_line_watch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/sheet_csv.h"
#include "platform/file.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

// What the reader makes of csv: the lines it reads while bytes follow, and whether it stopped
// on a quotation mark out of place.
struct ReaderLines {
    uint64_t lines = 0;
    bool unmatched = false;
};

ReaderLines ReadLines(const std::string& path, char separator) {
    InputFile in;
    EXPECT_TRUE(in.Open(path.c_str()));
    CsvScanner scanner(in, Separators{separator, separator == '.' ? ',' : '.'});
    ReaderLines read;
    while (scanner.BytesFollow()) {
        const CsvScanner::Result result = scanner.NextLine();
        if (result == CsvScanner::Result::kUnmatchedQuote) {
            read.unmatched = true;
            break;
        }
        if (result != CsvScanner::Result::kLine) {
            break;
        }
        ++read.lines;
    }
    return read;
}

TEST(CsvLineWatchTest, CountsTheLinesTheReaderReads) {
    testing::TempDir dir;
    const std::string path = dir.File("in.csv");
    std::mt19937 rng(28);
    // The bytes that mean something to the reader, and a plain one.
    const std::string alphabet = std::string("\",;a\r\n", 6) + std::string(1, '\0');
    for (int round = 0; round < 6000; ++round) {
        std::string csv;
        const size_t length = rng() % 24;
        for (size_t i = 0; i < length; ++i) {
            csv += alphabet[rng() % alphabet.size()];
        }
        const char separator = round % 2 == 0 ? ',' : ';';
        SCOPED_TRACE(::testing::PrintToString(csv) + " with " + separator);
        testing::WriteFileBytes(path, csv);
        const ReaderLines read = ReadLines(path, separator);
        CsvLineWatch watch(CsvReading{separator, false});
        // In pieces of one byte too, as a pipe may give them.
        CsvLineWatch bytewise(CsvReading{separator, false});
        const size_t taken = watch.Take(csv);
        size_t takenBytewise = 0;
        for (size_t i = 0; i < csv.size() && !bytewise.done(); ++i) {
            takenBytewise += bytewise.Take(csv.substr(i, 1));
        }
        EXPECT_EQ(taken, takenBytewise);
        EXPECT_EQ(watch.lines(), bytewise.lines());
        if (watch.done() || read.unmatched) {
            // Stopped on a field across lines closed by another byte, or a field still open at
            // the end, which the watch cannot tell from one that goes on.
            EXPECT_TRUE(read.unmatched);
            EXPECT_EQ(watch.lines(), read.lines);
            EXPECT_TRUE(watch.done() || watch.lineOpen());
            continue;
        }
        EXPECT_EQ(taken, csv.size());
        EXPECT_EQ(watch.lines() + (watch.lineOpen() ? 1 : 0), read.lines);

        // Without the separator it counts no line that the reader does not.
        CsvLineWatch unknown(CsvReading{std::nullopt, false});
        unknown.Take(csv);
        EXPECT_FALSE(unknown.done());
        EXPECT_LE(unknown.lines(), watch.lines());
    }
}

TEST(CsvLineWatchTest, StopsAtTheReadersLimits) {
    struct Case {
        const char* name;
        std::string line;  // repeated
        CsvReading reading;
        uint64_t lines;  // per line
    };
    const Case cases[] = {
        {"quoted texts", "\"a\"\n", {',', false}, 1},
        {"the tool's own lines", "\"a\",\"b\"\r\n", {',', false}, 1},
        {"a text across two lines", "\"p\r\nq\";\"r\"\r\n", {';', false}, 1},
        {"read as UTF-8", "\"\xC3\xA9\",\"b\"\r\n", {',', true}, 1},
        {"a separator beyond ASCII", "\"a\"\xA7\"b\"\r\n", {'\xA7', false}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CsvLineWatch watch(c.reading);
        std::string piece;
        while (piece.size() < 64 * 1024) {
            piece += c.line;
        }
        uint64_t taken = 0;
        for (int i = 0; i < 1'000'000 && !watch.done(); ++i) {
            taken += watch.Take(piece);
        }
        ASSERT_TRUE(watch.done());
        // One byte past the last line end of the most lines.
        EXPECT_EQ(taken, kCsvMostLines / c.lines * c.line.size() + 1);
    }
    // A quoted field that never closes, whether the separator is known or not.
    for (std::optional<char> separator : {std::optional<char>(','), std::optional<char>()}) {
        CsvLineWatch open(CsvReading{separator, false});
        uint64_t taken = open.Take("a,\"");
        const std::string text(64 * 1024, 'x');
        while (!open.done() && taken < 4 * kCsvCopyLineLimit) {
            taken += open.Take(text);
        }
        EXPECT_TRUE(open.done());
        EXPECT_EQ(taken, kCsvCopyLineLimit + 1);
    }
    // A byte order mark is no part of the first field: its quotation mark opens it.
    CsvLineWatch marked(CsvReading{',', true});
    marked.Take("\xEF\xBB\xBF\"a\nb\"\n");
    EXPECT_EQ(marked.lines(), 1u);
    CsvLineWatch unmarked(CsvReading{',', false});
    unmarked.Take("\xEF\xBB\"a\nb\"\n");
    EXPECT_EQ(unmarked.lines(), 2u);  // a quotation mark inside an unquoted field
}

}  // namespace
}  // namespace tabrel

#include "engine/sheet_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using Fields = std::vector<std::string>;

constexpr Separators kComma{',', '.'};
constexpr Separators kSemicolon{';', ','};

struct SplitCase {
    const char* name;
    std::string line;
    Separators separators;
    int result;
    Fields fields;
};

class SplitCsvLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCsvLineTest, CutsTheLineIntoFields) {
    const SplitCase& c = GetParam();
    Fields fields;
    EXPECT_EQ(SplitCsvLine(c.line, fields, c.separators), c.result);
    EXPECT_EQ(fields, c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCsvLineTest,
    ::testing::Values(
        SplitCase{
            "EmptyAndQuotedFieldsTrailingSeparator", "a,,\"b,c\",", kComma, 2, {"a", "", "b,c"}},
        SplitCase{"RegionalSeparatorsMapToInternal", "1,5;\"x;y\"", kSemicolon, 2, {"1.5", "x,y"}},
        SplitCase{"DoubledQuotesStandForOne", "\"say \"\"hi\"\"\"", kComma, 1, {"say \"hi\""}},
        SplitCase{"TwoQuotesAreAnEmptyField", "\"\",x", kComma, 1, {"", "x"}},
        SplitCase{"FourQuotesHoldOneQuote", "\"\"\"\"", kComma, 1, {"\""}},
        SplitCase{
            "CharacterAfterClosingQuoteIsConsumed", "\"ab\"cd,e", kComma, 3, {"ab", "d", "e"}},
        SplitCase{"SpaceBeforeQuoteKeepsFieldUnquoted", " \"a\",b", kComma, 2, {" \"a\"", "b"}},
        SplitCase{"SeparatorsOnly", ",,,", kComma, 0, {}},
        SplitCase{"EmptyLine", "", kComma, 0, {}},
        SplitCase{"NulHidesTheRest", std::string("a,b\0,c", 6), kComma, 2, {"a", "b"}},
        SplitCase{"LineFeedInsideQuotes", "\"two\nlines\",z", kComma, 2, {"two\nlines", "z"}},
        SplitCase{"UnclosedQuote", "x,\"abc", kComma, kSplitUnmatchedQuote, {"x"}},
        SplitCase{
            "DoubledQuoteAtEndIsNoClosingQuote", "\"ab\"\"", kComma, kSplitUnmatchedQuote, {}},
        SplitCase{"MiddleEmptyFieldsKeepPositions", ",,c,,e,,", kComma, 2, {"", "", "c", "", "e"}}),
    [](const ::testing::TestParamInfo<SplitCase>& p) { return std::string(p.param.name); });

TEST(SplitCsvLineTest, DecimalSymbolIsMappedBeforeListSeparator) {
    // With "." as list separator and "," as decimal symbol: the decimal symbol becomes "."
    // first, and then every ".", the new ones too, becomes ",".
    Fields fields;
    EXPECT_EQ(SplitCsvLine("\"1,5.x\"", fields, Separators{'.', ','}), 1);
    EXPECT_EQ(fields, Fields{"1,5,x"});
}

TEST(SplitCsvLineTest, LongLineOfManyQuotedFieldsKeepsEveryField) {
    std::string line;
    Fields expected;
    for (int i = 0; i < 254; ++i) {
        line += "\"f" + std::to_string(i) + "\",";
        expected.push_back("f" + std::to_string(i));
    }
    Fields fields;
    EXPECT_EQ(SplitCsvLine(line, fields, kComma), 254);
    EXPECT_EQ(fields, expected);
}

TEST(CodedNumberTest, RecognisesAndReadsCodedNumbers) {
    struct Case {
        const char* text;
        bool coded;
        int32_t value;
    };
    const Case cases[] = {
        {"=5/0", true, 5},
        {"=-12/0", true, -12},
        {"=/0", false, 0},
        {"5/0", false, 0},
        {"=5/1", false, 0},
        {"=x/0", true, 0},
        {"= \t+7/0", true, 7},
        {"=3840/0", true, 3840},
        {"=12ab/0", true, 12},
        {"=2147483647/0", true, 2147483647},
        {"=-2147483648/0", true, INT32_MIN},
        {"=99999999999/0", true, INT32_MAX},
        {"=-99999999999/0", true, INT32_MIN},
    };
    // ReadCodedNumber gives the two answers at once, by a shorter way for the usual form.
    auto expectRead = [](const Case& c) {
        int32_t value = 0;
        EXPECT_EQ(ReadCodedNumber(c.text, value), c.coded);
        if (c.coded) {
            EXPECT_EQ(value, c.value);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsCodedNumber(c.text), c.coded);
        expectRead(c);
        if (c.coded) {
            EXPECT_EQ(CodedNumberValue(c.text), c.value);
            if (c.value != 0 && std::string(c.text).find_first_of(" +ab9") == std::string::npos) {
                EXPECT_EQ(FormatCodedNumber(c.value), c.text);
            }
        }
    }
    // Other forms than the writer gives: leading zeros count for nothing, however many, digits
    // beyond the 32-bit range hold the number at its end, and the digits run up to the first
    // other character wherever it stands.
    const Case longForms[] = {
        {"=000000000000000000000000012/0", true, 12},
        {"=-00000000000000000000002147483648/0", true, INT32_MIN},
        {"=0000000001/0", true, 1},
        {"=-0000000001/0", true, -1},
        {"=999999999/0", true, 999999999},
        {"=-999999999/0", true, -999999999},
        {"=1000000000/0", true, 1000000000},
        {"=123456789/00", false, 123456789},
        {"=12345", false, 12345},
        {"=1234/5", false, 1234},
        {"=-/0", true, 0},
        {"=1-2/0", true, 1},
        {"=1234567890123456789012/0", true, INT32_MAX},
    };
    for (const Case& c : longForms) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsCodedNumber(c.text), c.coded);
        EXPECT_EQ(CodedNumberValue(c.text), c.value);
        expectRead(c);
    }
    EXPECT_EQ(FormatCodedNumber(INT32_MIN), "=-2147483648/0");
}

// Reads every line of bytes with the line reader.
std::vector<std::string> ReadLines(const std::string& bytes, char separator = ',') {
    testing::TempDir dir;
    testing::WriteFileBytes(dir.File("in.csv"), bytes);
    InputFile in;
    EXPECT_TRUE(in.Open(dir.File("in.csv").c_str()));
    CsvLineReader reader(in, separator);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line) == CsvLineReader::Result::kLine) {
        lines.push_back(line);
    }
    EXPECT_EQ(reader.ReadLine(line), CsvLineReader::Result::kEnd);
    return lines;
}

TEST(CsvLineReaderTest, EachKindOfLineEndEndsALine) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(ReadLines(""), Lines{});
    EXPECT_EQ(ReadLines("a"), Lines{"a"});
    EXPECT_EQ(ReadLines("a\r\n"), (Lines{"a", ""}));
    EXPECT_EQ(ReadLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(ReadLines("\r\n\r\n"), (Lines{"", "", ""}));
    EXPECT_EQ(ReadLines("a\n\rb"), (Lines{"a", "", "b"}));
}

TEST(CsvLineReaderTest, LineEndsInsideQuotesBelongToTheField) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(ReadLines("\"x\r\ny\",\"p\rq\",\"m\nn\"\r\nnext"),
              (Lines{"\"x\ny\",\"p\nq\",\"m\nn\"", "next"}));
    // Quotation marks that do not open a field do not hide line ends.
    EXPECT_EQ(ReadLines("a\"b\r\nc"), (Lines{"a\"b", "c"}));
    EXPECT_EQ(ReadLines("\"ab\"cd\r\ne"), (Lines{"\"ab\"cd", "e"}));
    // The character after a closing quotation mark is consumed as a separator, so a quotation
    // mark right after it opens the next field.
    EXPECT_EQ(ReadLines("\"ab\"c\"d\r\ne\""), (Lines{"\"ab\"c\"d\ne\""}));
    // A doubled quotation mark keeps the field open; the one after the closing mark does not.
    EXPECT_EQ(ReadLines("\"a\"\"\nb\"\n\"c\"\nd"), (Lines{"\"a\"\"\nb\"", "\"c\"", "d"}));
    // A field opened after a ";" separator, read with ";" as list separator.
    EXPECT_EQ(ReadLines("x;\"1\n2\"\r\ny", ';'), (Lines{"x;\"1\n2\"", "y"}));
    EXPECT_EQ(ReadLines("x,\"1\n2\"\r\ny", ';'), (Lines{"x,\"1", "2\"", "y"}));
    // A field across lines closed by a mark and then a separator, a line end or the end.
    EXPECT_EQ(ReadLines("\"a\nb\",c\n\"d\ne\"\r\n\"f\ng\""),
              (Lines{"\"a\nb\",c", "\"d\ne\"", "\"f\ng\""}));
}

TEST(CsvLineReaderTest, NulEndsQuoteTrackingForTheRestOfTheLine) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(ReadLines(std::string("\"a\0b\r\nc", 7)), (Lines{std::string("\"a\0b", 4), "c"}));
}

// The reader takes the file in chunks of 64 KiB: a CR LF, in a field or between lines, that
// straddles a chunk's end is still one line end, and a field runs on into the next chunk.
TEST(CsvLineReaderTest, LineEndsAndFieldsAcrossTheReadersChunks) {
    using Lines = std::vector<std::string>;
    const std::string filler(100, 'a');
    for (size_t at = 65530; at <= 65540; ++at) {
        SCOPED_TRACE("CR at " + std::to_string(at));
        // Lines of filler up to a last line of 10 to 111 bytes whose CR stands at offset at.
        size_t lines = (at - 10) / (filler.size() + 2);
        std::string head;
        for (size_t i = 0; i < lines; ++i) {
            head += filler + "\r\n";
        }
        std::string last(at - head.size(), 'b');
        Lines expected(lines, filler);

        Lines plain = expected;
        plain.push_back(last);
        plain.push_back("next");
        EXPECT_EQ(ReadLines(head + last + "\r\nnext"), plain);

        // The same bytes inside a quoted field: the CR LF is one line feed of its text.
        std::string quoted = "\"" + last.substr(1);
        Lines inField = expected;
        inField.push_back(quoted + "\nmore\"");
        inField.push_back("next");
        EXPECT_EQ(ReadLines(head + quoted + "\r\nmore\"\r\nnext"), inField);
    }
}

// What the reader makes of a file: the lines up to where it stops, the line of the file each
// begins on, how it stops, and the line of the file it names when it stops on a fault.
struct ReadOutcome {
    std::vector<std::string> lines;
    std::vector<uint64_t> startLines;
    CsvLineReader::Result last = CsvLineReader::Result::kEnd;
    uint64_t faultLine = 0;
    bool operator==(const ReadOutcome&) const = default;
};

ReadOutcome ReadAll(const std::string& bytes) {
    testing::TempDir dir;
    testing::WriteFileBytes(dir.File("in.csv"), bytes);
    InputFile in;
    EXPECT_TRUE(in.Open(dir.File("in.csv").c_str()));
    CsvLineReader reader(in, ',');
    ReadOutcome outcome;
    std::string line;
    for (;;) {
        CsvLineReader::Result result = reader.ReadLine(line);
        if (result != CsvLineReader::Result::kLine) {
            outcome.last = result;
            if (result == CsvLineReader::Result::kUnmatchedQuote) {
                outcome.faultLine = reader.quoteLine();
            } else if (result == CsvLineReader::Result::kTooLong) {
                outcome.faultLine = reader.startLine();
            }
            return outcome;
        }
        outcome.lines.push_back(line);
        outcome.startLines.push_back(reader.startLine());
    }
}

std::ostream& operator<<(std::ostream& os, const ReadOutcome& o) {
    os << "lines";
    for (size_t i = 0; i < o.lines.size(); ++i) {
        os << " [" << o.startLines[i] << "] '" << o.lines[i] << "'";
    }
    return os << ", last " << static_cast<int>(o.last) << " at " << o.faultLine;
}

// A field that spans a line end must end for certain at its closing mark; otherwise a missing
// mark would move every later line of the sheet up. A field on one line keeps the loose rule.
TEST(CsvLineReaderTest, FieldsAcrossLinesMustCloseCleanlyAndFaultsNameTheirLine) {
    using R = CsvLineReader::Result;
    struct Case {
        const char* name;
        std::string bytes;
        ReadOutcome expected;
    };
    const Case cases[] = {
        {"every kind of line end counts one line",
         "a\rb\nc\r\nd",
         {{"a", "b", "c", "d"}, {1, 2, 3, 4}, R::kEnd, 0}},
        {"one-line field: the character after the mark is consumed",
         "\"ab\"cd\r\ne",
         {{"\"ab\"cd", "e"}, {1, 2}, R::kEnd, 0}},
        {"field across lines closed by a separator",
         "x\r\n\"a\r\nb\",c\r\nd",
         {{"x", "\"a\nb\",c", "d"}, {1, 2, 4}, R::kEnd, 0}},
        {"field across lines closed by a doubled mark and a separator",
         "\"a\n\"\"b\"\"\",x",
         {{"\"a\n\"\"b\"\"\",x"}, {1}, R::kEnd, 0}},
        {"field across lines closed at the end of the file",
         "\"a\nb\"",
         {{"\"a\nb\""}, {1}, R::kEnd, 0}},
        {"field across lines closed by text",
         "a\r\n\"b\r\nc\"d,e\r\nf",
         {{"a"}, {1}, R::kUnmatchedQuote, 2}},
        {"field across lines closed by a NUL",
         std::string("\"b\nc\"\0", 6),
         {{}, {}, R::kUnmatchedQuote, 1}},
        {"field open at the end of the file",
         "a\r\nb\r\n\"c\r\nd\r\n",
         {{"a", "b"}, {1, 2}, R::kUnmatchedQuote, 3}},
        {"field on one line open at the end of the file", "\"c", {{}, {}, R::kUnmatchedQuote, 1}},
        {"the open field is named, not the line it belongs to",
         "\"a\nb\",\"c\nd",
         {{}, {}, R::kUnmatchedQuote, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadAll(c.bytes), c.expected) << c.name;
    }
}

TEST(CsvLineReaderTest, LongestLineFitsOneMoreIsTooLongAlsoWithAFieldOpen) {
    using R = CsvLineReader::Result;
    const std::string longest(kCsvMaxLineLength, 'x');
    ReadOutcome fits = ReadAll("a\r\n" + longest + "\r\nb");
    EXPECT_EQ(fits.lines.size(), 3u);
    EXPECT_EQ(fits.last, R::kEnd);
    EXPECT_EQ(ReadAll("a\r\n" + longest + "x\r\n").faultLine, 2u);
    EXPECT_EQ(ReadAll("a\r\n" + longest + "x\r\n").last, R::kTooLong);
    // A quoted field still open at the limit makes the line too long, whether or not it would
    // close further on: nothing after the limit is read.
    for (const std::string& rest : {std::string(), std::string("\"\r\n")}) {
        ReadOutcome open = ReadAll("a\r\nb,\"\r\n" + std::string(kCsvMaxLineLength, 'x') + rest);
        EXPECT_EQ(open.last, R::kTooLong);
        EXPECT_EQ(open.faultLine, 2u);
    }
    // Open at the end of the file within the limit: a missing quotation mark, named where the
    // field opens.
    ReadOutcome open = ReadAll("a\r\nb,\"\r\n" + std::string(kCsvMaxLineLength - 9, 'x'));
    EXPECT_EQ(open.last, R::kUnmatchedQuote);
    EXPECT_EQ(open.faultLine, 2u);
}

TEST(SplitCsvLineTest, NotesTheShapesTheWriterNeverWrites) {
    struct Case {
        const char* line;
        char separator;
        size_t strayField, strayOffset, afterField, afterOffset;
    };
    const Case cases[] = {
        {"\"a\",\"b\"", ',', 0, 0, 0, 0},     {"a,b c,,d", ',', 0, 0, 0, 0},
        {"\"a\"\"b\"", ',', 0, 0, 0, 0},      {"a\"b,c", ',', 1, 1, 0, 0},
        {"x,,c\"", ',', 3, 4, 0, 0},          {"x,\"ab\"cd,e", ',', 0, 0, 2, 6},
        {"\"ab\",x", ';', 0, 0, 1, 4},  // "," is no separator here
        {"a\"b,\"c\"d,e\"", ',', 1, 1, 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> fields;
        CsvLineFlaws flaws;
        std::vector<std::string> plain;
        Separators separators{c.separator, c.separator == ';' ? ',' : '.'};
        EXPECT_EQ(SplitCsvLine(c.line, fields, separators, flaws),
                  SplitCsvLine(c.line, plain, separators));
        EXPECT_EQ(fields, plain);
        EXPECT_EQ(flaws.strayQuoteField, c.strayField);
        EXPECT_EQ(flaws.strayQuoteOffset, c.strayOffset);
        EXPECT_EQ(flaws.textAfterQuoteField, c.afterField);
        EXPECT_EQ(flaws.textAfterQuoteOffset, c.afterOffset);
    }
}

// Runs the writer over a fresh file and returns the bytes it wrote.
template <typename Body>
std::string Written(const Separators& separators, Body body) {
    testing::TempDir dir;
    std::string path = dir.File("out.csv");
    {
        ReplacementFile out;
        EXPECT_TRUE(out.Create(path.c_str()));
        SheetCsvWriter writer(out, separators);
        body(writer);
        out.Commit();
    }
    return testing::ReadFileBytes(path);
}

std::string LineEnds(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += "\r\n";
    }
    return s;
}

TEST(SheetCsvWriterTest, WritesCellsFixedLinesAndAttributes) {
    AttributeGrid attributes(kNoAttribute);
    attributes.at(1, 1) = 3840;
    attributes.at(1, 3) = 3840;
    attributes.at(3, 2) = 3840;
    std::string bytes = Written(kComma, [&](SheetCsvWriter& w) {
        w.WriteCell(1, 1, "a");
        w.WriteCell(1, 3, "c");
        w.WriteCell(3, 2, "x");
        w.FinishCellLines();
        w.WriteRecord2Line(std::vector<SheetEntry>{{3, 5}});
        w.WriteSheetLine(0, 6, -7);
        w.WriteRecord1Line(std::vector<SheetEntry>{{200, -56}});
        w.WriteAttributeLines(attributes, 3);
    });
    std::string expected = "\"a\",,\"c\"\r\n\r\n,\"x\"" + LineEnds(252) + ",,=5/0\r\n" +
                           "=0/0,=6/0,=-7/0\r\n" + std::string(199, ',') + "=-56/0\r\n\r\n" +
                           "=3840/0,,=3840/0,\r\n\r\n,=3840/0,\r\n";
    EXPECT_EQ(bytes, expected);
}

TEST(SheetCsvWriterTest, MapsSeparatorsQuotesAndLineFeedsOfTexts) {
    std::string bytes = Written(kSemicolon, [](SheetCsvWriter& w) {
        w.WriteCell(1, 1, "=SUM(A1,B1)*1.5");
        w.WriteCell(1, 2, "say \"hi\"\nbye");
        w.WriteCell(1, 3, "");
    });
    EXPECT_EQ(bytes, "\"=SUM(A1;B1)*1,5\";\"say \"\"hi\"\"\r\nbye\";\"\"");
}

TEST(SheetCsvWriterTest, RepeatedAndEarlierCellsStayOnTheCurrentLine) {
    std::string bytes = Written(kComma, [](SheetCsvWriter& w) {
        w.WriteCell(2, 3, "p");
        w.WriteCell(2, 3, "q");  // same cell: no separator between the two
        w.WriteCell(1, 2, "r");  // lower row and column: stays where the cursor is
        w.WriteCell(1, 5, "s");
    });
    EXPECT_EQ(bytes, "\r\n,,\"p\"\"q\"\"r\",,\"s\"");
}

TEST(SheetCsvWriterTest, NoCellsGive254EmptyLinesAndEntriesAtOrBeforeTheCursorAreAppended) {
    std::string bytes = Written(kComma, [](SheetCsvWriter& w) {
        w.FinishCellLines();
        w.WriteRecord2Line(std::vector<SheetEntry>{{2, 1}, {2, 2}, {1, 3}});
    });
    EXPECT_EQ(bytes, LineEnds(254) + ",=1/0=2/0=3/0\r\n");
}

TEST(SheetCsvWriterTest, AttributeLineFollowsTheLastColumnWrittenForItsRow) {
    AttributeGrid attributes(kNoAttribute);
    attributes.at(1, 5) = 9;
    attributes.at(1, 2) = 8;
    std::string bytes = Written(kComma, [&](SheetCsvWriter& w) {
        w.WriteCell(1, 5, "e");
        w.WriteCell(1, 2, "b");  // last column recorded for row 1 is now 2
        w.FinishCellLines();
        w.WriteAttributeLines(attributes, 1);
    });
    EXPECT_EQ(bytes, ",,,,\"e\"\"b\"" + LineEnds(254) + ",=8/0,\r\n");
}

}  // namespace
}  // namespace tabrel

/*
 * Tests the CSV to sheet database conversion through its files: a CSV text is written to a fresh
 * temporary folder, converted, and the returned status, the bytes of the target and the
 * ConversionReport are compared with values worked out by hand. The expectations rest on one map
 * of the sheet's lines: 1 to 254 hold cells, 255 feeds record 2, 256 the sheet record, 257 record
 * 1, 258 is a spacer, 259 to 512 hold the attributes of rows 1 to 254, and later lines carry
 * nothing. In the database, record 0 is the sheet record, records 1 and 2 follow, and cells start
 * at record 3. The fixture's Convert must run before Output, which reads whatever the last
 * conversion left on disk.
 */
#include "engine/csv_to_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/db_to_csv.h"
#include "tests/bytes.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::Be16;
using testing::Be32;
using testing::Byte;
using testing::Bytes;
using testing::FileExists;
using testing::Le32;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// List separator first, decimal separator second. This is also the form texts take inside the
// database, so tests using it see their texts stored unchanged.
constexpr Separators kComma{',', '.'};

// The bytes of a literal, NUL bytes included.
template <size_t N>
std::string Raw(const char (&bytes)[N]) {
    // The length is passed explicitly because a string built from the pointer alone would end at
    // the first NUL; N - 1 leaves out the literal's own closing NUL. In a literal, a digit from 0
    // to 7 right after \0 would be read as part of the escape, so follow it with another
    // character.
    return std::string(bytes, N - 1);
}

// The header every written file has, for the given name and record count.
std::string ExpectedHeader(const std::string& name, int records) {
    // Pads the name with NULs to 32 bytes. The name must not be longer than that, or the unsigned
    // subtraction wraps round to a huge count.
    std::string h = name + std::string(32 - name.size(), '\0');
    // Fixed bytes, the same for every conversion, which is what lets tests compare whole files and
    // two separate outputs. The parts add up to 32 + 12 + 16 + 8 + 8 + 2 = 78 bytes, the offset at
    // which RecordBody expects the record list.
    h += Bytes({0x00, 0x08, 0x00, 0x1E, 0x36, 0x1D, 0x54, 0x75, 0x36, 0x1D, 0x54, 0x75});
    h += std::string(16, '\0');
    h += "DataTbRl";
    h += std::string(8, '\0');
    h += Be16(static_cast<uint32_t>(records));
    return h;
}

// The sheet record as it stands when no line changes it, without its two address bytes: 20 bytes
// given here and 32 zeros, 52 in all. Byte 15 is the low byte of the cell count, so tests with
// cells have to set it before they compare.
const std::string kTemplateSheetBody =
    Bytes({0x00, 0x1E, 0x00, 0x00, 0x00, 0x06, 0x00, 0x2B, 0x00, 0x0C,
           0,    0,    0,    0,    0x00, 0x00, 0x00, 0x01, 0x00, 0x01}) +
    std::string(32, '\0');

// Gives each test its own temporary folder, so files left by one test cannot be seen by another.
// Within a test, in.csv and the target are reused from one Convert to the next.
class CsvToPdbTest : public ::testing::Test {
protected:
    // Converts csv (written to in.csv) into target and returns the status.
    ConvStatus Convert(const std::string& csv, const std::string& target = "Budget.pdb",
                       const Separators& separators = kComma) {
        // Replaces the in.csv of an earlier call, so a test can convert several texts in turn.
        WriteFileBytes(m_dir.File("in.csv"), csv);
        return ConvertCsvToPdb(m_dir.File("in.csv").c_str(), m_dir.File(target).c_str(),
                               separators);
    }
    // The same, filling in report.
    ConvStatus Convert(const std::string& csv, ConversionReport& report,
                       const SheetExtras* keep = nullptr) {
        // This overload is fixed to kComma and Budget.pdb. The report is handed on without being
        // reset, so a test that reuses one assigns {} to it first where old values would matter.
        WriteFileBytes(m_dir.File("in.csv"), csv);
        return ConvertCsvToPdb(m_dir.File("in.csv").c_str(), m_dir.File("Budget.pdb").c_str(),
                               kComma, &report, CsvToPdbOptions{{keep, std::nullopt}});
    }
    // Reads the file anew at each call; a test that compares two conversions to the same target
    // has to store the first result before the second one runs.
    std::string Output(const std::string& target = "Budget.pdb") {
        return ReadFileBytes(m_dir.File(target));
    }
    // The body of record i of the database db (record address excluded).
    static std::string RecordBody(const std::string& db, size_t i) {
        // Entry k of the record list is 8 bytes long and starts with the record's file offset,
        // high byte first. Reading through unsigned char matters: where char is signed, a byte
        // from 0x80 up would be sign-extended and spoil the sum.
        auto offset = [&db](size_t k) {
            const auto* p = reinterpret_cast<const unsigned char*>(db.data()) + 78 + 8 * k;
            return (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
        };
        // The record count is the header's last two bytes, 76 and 77, high byte first.
        size_t count =
            (size_t{static_cast<unsigned char>(db[76])} << 8) | static_cast<unsigned char>(db[77]);
        // A record has no stored length: it ends where the next one starts, and the last one at
        // the end of the file. In the single-cell file, record 3 starts at 170 and the file ends
        // at 188, so its 18 bytes give a body of 16. i must be less than count.
        size_t end = i + 1 < count ? offset(i + 1) : db.size();
        return db.substr(offset(i) + 2, end - offset(i) - 2);
    }

    TempDir m_dir;
};

// Pins the smallest possible output: with no lines at all, the three leading records are still
// written.
TEST_F(CsvToPdbTest, EmptyFileGivesThreeRecordsFromTheTemplates) {
    ASSERT_EQ(Convert(""), kStatusOk);
    // Offsets: the 78-byte header, three list entries of 8 bytes and two zero bytes put the first
    // record at 104. The sheet record takes 2 + 52 bytes, giving 158; record 1 is just its two
    // address bytes, giving 160 for record 2.
    std::string expected = ExpectedHeader("Budget", 3) + Be32(104) + std::string(4, '\0') +
                           Be32(158) + std::string(4, '\0') + Be32(160) + std::string(4, '\0') +
                           Bytes({0, 0}) + Bytes({0, 0}) + kTemplateSheetBody + Bytes({0, 1}) +
                           Bytes({1, 0});
    EXPECT_EQ(Output(), expected);
}

TEST_F(CsvToPdbTest, SingleCellFileIsLaidOutByteForByte) {
    ASSERT_EQ(Convert("a"), kStatusOk);
    std::string expected = ExpectedHeader("Budget", 4);
    // One more list entry moves the first record from 104 to 112; the sheet record's 54 bytes lead
    // to 166, and the two bare addresses to 168 and 170.
    for (uint32_t offset : {112u, 166u, 168u, 170u}) {
        expected += Be32(offset) + std::string(4, '\0');
    }
    std::string sheet = kTemplateSheetBody;
    sheet[15] = 1;  // one cell record
    expected += Bytes({0, 0}) + Bytes({0, 0}) + sheet + Bytes({0, 1}) + Bytes({1, 0});
    // The cell record: row 1, column 1, the default attribute 3840 with its low byte first, eight
    // zero bytes, then the text length with its high byte first. The length is 2 for "a" because
    // it counts the closing NUL. That makes 18 bytes, from 170 to 188.
    expected += Bytes({1, 1, 0x00, 0x0F, 0x00, 0x00}) + std::string(8, '\0') + Bytes({0x00, 0x02}) +
                "a" + Bytes({0});
    EXPECT_EQ(Output().size(), 188u);
    EXPECT_EQ(Output(), expected);
}

TEST_F(CsvToPdbTest, CellsKeepTheirRowsColumnsAndAttributes) {
    std::string csv = "x,,\"y,1\"\r\n\r\n,z\r\n";
    // Empty lines up to 258, so that the next line written is 259, the attribute line of row 1.
    for (int line = 4; line <= 258; ++line) {
        csv += "\r\n";
    }
    csv += ",=7/0,=-1/0\r\n\r\nw,=12/0\r\n";  // lines 259 to 261
    ASSERT_EQ(Convert(csv), kStatusOk);
    std::string db = Output();
    ASSERT_EQ(db[77], 3 + 3);
    auto cell = [](uint32_t row, uint32_t column, uint32_t attribute, const std::string& text) {
        // The attribute is stored low byte first but the text length high byte first, and the
        // length includes the closing NUL. The first two bytes are dropped at the end to match
        // what RecordBody returns.
        std::string body = Byte(row) + Byte(column) + Le32(attribute) + std::string(8, '\0') +
                           Be16(static_cast<uint32_t>(text.size() + 1)) + text + Byte(0);
        return body.substr(2);
    };
    EXPECT_EQ(RecordBody(db, 3), cell(1, 1, 3840, "x"));
    EXPECT_EQ(RecordBody(db, 4), cell(1, 3, 0xFFFFFFFF, "y,1"));
    EXPECT_EQ(RecordBody(db, 5), cell(3, 2, 12, "z"));
}

TEST_F(CsvToPdbTest, FixedLinesFillRecordsOneTwoAndTheSheetRecord) {
    std::string csv;
    for (int line = 1; line <= 254; ++line) {
        csv += "\r\n";
    }
    // Just the form "=n/0" carries a number: "x" and "=3/1" leave no trace. Record 2 receives a
    // column byte and a four-byte number, low byte first, for the two that count: column 3 with 5,
    // and column 5 with -2 as FE FF FF FF.
    csv += ",x,=5/0,=3/1,=-2/0\r\n";                         // 255: record 2
    // Field order is not byte order: fields 1, 2 and 3 go to offsets 10, 2 and 6 of the body, and
    // fields 4 to 11 follow from offset 20 in steps of four. Field 11 therefore lands at 20 + 7 *
    // 4 = 48 and fills the last of the 52 bytes.
    csv += "=9/0,=2049/0,=-1/0,=4/0,,,,,,,=11/0,=12/0\r\n";  // 256: sheet record
    // Record 1 keeps one byte per number, the low one: 300 is 0x12C and becomes 0x2C, -56 becomes
    // 0xC8. The empty second field adds no entry.
    csv += "=300/0,,=-56/0\r\n";                             // 257: record 1
    ASSERT_EQ(Convert(csv), kStatusOk);
    std::string db = Output();
    EXPECT_EQ(RecordBody(db, 1), Bytes({1, 0x2C, 3, 0xC8}));
    EXPECT_EQ(RecordBody(db, 2), Bytes({3, 5, 0, 0, 0, 5, 0xFE, 0xFF, 0xFF, 0xFF}));
    std::string sheet = kTemplateSheetBody;
    sheet.replace(10, 4, Bytes({9, 0, 0, 0}));
    sheet.replace(2, 4, Bytes({0x01, 0x00, 0, 0}));  // 2049 less bit 11
    sheet.replace(6, 4, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    sheet.replace(20, 4, Bytes({4, 0, 0, 0}));
    sheet.replace(48, 4, Bytes({11, 0, 0, 0}));  // field 11; field 12 is ignored
    EXPECT_EQ(RecordBody(db, 0), sheet);
}

TEST_F(CsvToPdbTest, SheetLineWithOneNumberKeepsTheOtherTemplateBytes) {
    ASSERT_EQ(Convert(std::string(255, '\n') + "=77/0\n"), kStatusOk);
    std::string sheet = kTemplateSheetBody;
    sheet[10] = 77;
    EXPECT_EQ(RecordBody(Output(), 0), sheet);
}

TEST_F(CsvToPdbTest, SpacerLineAndLinesAfter512ChangeNothing) {
    std::string base;
    for (int line = 1; line <= 257; ++line) {
        base += "\r\n";
    }
    ASSERT_EQ(Convert(base), kStatusOk);
    std::string plain = Output();
    std::string noisy = base + "\"anything\",=1/0,=2/0\r\n";  // line 258
    for (int line = 259; line <= 512; ++line) {
        noisy += "\r\n";
    }
    noisy += std::string(300, ',') + "=5/0,text\r\n";  // line 513
    ASSERT_EQ(Convert(noisy), kStatusOk);
    EXPECT_EQ(Output(), plain);
}

// The reader reads no more than kCsvMostLines lines: a file that goes on after them fails at
// its next line, however that line looks, so that an endless input ends; a file of that many
// lines, with or without a last line end, converts. Both readers: the scanner and, for a
// quotation mark as list separator, the one that reads whole lines.
TEST_F(CsvToPdbTest, FileThatGoesOnAfterTheMostLinesFailsAtItsNextLine) {
    // Cycles through the line ends "\n", "\r" and "\r\n", so the count is tried with the three
    // kinds mixed. The "\r" line is followed by one starting with "x", which keeps it from pairing
    // with a line feed and merging two lines into one.
    const std::string most = [] {
        std::string lines;
        for (uint64_t line = 1; line <= kCsvMostLines; ++line) {
            lines += line % 3 == 0 ? "x\r\n" : line % 3 == 1 ? "y\n" : "\r";
        }
        return lines;
    }();
    struct Case {
        const char* name;
        std::string csv;
        ConvStatus status;
        uint64_t line;        // of the failure
        bool quoted = false;  // holds a quoted field, which a quotation mark as separator splits
    };
    const Case cases[] = {
        {"the most lines", most, kStatusOk, 0},
        {"the most lines, the last without its line end", most.substr(0, most.size() - 1),
         kStatusOk, 0},
        {"one byte more", most + "a", kStatusTooManyRows, kCsvMostLines + 1},
        {"an empty line more", most + "\r\n", kStatusTooManyRows, kCsvMostLines + 1},
        // Its quoted field would be open at the end: the line count comes first.
        {"an open quotation mark more", most + "\"a\nb", kStatusTooManyRows, kCsvMostLines + 1},
        // Line ends inside a quoted field count as lines of the file, not of the sheet.
        {"lines of one quoted field", "\"a\nb\nc\"\n" + most + "z", kStatusTooManyRows,
         kCsvMostLines + 3, true},
    };
    // The comma goes through the scanner, the quotation mark through the reader that takes whole
    // lines; both must give the same status and the same line.
    for (const Separators& separators : {kComma, Separators{'"', '.'}}) {
        SCOPED_TRACE(std::string("list separator ") + separators.list);
        for (const Case& c : cases) {
            if (c.quoted && separators.list == '"') {
                continue;
            }
            SCOPED_TRACE(c.name);
            ConversionReport report;
            WriteFileBytes(m_dir.File("in.csv"), c.csv);
            EXPECT_EQ(ConvertCsvToPdb(m_dir.File("in.csv").c_str(),
                                      m_dir.File("Budget.pdb").c_str(), separators, &report),
                      c.status);
            // The line is compared just for failures; the 0 of the successful cases is a filler.
            if (c.status != kStatusOk) {
                EXPECT_EQ(report.failure.line, c.line);
            }
        }
    }
}

TEST_F(CsvToPdbTest, ColumnLimits) {
    // Joins count copies of text with count - 1 commas, so text appended to the result ends up in
    // the last field: fields(300, "") + "x" puts the x at position 300.
    auto fields = [](int count, const std::string& text) {
        std::string line;
        for (int i = 0; i < count; ++i) {
            line += (i ? "," : "") + text;
        }
        return line;
    };
    EXPECT_EQ(Convert(fields(254, "v")), kStatusOk);
    // 257 records do not fit in the count's low byte: 257 & 0xFF is 1. The cast makes both sides
    // char, whatever its signedness.
    EXPECT_EQ(Output()[77], static_cast<char>((3 + 254) & 0xFF));
    EXPECT_EQ(Convert(fields(300, "") + "x"), kStatusTooManyColumns);  // position 300
    EXPECT_EQ(Convert(fields(253, "") + "x"), kStatusOk);              // position 254

    struct Case {
        int line;
        ConvStatus status;
    };
    // A non-empty field at position 255 on each kind of line.
    for (Case c :
         {Case{1, kStatusTooManyColumns}, Case{254, kStatusTooManyColumns},
          Case{255, kStatusTooManyColumns}, Case{256, kStatusOk}, Case{257, kStatusTooManyColumns},
          Case{258, kStatusOk}, Case{259, kStatusTooManyColumns}, Case{512, kStatusTooManyColumns},
          Case{513, kStatusOk}}) {
        std::string csv;
        for (int line = 1; line < c.line; ++line) {
            csv += "\r\n";
        }
        // 254 commas put the number at field 255, the first position past the last column.
        csv += std::string(254, ',') + "=1/0\r\n";
        EXPECT_EQ(Convert(csv), c.status) << "line " << c.line;
    }
    EXPECT_EQ(Convert(fields(255, "v")), kStatusTooManyColumns);
}

TEST_F(CsvToPdbTest, SeveralFieldsOnManyEmptyPositionsKeepTheirColumns) {
    // Fields at positions 1, 11, 51, 101, 151, 201, 221, 231, 241 and 254 of 300.
    std::string csv;
    // The line runs on to position 300 to show that empty fields past column 254 do no harm; it is
    // a non-empty one there that fails.
    for (int position = 1; position <= 300; ++position) {
        bool filled = position == 1 || position == 11 || position == 51 || position == 101 ||
                      position == 151 || position == 201 || position == 221 || position == 231 ||
                      position == 241 || position == 254;
        // The text names its own position, so a cell stored out of order shows at once.
        csv += filled ? "c" + std::to_string(position) : "";
        csv += position < 300 ? "," : "";
    }
    ASSERT_EQ(Convert(csv), kStatusOk);
    std::string db = Output();
    // Three leading records and ten cells. The second filled position, 11, is thus record 4, and
    // the tenth, 254, is record 12.
    ASSERT_EQ(db[77], 13);
    // The text starts at byte 14 of a cell's body: 4 bytes of attribute, 8 zero bytes and 2 of
    // length come before it. Later tests use the same offset.
    EXPECT_EQ(RecordBody(db, 4).substr(14), "c11" + Bytes({0}));
    EXPECT_EQ(RecordBody(db, 12).substr(14), "c254" + Bytes({0}));
}

TEST_F(CsvToPdbTest, DatabaseNameComesFromTheTargetsFileName) {
    struct Case {
        const char* target;
        const char* name;
    };
    // The ending is dropped when it is exactly ".pdb" in lower case and something is left before
    // it; "Budget.PDB" and ".pdb" keep theirs. The 40-letter name is cut to 31 characters, which
    // leaves a NUL at the end of the 32-byte field. Folders are not part of the name.
    const Case cases[] = {
        {"Budget.pdb", "Budget"},
        {"Budget.PDB", "Budget.PDB"},
        {".pdb", ".pdb"},
        {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", "abcdefghijklmnopqrstuvwxyzABCDE"},
        {"sub/Inner.pdb", "Inner"},
    };
    // The folder has to exist beforehand: a conversion does not create one, as
    // FilesThatCannotBeOpenedOrCreated checks.
    std::filesystem::create_directory(m_dir.File("sub"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_EQ(Convert("a", c.target), kStatusOk);
        EXPECT_EQ(Output(c.target).substr(0, 32),
                  c.name + std::string(32 - std::strlen(c.name), '\0'));
    }
    // Called directly because a backslash in a path means different things on different platforms,
    // while the name must come out the same. Both kinds of slash end a folder, and the last of
    // either counts, even when they are mixed.
    EXPECT_EQ(DatabaseNameFor("C:\\Palm\\User\\Install\\Sheet.pdb"), "Sheet");
    EXPECT_EQ(DatabaseNameFor("dir\\mixed/Last.pdb"), "Last");
    EXPECT_EQ(DatabaseNameFor("dir/mixed\\Last"), "Last");
}

TEST_F(CsvToPdbTest, RegionalSeparatorsAreMappedToTheInternalForm) {
    // The mapping reaches into quoted fields and formulas too: with ';' and ',' as separators,
    // "a;b" is stored as "a,b", and the formula's ';' and ',' become ',' and '.'.
    ASSERT_EQ(Convert("1,5;\"a;b\";\"=SUM(A1;B1)*2,5\"", "Budget.pdb", Separators{';', ','}),
              kStatusOk);
    std::string db = Output();
    EXPECT_EQ(RecordBody(db, 3).substr(14), "1.5" + Bytes({0}));
    EXPECT_EQ(RecordBody(db, 4).substr(14), "a,b" + Bytes({0}));
    EXPECT_EQ(RecordBody(db, 5).substr(14), "=SUM(A1,B1)*2.5" + Bytes({0}));
}

TEST_F(CsvToPdbTest, LineEndsInsideQuotesBecomeLineFeedsAndLinesCountLogically) {
    // Three sheet lines on six file lines, with the three kinds of line end both inside and
    // outside quotation marks. Those inside become one line feed whichever kind they were, so
    // "x\ny" has length 4 with its NUL.
    ASSERT_EQ(Convert("\"one\r\ntwo\",\"a\rb\"\n\"x\ny\"\rlast"), kStatusOk);
    std::string db = Output();
    ASSERT_EQ(db[77], 3 + 4);
    EXPECT_EQ(RecordBody(db, 3).substr(14), "one\ntwo" + Bytes({0}));
    EXPECT_EQ(RecordBody(db, 4).substr(14), "a\nb" + Bytes({0}));
    EXPECT_EQ(RecordBody(db, 5), Bytes({0x00, 0x0F, 0x00, 0x00}) + std::string(8, '\0') +
                                     Bytes({0, 4}) + "x\ny" + Bytes({0}));
    // The record of "last" is 2 + 4 + 8 + 2 + 5 = 21 bytes long and ends the file, so these two
    // bytes are its row and column. Row 3 shows that line ends inside quotation marks did not move
    // it down.
    EXPECT_EQ(db.substr(db.size() - 21, 2), Bytes({3, 1}));  // "last" is row 3
}

// Every failure leaves an existing target as it was and no file beside it.
TEST_F(CsvToPdbTest, FailuresLeaveTheTargetUntouched) {
    struct Case {
        const char* name;
        std::string csv;
        ConvStatus status;
    };
    const Case cases[] = {
        {"unmatched quote on a cell line", "a\r\n\"open", kStatusUnmatchedQuote},
        {"unmatched quote after line 512", std::string(600, '\n') + "\"x", kStatusUnmatchedQuote},
        {"too many columns", std::string(254, ',') + "x", kStatusTooManyColumns},
        {"text too long for a cell", std::string(4096, 'x'), kStatusLineTooLong},
        {"line too long", std::string(kCsvMaxLineLength + 1, ','), kStatusLineTooLong},
        {"quoted field open at the end", "\"a\r\nb\r\n", kStatusUnmatchedQuote},
        {"field across lines closed badly", "\"a\r\nb\"c\r\n", kStatusUnmatchedQuote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs twice, first over an existing target, which must keep its bytes, then
        // with no target, where none may appear. The folder listing also catches a temporary file
        // left behind.
        WriteFileBytes(m_dir.File("Budget.pdb"), "previous database");
        EXPECT_EQ(Convert(c.csv), c.status);
        EXPECT_EQ(Output(), "previous database");
        EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"Budget.pdb", "in.csv"}));
        std::filesystem::remove(m_dir.File("Budget.pdb"));
        EXPECT_EQ(Convert(c.csv), c.status);
        EXPECT_FALSE(FileExists(m_dir.File("Budget.pdb")));
    }
    // The longest text allowed still converts, which fixes the limit from the other side.
    EXPECT_EQ(Convert(std::string(kMaxCellTextLength, 'x')), kStatusOk);
}

TEST_F(CsvToPdbTest, FilesThatCannotBeOpenedOrCreated) {
    EXPECT_EQ(
        ConvertCsvToPdb(m_dir.File("missing.csv").c_str(), m_dir.File("out.pdb").c_str(), kComma),
        kStatusInputCannotOpen);
    // A folder given as input is reported in the same way as a missing file.
    EXPECT_EQ(ConvertCsvToPdb(m_dir.path().c_str(), m_dir.File("out.pdb").c_str(), kComma),
              kStatusInputCannotOpen);
    EXPECT_EQ(Convert("a", "no-such-folder/out.pdb"), kStatusPdbCannotCreate);
    std::filesystem::create_directory(m_dir.File("folder.pdb"));
    EXPECT_EQ(Convert("a", "folder.pdb"), kStatusPdbCannotCreate);
    // The listing has in.csv from the Convert calls but no out.pdb: an input that cannot be opened
    // creates no output.
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"folder.pdb", "in.csv"}));
}

TEST_F(CsvToPdbTest, OutputOverTheInputIsRefused) {
    WriteFileBytes(m_dir.File("in.csv"), "a,b\r\n");
    // The second path names the same file in another spelling, so comparing the two path strings
    // would not be enough to notice it.
    for (const std::string& target : {m_dir.File("in.csv"), m_dir.path() + "/./in.csv"}) {
        EXPECT_EQ(ConvertCsvToPdb(m_dir.File("in.csv").c_str(), target.c_str(), kComma),
                  kStatusPdbCannotCreate);
        EXPECT_EQ(ReadFileBytes(m_dir.File("in.csv")), "a,b\r\n");
    }
    EXPECT_EQ(m_dir.Entries(), std::vector<std::string>{"in.csv"});
}

TEST_F(CsvToPdbTest, SecondConversionStartsAgainFromTheTemplates) {
    std::string withSheetLine(256, '\n');
    withSheetLine.replace(255, 0, "=1/0,=2/0,=3/0");
    ASSERT_EQ(Convert(withSheetLine), kStatusOk);
    // Makes sure the first conversion really changed the sheet record; otherwise the check below
    // would pass without showing anything.
    ASSERT_NE(RecordBody(Output(), 0), kTemplateSheetBody);
    ASSERT_EQ(Convert("plain"), kStatusOk);
    std::string sheet = kTemplateSheetBody;
    sheet[15] = 1;
    EXPECT_EQ(RecordBody(Output(), 0), sheet);
}

// A sheet database converts to CSV and back to the same bytes, and that CSV converts to the
// same CSV again.
TEST_F(CsvToPdbTest, RoundTripsThroughTheCsvForm) {
    for (const Separators& separators : {kComma, Separators{';', ','}}) {
        // "|" stands for the list separator.
        std::string csv =
            "\"plain\"||\"quote \"\" and , and ; and .\"\r\n"
            "|\"two\r\nlines\"|\"1.5\"|1,5\r\n";
        for (int line = 3; line <= 254; ++line) {
            csv += "\r\n";
        }
        csv +=
            "||=7/0|=-9/0\r\n=1/0|=2/0|=3/0\r\n=-128/0||=127/0\r\n\r\n=1/0||=2/0|\r\n|=5/0|=3840/"
            "0|\r\n";
        // Replaces each "|" in the text, so the sample must not use that character as content.
        for (char& c : csv) {
            c = c == '|' ? separators.list : c;
        }
        ASSERT_EQ(Convert(csv, "first.pdb", separators), kStatusOk);
        std::string first = Output("first.pdb");
        ASSERT_EQ(ConvertPdbToCsv(m_dir.File("first.pdb").c_str(), m_dir.File("back.csv").c_str(),
                                  separators),
                  kStatusOk);
        ASSERT_EQ(ConvertCsvToPdb(m_dir.File("back.csv").c_str(), m_dir.File("second.pdb").c_str(),
                                  separators),
                  kStatusOk);
        std::string second = Output("second.pdb");
        // The name fills the first 32 bytes and comes from the file name, "first" or "second".
        // What follows can be compared whole because the header's other bytes do not change
        // between conversions.
        EXPECT_EQ(second.substr(32), first.substr(32));  // the names differ
        ASSERT_EQ(ConvertPdbToCsv(m_dir.File("second.pdb").c_str(), m_dir.File("again.csv").c_str(),
                                  separators),
                  kStatusOk);
        // The second CSV file is compared with the first one written, not with the hand-made
        // input: the database stores texts without their quotation marks, so the input's own
        // quoting cannot be expected back.
        EXPECT_EQ(ReadFileBytes(m_dir.File("again.csv")), ReadFileBytes(m_dir.File("back.csv")));
    }
}

// Lines 1 to 254 given, the rest empty up to line 254, then the lines below the cells.
std::string Sheet(const std::vector<std::string>& cellLines, const std::string& below = "") {
    std::string csv;
    for (int line = 1; line <= kSheetRows; ++line) {
        if (static_cast<size_t>(line) <= cellLines.size()) {
            csv += cellLines[static_cast<size_t>(line - 1)];
        }
        csv += "\r\n";
    }
    return csv + below;
}

TEST_F(CsvToPdbTest, FailuresNameTheLineOfTheFileAndTheField) {
    struct Case {
        const char* name;
        std::string csv;
        ConvStatus status;
        CsvPlace place;
    };
    const std::string wide = std::string(254, ',') + "x";
    const Case cases[] = {
        {"open field, named where it opens",
         "a\r\nb\r\n\"open\r\nmore\r\n",
         kStatusUnmatchedQuote,
         {3, 0}},
        {"field across lines closed badly", "a\r\n\"x\r\ny\"z\r\n", kStatusUnmatchedQuote, {2, 0}},
        {"too many columns", "a\r\n" + wide + "\r\n", kStatusTooManyColumns, {2, 255}},
        {"text too long for a cell",
         "a\r\n\r\nb," + std::string(kMaxCellTextLength + 1, 'x'),
         kStatusLineTooLong,
         {3, 2}},
        {"lines across a quoted field count in the file",
         "\"a\r\nb\"\r\n" + wide,
         kStatusTooManyColumns,
         {3, 255}},
        {"line too long",
         "\r\n" + std::string(kCsvMaxLineLength + 1, ','),
         kStatusLineTooLong,
         {2, 0}},
        // The field's own line where it begins on a later line of its row.
        {"NUL inside a quoted field that opens on a later line",
         Raw("\"p\r\nq\",\"x\0y\"\r\n"),
         kStatusUnmatchedQuote,
         {2, 0}},
        {"too many columns, the field on a later line",
         "\"p\r\nq\"" + std::string(254, ',') + "x",
         kStatusTooManyColumns,
         {2, 255}},
        {"text too long on a later line",
         "\"p\r\nq\"," + std::string(kMaxCellTextLength + 1, 'x'),
         kStatusLineTooLong,
         {2, 2}},
        {"field beyond the last column of line 255 on a later line",
         std::string(254, '\n') + "\"p\r\nq\"" + std::string(254, ',') + "=1/0",
         kStatusTooManyColumns,
         {256, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionReport report;
        EXPECT_EQ(Convert(c.csv, report), c.status);
        EXPECT_EQ(report.failure.line, c.place.line);
        EXPECT_EQ(report.failure.field, c.place.field);
    }
    // Texts on every other position: text n stands at position 2 * (n - 1) + 1. The 128th is
    // already at position 255, yet the place expected below is that of the 255th, at 2 * 254 + 1 =
    // 509.
    std::string texts;
    for (int i = 1; i <= 255; ++i) {
        texts += (i == 1 ? "" : ",,") + std::string("t");
    }
    ConversionReport report;
    EXPECT_EQ(Convert("\r\n\r\n" + texts, report), kStatusTooManyColumns);
    EXPECT_EQ(report.failure.line, 3u);
    EXPECT_EQ(report.failure.field, 2u * 254 + 1);  // the 255th text's position
    // The 255th text on the third line of its row.
    report = {};
    EXPECT_EQ(Convert("\"a\r\nb\",,\"c\r\nd\",," + texts.substr(2 * 3), report),
              kStatusTooManyColumns);
    EXPECT_EQ(report.failure.line, 3u);
    EXPECT_EQ(report.failure.field, 2u * 254 + 1);
}

// A line that reaches the limit is too long, a quoted field still open there included (where it
// begins is named): nothing after the limit is read. A quotation mark is unmatched where that
// shows before: at the end of the file, or at a NUL inside a quoted field.
TEST_F(CsvToPdbTest, LinesPastTheLimitAreTooLongUnlessAQuotationMarkFailedBefore) {
    const size_t max = kCsvMaxLineLength;
    // Built by count, since a string made from the literal "\0" would be empty.
    const std::string nul(1, '\0');
    struct Case {
        const char* name;
        std::string csv;
        ConvStatus status;
        uint64_t line;
        uint64_t openQuoteLine;
    };
    // The two line numbers differ in meaning. A line that is too long is named by the first line
    // of its row, and openQuoteLine tells where a field still open at the limit began, 0 if none
    // was. An unmatched mark is named by the line its field opens on, with openQuoteLine 0. The
    // cases with a mark as byte max differ in what follows it: a second mark makes a doubled pair
    // and the field stays open, a separator makes it the closing one. Bytes hidden by a NUL still
    // count towards the length.
    const Case cases[] = {
        {"well-formed quoted field longer than the limit", "\"" + std::string(max, 'x') + "\"\r\n",
         kStatusLineTooLong, 1, 1},
        {"the same, opened on a later line of its row",
         "a,\"p\r\nq\",\"" + std::string(max, 'x') + "\"", kStatusLineTooLong, 1, 2},
        {"the first of a doubled pair at the limit", "\"" + std::string(max - 2, 'x') + "\"\"",
         kStatusLineTooLong, 1, 1},
        {"the same, closed further on", "\"" + std::string(max - 2, 'x') + "\"\"y\"\r\n",
         kStatusLineTooLong, 1, 1},
        {"closed at the limit, a separator beyond", "\"" + std::string(max - 2, 'x') + "\",",
         kStatusLineTooLong, 1, 0},
        {"unquoted", std::string(max + 1, 'x'), kStatusLineTooLong, 1, 0},
        {"NUL outside quotation marks, the hidden rest past the limit",
         "a" + nul + std::string(max, 'x'), kStatusLineTooLong, 1, 0},
        {"NUL inside an open quoted field, the line past the limit",
         "\"a" + nul + std::string(max, 'x'), kStatusUnmatchedQuote, 1, 0},
        {"the same, the field opened on a later line",
         "\"p\r\nq\",\"a" + nul + std::string(max, 'x'), kStatusUnmatchedQuote, 2, 0},
        {"open to the end of the file within the limit", "\"" + std::string(max - 1, 'x'),
         kStatusUnmatchedQuote, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionReport report;
        EXPECT_EQ(Convert(c.csv, report), c.status);
        EXPECT_EQ(report.failure.line, c.line);
        EXPECT_EQ(report.failure.field, 0u);
        EXPECT_EQ(report.openQuoteLine, c.openQuoteLine);
    }
}

// A NUL byte outside a quoted field hides the rest of its line, as the form has it; each such
// line is noted with the field the NUL stands in.
TEST_F(CsvToPdbTest, NulBytesThatCutALineAreNotedWithTheirLineAndField) {
    using Places = std::vector<std::pair<uint64_t, size_t>>;
    struct Case {
        const char* name;
        std::string csv;
        size_t cells;
        Places places;
    };
    // The cells show what the cut leaves: "x,e\0f,g" keeps x and e, while a NUL at a field's start
    // leaves that field empty and without a cell. Two NULs on one line give one place, because the
    // first already hides the second. After a field across lines, the place has the file's line,
    // 2, not the row's first.
    const Case cases[] = {
        {"inside an unquoted field", Raw("x,e\0f,g\r\n"), 2, {{1, 2}}},
        {"at a field's start", Raw("x,\0f\r\n"), 1, {{1, 2}}},
        {"first on the line", Raw("\0abc"), 0, {{1, 1}}},
        {"after a closing quotation mark", Raw("\"q\"\0r"), 1, {{1, 1}}},
        {"after a field across lines", Raw("\"p\r\nq\",a\0b"), 2, {{2, 2}}},
        {"one per line, on several lines", Raw("a\r\nb\0\0\r\nc\0"), 3, {{2, 1}, {3, 1}}},
        {"none", "a,b\r\n\"c\"", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionReport report;
        ASSERT_EQ(Convert(c.csv, report), kStatusOk);
        EXPECT_EQ(report.cells, c.cells);
        Places places;
        for (const CsvPlace& place : report.nulCuts.first) {
            places.emplace_back(place.line, place.field);
        }
        EXPECT_EQ(places, c.places);
        // Holds because no case has more places than the report keeps; count goes on beyond that
        // limit, the list does not.
        EXPECT_EQ(report.nulCuts.count, c.places.size());
    }
}

TEST_F(CsvToPdbTest, FilesThatCannotBeUsedTellWhy) {
    ConversionReport report;
    EXPECT_EQ(ConvertCsvToPdb(m_dir.File("missing.csv").c_str(), m_dir.File("out.pdb").c_str(),
                              kComma, &report),
              kStatusInputCannotOpen);
    // The wording of the reason is not fixed here, just that there is one. For output over input,
    // further down, the exact text is checked.
    EXPECT_NE(report.failureReason, "");
    report = {};
    WriteFileBytes(m_dir.File("in.csv"), "a");
    EXPECT_EQ(ConvertCsvToPdb(m_dir.File("in.csv").c_str(), m_dir.File("nodir/out.pdb").c_str(),
                              kComma, &report),
              kStatusPdbCannotCreate);
    EXPECT_NE(report.failureReason, "");
    // Clears the reason of the previous failure, which could otherwise make the next check pass.
    report = {};
    EXPECT_EQ(ConvertCsvToPdb(m_dir.File("in.csv").c_str(), m_dir.File("in.csv").c_str(), kComma,
                              &report),
              kStatusPdbCannotCreate);
    EXPECT_EQ(report.failureReason, kOutputIsInput);
}

// One missing or extra quotation mark that ends in no error leaves a stray one behind; the
// report says where, while the conversion stays as the file says.
TEST_F(CsvToPdbTest, StrayQuotationMarksAreNotedWithTheirLineAndField) {
    ConversionReport report;
    // The first closing mark of "x" deleted: the field closes at the next "," and row 3 moves up.
    ASSERT_EQ(Convert("\"x\r\n\",c\"\r\n\"d\"\r\n", report), kStatusOk);
    ASSERT_EQ(report.strayQuotes.count, 1u);
    EXPECT_EQ(report.strayQuotes.first[0].line, 2u);
    EXPECT_EQ(report.strayQuotes.first[0].field, 2u);
    EXPECT_EQ(report.textAfterQuotes.count, 0u);

    report = {};
    // Text behind a closing mark is counted apart from stray marks: "ab"cd adds to textAfterQuotes
    // and leaves strayQuotes at 0.
    ASSERT_EQ(Convert("a\r\nb,\"ab\"cd,e\r\n\"ok\",\"ok\"\r\n", report), kStatusOk);
    EXPECT_EQ(report.strayQuotes.count, 0u);
    ASSERT_EQ(report.textAfterQuotes.count, 1u);
    EXPECT_EQ(report.textAfterQuotes.first[0].line, 2u);
    EXPECT_EQ(report.textAfterQuotes.first[0].field, 2u);

    // Many of them: all counted, the first few kept.
    report = {};
    std::string many;
    // One stray mark per line makes the nth place stand on line n, so the last kept place being on
    // line kKept proves that the earliest ones are kept.
    for (int line = 0; line < 30; ++line) {
        many += "a\"b\r\n";
    }
    ASSERT_EQ(Convert(many, report), kStatusOk);
    EXPECT_EQ(report.strayQuotes.count, 30u);
    ASSERT_EQ(report.strayQuotes.first.size(), CsvPlaces::kKept);
    EXPECT_EQ(report.strayQuotes.first.back().line, CsvPlaces::kKept);
}

TEST_F(CsvToPdbTest, NotesWhatTheLinesBelowTheCellsFailToCarry) {
    // As a spreadsheet that saved values writes it: coded numbers became "#DIV/0!".
    ConversionReport report;
    ASSERT_EQ(Convert(Sheet({"\"a\""}, "#DIV/0!\r\n#DIV/0!,=6/0\r\n\r\n\r\n#DIV/0!,\r\n"), report),
              kStatusOk);
    EXPECT_EQ(report.valueFields, 3u);
    EXPECT_EQ(report.firstValue, "#DIV/0!");
    EXPECT_EQ(report.firstValuePlace.line, 255u);
    EXPECT_EQ(report.firstValuePlace.field, 1u);
    EXPECT_EQ(report.firstValueLine, 255);
    EXPECT_EQ(report.lastValueLine, 259);
    EXPECT_EQ(report.valueRoles, kRoleRecord2 | kRoleSheet | kRoleAttributes);
    EXPECT_EQ(report.spacerLineUsed, 0u);
    EXPECT_EQ(report.skippedFields, 0u);

    // Line 258 holding something, texts after line 512 and the twelfth number of line 256.
    report = {};
    std::string below = "\r\n=1/0,=2/0,=3/0,=4/0,=5/0,=6/0,=7/0,=8/0,=9/0,=10/0,=11/0,=12/0\r\n" +
                        std::string("\r\nmoved\r\n");
    for (int line = 259; line <= 512; ++line) {
        below += "\r\n";
    }
    below += "x\r\n\r\ny,z\r\n";  // lines 513 to 515
    ASSERT_EQ(Convert(Sheet({}, below), report), kStatusOk);
    EXPECT_EQ(report.valueFields, 0u);
    EXPECT_EQ(report.spacerLineUsed, 258u);
    EXPECT_EQ(report.skippedFields, 4u);
    EXPECT_EQ(report.firstSkippedLine, 256u);
    EXPECT_EQ(report.lastSkippedLine, 515u);

    // A file that the writer wrote notes nothing.
    report = {};
    ASSERT_EQ(
        Convert(Sheet({"\"a\",\"b\""}, "=1/0\r\n=0/0,=6/0,=7/0\r\n\r\n\r\n=3840/0,=3840/0,\r\n"),
                report),
        kStatusOk);
    // The counts are unsigned, so none can cancel another out: a sum of 0 means that each is 0.
    EXPECT_EQ(report.valueFields + report.skippedFields + report.spacerLineUsed +
                  report.strayQuotes.count + report.textAfterQuotes.count,
              0u);
}

// The cells come from the CSV file; attributes, the sheet record's numbers and records 1 and 2
// from the database the CSV file was made from.
TEST_F(CsvToPdbTest, KeepingFromAnEarlierDatabase) {
    const std::string original =
        Sheet({"\"Item\",\"Total\"", "\"Rent\",\"=B3+C3\"", "\"Sum\",\"=SUM(B2:B3)\""},
              ",=5/0,,=-7/0\r\n=9/0,=2054/0,=3/0\r\n=100/0\r\n\r\n=1/0,=2/0\r\n,=4/0\r\n"
              "=5/0,=6/0\r\n");
    // Written to old.pdb because the Convert calls with a report write Budget.pdb; the earlier
    // database has to stay available for comparison.
    ASSERT_EQ(Convert(original, "old.pdb"), kStatusOk);
    const std::string old = Output("old.pdb");
    SheetExtras extras;
    ASSERT_EQ(ReadSheetExtras(m_dir.File("old.pdb").c_str(), extras), kStatusOk);
    ASSERT_EQ(extras.formulas.size(), 2u);
    EXPECT_EQ(extras.formulas[1].text, "=SUM(B2:B3)");

    // As a spreadsheet saves it with values: formulas evaluated, coded numbers gone.
    const std::string values =
        Sheet({"\"Item\",\"Total\"", "\"Rent\",\"800\"", "\"Sum\",\"=SUM(B2:B3)\""},
              "#DIV/0!\r\n#DIV/0!\r\n");
    ConversionReport report;
    ASSERT_EQ(Convert(values, report, &extras), kStatusOk);
    // The replaced text is shorter by three characters, "800" against "=B3+C3", and nothing else
    // changes the size. Records 7 and 8 move forward by those three bytes, so the record lists
    // differ and the records are compared one by one.
    const std::string kept = Output();
    // Only the one cell's text differs: "=B3+C3" became "800".
    ASSERT_EQ(old.size(), kept.size() + 3);
    // From the end of the name to the end of the header, the record count included.
    EXPECT_EQ(kept.substr(32, 78 - 32), old.substr(32, 78 - 32));
    for (size_t record : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u}) {
        EXPECT_EQ(RecordBody(kept, record), RecordBody(old, record)) << record;
    }
    EXPECT_EQ(RecordBody(kept, 6).substr(14), std::string("800") + '\0');
    EXPECT_EQ(RecordBody(kept, 6).substr(0, 4), RecordBody(old, 6).substr(0, 4));
    // One value is reported although the earlier sheet had two formulas: the other cell still
    // holds its formula, so nothing was lost there.
    ASSERT_EQ(report.formulaValueCount, 1u);
    ASSERT_EQ(report.formulaValues.size(), 1u);
    EXPECT_EQ(report.formulaValues[0].row, 2);
    EXPECT_EQ(report.formulaValues[0].column, 2);
    EXPECT_EQ(report.formulaValues[0].value, "800");
    EXPECT_EQ(report.formulaValues[0].formula, "=B3+C3");

    // The same cells with their formulas convert back to the earlier bytes, less the name.
    report = {};
    // No lines are given below the cells, so the numbers in the output can come from extras alone.
    // Equal bytes therefore show that extras holds whatever the cells do not.
    ASSERT_EQ(
        Convert(Sheet({"\"Item\",\"Total\"", "\"Rent\",\"=B3+C3\"", "\"Sum\",\"=SUM(B2:B3)\""}),
                report, &extras),
        kStatusOk);
    EXPECT_EQ(Output().substr(32), old.substr(32));
    EXPECT_EQ(report.formulaValueCount, 0u);

    // A cell the earlier sheet did not have takes the default attribute; an edited formula is
    // no saved value.
    ASSERT_EQ(Convert(Sheet({"\"Item\",\"Total\",\"new\"", "\"Rent\",\"=B3*2\""}), report, &extras),
              kStatusOk);
    // Cells are stored row by row, so the new third cell of row 1 is record 5, after "Item" and
    // "Total". Its attribute is 3840, low byte first.
    EXPECT_EQ(RecordBody(Output(), 5).substr(0, 4), Bytes({0x00, 0x0F, 0x00, 0x00}));
    EXPECT_EQ(report.formulaValueCount, 0u);
}

TEST_F(CsvToPdbTest, KeepingFromADatabaseThatCannotBeRead) {
    SheetExtras extras;
    ConversionReport report;
    EXPECT_EQ(ReadSheetExtras(m_dir.File("missing.pdb").c_str(), extras, &report),
              kStatusPdbCannotOpen);
    EXPECT_NE(report.failureReason, "");
    // Longer than a header, but with zeros where ExpectedHeader has "DataTbRl", so it is told
    // apart from a file that cannot be opened.
    WriteFileBytes(m_dir.File("other.pdb"), std::string(78, '\0') + std::string(100, 'x'));
    EXPECT_EQ(ReadSheetExtras(m_dir.File("other.pdb").c_str(), extras), kStatusNotTbRl);
}

}  // namespace
}  // namespace tabrel

#include "engine/csv_to_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/db_to_csv.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr Separators kComma{',', '.'};

// Bytes written out by hand, so that the expectations do not share code with the writer.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

std::string BigEndian32(uint32_t v) {
    return Bytes({static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF),
                  static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)});
}

// The header every written file has, for the given name and record count.
std::string ExpectedHeader(const std::string& name, int records) {
    std::string h = name + std::string(32 - name.size(), '\0');
    h += Bytes({0x00, 0x08, 0x00, 0x1E, 0x36, 0x1D, 0x54, 0x75, 0x36, 0x1D, 0x54, 0x75});
    h += std::string(16, '\0');
    h += "DataTbRl";
    h += std::string(8, '\0');
    h += Bytes({records >> 8, records & 0xFF});
    return h;
}

const std::string kTemplateSheetBody =
    Bytes({0x00, 0x1E, 0x00, 0x00, 0x00, 0x06, 0x00, 0x2B, 0x00, 0x0C,
           0,    0,    0,    0,    0x00, 0x00, 0x00, 0x01, 0x00, 0x01}) +
    std::string(32, '\0');

class CsvToPdbTest : public ::testing::Test {
protected:
    // Converts csv (written to in.csv) into target and returns the status.
    ConvStatus Convert(const std::string& csv, const std::string& target = "Budget.pdb",
                       const Separators& separators = kComma) {
        WriteFileBytes(m_dir.File("in.csv"), csv);
        return ConvertCsvToPdb(m_dir.File("in.csv").c_str(), m_dir.File(target).c_str(),
                               separators);
    }
    std::string Output(const std::string& target = "Budget.pdb") {
        return ReadFileBytes(m_dir.File(target));
    }
    // The body of record i of the database db (record address excluded).
    static std::string RecordBody(const std::string& db, size_t i) {
        auto offset = [&db](size_t k) {
            const auto* p = reinterpret_cast<const unsigned char*>(db.data()) + 78 + 8 * k;
            return (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
        };
        size_t count =
            (size_t{static_cast<unsigned char>(db[76])} << 8) | static_cast<unsigned char>(db[77]);
        size_t end = i + 1 < count ? offset(i + 1) : db.size();
        return db.substr(offset(i) + 2, end - offset(i) - 2);
    }

    TempDir m_dir;
};

TEST_F(CsvToPdbTest, EmptyFileGivesThreeRecordsFromTheTemplates) {
    ASSERT_EQ(Convert(""), kStatusOk);
    std::string expected = ExpectedHeader("Budget", 3) + BigEndian32(104) + std::string(4, '\0') +
                           BigEndian32(158) + std::string(4, '\0') + BigEndian32(160) +
                           std::string(4, '\0') + Bytes({0, 0}) + Bytes({0, 0}) +
                           kTemplateSheetBody + Bytes({0, 1}) + Bytes({1, 0});
    EXPECT_EQ(Output(), expected);
}

TEST_F(CsvToPdbTest, SingleCellFileIsLaidOutByteForByte) {
    ASSERT_EQ(Convert("a"), kStatusOk);
    std::string expected = ExpectedHeader("Budget", 4);
    for (uint32_t offset : {112u, 166u, 168u, 170u}) {
        expected += BigEndian32(offset) + std::string(4, '\0');
    }
    std::string sheet = kTemplateSheetBody;
    sheet[15] = 1;  // one cell record
    expected += Bytes({0, 0}) + Bytes({0, 0}) + sheet + Bytes({0, 1}) + Bytes({1, 0});
    expected += Bytes({1, 1, 0x00, 0x0F, 0x00, 0x00}) + std::string(8, '\0') + Bytes({0x00, 0x02}) +
                "a" + Bytes({0});
    EXPECT_EQ(Output().size(), 188u);
    EXPECT_EQ(Output(), expected);
}

TEST_F(CsvToPdbTest, CellsKeepTheirRowsColumnsAndAttributes) {
    std::string csv = "x,,\"y,1\"\r\n\r\n,z\r\n";
    for (int line = 4; line <= 258; ++line) {
        csv += "\r\n";
    }
    csv += ",=7/0,=-1/0\r\n\r\nw,=12/0\r\n";  // lines 259 to 261
    ASSERT_EQ(Convert(csv), kStatusOk);
    std::string db = Output();
    ASSERT_EQ(db[77], 3 + 3);
    auto cell = [](int row, int column, uint32_t attribute, const std::string& text) {
        std::string body =
            Bytes({row, column}) +
            Bytes({static_cast<int>(attribute & 0xFF), static_cast<int>((attribute >> 8) & 0xFF),
                   static_cast<int>((attribute >> 16) & 0xFF), static_cast<int>(attribute >> 24)}) +
            std::string(8, '\0') + Bytes({0, static_cast<int>(text.size() + 1)}) + text +
            Bytes({0});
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
    csv += ",x,=5/0,=3/1,=-2/0\r\n";                         // 255: record 2
    csv += "=9/0,=2049/0,=-1/0,=4/0,,,,,,,=11/0,=12/0\r\n";  // 256: sheet record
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

TEST_F(CsvToPdbTest, ColumnLimits) {
    auto fields = [](int count, const std::string& text) {
        std::string line;
        for (int i = 0; i < count; ++i) {
            line += (i ? "," : "") + text;
        }
        return line;
    };
    EXPECT_EQ(Convert(fields(254, "v")), kStatusOk);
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
        csv += std::string(254, ',') + "=1/0\r\n";
        EXPECT_EQ(Convert(csv), c.status) << "line " << c.line;
    }
    EXPECT_EQ(Convert(fields(255, "v")), kStatusTooManyColumns);
}

TEST_F(CsvToPdbTest, SeveralFieldsOnManyEmptyPositionsKeepTheirColumns) {
    // Fields at positions 1, 11, 51, 101, 151, 201, 221, 231, 241 and 254 of 300.
    std::string csv;
    for (int position = 1; position <= 300; ++position) {
        bool filled = position == 1 || position == 11 || position == 51 || position == 101 ||
                      position == 151 || position == 201 || position == 221 || position == 231 ||
                      position == 241 || position == 254;
        csv += filled ? "c" + std::to_string(position) : "";
        csv += position < 300 ? "," : "";
    }
    ASSERT_EQ(Convert(csv), kStatusOk);
    std::string db = Output();
    ASSERT_EQ(db[77], 13);
    EXPECT_EQ(RecordBody(db, 4).substr(14), "c11" + Bytes({0}));
    EXPECT_EQ(RecordBody(db, 12).substr(14), "c254" + Bytes({0}));
}

TEST_F(CsvToPdbTest, DatabaseNameComesFromTheTargetsFileName) {
    struct Case {
        const char* target;
        const char* name;
    };
    const Case cases[] = {
        {"Budget.pdb", "Budget"},
        {"Budget.PDB", "Budget.PDB"},
        {".pdb", ".pdb"},
        {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", "abcdefghijklmnopqrstuvwxyzABCDE"},
        {"sub/Inner.pdb", "Inner"},
    };
    std::filesystem::create_directory(m_dir.File("sub"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_EQ(Convert("a", c.target), kStatusOk);
        EXPECT_EQ(Output(c.target).substr(0, 32),
                  c.name + std::string(32 - std::strlen(c.name), '\0'));
    }
    EXPECT_EQ(DatabaseNameFor("C:\\Palm\\User\\Install\\Sheet.pdb"), "Sheet");
    EXPECT_EQ(DatabaseNameFor("dir\\mixed/Last.pdb"), "Last");
    EXPECT_EQ(DatabaseNameFor("dir/mixed\\Last"), "Last");
}

TEST_F(CsvToPdbTest, RegionalSeparatorsAreMappedToTheInternalForm) {
    ASSERT_EQ(Convert("1,5;\"a;b\";\"=SUM(A1;B1)*2,5\"", "Budget.pdb", Separators{';', ','}),
              kStatusOk);
    std::string db = Output();
    EXPECT_EQ(RecordBody(db, 3).substr(14), "1.5" + Bytes({0}));
    EXPECT_EQ(RecordBody(db, 4).substr(14), "a,b" + Bytes({0}));
    EXPECT_EQ(RecordBody(db, 5).substr(14), "=SUM(A1,B1)*2.5" + Bytes({0}));
}

TEST_F(CsvToPdbTest, LineEndsInsideQuotesBecomeLineFeedsAndLinesCountLogically) {
    ASSERT_EQ(Convert("\"one\r\ntwo\",\"a\rb\"\n\"x\ny\"\rlast"), kStatusOk);
    std::string db = Output();
    ASSERT_EQ(db[77], 3 + 4);
    EXPECT_EQ(RecordBody(db, 3).substr(14), "one\ntwo" + Bytes({0}));
    EXPECT_EQ(RecordBody(db, 4).substr(14), "a\nb" + Bytes({0}));
    EXPECT_EQ(RecordBody(db, 5), Bytes({0x00, 0x0F, 0x00, 0x00}) + std::string(8, '\0') +
                                     Bytes({0, 4}) + "x\ny" + Bytes({0}));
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
        {"line too long", std::string(4095, 'x'), kStatusLineTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(m_dir.File("Budget.pdb"), "previous database");
        EXPECT_EQ(Convert(c.csv), c.status);
        EXPECT_EQ(Output(), "previous database");
        EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"Budget.pdb", "in.csv"}));
        std::filesystem::remove(m_dir.File("Budget.pdb"));
        EXPECT_EQ(Convert(c.csv), c.status);
        EXPECT_FALSE(FileExists(m_dir.File("Budget.pdb")));
    }
    EXPECT_EQ(Convert(std::string(4094, 'x')), kStatusOk);
}

TEST_F(CsvToPdbTest, FilesThatCannotBeOpenedOrCreated) {
    EXPECT_EQ(
        ConvertCsvToPdb(m_dir.File("missing.csv").c_str(), m_dir.File("out.pdb").c_str(), kComma),
        kStatusCsvCannotOpen);
    EXPECT_EQ(ConvertCsvToPdb(m_dir.path().c_str(), m_dir.File("out.pdb").c_str(), kComma),
              kStatusCsvCannotOpen);
    EXPECT_EQ(Convert("a", "no-such-folder/out.pdb"), kStatusPdbCannotCreate);
    std::filesystem::create_directory(m_dir.File("folder.pdb"));
    EXPECT_EQ(Convert("a", "folder.pdb"), kStatusPdbCannotCreate);
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"folder.pdb", "in.csv"}));
}

TEST_F(CsvToPdbTest, OutputOverTheInputIsRefused) {
    WriteFileBytes(m_dir.File("in.csv"), "a,b\r\n");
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
        EXPECT_EQ(second.substr(32), first.substr(32));  // the names differ
        ASSERT_EQ(ConvertPdbToCsv(m_dir.File("second.pdb").c_str(), m_dir.File("again.csv").c_str(),
                                  separators),
                  kStatusOk);
        EXPECT_EQ(ReadFileBytes(m_dir.File("again.csv")), ReadFileBytes(m_dir.File("back.csv")));
    }
}

}  // namespace
}  // namespace tabrel

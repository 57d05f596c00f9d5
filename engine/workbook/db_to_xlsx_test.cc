/*
 * Checks the conversion into a workbook on databases laid out byte by byte: SheetRecord and Cell
 * give record bodies, and Database sets a header and a list of their addresses before them. For a
 * damaged database the status expected is whatever the CSV conversion returns for the same bytes,
 * and the target must keep its earlier content. Successful conversions are read back from the
 * archive, so that names, texts and places are compared with what was really written.
 */
#include "engine/workbook/db_to_xlsx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/db_to_csv.h"
#include "engine/sheet_db.h"
#include "tests/bytes.h"
#include "tests/temp_dir.h"
#include "tests/workbook_check.h"

namespace tabrel {
namespace {

using testing::Be16;
using testing::Be32;
using testing::Byte;
using testing::FileExists;
using testing::Filled;
using testing::Le32;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// A database laid out by hand: the header, the record list, the gap and the records (address
// and body each), with version 30 and the given record bodies.
std::string Database(const std::vector<std::string>& records, const std::string& type = "Data") {
    // The name fills 32 bytes, here 4 letters and 28 zeros; a name of another length would shift
    // every field after it.
    std::string header = "Hand" + std::string(28, '\0');
    header += Be16(8) + Be16(30) + Be32(0) + Be32(0) + Be32(0) + Be32(0) + Be32(0) + Be32(0);
    header += type + "TbRl" + Be32(0) + Be32(0) + Be16(static_cast<uint32_t>(records.size()));
    std::string list;
    // The first record begins after the 78 bytes of the header, 8 bytes for each list entry and
    // the gap of 2: with four records that is 78 + 32 + 2 = 112. Each later address adds the size
    // of the record before it.
    uint32_t offset = static_cast<uint32_t>(78 + 8 * records.size() + 2);
    for (const std::string& record : records) {
        list += Be32(offset) + Filled(4, 0);
        offset += static_cast<uint32_t>(record.size());
    }
    std::string file = header + list + Filled(2, 0);
    for (const std::string& record : records) {
        file += record;
    }
    return file;
}

// The body of the first record, 54 bytes; the version at its third byte is the 30 that the header
// gives too.
std::string SheetRecord() {
    return Byte(0) + Byte(0) + Be16(30) + Le32(1) + Le32(2) + Le32(3) + Be16(1) + Be16(1) +
           Be16(1) + Filled(32, 0);
}
// A cell record has 16 bytes before its text, and the length stored in the last two of them counts
// the closing zero: "007" is stored with length 4.
std::string Cell(int row, int column, const std::string& text) {
    return Byte(static_cast<uint32_t>(row)) + Byte(static_cast<uint32_t>(column)) + Le32(3840) +
           Filled(8, 0) + Be16(static_cast<uint32_t>(text.size() + 1)) + text + Byte(0);
}
// The smallest database the tests convert with success: one cell, whose text "007" would lose its
// zeros if it were taken for a number.
std::string GoodDatabase() {
    return Database({SheetRecord(), Byte(0) + Byte(1), Byte(1) + Byte(0), Cell(1, 1, "007")});
}

class PdbToXlsx : public ::testing::Test {
protected:
    TempDir dir;
    XlsxOptions options;
};

// Each case damages one thing in a database that is otherwise laid out as usual. Running the CSV
// conversion first gives the expected status, so the two conversions cannot drift apart without a
// failure here.
TEST_F(PdbToXlsx, RefusesWhatTheCsvConversionRefusesAndLeavesTheTargetAsItWas) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string sheet = SheetRecord();
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"wrong type", Database({SheetRecord(), "\x00\x01", "\x01\x00"}, "Text")},
        {"cut in the record list", GoodDatabase().substr(0, 90)},
        {"odd record 1", Database({sheet, Byte(0) + Byte(1) + "\x01", Byte(1) + Byte(0)})},
        {"record 2 not whole entries",
         Database({sheet, Byte(0) + Byte(1), Byte(1) + Byte(0) + "abc"})},
        {"cell outside the sheet",
         Database({sheet, Byte(0) + Byte(1), Byte(1) + Byte(0), Cell(255, 1, "x")})},
        {"cell text past its record",
         Database({sheet, Byte(0) + Byte(1), Byte(1) + Byte(0), Cell(1, 1, "abc").substr(0, 17)})},
        {"version 9", Database({Byte(0) + Byte(0) + Be16(9) + Filled(16, 0), Byte(0) + Byte(1),
                                Byte(1) + Byte(0)})},
    };
    for (const Case& c : cases) {
        const std::string pdb = dir.File("bad.pdb");
        WriteFileBytes(pdb, c.bytes);
        const std::string csv = dir.File("out.csv");
        const std::string xlsx = dir.File("out.xlsx");
        WriteFileBytes(xlsx, "earlier");
        ConversionReport csvReport;
        const ConvStatus expected =
            ConvertPdbToCsv(pdb.c_str(), csv.c_str(), Separators{',', '.'}, &csvReport);
        ASSERT_NE(expected, kStatusOk) << c.what;
        ConversionReport report;
        EXPECT_EQ(ConvertPdbToXlsx(pdb.c_str(), xlsx.c_str(), &report, options), expected)
            << c.what;
        EXPECT_EQ(ReadFileBytes(xlsx), "earlier") << c.what;
        // The listing shows that neither conversion leaves a partial output or a temporary file:
        // only the database and the earlier workbook remain.
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bad.pdb", "out.xlsx"})) << c.what;
    }
}

TEST_F(PdbToXlsx, FilesThatCannotServe) {
    const std::string pdb = dir.File("in.pdb");
    WriteFileBytes(pdb, GoodDatabase());
    ConversionReport report;
    EXPECT_EQ(ConvertPdbToXlsx(dir.File("missing.pdb").c_str(), dir.File("o.xlsx").c_str(), &report,
                               options),
              kStatusPdbCannotOpen);
    EXPECT_FALSE(report.failureReason.empty());

    // Cleared between the calls, so that a reason left by the call before cannot satisfy the next
    // check.
    report = {};
    EXPECT_EQ(ConvertPdbToXlsx(pdb.c_str(), pdb.c_str(), &report, options),
              kStatusWorkbookCannotCreate);
    EXPECT_EQ(report.failureReason, kOutputIsInput);
    EXPECT_EQ(ReadFileBytes(pdb), GoodDatabase());

    report = {};
    EXPECT_EQ(
        ConvertPdbToXlsx(pdb.c_str(), dir.File("no/such/folder.xlsx").c_str(), &report, options),
        kStatusWorkbookCannotCreate);
    EXPECT_FALSE(report.failureReason.empty());
}

// One database gives one workbook: no part holds the time of writing (docProps/core.xml gives
// the archive's fixed date), and two runs give the same bytes.
TEST_F(PdbToXlsx, TwoRunsOnOneDatabaseGiveTheSameBytes) {
    const std::string pdb = dir.File("in.pdb");
    WriteFileBytes(pdb, GoodDatabase());
    ASSERT_EQ(ConvertPdbToXlsx(pdb.c_str(), dir.File("a.xlsx").c_str(), nullptr, options),
              kStatusOk);
    ASSERT_EQ(ConvertPdbToXlsx(pdb.c_str(), dir.File("b.xlsx").c_str(), nullptr, options),
              kStatusOk);
    // Compared inside EXPECT_TRUE, so that a difference does not print two binary archives.
    EXPECT_TRUE(ReadFileBytes(dir.File("a.xlsx")) == ReadFileBytes(dir.File("b.xlsx")));
    // Proves that the part was found; without it the two checks in the loop could pass by never
    // running.
    bool core = false;
    for (const testing::ArchiveEntry& entry : testing::ReadArchive(dir.File("a.xlsx"))) {
        if (entry.name == "docProps/core.xml") {
            core = true;
            EXPECT_NE(entry.bytes.find(">1980-01-01T00:00:00Z</dcterms:created>"),
                      std::string::npos)
                << entry.bytes;
            EXPECT_NE(entry.bytes.find(">1980-01-01T00:00:00Z</dcterms:modified>"),
                      std::string::npos);
        }
    }
    EXPECT_TRUE(core);
}

TEST_F(PdbToXlsx, ReplacesTheFileALinkLeadsTo) {
    const std::string pdb = dir.File("in.pdb");
    WriteFileBytes(pdb, GoodDatabase());
    const std::string real = dir.File("real.xlsx");
    WriteFileBytes(real, "earlier");
    // The overload with an error code does not throw, which lets the test be skipped where links
    // cannot be made.
    std::error_code error;
    std::filesystem::create_symlink(real, dir.File("link.xlsx"), error);
    if (error) {
        GTEST_SKIP() << "no symbolic links here";
    }
    ConversionReport report;
    ASSERT_EQ(ConvertPdbToXlsx(pdb.c_str(), dir.File("link.xlsx").c_str(), &report, options),
              kStatusOk);
    // The link must still be a link afterwards, and the new workbook must stand in the file it
    // leads to.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.xlsx")));
    const std::vector<testing::Worksheet> sheets = testing::ReadWorkbook(real);
    ASSERT_FALSE(sheets.empty());
    EXPECT_EQ(sheets[0].name, "Hand");
    ASSERT_NE(sheets[0].At(1, 1), nullptr);
    EXPECT_EQ(sheets[0].At(1, 1)->text, "007");
    EXPECT_EQ(report.cells, 1u);
    EXPECT_EQ(report.rows, 1);
    EXPECT_EQ(report.columns, 1);
}

TEST_F(PdbToXlsx, ATextThatFillsTheTextBufferIsCutAsForCsv) {
    const std::string pdb = dir.File("in.pdb");
    // One character longer than a cell's text may be, and stored without a closing zero, which is
    // why the record is built here and not by Cell(). The last character differs from the others
    // so that the report can be seen to name the one lost.
    const std::string text = std::string(kMaxCellTextLength, 'a') + "Z";
    WriteFileBytes(pdb, Database({SheetRecord(), Byte(0) + Byte(1), Byte(1) + Byte(0),
                                  Byte(2) + Byte(3) + Le32(3840) + Filled(8, 0) +
                                      Be16(static_cast<uint32_t>(text.size())) + text}));
    ConversionReport csvReport;
    ASSERT_EQ(
        ConvertPdbToCsv(pdb.c_str(), dir.File("o.csv").c_str(), Separators{',', '.'}, &csvReport),
        kStatusOk);
    ConversionReport report;
    ASSERT_EQ(ConvertPdbToXlsx(pdb.c_str(), dir.File("o.xlsx").c_str(), &report, options),
              kStatusOk);
    ASSERT_EQ(report.cutTextCount, 1u);
    ASSERT_EQ(report.cutTexts.size(), 1u);
    // The record number is taken from the CSV report, so both conversions must point at the same
    // place in the database.
    EXPECT_EQ(report.cutTexts[0].record, csvReport.cutTexts.at(0).record);
    EXPECT_EQ(report.cutTexts[0].row, 2);
    EXPECT_EQ(report.cutTexts[0].column, 3);
    EXPECT_EQ(report.cutTexts[0].lost, 'Z');
    const std::vector<testing::Worksheet> sheets = testing::ReadWorkbook(dir.File("o.xlsx"));
    ASSERT_NE(sheets.at(0).At(2, 3), nullptr);
    EXPECT_EQ(sheets[0].At(2, 3)->text, text.substr(0, kMaxCellTextLength));
}

}  // namespace
}  // namespace tabrel

#include "bench/sheet_generator.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#include "tests/temp_dir.h"

namespace tabrel::bench {
namespace {

constexpr Separators kComma{',', '.'};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the text does not end with a line end";
    return lines;
}

TEST(SheetGeneratorTest, SameSeedSameSheetOtherSeedOtherSheet) {
    SheetShape shape{64, 64, 7};
    std::string first = GenerateSheetCsv(shape);
    EXPECT_EQ(GenerateSheetCsv(shape), first);
    shape.seed = 8;
    EXPECT_NE(GenerateSheetCsv(shape), first);
}

// The full sheet is what the benchmarks promise: 254 lines of 254 non-empty quoted fields, no
// line over the limit and the first exactly at it, the texts mixed, the fixed lines and one
// attribute line per row, about 1 MiB in all.
TEST(SheetGeneratorTest, FullSheetHasEveryCellWithinTheLineLimit) {
    std::string text = GenerateSheetCsv(SheetShape{});
    EXPECT_GT(text.size(), 900u * 1024);
    EXPECT_LT(text.size(), 1300u * 1024);
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 258u + 254u);
    EXPECT_EQ(lines[0].size(), kMaxLineLength);
    bool separatorInText = false;
    bool doubledQuote = false;
    bool decimalPoint = false;
    for (size_t i = 0; i < 254; ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_LE(lines[i].size(), kMaxLineLength);
        std::vector<std::string> fields;
        ASSERT_EQ(SplitCsvLine(lines[i], fields, kComma), 254);
        ASSERT_EQ(fields.size(), 254u);
        for (const std::string& field : fields) {
            separatorInText |= field.find(',') != std::string::npos;
            doubledQuote |= field.find('"') != std::string::npos;
            decimalPoint |= field.find('.') != std::string::npos;
        }
    }
    EXPECT_TRUE(separatorInText);
    EXPECT_TRUE(doubledQuote);
    EXPECT_TRUE(decimalPoint);
    std::vector<std::string> fields;
    EXPECT_EQ(SplitCsvLine(lines[255], fields, kComma), 11);  // the sheet line
    EXPECT_TRUE(lines[257].empty());                          // the spacer
    for (size_t i = 258; i < lines.size(); ++i) {
        fields.clear();
        EXPECT_GT(SplitCsvLine(lines[i], fields, kComma), 100);
        EXPECT_EQ(lines[i].back(), ',');
    }
}

// Cell texts pass through both conversions unchanged: the converter writes them exactly as the
// generator does, so the cell lines come back byte for byte.
TEST(SheetGeneratorTest, CellLinesSurviveBothConversions) {
    testing::TempDir dir;
    SheetShape shape{127, 64, 3};
    std::string csv = dir.File("in.csv");
    std::string pdb = dir.File("sheet.pdb");
    std::string back = dir.File("back.csv");
    ASSERT_TRUE(WriteSheetCsv(shape, csv));
    ASSERT_EQ(ConvertCsvToPdb(csv.c_str(), pdb.c_str(), kComma), kStatusOk);
    ASSERT_EQ(ConvertPdbToCsv(pdb.c_str(), back.c_str(), kComma), kStatusOk);
    std::vector<std::string> in = Lines(testing::ReadFileBytes(csv));
    std::vector<std::string> out = Lines(testing::ReadFileBytes(back));
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < 254; ++i) {
        ASSERT_EQ(out[i], in[i]) << "line " << i + 1;
    }
}

// The size grows with rows and columns alike, so that the scaling benchmarks compare like
// with like.
TEST(SheetGeneratorTest, SizeIsProportionalToRowsAndColumns) {
    double full = static_cast<double>(GenerateSheetCsv(SheetShape{254, 254, 1}).size());
    for (SheetShape half : {SheetShape{127, 254, 1}, SheetShape{254, 127, 1}}) {
        double size = static_cast<double>(GenerateSheetCsv(half).size());
        EXPECT_NEAR(size / full, 0.5, 0.05) << half.rows << " x " << half.columns;
    }
    double quarter = static_cast<double>(GenerateSheetCsv(SheetShape{64, 254, 1}).size());
    EXPECT_NEAR(quarter / full, 64.0 / 254, 0.03);
}

}  // namespace
}  // namespace tabrel::bench

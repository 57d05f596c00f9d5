#include "engine/csv_input_notes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#include "tests/bytes.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr Separators kComma{',', '.'};

using Lines = std::vector<std::string>;

// The lines of a CSV text, each without its CR LF; the text ends with one.
Lines SplitLines(const std::string& csv) {
    Lines lines;
    for (size_t from = 0; from < csv.size();) {
        size_t end = csv.find("\r\n", from);
        lines.push_back(csv.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

std::string JoinLines(const Lines& lines) {
    std::string csv;
    for (const std::string& line : lines) {
        csv += line + "\r\n";
    }
    return csv;
}

// Lines 1 to 254 from cells, the rest empty, then the lines below.
std::string SheetCsv(const Lines& cells, const std::string& below) {
    Lines lines = cells;
    lines.resize(kSheetRows);
    return JoinLines(lines) + below;
}

class CsvInputNotesTest : public ::testing::Test {
protected:
    // What to-csv writes for the sheet that csv converts to.
    Lines WrittenBack(const std::string& csv, CsvContent content = CsvContent::kWholeSheet) {
        WriteFileBytes(m_dir.File("source.csv"), csv);
        EXPECT_EQ(
            ConvertCsvToPdb(m_dir.File("source.csv").c_str(), m_dir.File("X.pdb").c_str(), kComma),
            kStatusOk);
        EXPECT_EQ(ConvertPdbToCsv(m_dir.File("X.pdb").c_str(), m_dir.File("x.csv").c_str(), kComma,
                                  nullptr, content),
                  kStatusOk);
        return SplitLines(ReadFileBytes(m_dir.File("x.csv")));
    }
    ConversionReport Convert(const std::string& csv, const Separators& separators = kComma) {
        WriteFileBytes(m_dir.File("in.csv"), csv);
        ConversionReport report;
        EXPECT_EQ(ConvertCsvToPdb(m_dir.File("in.csv").c_str(), m_dir.File("y.pdb").c_str(),
                                  separators, &report),
                  kStatusOk);
        return report;
    }

    TempDir m_dir;
};

// A small sheet with attributes (one of them not the default), record 2 at positions 2 and 4,
// the sheet's numbers and record 1 at positions 1 and 2.
const std::string kSheet =
    SheetCsv({"\"Item\",\"Total\"", "\"Rent\",\"=B3+C3\"", "\"Sum\",\"=SUM(B2:B3)\"", ",\"x\""},
             ",=5/0,,=-7/0\r\n=9/0,=2054/0,=3/0\r\n=100/0,=3/0\r\n\r\n=1/0,=2/0,\r\n,=4/0,\r\n"
             "=5/0,=6/0,\r\n,=7/0,\r\n");
// The same cells without records 1 and 2.
const std::string kSheetWithoutRecords =
    SheetCsv({"\"Item\",\"Total\"", "\"Rent\",\"=B3+C3\"", "\"Sum\",\"=SUM(B2:B3)\"", ",\"x\""},
             "\r\n=9/0,=2054/0,=3/0\r\n\r\n\r\n=1/0,=2/0,\r\n,=4/0,\r\n=5/0,=6/0,\r\n,=7/0,\r\n");

void InsertAfter(Lines& lines, size_t line, const std::string& text, size_t times = 1) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line), times, text);
}
void Delete(Lines& lines, size_t line, size_t count = 1) {
    auto first = lines.begin() + static_cast<std::ptrdiff_t>(line - 1);
    lines.erase(first, first + static_cast<std::ptrdiff_t>(count));
}
// As a desktop spreadsheet saves the file with values: every coded number a "#DIV/0!", and
// every line written with separators up to the sheet's widest line.
void SaveValues(Lines& lines) {
    for (std::string& line : lines) {
        std::string saved;
        for (size_t from = 0;;) {
            size_t end = line.find(',', from);
            std::string field = line.substr(from, end - from);
            saved += IsCodedNumber(field) ? "#DIV/0!" : field;
            if (end == std::string::npos) {
                break;
            }
            saved += ',';
            from = end + 1;
        }
        line = saved.empty() ? ",,," : saved;
    }
}

// A row inserted among rows 1 to 254, or deleted, moves the lines below the cells; each case
// starts from what to-csv wrote for a sheet.
TEST_F(CsvInputNotesTest, LinesBelowTheCellsOffTheirPlaceAreRecognisedByTheirShape) {
    struct Case {
        const char* name;
        const std::string* sheet;
        std::function<void(Lines&)> edit;
        int rows;  // expected shift, 0: none noted
        size_t fieldsOffPlace = 0;
        bool savedValues = false;
        bool spacerLineUsed = false;  // what line 258 holds is noted as well
    };
    const Case cases[] = {
        {"as written", &kSheet, [](Lines&) {}, 0, 0, false, false},
        {"one empty row inserted", &kSheet, [](Lines& l) { InsertAfter(l, 3, ""); }, 1, 0, false,
         true},
        {"one row of cells inserted", &kSheet,
         [](Lines& l) { InsertAfter(l, 3, "\"new\",\"row\""); }, 1, 0, false, true},
        {"two rows inserted", &kSheet, [](Lines& l) { InsertAfter(l, 3, "", 2); }, 2, 0, false,
         true},
        {"a row inserted above a last row with cells", &kSheet,
         [](Lines& l) {
             l[kSheetRows - 1] = "\"last\",,\"row\"";
             InsertAfter(l, 3, "");
         },
         1, 2, false, true},
        {"a row of cells deleted", &kSheet, [](Lines& l) { Delete(l, 3); }, -1, 2, false, true},
        {"an empty row deleted", &kSheet, [](Lines& l) { Delete(l, 100); }, -1, 2, false, true},
        {"two rows deleted", &kSheet, [](Lines& l) { Delete(l, 3, 2); }, -2, 5, false, true},
        {"the most rows inserted that are recognised", &kSheet,
         [](Lines& l) { InsertAfter(l, 3, "", FixedBlockProbe::kReach); }, FixedBlockProbe::kReach,
         0, false, false},
        {"more rows inserted", &kSheet,
         [](Lines& l) { InsertAfter(l, 3, "", FixedBlockProbe::kReach + 1); }, 0, 0, false, false},
        // Records 1 and 2 empty: line 258 stays empty, so nothing else tells of these.
        {"no records, one row inserted", &kSheetWithoutRecords,
         [](Lines& l) { InsertAfter(l, 3, ""); }, 1, 0, false, false},
        {"no records, one row deleted", &kSheetWithoutRecords, [](Lines& l) { Delete(l, 3); }, -1,
         0, false, true},
        {"no records, three rows deleted", &kSheetWithoutRecords,
         [](Lines& l) { Delete(l, 100, 3); }, -3, 3, false, true},
        {"values saved", &kSheet, SaveValues, 0, 0, false, false},
        {"values saved, one row inserted", &kSheet,
         [](Lines& l) {
             InsertAfter(l, 3, "");
             SaveValues(l);
         },
         1, 0, true, true},
        {"values saved, one row deleted", &kSheet,
         [](Lines& l) {
             Delete(l, 3);
             SaveValues(l);
         },
         -1, 2, true, true},
        {"line 256 edited to one number, line 258 filled", &kSheet,
         [](Lines& l) {
             l[kSheetLine - 1] = "=9/0";
             l[kSpacerLine - 1] = "=1/0";
         },
         0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines lines = WrittenBack(*c.sheet);
        c.edit(lines);
        const ConversionReport report = Convert(JoinLines(lines));
        const FixedLinesShift& shift = report.fixedLinesShift;
        EXPECT_EQ(shift.rows, c.rows);
        EXPECT_EQ(shift.fieldsOffPlace, c.fieldsOffPlace);
        EXPECT_EQ(shift.savedValues, c.savedValues);
        EXPECT_EQ(report.spacerLineUsed != 0, c.spacerLineUsed);
        if (c.rows != 0) {
            EXPECT_EQ(shift.firstLine, kRecord2Line + c.rows);
            EXPECT_EQ(shift.fileLine, static_cast<uint64_t>(kRecord2Line + c.rows));
        }
    }
}

// Files whose lines after 254 are no fixed lines, or that hold them in place although their
// lines of the file are not those of the sheet.
TEST_F(CsvInputNotesTest, NoShiftIsNotedWhereNoFixedLinesAreOffTheirPlace) {
    struct Case {
        const char* name;
        std::string csv;
    };
    std::string longTable;
    for (int line = 1; line <= 300; ++line) {
        longTable += "x,y\r\n";
    }
    std::string longTableWithGaps;
    for (int line = 1; line <= 300; ++line) {
        longTableWithGaps += line % 4 == 0 ? "\r\n" : "1,2,3\r\n";
    }
    const Case cases[] = {
        {"a plain CSV file", "a,b\r\nc,d\r\n\r\n"},
        {"an empty file", ""},
        {"a table longer than a sheet", longTable},
        {"a table of numbers with empty lines", longTableWithGaps},
        {"cells only", JoinLines(WrittenBack(kSheet, CsvContent::kCellsOnly))},
        // Each of the 3 texts spans two lines of the file: the lines below the cells start at
        // line 258 of the file, as the sheet's line 255.
        {"texts across lines",
         JoinLines(WrittenBack(SheetCsv({"\"a\r\nb\",\"c\r\nd\"", "", "\"e\r\nf\""},
                                        ",=5/0\r\n=9/0,=2054/0,=3/0\r\n\r\n\r\n=1/0,=2/0,\r\n")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Convert(c.csv).fixedLinesShift.rows, 0);
    }
}

// With the quotation mark as list separator the lines are read by the tokenizer's path, which
// recognises the lines below the cells as well.
TEST_F(CsvInputNotesTest, LinesOffTheirPlaceAreRecognisedWithAQuotationMarkAsListSeparator) {
    const std::string sheet =
        SheetCsv({"Item\"Total", "Rent\"=B3+C3", "Sum"},
                 "=5/0\r\n=9/0\"=2054/0\"=3/0\r\n=100/0\r\n\r\n=1/0\"=2/0\r\n");
    EXPECT_EQ(Convert(sheet, Separators{'"', '.'}).fixedLinesShift.rows, 0);
    for (int rows : {1, -1}) {
        Lines lines = SplitLines(sheet);
        if (rows > 0) {
            InsertAfter(lines, 3, "");
        } else {
            Delete(lines, 3);
        }
        const FixedLinesShift shift =
            Convert(JoinLines(lines), Separators{'"', '.'}).fixedLinesShift;
        EXPECT_EQ(shift.rows, rows);
        EXPECT_EQ(shift.fileLine, static_cast<uint64_t>(kRecord2Line + rows));
    }
}

TEST_F(CsvInputNotesTest, TextsThatAreNoNumbersButHoldTheDecimalSymbol) {
    struct Case {
        std::string raw;
        char decimal;
        bool noted;
    };
    const Case cases[] = {
        {"M\xFCller, Hans", ',', true},
        {"a,b,c", ',', true},
        {",", ',', true},
        {"1,5", ',', false},
        {"-1,5", ',', false},
        {"+12,", ',', false},
        {",5", ',', false},
        {"1,5E+10", ',', false},
        {"2,5e-3", ',', false},
        {"12,5%", ',', false},
        {"12,5 %", ',', false},
        {"1,5E", ',', true},
        {"1,2,3", ',', true},
        {"1.234,5", ',', true},  // grouping is not taken as part of a number
        {"1,5 kg", ',', true},
        {"=A1*2,5", ',', false},
        {"=SUM(A1,B2)", ',', true},
        {"=\"a,b\"", ',', true},
        {"no symbol here", ',', false},
        {"3/4", '/', false},
        {"a/b", '/', true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapsDecimalSymbolInText(c.raw, c.decimal), c.noted) << c.raw;
    }
}

// The cells whose texts are no numbers but hold the decimal symbol are noted where the decimal
// symbol is not "."; the texts are mapped all the same.
TEST_F(CsvInputNotesTest, NotesTheCellsWhoseDecimalSymbolBecomesAFullStop) {
    struct Case {
        const char* name;
        Separators separators;
        std::string csv;  // "|" stands for the list separator
        size_t count;
        std::vector<std::pair<int, int>> first;  // (row, column)
        uint64_t firstLine;
    };
    const Case cases[] = {
        {"semicolon and comma",
         {';', ','},
         "\"M\xFCller, Hans\"|1,5|\"1,5\"\r\n\r\nx|M\xFCller, Hans|\"a,b,c\"|a,b,c\r\n",
         4,
         {{1, 1}, {3, 2}, {3, 3}, {3, 4}},
         1},
        {"the first few named",
         {';', ','},
         "\r\n" + std::string("a,b|c,d|e,f|g,h|i,j|k,l\r\n"),
         6,
         {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}},
         2},
        {"numbers and formulas only", {';', ','}, "1,5|-2,25|\"=A1*0,5\"|3\r\n", 0, {}, 0},
        {"tab and comma", {'\t', ','}, "x|\"M\xFCller, Hans\"\r\n", 1, {{1, 2}}, 1},
        {"comma and full stop", {',', '.'}, "\"M\xFCller. Hans\"|\"a.b\"\r\n", 0, {}, 0},
        {"fixed lines are no cells", {';', ','}, SheetCsv({"1,5"}, "a,b\r\n"), 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string csv = c.csv;
        for (char& ch : csv) {
            ch = ch == '|' ? c.separators.list : ch;
        }
        const ConversionReport report = Convert(csv, c.separators);
        const DecimalSymbolTexts& texts = report.decimalSymbolTexts;
        EXPECT_EQ(texts.symbol, c.separators.decimal);
        EXPECT_EQ(texts.count, c.count);
        ASSERT_EQ(texts.first.size(), c.first.size());
        for (size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(texts.first[i].row, c.first[i].first);
            EXPECT_EQ(texts.first[i].column, c.first[i].second);
        }
        EXPECT_EQ(texts.firstLine, c.firstLine);
    }
    // The text is mapped as ever: the note changes nothing.
    Convert("\"M\xFCller, Hans\"\r\n", Separators{';', ','});
    EXPECT_NE(ReadFileBytes(m_dir.File("y.pdb")).find("M\xFCller. Hans"), std::string::npos);
}

}  // namespace
}  // namespace tabrel

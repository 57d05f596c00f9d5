/*
 * Checks the conversion of a sheet database into a workbook by going all the way round: WriteDb
 * stores a Db in a file, ConvertAndRead converts it and reads the workbook back, and the tests
 * compare the cells with the Db they started from. The first worksheet must show the texts at
 * their cells, and the hidden second one must hold names, record entries, attributes and exact
 * texts. Worksheet naming and the exact form of texts are also tested directly, without a file.
 * Texts in a Db are Windows-1252 bytes while the workbook gives UTF-8, so those that may go beyond
 * ASCII are compared as code points.
 */
#include "engine/workbook/sheet_xlsx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/sheet_db.h"
#include "engine/workbook/db_to_xlsx.h"
#include "platform/file.h"
#include "tests/temp_dir.h"
#include "tests/windows1252_reference.h"
#include "tests/workbook_check.h"

namespace tabrel {
namespace {

using testing::CodePoints;
using testing::ReadWorkbook;
using testing::TempDir;
using testing::Worksheet;

// One cell as a test states it. WriteDb narrows row and column to a byte, so both must lie within
// 0 to 255 to keep their value.
struct DbCell {
    int row;
    int column;
    std::string text;
    int32_t attribute = kDefaultCellAttribute;
};

// What a test puts into a database. The defaults make a valid small sheet, so a test sets only the
// members it checks.
struct Db {
    std::string name = "Budget";
    // A copy of the template, so a test can overwrite fields in it without changing what other
    // tests start from.
    std::array<uint8_t, kSheetBodySize> sheetBody = kSheetBodyTemplate;
    // Entries are written in the order given, with repeated indexes kept; the second worksheet is
    // expected to show them just so.
    std::vector<SheetEntry> record1;
    std::vector<SheetEntry> record2;
    std::vector<DbCell> cells;
};

// Writes db with the database writer, as a conversion from CSV would.
void WriteDb(const std::string& path, const Db& db) {
    SheetDbCellRecords records;
    // Cells go in as they are listed. The tests here list them by row, then by column.
    for (const DbCell& cell : db.cells) {
        records.Add(static_cast<uint8_t>(cell.row), static_cast<uint8_t>(cell.column),
                    cell.text.size(),
                    [&](char* to) { std::memcpy(to, cell.text.data(), cell.text.size()); });
    }
    // Attributes are not part of Add; they are looked up by position afterwards. The first cell at
    // a position decides, and a position that db does not list gets the default.
    records.SetAttributes([&](int row, int column) {
        for (const DbCell& cell : db.cells) {
            if (cell.row == row && cell.column == column) {
                return cell.attribute;
            }
        }
        return kDefaultCellAttribute;
    });
    std::vector<uint8_t> record1;
    std::vector<uint8_t> record2;
    // The two records have separate encoders, so an entry put in the wrong list would be stored in
    // the other record's form.
    for (const SheetEntry& e : db.record1) {
        AppendRecord1Entry(record1, e.index, e.value);
    }
    for (const SheetEntry& e : db.record2) {
        AppendRecord2Entry(record2, e.index, e.value);
    }
    ReplacementFile out;
    // A failure here returns from WriteDb alone: ConvertAndRead still goes on to convert.
    ASSERT_TRUE(out.Create(path.c_str()));
    WriteSheetDb(out, db.name, db.sheetBody, record1, record2, records);
    out.Commit();
}

struct Written {
    std::vector<Worksheet> sheets;
};

// Writes, converts and reads back one database. The file names are fixed and the directory's whole
// content is checked, so dir must hold nothing else. The checks are EXPECT because a function that
// returns a value cannot use ASSERT.
std::vector<Worksheet> ConvertAndRead(const TempDir& dir, const Db& db) {
    const std::string pdb = dir.File("in.pdb");
    const std::string xlsx = dir.File("out.xlsx");
    WriteDb(pdb, db);
    ConversionReport report;
    EXPECT_EQ(ConvertPdbToXlsx(pdb.c_str(), xlsx.c_str(), &report, {}), kStatusOk)
        << report.failureReason;
    // The comparison is exact and ordered, so a temporary file left behind by the writer or the
    // conversion fails the test.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.pdb", "out.xlsx"}));
    return ReadWorkbook(xlsx);
}

// Compares whole names, so a case fails as much for a character changed needlessly as for one left
// in.
TEST(WorksheetName, FollowsTheRulesOfAWorksheetName) {
    struct Case {
        std::string database;
        std::string worksheet;  // UTF-8
    };
    // Characters a worksheet name cannot hold become underscores one for one, apostrophes only at
    // either end. An empty or blank name becomes "Sheet", yet " x " keeps its spaces. The two
    // reserved names get an underscore in whatever case they are written, while "Histories" only
    // resembles one and stays. Bytes E9 and 80 turn into the UTF-8 of U+00E9 and U+20AC, bytes 81,
    // 8D and 7F into underscores, and 40 characters are cut to 31.
    const std::vector<Case> cases = {
        {"Budget", "Budget"},
        {"a[b]c:d*e?f/g\\h", "a_b_c_d_e_f_g_h"},
        {"'quoted'", "_quoted_"},
        {"it's", "it's"},
        {"'", "_"},
        {"", "Sheet"},
        {"   ", "Sheet"},
        {" x ", " x "},
        {"History", "History_"},
        {"hISTORY", "hISTORY_"},
        {"Histories", "Histories"},
        {"Tabrel sheet data", "Tabrel sheet data_"},
        {"TABREL SHEET DATA", "TABREL SHEET DATA_"},
        {"Caf\xE9 \x80", "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"tab\there\x01", "tab_here_"},
        {"\x81\x8D\x7F", "___"},
        {std::string(31, 'n'), std::string(31, 'n')},
        {std::string(40, 'n'), std::string(31, 'n')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorksheetNameFor(c.database), c.worksheet) << c.database;
    }
}

TEST(WorksheetName, EveryByteGivesANameThatASpreadsheetTakes) {
    for (int byte = 1; byte < 256; ++byte) {
        // Alone, the byte is both the first and the last character, where an apostrophe is
        // refused; between "a" and "b" it is neither.
        for (const std::string& name : {std::string(1, static_cast<char>(byte)),
                                        "a" + std::string(1, static_cast<char>(byte)) + "b"}) {
            const std::string sheet = WorksheetNameFor(name);
            // Length is counted in characters, not UTF-8 bytes: byte 80 gives one character of
            // three bytes.
            const std::vector<uint32_t> characters = CodePoints(sheet);
            // Must stop the test when it fails, since front and back need at least one character.
            ASSERT_FALSE(characters.empty());
            EXPECT_LE(characters.size(), kMaxWorksheetNameLength);
            EXPECT_NE(characters.front(), U'\'') << byte;
            EXPECT_NE(characters.back(), U'\'') << byte;
            for (uint32_t c : characters) {
                // Refuses the control characters below 0x20 and those from 0x7F to 0x9F.
                EXPECT_TRUE(c >= 0x20 && (c < 0x7F || c > 0x9F)) << byte;
                // Only ASCII may be narrowed to a char for the search. U+203A, for instance, would
                // be cut to 0x3A, a colon, and be reported as refused.
                if (c < 0x80) {
                    EXPECT_EQ(kWorksheetNameRefused.find(static_cast<char>(c)),
                              std::string_view::npos)
                        << byte;
                }
            }
        }
    }
}

// Texts that a spreadsheet would change on opening or that a workbook holds only escaped.
std::vector<std::string> AwkwardTexts() {
    // Numbers, formulas, dates and truth values that must stay text, spaces at the ends, line
    // breaks, and texts that look like the workbook's own _xHHHH_ escapes. The literal with \x1F
    // is split before its "b", which would otherwise be read as another hexadecimal digit.
    std::vector<std::string> texts = {
        "007",
        "1e5",
        "-0",
        "=1/0",
        "=SUM(A1:A2)",
        "12345678901234567890",
        "15%",
        "$5.00",
        "2026-12-31",
        " leading",
        "trailing ",
        "  ",
        "two\nlines",
        "cr\r\nlf",
        "\"quoted\"",
        "'apostrophe",
        "_x0041_",
        "_x005F_",
        "a\x01\x02\x1F"
        "b",
        "&<>",
        "TRUE",
        "#DIV/0!",
    };
    // The 255 byte values from 1 up in a single text, so bytes without a Windows-1252 character
    // are covered too.
    std::string every;
    for (int byte = 1; byte < 256; ++byte) {
        every.push_back(static_cast<char>(byte));
    }
    texts.push_back(every);
    // A text of exactly the greatest length must pass whole.
    texts.push_back(std::string(kMaxCellTextLength, 'x'));
    // A unit of ten bytes, repeated: a literal escape, a control character, an undefined byte and
    // a line feed. Most of these grow when escaped, so a limit applied to the escaped form instead
    // of the text would show here. The resize may cut the last unit anywhere, even inside its
    // escape.
    std::string long4095;
    while (long4095.size() < kMaxCellTextLength) {
        long4095 += "_x0041_\x01\x81\n";
    }
    long4095.resize(kMaxCellTextLength);
    texts.push_back(long4095);
    return texts;
}

TEST(WorkbookLayout, EveryTextComesBackAtItsCellAsText) {
    TempDir dir;
    Db db;
    const std::vector<std::string> texts = AwkwardTexts();
    // Spreads the texts over rows 1 to 7 and over columns 2, 5, 8 and so on, leaving gaps between
    // them: text 8 goes to row 2, column 5. A converter that packed cells together would fail.
    for (size_t i = 0; i < texts.size(); ++i) {
        db.cells.push_back(
            {static_cast<int>(i % 7) + 1, static_cast<int>(i / 7) * 3 + 2, texts[i]});
    }
    // The loop above fills column after column; the cells are put in order by row, then by column,
    // before they are written.
    std::sort(db.cells.begin(), db.cells.end(), [](const DbCell& a, const DbCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    const std::vector<Worksheet> sheets = ConvertAndRead(dir, db);
    // The sheet itself and the worksheet that holds the rest.
    ASSERT_EQ(sheets.size(), 2u);
    const Worksheet& sheet = sheets[0];
    EXPECT_EQ(sheet.name, "Budget");
    EXPECT_EQ(sheet.state, "");
    // With every cell of db looked up below, equal counts rule out cells that the database does
    // not have.
    ASSERT_EQ(sheet.cells.size(), db.cells.size());
    for (const DbCell& cell : db.cells) {
        const testing::WorkbookCell* read = sheet.At(cell.row, cell.column);
        ASSERT_NE(read, nullptr) << cell.row << "," << cell.column;
        // Type "s" is a shared string and "@" the text format; together they keep "=1/0" from
        // being a formula and "007" from becoming 7.
        EXPECT_EQ(read->type, "s");
        EXPECT_EQ(read->numberFormat, "@");
        // Wrapping is set just where the text has a line feed, since without it the lines would be
        // shown as one.
        EXPECT_EQ(read->wraps, cell.text.find('\n') != std::string::npos) << cell.text;
        EXPECT_EQ(CodePoints(read->text), testing::SystemWindows1252Characters(cell.text))
            << cell.text;
    }
}

// Column 1 is narrower than the minimum and column 3 wider than the maximum, so both limits apply.
// Column 2 has one line of 20 characters and a cell whose longest line has 30, so 30 decides, not
// the 42 characters of that whole cell.
TEST(WorkbookLayout, ColumnsAreAsWideAsTheirLongestLineWithinLimits) {
    TempDir dir;
    Db db;
    db.cells = {{1, 1, "ab"},
                {1, 2, std::string(20, 'w')},
                {1, 3, std::string(500, 'w')},
                {2, 2, "short\n" + std::string(30, 'l') + "\nshort"}};
    const std::vector<Worksheet> sheets = ConvertAndRead(dir, db);
    const Worksheet& sheet = sheets.at(0);
    // The file holds each width with the padding of a character's margins, under one character.
    EXPECT_NEAR(sheet.columnWidths.at(1), kMinColumnWidth + 0.5, 0.5);
    EXPECT_GT(sheet.columnWidths.at(2), 30);
    EXPECT_LT(sheet.columnWidths.at(2), 35);
    EXPECT_NEAR(sheet.columnWidths.at(3), kMaxColumnWidth + 0.5, 0.5);
    // Row 2 has three lines and must be taller than row 1; where the workbook gives row 1 no
    // height, 15 is taken for it.
    EXPECT_GT(sheet.rowHeights.at(2), sheet.rowHeights.contains(1) ? sheet.rowHeights.at(1) : 15.0);
}

// Worksheet 2's cell at (row, column), which must be there.
std::string DataText(const Worksheet& data, int row, int column) {
    const testing::WorkbookCell* cell = data.At(row, column);
    EXPECT_NE(cell, nullptr) << row << "," << column;
    // The missing cell is already reported; an empty text lets the remaining checks run.
    return cell ? cell->text : std::string();
}

TEST(WorkbookLayout, TheSecondWorksheetHoldsAllTheRest) {
    TempDir dir;
    Db db;
    // A reserved worksheet name: the first worksheet must be renamed, while the name row below
    // must still give the database's own name.
    db.name = "Tabrel sheet data";
    // Includes both ends of the 32-bit range. The lowest is written as a subtraction because
    // 2147483648 does not fit an int before its sign is applied.
    const std::vector<int32_t> fields = {-1, 2147483647, 0,  -2147483647 - 1, 7, 8, 9, 10,
                                         11, 12,         -13};
    const size_t offsets[] = {kSheetFirstOffset, kSheetSecondOffset, kSheetThirdOffset};
    // The first three fields have offsets of their own; the other eight follow one another from
    // kSheetExtraValuesOffset, four bytes apart, so field 3 lies at +0 and field 10 at +28.
    for (size_t i = 0; i < fields.size(); ++i) {
        const size_t at = i < 3 ? offsets[i] : kSheetExtraValuesOffset + 4 * (i - 3);
        StoreLittleEndian32(db.sheetBody.data() + at, fields[i]);
    }
    // Index 3 occurs twice and the indexes are out of order, so sorting or merging entries would
    // be noticed. Record 1 has the ends of a signed byte's range, record 2 a value that needs more
    // than 16 bits.
    db.record1 = {{3, -128}, {1, 127}, {3, 5}};
    db.record2 = {{254, -70000}, {2, 0}};
    // A text that looks like a formula, an empty text with an attribute of its own, and a text
    // that needs the exact form, at corners far apart.
    db.cells = {{1, 1, "=A2", 17}, {1, 254, "", -5}, {254, 3, "x\r\n_x0041_", 3840}};
    const std::vector<Worksheet> sheets = ConvertAndRead(dir, db);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, "Tabrel sheet data_");
    const Worksheet& data = sheets[1];
    EXPECT_EQ(data.name, kExtrasSheetName);
    EXPECT_EQ(data.state, "hidden");
    for (const testing::WorkbookCell& cell : data.cells) {
        // The copy of an empty text is a blank cell.
        EXPECT_EQ(cell.type, cell.hasValue ? "s" : "") << cell.row << "," << cell.column;
        EXPECT_EQ(cell.numberFormat, "@");
    }
    EXPECT_EQ(DataText(data, kExtrasTitleRow, kLabelColumn), kExtrasTitle);
    EXPECT_EQ(DataText(data, kExtrasTitleRow, kFirstValueColumn), kExtrasFormat);
    EXPECT_EQ(DataText(data, kNameRow, kLabelColumn), kNameLabel);
    EXPECT_EQ(DataText(data, kNameRow, kFirstValueColumn), db.name);
    EXPECT_EQ(DataText(data, kSheetRecordRow, kLabelColumn), kSheetRecordLabel);
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(DataText(data, kSheetRecordRow, kFirstValueColumn + static_cast<int>(i)),
                  std::to_string(fields[i]));
    }
    // Eleven values were written, so the column after them must be empty.
    EXPECT_EQ(data.At(kSheetRecordRow, kFirstValueColumn + 11), nullptr);
    // Expects indexes in one row and their values in the row below, entry by entry in the same
    // column, with nothing after the last index.
    auto checkEntries = [&](int row, std::string_view label, std::string_view valueLabel,
                            const std::vector<SheetEntry>& entries) {
        EXPECT_EQ(DataText(data, row, kLabelColumn), label);
        EXPECT_EQ(DataText(data, row + 1, kLabelColumn), valueLabel);
        for (size_t i = 0; i < entries.size(); ++i) {
            const int column = kFirstValueColumn + static_cast<int>(i);
            EXPECT_EQ(DataText(data, row, column), std::to_string(entries[i].index));
            EXPECT_EQ(DataText(data, row + 1, column), std::to_string(entries[i].value));
        }
        EXPECT_EQ(data.At(row, kFirstValueColumn + static_cast<int>(entries.size())), nullptr);
    };
    checkEntries(kRecord1Row, kRecord1Label, kRecord1ValueLabel, db.record1);
    checkEntries(kRecord2Row, kRecord2Label, kRecord2ValueLabel, db.record2);
    EXPECT_EQ(DataText(data, kCellHeadingRow, kCellRowColumn), kRowLabel);
    EXPECT_EQ(DataText(data, kCellHeadingRow, kCellColumnColumn), kColumnLabel);
    EXPECT_EQ(DataText(data, kCellHeadingRow, kCellAttributeColumn), kAttributeLabel);
    EXPECT_EQ(DataText(data, kCellHeadingRow, kCellTextColumn), kTextLabel);
    // The list has one row for each database cell, in the database's order.
    for (size_t i = 0; i < db.cells.size(); ++i) {
        const int row = kFirstCellRow + static_cast<int>(i);
        const DbCell& cell = db.cells[i];
        EXPECT_EQ(DataText(data, row, kCellRowColumn), std::to_string(cell.row));
        EXPECT_EQ(DataText(data, row, kCellColumnColumn), std::to_string(cell.column));
        EXPECT_EQ(DataText(data, row, kCellAttributeColumn), std::to_string(cell.attribute));
        // An empty text may be a blank cell or no cell at all, in either worksheet; its row,
        // column and attribute are still required above.
        if (cell.text.empty()) {
            const testing::WorkbookCell* copy = data.At(row, kCellTextColumn);
            EXPECT_TRUE(copy == nullptr || copy->text.empty());
            const testing::WorkbookCell* shown = sheets[0].At(cell.row, cell.column);
            EXPECT_TRUE(shown == nullptr || shown->text.empty());
        } else {
            EXPECT_EQ(CodePoints(DataText(data, row, kCellTextColumn)),
                      testing::SystemWindows1252Characters(cell.text));
        }
    }
    EXPECT_EQ(data.At(kFirstCellRow + static_cast<int>(db.cells.size()), kCellRowColumn), nullptr);
    // The text at risk has its exact form beside its copy; the others none.
    EXPECT_EQ(data.At(kFirstCellRow, kCellExactColumn), nullptr);
    EXPECT_EQ(data.At(kFirstCellRow + 1, kCellExactColumn), nullptr);
    // Carriage return and line feed become \0D and \0A, and the underscores \5F, which leaves no
    // _xHHHH_ for a spreadsheet to undo; "x" and "x0041" stay as they are.
    EXPECT_EQ(DataText(data, kFirstCellRow + 2, kCellExactColumn), "x\\0D\\0A\\5Fx0041\\5F");
}

TEST(ExactForm, TellsTheTextsAtRisk) {
    // At risk are carriage returns, other control characters but tab and line feed, undefined
    // bytes, and a complete _xHHHH_ in either case. The near misses in the second text lack a
    // digit, have one that is not hexadecimal, or lack the first underscore.
    const struct {
        std::string text;
        bool atRisk;
    } cases[] = {
        {"plain, with tab\tand\nline feed", false},
        {"caf\xE9 \x80 \\ back_slash _x004_ _x00G1_ x0041_", false},
        {"carriage\rreturn", true},
        {"DEL\x7F", true},
        {std::string("NUL-free control \x01"), true},
        {"escape\x1B", true},
        {"undefined \x9D", true},
        {"_x0041_", true},
        {"lower _xabcd_ too", true},
        {"_X005F_", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextAtRisk(c.text), c.atRisk) << c.text;
    }
}

TEST(ExactForm, EveryByteComesBackAndNoFormHoldsWhatASpreadsheetChanges) {
    std::string every;
    for (int byte = 1; byte < 256; ++byte) {
        every.push_back(static_cast<char>(byte));
    }
    every += "_x0041_\r\n";
    std::string form;
    AppendExactForm(every, form);
    // The form must itself survive a spreadsheet, or it could not restore the text it stands
    // beside.
    EXPECT_FALSE(TextAtRisk(form));
    // Without a single underscore, no escape can arise, not even where pieces of the form are cut.
    EXPECT_EQ(form.find('_'), std::string::npos);
    std::string back;
    ASSERT_TRUE(ReadExactForm(form, back));
    EXPECT_EQ(back, every);
    // The escapes the writer never writes are refused.
    for (const char* damaged : {"\\4", "\\41", "\\00", "\\zz", "a_b", "\\0d"}) {
        EXPECT_FALSE(ReadExactForm(damaged, back)) << damaged;
    }
}

TEST(ExactForm, PiecesFitACellAndCutNoEscape) {
    // Three escaped bytes a character at worst, one plain byte to move the cuts off the
    // escapes' edges.
    for (const std::string& text : {std::string(kMaxCellTextLength, '\x7F'),
                                    "a" + std::string(kMaxCellTextLength - 1, '\x7F'),
                                    "ab" + std::string(kMaxCellTextLength - 2, '\r')}) {
        std::string form;
        AppendExactForm(text, form);
        const std::vector<std::string_view> pieces = ExactFormPieces(form);
        // An escape takes three characters for one byte, so the form can be three times as long as
        // the text, and moving a cut to the edge of an escape must not call for more pieces than
        // there are columns.
        ASSERT_LE(pieces.size(), static_cast<size_t>(kExactFormPieces));
        std::string joined;
        for (std::string_view piece : pieces) {
            EXPECT_LE(piece.size(), kMaxCellTextLength);
            std::string alone;
            EXPECT_TRUE(ReadExactForm(piece, alone));  // no escape cut in two
            joined += piece;
        }
        // Joined in order, the pieces give the form back with no gap or overlap.
        EXPECT_EQ(joined, form);
    }
}

TEST(WorkbookLayout, AFullSheetHasEveryCellInPlace) {
    TempDir dir;
    Db db;
    // Each text names its own position, so a cell that was moved or mixed up shows in the
    // comparison. Going through rows first gives the order in which the cells are expected back.
    for (int row = kMinCellPosition; row <= kMaxCellPosition; ++row) {
        for (int column = kMinCellPosition; column <= kMaxCellPosition; ++column) {
            db.cells.push_back({row, column, std::to_string(row) + "," + std::to_string(column)});
        }
    }
    const std::vector<Worksheet> sheets = ConvertAndRead(dir, db);
    const Worksheet& sheet = sheets.at(0);
    ASSERT_EQ(sheet.cells.size(), db.cells.size());
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const testing::WorkbookCell& cell = sheet.cells[i];
        EXPECT_EQ(cell.text, std::to_string(cell.row) + "," + std::to_string(cell.column));
        // Compares by place in the list as well, so the order in the workbook is tested and not
        // just the content.
        EXPECT_EQ(cell.row, db.cells[i].row);
        EXPECT_EQ(cell.column, db.cells[i].column);
    }
    // Worksheet 2 lists every cell, the last one last.
    const Worksheet& data = sheets.at(1);
    // n rows of n cells take n * n rows of the list, the first of them at kFirstCellRow, hence the
    // 1 taken off.
    const int last = kFirstCellRow + kMaxCellPosition * kMaxCellPosition - 1;
    EXPECT_EQ(DataText(data, last, kCellRowColumn), std::to_string(kMaxCellPosition));
    EXPECT_EQ(DataText(data, last, kCellColumnColumn), std::to_string(kMaxCellPosition));
    EXPECT_EQ(data.At(last + 1, kCellRowColumn), nullptr);
}

}  // namespace
}  // namespace tabrel

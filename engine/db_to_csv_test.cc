/*
 * Lays out sheet databases byte by byte, converts them with ConvertPdbToCsv and compares the CSV
 * bytes, the status, the report and the files left in the folder with what is expected. SheetDb
 * holds the parts of a database and Build turns them into file bytes; its overrides make the
 * record list or count disagree with the records. Expected puts the whole CSV text together,
 * ConvertOk runs conversions that succeed, and ExpectFailure runs those that must leave the target
 * alone. Several tests convert the CSV file back with ConvertCsvToPdb, and the last ones feed cut
 * and damaged databases through a fixture.
 */
#include "engine/db_to_csv.h"
#include "engine/csv_to_db.h"
#include "tests/sheet_db_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/sheet_extras.h"
#include "engine/status.h"
#include "tests/bytes.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using Names = std::vector<std::string>;
using testing::Be16;
using testing::Be32;
using testing::Byte;
using testing::Filled;
using testing::Le32;

// ---------------------------------------------------------------------------------------------
// Sheet databases laid out byte by byte, on their own, so that a mistake shared with the engine's
// writer cannot hide. The layout is the one tabled in engine/sheet_db.h: header (78 bytes), one
// 8-byte list entry per record, the 2-byte gap, then the records, each a 2-byte address and a
// body. Fields the reader ignores get values other than the ones our writer puts there.

std::string Four(std::string s) {
    // The type and creator fields are four bytes wide, so a shorter text is padded with spaces and
    // a longer one cut; otherwise the header would not come to 78 bytes and every offset after it
    // would be wrong.
    s.resize(4, ' ');
    return s;
}
uint32_t Length(const std::string& text) {
    return static_cast<uint32_t>(text.size());
}

// Record 1 entry: column, value byte.
std::string Entry1(uint32_t index, uint32_t value) {
    return Byte(index) + Byte(value);
}
// Record 2 entry from version 20 on: column, raw 32-bit value (little-endian).
std::string Entry2(uint32_t index, uint32_t value) {
    return Byte(index) + Le32(value);
}
// Record 2 entry before version 20: column, raw 16-bit value (little-endian).
std::string OldEntry2(uint32_t index, uint32_t value) {
    // Relies on Byte keeping the low eight bits of its argument: 0x1234 becomes 34 12, and a
    // negative number cast to uint32_t keeps its low 16 bits, so 0xFFFE reads back as -2.
    return Byte(index) + Byte(value) + Byte(value >> 8);
}

// Cell record from version 20 on: address, attribute, 8 reserved bytes, big-endian length
// (given as it stands), then the bytes as they stand.
std::string CellWithLength(uint32_t row, uint32_t column, uint32_t attribute, uint32_t length,
                           const std::string& bytes) {
    // The length is a parameter of its own so that a test can claim more or less than the bytes
    // that follow. The address takes 2 bytes and the fixed part of the body 4 + 8 + 2 = 14, so
    // with no bytes at all the body is 14 long. The reserved bytes are not zero, so that a reader
    // taking them for data would show it.
    return Byte(row) + Byte(column) + Le32(attribute) + Filled(8, 0x5A) + Be16(length) + bytes;
}
// The same with the text's true length and its NUL.
std::string Cell(uint32_t row, uint32_t column, uint32_t attribute, const std::string& text) {
    // The length counts the NUL: "b,c" is stored with length 4 and the bytes b , c NUL.
    return CellWithLength(row, column, attribute, Length(text) + 1, text + '\0');
}
// Cell record before version 20: address, 6 ignored bytes, big-endian length, bytes.
std::string OldCellWithLength(uint32_t row, uint32_t column, uint32_t length,
                              const std::string& bytes) {
    // Without an attribute the fixed part of the body is 6 + 2 = 8 bytes, so the empty text with
    // its NUL makes a body of 9.
    return Byte(row) + Byte(column) + Filled(6, 0x5A) + Be16(length) + bytes;
}
std::string OldCell(uint32_t row, uint32_t column, const std::string& text) {
    return OldCellWithLength(row, column, Length(text) + 1, text + '\0');
}

// The parts of a database, from which Build derives the file. Tests change fields and build again;
// counts and offsets follow from the records unless recordCount or offsets replaces them. The keys
// of offsets are indexes into Records(): 0 is the sheet record, 1 and 2 are the next two, and 3 is
// the first cell.
struct SheetDb {
    std::string type = "Data";
    std::string creator = "TbRl";
    uint32_t version = 30;  // format version in the sheet record
    // Sheet record values, stored raw (little-endian): bytes 10, 2 and 6 of the version-20 and
    // later layouts; before version 20, first and third are the raw values at 8 and 4 and the
    // bytes A and B at 2 and 3 stand for the value 00 A B 00.
    uint32_t first = 0;
    // Written little-endian, this default and the next read back as 100663296 and 201337600, the
    // numbers in the default line256 of Expected. A change here needs the same change there.
    uint32_t second = 0x06000000;  // 00 00 00 06
    uint32_t third = 0x0C002B00;   // 00 2B 00 0C
    // Used for versions 10 to 19 alone. With A = 0x12 and B = 0x34 the value has the bytes 00 12
    // 34 00, which is 0x00341200 or 3412480.
    uint32_t oldA = 0;
    uint32_t oldB = 0;
    std::string extraValues = Filled(32, 0);  // version 30 and later: offsets 20 to 51
    std::string record1;                      // bodies of records 1 and 2
    std::string record2;
    std::vector<std::string> cells;       // whole cell records, address included
    std::optional<uint32_t> recordCount;  // replaces the count in the header
    std::map<size_t, uint32_t> offsets;   // replace the offsets of these records in the list
    std::string appended;                 // bytes after the last record

    // The sheet record without its address. Its size depends on the version: 18 bytes for 10 to 19
    // (2 + 1 + 1 + 4 + 4 + 2 + 4), 20 bytes for 20 to 29 (2 + 4 + 4 + 4 + 2 + 4), and 52 bytes
    // with the extra values. Since first, second and third change places between the layouts,
    // tests set them by name and leave the order to this method.
    std::string SheetBody() const {
        std::string cellCount = Be16(static_cast<uint32_t>(cells.size()));
        std::string constants = Be16(1) + Be16(1);
        if (version >= 10 && version < 20) {
            return Be16(version) + Byte(oldA) + Byte(oldB) + Le32(third) + Le32(first) + cellCount +
                   constants;
        }
        std::string body =
            Be16(version) + Le32(second) + Le32(third) + Le32(first) + cellCount + constants;
        // Versions below 10 get the 52-byte layout too, so a database of version 9 or 0 has a
        // sheet record of full size and is refused for its version, not for a record that ends too
        // early.
        if (version >= 30 || version < 10) {
            body += extraValues;
        }
        return body;
    }

    // The three fixed records come first, with the addresses 0,0 and 0,1 and 1,0, and the cells
    // follow in the order given. Cells are not sorted, which lets a test put them out of order or
    // give one cell twice.
    std::vector<std::string> Records() const {
        std::vector<std::string> records = {Byte(0) + Byte(0) + SheetBody(),
                                            Byte(0) + Byte(1) + record1,
                                            Byte(1) + Byte(0) + record2};
        records.insert(records.end(), cells.begin(), cells.end());
        return records;
    }

    // Where each record starts when laid out without holes.
    std::vector<uint32_t> Layout() const {
        // Takes no notice of the offsets that replace others, so a test can call this to work out
        // a wrong offset from the true ones, even from within the change it makes.
        std::vector<std::string> records = Records();
        std::vector<uint32_t> starts;
        // The first record starts behind the header, the list and the gap: with five records at 78
        // + 8 * 5 + 2 = 120. For ValidDb() the starts are 120, 174, 180, 187 and 205, and the file
        // ends at 225.
        uint32_t at = 78 + 8 * static_cast<uint32_t>(records.size()) + 2;
        for (const std::string& record : records) {
            starts.push_back(at);
            at += Length(record);
        }
        return starts;
    }

    // The records are written at their true places whatever the list says; offsets and recordCount
    // change the numbers in the header and list alone. A wrong offset therefore points into bytes
    // that are otherwise well formed.
    std::string Build() const {
        std::vector<std::string> records = Records();
        std::vector<uint32_t> starts = Layout();
        std::string name = "Any name";
        // The name field is 32 bytes, filled up with NULs.
        name.resize(32, '\0');
        // These fields must come to 78 bytes: 32 for the name, 2 + 2, six values of 4, 4 + 4 for
        // type and creator, 4 + 4, and 2 for the record count. Layout counts on that sum.
        std::string file = name + Be16(0x0001) + Be16(7) + Be32(0x12345678) + Be32(0x12345679) +
                           Be32(0x1000) + Be32(5) + Be32(0) + Be32(0) + Four(type) + Four(creator) +
                           Be32(9) + Be32(0) +
                           Be16(recordCount.value_or(static_cast<uint32_t>(records.size())));
        for (size_t i = 0; i < records.size(); ++i) {
            auto replaced = offsets.find(i);
            // An entry in offsets wins over the computed start; the other records keep theirs.
            uint32_t offset = replaced != offsets.end() ? replaced->second : starts[i];
            file += Be32(offset) + Byte(0x40) + Byte(0x11) + Byte(0x22) +
                    Byte(static_cast<uint32_t>(i));
        }
        file += Byte(0) + Byte(0);
        for (const std::string& record : records) {
            file += record;
        }
        return file + appended;
    }
};

// A small database of every part, in the layout of its version.
SheetDb ValidDb(uint32_t version = 30) {
    SheetDb db;
    db.version = version;
    // Two entries that leave gaps before them, the second with the byte 0xFF, which is -1 as a
    // signed value.
    db.record1 = Entry1(2, 5) + Entry1(4, 0xFF);
    if (version >= 20) {
        db.record2 = Entry2(1, 7);
        db.cells = {Cell(1, 1, 3840, "a"), Cell(2, 3, 17, "b,c")};
    } else {
        db.record2 = OldEntry2(1, 7);
        db.cells = {OldCell(1, 1, "a"), OldCell(2, 3, "b,c")};
    }
    return db;
}

// Takes db by value, so the change works on a copy: a test can keep one valid database and derive
// many damaged ones from it. The change may call Layout on its argument, which then reflects what
// was changed before the call.
std::string Changed(SheetDb db, const std::function<void(SheetDb&)>& change) {
    change(db);
    return db.Build();
}

// ---------------------------------------------------------------------------------------------
// The CSV text expected: lines 1 to 254 (those not given are empty), lines 255 to 257, the empty
// line 258 and the attribute lines, each ended by CR LF.

struct Expected {
    // By row, counted from 1, without the line end. A row that is not in the map gives an empty
    // line, and a key beyond 254 would not be written at all.
    std::map<int, std::string> cellLines;
    std::string line255;
    std::string line256 = "=0/0,=100663296/0,=201337600/0";
    std::string line257;
    std::vector<std::string> attributeLines;

    std::string Text() const {
        std::string csv;
        for (int row = 1; row <= 254; ++row) {
            if (auto line = cellLines.find(row); line != cellLines.end()) {
                csv += line->second;
            }
            csv += "\r\n";
        }
        csv += line255 + "\r\n" + line256 + "\r\n" + line257 + "\r\n" + "\r\n";
        for (const std::string& line : attributeLines) {
            csv += line + "\r\n";
        }
        return csv;
    }
};

// The separators that stand for themselves in texts, so a test that uses them sees the texts as
// the database holds them.
const Separators kCommaDot{',', '.'};
const std::string kOldTarget = "earlier contents\r\nof the target\r\n";

// Converts db in a folder of its own, without a target there before; expects success and the
// two files alone in the folder, and returns the CSV file's bytes.
std::string ConvertOk(const std::string& db, const Separators& separators = kCommaDot) {
    TempDir dir;
    const std::string in = dir.File("in.pdb");
    const std::string out = dir.File("out.csv");
    WriteFileBytes(in, db);
    EXPECT_EQ(ConvertPdbToCsv(in.c_str(), out.c_str(), separators), kStatusOk);
    EXPECT_EQ(dir.Entries(), (Names{"in.pdb", "out.csv"}));
    // Without this check a conversion that wrote nothing would be read from a file that does not
    // exist; the empty string makes the caller's comparison fail instead, after the expectations
    // above have said why.
    return FileExists(out) ? ReadFileBytes(out) : std::string();
}

// Expects the conversion of db to fail with status, creating no target where there was none and
// leaving an existing target byte for byte as it was, with no other file left in the folder.
void ExpectFailure(const std::string& db, ConvStatus status) {
    // Runs the conversion twice, first without a target and then with one. The folder listing
    // after each run shows that the file the converter writes into before it commits is gone too,
    // and the last check shows that the database was not touched.
    TempDir dir;
    const std::string in = dir.File("in.pdb");
    const std::string out = dir.File("out.csv");
    WriteFileBytes(in, db);
    EXPECT_EQ(ConvertPdbToCsv(in.c_str(), out.c_str(), kCommaDot), status);
    EXPECT_EQ(dir.Entries(), (Names{"in.pdb"}));

    WriteFileBytes(out, kOldTarget);
    EXPECT_EQ(ConvertPdbToCsv(in.c_str(), out.c_str(), kCommaDot), status);
    EXPECT_EQ(ReadFileBytes(out), kOldTarget);
    EXPECT_EQ(dir.Entries(), (Names{"in.pdb", "out.csv"}));
    EXPECT_EQ(ReadFileBytes(in), db);
}

struct FailureCase {
    const char* name;
    std::string db;
    ConvStatus status;
};

// The name goes into the trace, so that a failing expectation inside ExpectFailure tells which
// case it belongs to.
void ExpectFailures(const std::vector<FailureCase>& cases) {
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFailure(c.db, c.status);
    }
}

// ---------------------------------------------------------------------------------------------
// Main paths.

struct CellCase {
    const char* name;
    std::vector<std::string> cells;
    // By row, as in Expected; rows left out are empty lines.
    std::map<int, std::string> cellLines;
    std::vector<std::string> attributeLines;
};

// Each case gives the cell lines by row and the attribute lines from row 1 on. The writer moves
// forward only: for a cell at or before the current position it adds no separator, so its text
// follows directly, as in "a""b". Attribute lines end at the row of the last cell read, not at the
// highest row: with cells at row 3 and then row 1 there is one attribute line, and the attribute 7
// of row 3 does not appear.
TEST(DbToCsvTest, CellsAreWrittenAtTheirRowsAndColumnsWithTheirAttributes) {
    const std::vector<CellCase> cases = {
        {"cells with gaps between them",
         {Cell(1, 1, 3840, "a"), Cell(1, 3, 3840, "c"), Cell(3, 2, 3840, "x")},
         {{1, "\"a\",,\"c\""}, {3, ",\"x\""}},
         {"=3840/0,,=3840/0,", "", ",=3840/0,"}},
        {"an empty text is two quotation marks",
         {Cell(2, 2, 85, "")},
         {{2, ",\"\""}},
         {"", ",=85/0,"}},
        {"quotation marks are doubled, other bytes copied",
         {Cell(1, 1, 1, "say \"hi\""), Cell(1, 2, 2, "\""), Cell(1, 3, 3, "\xE9t\xE9 \x01")},
         {{1, "\"say \"\"hi\"\"\",\"\"\"\",\"\xE9t\xE9 \x01\""}},
         {"=1/0,=2/0,=3/0,"}},
        {"commas and dots stay with the separators , and .",
         {Cell(1, 1, 3840, "1,5.2")},
         {{1, "\"1,5.2\""}},
         {"=3840/0,"}},
        {"a line feed is written as CR LF inside the quotation marks",
         {Cell(1, 1, 3840, "a\nb\n"), Cell(1, 2, 3840, "c")},
         {{1, "\"a\r\nb\r\n\",\"c\""}},
         {"=3840/0,=3840/0,"}},
        {"attribute -1 is an empty field, others signed",
         {Cell(1, 1, 0xFFFFFFFF, "a"), Cell(1, 2, 0x80000000, "b"), Cell(1, 3, 0xFFFFFFFE, "c")},
         {{1, "\"a\",\"b\",\"c\""}},
         {",=-2147483648/0,=-2/0,"}},
        {"a second record for the same cell follows without separator",
         {Cell(1, 2, 5, "a"), Cell(1, 2, 6, "b")},
         {{1, ",\"a\"\"b\""}},
         {",=6/0,"}},
        {"a lower row stays on the current line, separators up to its column",
         {Cell(3, 1, 7, "a"), Cell(1, 4, 8, "b")},
         {{3, "\"a\",,,\"b\""}},
         {",,,=8/0,"}},
        {"a lower row at a column not beyond the current one",
         {Cell(2, 3, 7, "a"), Cell(1, 2, 8, "b")},
         {{2, ",,\"a\"\"b\""}},
         {",=8/0,"}},
        {"a lower column in the same row; the row's last column is the last one read",
         {Cell(1, 3, 7, "a"), Cell(1, 1, 8, "b")},
         {{1, ",,\"a\"\"b\""}},
         {"=8/0,"}},
        {"the NUL ends the text; a text without NUL is its bytes; the rest of a body is skipped",
         {CellWithLength(1, 1, 1, 6, std::string("ab\0cd\0", 6) + "tail"), Cell(1, 2, 2, "n"),
          CellWithLength(2, 1, 3, 3, "xyz"), Cell(2, 2, 4, "q")},
         {{1, "\"ab\",\"n\""}, {2, "\"xyz\",\"q\""}},
         {"=1/0,=2/0,", "=3/0,=4/0,"}},
        {"a text of 4095 characters",
         {Cell(1, 1, 3840, std::string(4095, 'x'))},
         {{1, "\"" + std::string(4095, 'x') + "\""}},
         {"=3840/0,"}},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Records 1 and 2 stay empty and the sheet values keep their defaults, so the cells and
        // attribute lines are all that differs from a default Expected.
        SheetDb db;
        db.cells = c.cells;
        Expected expected;
        expected.cellLines = c.cellLines;
        expected.attributeLines = c.attributeLines;
        EXPECT_EQ(ConvertOk(db.Build()), expected.Text());
    }
}

// Row 254 and column 254 are the last that a cell may have. Reaching column 254 takes 253
// separators, and the attribute lines of rows 2 to 253 are empty but present, so that the last one
// is at its row's place.
TEST(DbToCsvTest, CornerCellsFillAllCellLinesAndAttributeLines) {
    SheetDb db;
    db.cells = {Cell(1, 1, 1, "first"), Cell(254, 254, 2, "last")};
    Expected expected;
    expected.cellLines = {{1, "\"first\""}, {254, std::string(253, ',') + "\"last\""}};
    expected.attributeLines.assign(254, "");
    expected.attributeLines.front() = "=1/0,";
    expected.attributeLines.back() = std::string(253, ',') + "=2/0,";
    EXPECT_EQ(ConvertOk(db.Build()), expected.Text());
}

TEST(DbToCsvTest, DatabaseWithoutCellsGivesEmptyCellLinesAndNoAttributeLine) {
    EXPECT_EQ(ConvertOk(SheetDb().Build()), Expected().Text());
}

// Only the cell lines, up to the last row with a cell, each as wide as the highest column in
// use, for programs that read a plain table.
TEST(DbToCsvTest, CellsOnlyWritesTheCellLinesAlone) {
    TempDir dir;
    const std::string in = dir.File("in.pdb");
    const std::string out = dir.File("out.csv");
    // Passes the content alone where options are expected, which PdbToCsvOptions allows, and uses
    // the same two paths again for each database, so every call also replaces the CSV file of the
    // one before.
    auto cellsOnly = [&](const SheetDb& db) {
        WriteFileBytes(in, db.Build());
        EXPECT_EQ(
            ConvertPdbToCsv(in.c_str(), out.c_str(), kCommaDot, nullptr, CsvContent::kCellsOnly),
            kStatusOk);
        return ReadFileBytes(out);
    };
    SheetDb db;
    db.record1 = Entry1(1, 5);
    db.cells = {Cell(1, 1, 9, "a"), Cell(1, 3, 3840, "c"), Cell(4, 2, 3840, "")};
    // The highest column is 3, so each line has two separators: rows 2 and 3 are ",," and row 4 is
    // ,"", with the empty text of its cell in quotation marks, which tells it from a column
    // without a cell.
    EXPECT_EQ(cellsOnly(db), "\"a\",,\"c\"\r\n,,\r\n,,\r\n,\"\",\r\n");
    // No cells means no row in use, so the file is empty rather than 254 empty lines.
    EXPECT_EQ(cellsOnly(SheetDb()), "");
    // Such a file converts back with the defaults.
    db.cells = {Cell(2, 1, 7, "x")};
    WriteFileBytes(out, cellsOnly(db));
    ASSERT_EQ(ConvertCsvToPdb(out.c_str(), dir.File("back.pdb").c_str(), kCommaDot), kStatusOk);
    testing::CheckedSheetDb back;
    ASSERT_EQ(testing::CheckWrittenSheetDb(ReadFileBytes(dir.File("back.pdb")), &back), "");
    // The attribute 7 comes back as 3840 and the entry of record 1 is gone, since neither is in a
    // file of cells alone. The empty field that fills row 1 does not come back as a cell.
    EXPECT_EQ(back.cells, (std::vector<testing::CheckedCell>{{2, 1, 3840, "x"}}));
    EXPECT_EQ(back.record1, std::vector<testing::CheckedEntry>{});
}

// The fields of each line of a CSV text with the separator ",", quotation marks taken as
// CSV readers take them (a comma inside them is text), lines ended by CR LF.
std::vector<int> FieldsPerLine(const std::string& csv) {
    std::vector<int> lines;
    // A line has one field more than it has separators, so the count starts at 1, and an empty
    // line would count as one field.
    int fields = 1;
    bool quoted = false;
    for (size_t i = 0; i < csv.size(); ++i) {
        if (csv[i] == '"') {
            // A doubled quotation mark inside a text flips this twice and leaves it as it was, so
            // "a""b" stays one quoted field without a look ahead.
            quoted = !quoted;
        } else if (!quoted && csv[i] == ',') {
            ++fields;
        } else if (!quoted && csv.compare(i, 2, "\r\n") == 0) {
            // Lines are counted at their CR LF outside quotation marks; a CR LF within a text
            // belongs to the field, and anything behind the last line end would not be counted.
            lines.push_back(fields);
            fields = 1;
            // Steps over the LF, as the loop itself steps over the CR.
            ++i;
        }
    }
    return lines;
}

// A table of cells alone has no empty line and the same number of fields on every line from
// row 1 to the last row in use, so that a reader that drops blank lines or refuses ragged rows
// reads it row for row; and it converts back to the same cells.
TEST(DbToCsvTest, CellsOnlyTableIsRectangularAndConvertsBackToTheSameCells) {
    // The cells carry the attribute 3840 throughout because they are compared with what comes
    // back, and a file without attribute lines gives cells that value.
    struct Shape {
        const char* name;
        std::vector<testing::CheckedCell> cells;
        std::optional<std::string> csv;  // the exact file, where it is short
    };
    // A row with a cell in each column, "v1" to "v254", and the line it should give. It is the
    // widest a table can be, so the rows around it must be filled up to the same width.
    std::vector<testing::CheckedCell> fullRow;
    std::string fullLine;
    for (int column = 1; column <= kSheetColumns; ++column) {
        fullRow.push_back({2, static_cast<uint8_t>(column), 3840, "v" + std::to_string(column)});
        fullLine += (column > 1 ? ",\"v" : "\"v") + std::to_string(column) + "\"";
    }
    std::vector<testing::CheckedCell> fullRowAndMore = fullRow;
    fullRowAndMore.push_back({4, 1, 3840, "w"});
    // One separator less than there are columns. Behind "w" in the last line of that shape it
    // fills the row from column 2 to the end.
    const std::string emptyLine = std::string(kSheetColumns - 1, ',') + "\r\n";
    const std::vector<Shape> shapes = {
        {"blank rows between and a text holding the separator",
         {{1, 1, 3840, "a"}, {1, 3, 3840, "c"}, {4, 2, 3840, "Travel, local"}},
         "\"a\",,\"c\"\r\n,,\r\n,,\r\n,\"Travel, local\",\r\n"},
        {"one column: a blank row is an empty quoted field, not an empty line",
         {{1, 1, 3840, "x"}, {3, 1, 3840, "y"}},
         "\"x\"\r\n\"\"\r\n\"y\"\r\n"},
        {"one cell at row 3, column 2", {{3, 2, 3840, "z"}}, ",\r\n,\r\n,\"z\"\r\n"},
        {"one column, the one cell below blank rows",
         {{3, 1, 3840, "z"}},
         "\"\"\r\n\"\"\r\n\"z\"\r\n"},
        {"a full-width row between rows without cells, then a short one", fullRowAndMore,
         emptyLine + fullLine + "\r\n" + emptyLine + "\"w\"" + emptyLine},
        {"the last row of the sheet", {{254, 254, 3840, "end"}}, std::nullopt},
    };
    TempDir dir;
    const std::string in = dir.File("in.pdb");
    const std::string csv = dir.File("cells.csv");
    const std::string back = dir.File("back.pdb");
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        SheetDb db;
        // The size of the rectangle expected, worked out from the cells alone: a single cell at
        // row 3, column 2 gives three lines of two fields.
        int rows = 0;
        int columns = 0;
        for (const testing::CheckedCell& cell : shape.cells) {
            db.cells.push_back(Cell(cell.row, cell.column, 3840, cell.text));
            rows = std::max(rows, int{cell.row});
            columns = std::max(columns, int{cell.column});
        }
        WriteFileBytes(in, db.Build());
        ASSERT_EQ(
            ConvertPdbToCsv(in.c_str(), csv.c_str(), kCommaDot, nullptr, CsvContent::kCellsOnly),
            kStatusOk);
        const std::string written = ReadFileBytes(csv);
        if (shape.csv) {
            EXPECT_EQ(written, *shape.csv);
        }
        EXPECT_EQ(FieldsPerLine(written), std::vector<int>(static_cast<size_t>(rows), columns));
        // Two line ends in a row would be an empty line between others; an empty first line has no
        // line end before it, so the next check looks for that one.
        EXPECT_EQ(written.find("\r\n\r\n"), std::string::npos);
        EXPECT_FALSE(written.starts_with("\r\n"));

        ASSERT_EQ(ConvertCsvToPdb(csv.c_str(), back.c_str(), kCommaDot), kStatusOk);
        testing::CheckedSheetDb converted;
        ASSERT_EQ(testing::CheckWrittenSheetDb(ReadFileBytes(back), &converted), "");
        EXPECT_EQ(converted.cells, shape.cells);
    }
}

// The longest lines the writer writes come back: rows of 254 cells whose texts are the longest
// a cell holds, all quotation marks (each written doubled) or line feeds (each written CR LF).
TEST(DbToCsvTest, WidestRowsOfLongestTextsComeBackToTheSameBytes) {
    TempDir dir;
    testing::CheckedSheetDb db;
    db.name = "wide";
    // The version 30 (00 1E), the default values of second and third as SheetDb writes them, zero
    // for the first value and the cell count, then the two constants of 1.
    db.sheetBody = {0x00, 0x1E, 0x00, 0x00, 0x00, 0x06, 0x00, 0x2B, 0x00, 0x0C,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01};
    // Each quotation mark is written twice, so a text of 4095 takes 8190 characters and 8192 with
    // the marks around it. A row of 254 such cells with 253 separators is 254 * 8192 + 253 =
    // 2081021 characters long.
    const std::string quotes(kMaxCellTextLength, '"');
    std::string mixed;
    for (size_t i = 0; mixed.size() < kMaxCellTextLength; ++i) {
        // Line feeds, separators and quotation marks in turn, so that a reader has to tell apart
        // line ends and separators inside a text from those between fields, at the greatest length
        // a cell allows.
        mixed += i % 3 == 0 ? '\n' : i % 3 == 1 ? ',' : '"';
    }
    for (int column = 1; column <= kSheetColumns; ++column) {
        db.cells.push_back({1, static_cast<uint8_t>(column), 3840, quotes});
    }
    for (int column = 1; column <= kSheetColumns; ++column) {
        // The attribute is the column number, different for each cell, so an attribute that
        // slipped to a neighbour would change the bytes.
        db.cells.push_back({3, static_cast<uint8_t>(column), column, mixed});
    }
    db.cells.push_back({254, 254, 1, "last"});
    const std::string bytes = testing::BuildSheetDb(db);
    WriteFileBytes(dir.File("wide.pdb"), bytes);
    ASSERT_EQ(
        ConvertPdbToCsv(dir.File("wide.pdb").c_str(), dir.File("wide.csv").c_str(), kCommaDot),
        kStatusOk);
    const std::string csv = ReadFileBytes(dir.File("wide.csv"));
    EXPECT_EQ(csv.find("\r\n"), kCsvMaxLineLength);  // line 1 is the longest line there is
    ConversionReport report;
    // The database is written over the one it came from; bytes still holds the original for the
    // comparison.
    ASSERT_EQ(ConvertCsvToPdb(dir.File("wide.csv").c_str(), dir.File("wide.pdb").c_str(), kCommaDot,
                              &report),
              kStatusOk);
    // Compared as a truth value, because EXPECT_EQ would print both databases, which are megabytes
    // long, when they differ.
    EXPECT_TRUE(ReadFileBytes(dir.File("wide.pdb")) == bytes) << "the database did not come back";
    // No quotation mark may have been taken for a stray one and no text found behind a closing
    // one: the doubling alone has to carry them through.
    EXPECT_EQ(report.strayQuotes.count + report.textAfterQuotes.count, 0u);
}

// A text as long as the text buffer has no room for its NUL: the CSV file gets what a cell
// holds, with a note naming the record, so that it converts back.
// The comparison's reader, which holds the cells as views into blocks of texts, reads each
// database as the one that gives every cell a text of its own: the same name, version, numbers
// and cells in the sheet's order, the last record of a cell kept, a text that fills the whole
// buffer cut, the default attribute where a version has none.
TEST(DbToCsvTest, ComparedSheetHoldsWhatTheNamedSheetHolds) {
    // One character more than a cell holds, 4096 in all. The two readers are compared with each
    // other and not with written-out values, so the cases need only give the records, in the order
    // they have in the file.
    const std::string full = std::string(kMaxCellTextLength, 'x') + "y";
    const std::string longText(3000, 'q');
    struct Case {
        const char* name;
        uint32_t version;
        std::vector<std::string> cells;
    };
    const Case cases[] = {
        {"in the sheet's order",
         30,
         {Cell(1, 1, 3840, "a"), Cell(1, 2, 17, ""), Cell(3, 1, 5, "b")}},
        {"out of order, a cell twice",
         30,
         {Cell(4, 4, 1, "late"), Cell(1, 1, 2, "first"), Cell(4, 4, 3, "again"),
          Cell(2, 9, 4, "x")}},
        {"a text that fills the buffer, long texts beside it",
         30,
         {Cell(1, 1, 0, longText), CellWithLength(2, 3, 0, 4096, full), Cell(2, 4, 9, longText)}},
        {"before attributes", 10, {OldCell(1, 1, "a"), OldCell(2, 3, "b,c"), OldCell(1, 2, "z")}},
        {"no cells", 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetDb db;
        db.version = c.version;
        // One entry, so that the comparison of the record 1 bodies has bytes to compare.
        db.record1 = Byte(3) + Byte(0xFE);
        db.cells = c.cells;
        TempDir dir;
        WriteFileBytes(dir.File("in.pdb"), db.Build());
        NamedSheet named;
        ConversionReport report;
        {
            // Each reader gets a file opened afresh in a block of its own, so both start at the
            // first byte and the file is gone before the sheets are compared. The views in
            // compared.cells must therefore not depend on the open file.
            InputFile in;
            ASSERT_TRUE(in.Open(dir.File("in.pdb").c_str()));
            ASSERT_EQ(ReadNamedSheet(in, named, report), kStatusOk);
        }
        ComparedSheet compared;
        {
            InputFile in;
            ASSERT_TRUE(in.Open(dir.File("in.pdb").c_str()));
            ASSERT_EQ(ReadComparedSheet(in, compared), kStatusOk);
        }
        EXPECT_EQ(compared.sheet.name, named.name);
        EXPECT_EQ(compared.sheet.version, named.version);
        EXPECT_EQ(compared.sheet.sheet.sheetBody, named.sheet.sheetBody);
        EXPECT_EQ(compared.sheet.sheet.record1Body, named.sheet.record1Body);
        EXPECT_EQ(compared.sheet.sheet.record2Body, named.sheet.record2Body);
        // An ASSERT, because the loop below uses the same index for both lists.
        ASSERT_EQ(compared.cells.size(), named.sheet.cells.size());
        for (size_t k = 0; k < named.sheet.cells.size(); ++k) {
            const SheetExtras::Cell& cell = named.sheet.cells[k];
            SCOPED_TRACE("cell " + std::to_string(k));
            EXPECT_EQ(compared.cells[k].row, cell.row);
            EXPECT_EQ(compared.cells[k].column, cell.column);
            EXPECT_EQ(compared.cells[k].text, cell.text);
            // The named sheet keeps attributes by position, not with the cell, so this looks one
            // up by row and column. For a cell given twice both readers must settle on the
            // attribute of the same record.
            EXPECT_EQ(compared.cells[k].attribute,
                      named.sheet.attributes.at(cell.row, cell.column));
        }
    }
}

// The cut depends on the text, not on the stored length: both long cases have the length 4096, but
// with a NUL in the last byte the text is 4095 characters and nothing is lost. A short text
// without a NUL is taken whole, with no note.
TEST(DbToCsvTest, TextFillingTheWholeBufferIsCutToWhatACellHoldsWithANote) {
    const std::string full = std::string(kMaxCellTextLength, 'x') + "y";
    struct Case {
        const char* name;
        std::string record;
        std::string text;  // in the CSV file
        size_t cut;
    };
    const Case cases[] = {
        {"no NUL within the length", CellWithLength(2, 3, 0, 4096, full), full.substr(0, 4095), 1},
        {"the NUL in the last byte", CellWithLength(2, 3, 0, 4096, full.substr(0, 4095) + '\0'),
         full.substr(0, 4095), 0},
        {"a shorter text without its NUL", CellWithLength(2, 3, 0, 3, "abc"), "abc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetDb db;
        // The record under test stands between two others, so that the test also shows that
        // reading goes on behind a cut text and that the record number counts from the start of
        // the file.
        db.cells = {Cell(1, 1, 3840, "a"), c.record, Cell(2, 4, 3840, "after")};
        TempDir dir;
        WriteFileBytes(dir.File("in.pdb"), db.Build());
        for (CsvContent content : {CsvContent::kWholeSheet, CsvContent::kCellsOnly}) {
            ConversionReport report;
            ASSERT_EQ(ConvertPdbToCsv(dir.File("in.pdb").c_str(), dir.File("out.csv").c_str(),
                                      kCommaDot, &report, content),
                      kStatusOk);
            const std::string csv = ReadFileBytes(dir.File("out.csv"));
            // The line end of row 1 followed by two separators puts the text at row 2, column 3.
            // The pattern holds for both contents, as the columns before the cell are empty in
            // each.
            EXPECT_NE(csv.find("\r\n,,\"" + c.text + "\",\"after\""), std::string::npos);
            EXPECT_EQ(report.cutTextCount, c.cut);
            ASSERT_EQ(report.cutTexts.size(), c.cut);
            if (c.cut != 0) {
                // The cell is the second one, so its index is 3 + 1 = 4, counted from 0.
                EXPECT_EQ(report.cutTexts[0].record, 4u);  // after the three fixed records
                EXPECT_EQ(report.cutTexts[0].row, 2);
                EXPECT_EQ(report.cutTexts[0].column, 3);
                // The one character that did not fit, at index 4095 of the text.
                EXPECT_EQ(report.cutTexts[0].lost, 'y');
            }
            EXPECT_EQ(ConvertCsvToPdb(dir.File("out.csv").c_str(), dir.File("back.pdb").c_str(),
                                      kCommaDot),
                      kStatusOk);
        }
    }
}

// The list gives no end for the last record, so the added bytes lie right behind its text, and the
// stored length with the NUL has to end the text. The size 7 is given because a literal alone
// would stop at the NUL in it.
TEST(DbToCsvTest, BytesAppendedAfterTheLastRecordAreSkipped) {
    SheetDb db;
    db.cells = {Cell(1, 1, 3840, "a")};
    db.appended = std::string("more\0\xFF\x01", 7);
    Expected expected;
    expected.cellLines = {{1, "\"a\""}};
    expected.attributeLines = {"=3840/0,"};
    EXPECT_EQ(ConvertOk(db.Build()), expected.Text());
}

// An entry moves on to its column with separators; one at or before the current column is added
// without any. For record 2: column 1, two separators to column 3, then the second entry for 3 and
// the one for 2 directly behind, then three separators to column 6. For record 1 the column 0
// needs no separator, 199 lead from 1 to 200, and the bytes 0xC8 and 0x80 are written as -56 and
// -128.
TEST(DbToCsvTest, EntriesGoToTheirPositionsAndOthersAreAppended) {
    SheetDb db;
    db.record2 =
        Entry2(1, 5) + Entry2(3, 0xFFFFFFF9) + Entry2(3, 9) + Entry2(2, 1) + Entry2(6, 0x7FFFFFFF);
    db.record1 =
        Entry1(0, 4) + Entry1(1, 5) + Entry1(200, 0xC8) + Entry1(100, 0x7F) + Entry1(201, 0x80);
    Expected expected;
    expected.line255 = "=5/0,,=-7/0=9/0=1/0,,,=2147483647/0";
    expected.line257 = "=4/0=5/0" + std::string(199, ',') + "=-56/0=127/0,=-128/0";
    EXPECT_EQ(ConvertOk(db.Build()), expected.Text());
}

// The values appear in the order first, second, third, which is not their order in the record.
// 0x04030201 is written as 67305985, a number that any other byte order would change.
TEST(DbToCsvTest, SheetLineHoldsBytes10And2And6AsSignedLittleEndianNumbers) {
    SheetDb db;
    db.first = 0xFFFFFFFF;
    db.second = 0x04030201;
    db.third = 0x80000000;
    db.extraValues = Filled(32, 0xA5);  // read, but not carried into the CSV file
    Expected expected;
    expected.line256 = "=-1/0,=67305985/0,=-2147483648/0";
    EXPECT_EQ(ConvertOk(db.Build()), expected.Text());
}

struct SeparatorCase {
    Separators separators;
    std::string line1;
};

// The separators take effect in two ways: between fields, and inside texts, where a comma is
// written as the list separator and a dot as the decimal symbol. With ; and , the text
// =SUM(A1,B1)*1.5 becomes =SUM(A1;B1)*1,5. Cells and entries are placed so that each line but the
// empty ones holds at least one separator.
TEST(DbToCsvTest, RegionalSeparatorsAreUsedOnEveryLine) {
    const std::vector<SeparatorCase> cases = {
        {{',', '.'}, "\"=SUM(A1,B1)*1.5\",,\"x;y 2\""},
        {{';', ','}, "\"=SUM(A1;B1)*1,5\";;\"x;y 2\""},
        {{'\t', '.'}, "\"=SUM(A1\tB1)*1.5\"\t\t\"x;y 2\""},
        {{',', ' '}, "\"=SUM(A1,B1)*1 5\",,\"x;y 2\""},
    };
    SheetDb db;
    db.cells = {Cell(1, 1, 3840, "=SUM(A1,B1)*1.5"), Cell(1, 3, 3840, "x;y 2")};
    db.record2 = Entry2(3, 1);
    db.record1 = Entry1(2, 2);
    for (const SeparatorCase& c : cases) {
        const std::string s(1, c.separators.list);
        SCOPED_TRACE("list separator " + s + ", decimal symbol " + c.separators.decimal);
        Expected expected;
        expected.cellLines = {{1, c.line1}};
        expected.line255 = s + s + "=1/0";
        expected.line256 = "=0/0" + s + "=100663296/0" + s + "=201337600/0";
        expected.line257 = s + "=2/0";
        expected.attributeLines = {"=3840/0" + s + s + "=3840/0" + s};
        EXPECT_EQ(ConvertOk(db.Build(), c.separators), expected.Text());
    }
}

// A text that holds a regional character itself is written as it is, and reading maps it: the
// report names exactly the cells whose texts come back otherwise, and what they come back as.
TEST(DbToCsvTest, TextsThatDoNotComeBackFromTheCsvFileAreNoted) {
    // The test knows each answer twice: from the table, and from converting back and looking at
    // which texts changed. The notes have to agree with both, for the whole sheet and for the
    // cells alone.
    struct Case {
        Separators separators;
        std::string list;     // the cells noted for the list separator, then the decimal symbol
        std::string decimal;  // (their texts, one character each: see below)
    };
    // One text for each character that a separator may be; the list of a case names the texts
    // by their first letters.
    const std::vector<std::string> texts = {"a;b",  "c,d", "e.f", "g'h",
                                            "i\tj", "k|l", "m n", "o;'p"};
    const Case cases[] = {
        {{',', '.'}, "", ""},   {{';', ','}, "ao", ""},  {{';', '.'}, "ao", ""},
        {{'\t', ','}, "i", ""}, {{',', '\''}, "", "go"}, {{'|', ' '}, "k", "m"},
        {{'.', ','}, "e", ""},  {{',', ';'}, "", "ao"},  {{';', '\''}, "ao", "go"},
    };
    // Text i goes to row 1, column i + 1, so a noted cell leads back to its text by column - 1.
    // The first letters differ from one another and so can stand for the texts.
    SheetDb db;
    for (size_t i = 0; i < texts.size(); ++i) {
        db.cells.push_back(Cell(1, 1 + static_cast<uint32_t>(i), 3840, texts[i]));
    }
    TempDir dir;
    WriteFileBytes(dir.File("in.pdb"), db.Build());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("list separator ") + c.separators.list + ", decimal symbol " +
                     c.separators.decimal);
        for (CsvContent content : {CsvContent::kWholeSheet, CsvContent::kCellsOnly}) {
            ConversionReport report;
            ASSERT_EQ(ConvertPdbToCsv(dir.File("in.pdb").c_str(), dir.File("out.csv").c_str(),
                                      c.separators, &report, content),
                      kStatusOk);
            ASSERT_EQ(ConvertCsvToPdb(dir.File("out.csv").c_str(), dir.File("back.pdb").c_str(),
                                      c.separators),
                      kStatusOk);
            testing::CheckedSheetDb back;
            ASSERT_EQ(testing::CheckWrittenSheetDb(ReadFileBytes(dir.File("back.pdb")), &back), "");
            ASSERT_EQ(back.cells.size(), texts.size());
            const std::string* noted[] = {&c.list, &c.decimal};
            const char characters[] = {c.separators.list, c.separators.decimal};
            std::string changed;  // the first letters of the texts that came back otherwise
            for (size_t i = 0; i < texts.size(); ++i) {
                // What really changed on the way through the CSV file, whatever the report says.
                if (back.cells[i].text != texts[i]) {
                    changed += texts[i][0];
                }
            }
            std::string named;
            for (size_t k = 0; k < 2; ++k) {
                const RegionalCharacterTexts& found = report.regionalCharacterTexts[k];
                EXPECT_EQ(found.count, noted[k]->size()) << k;
                // A character that comes back unchanged has no note, and the NUL says so; the
                // count is 0 then.
                EXPECT_EQ(found.character, noted[k]->empty() ? '\0' : characters[k]) << k;
                for (const CellRef& cell : found.first) {
                    const size_t i = static_cast<size_t>(cell.column) - 1;
                    ASSERT_LT(i, texts.size());
                    EXPECT_EQ(cell.row, 1);
                    named += texts[i][0];
                    // It comes back with what the note says in its place.
                    std::string expected = texts[i];
                    std::replace(expected.begin(), expected.end(), found.character, found.becomes);
                    // A text can hold both characters, such as o;'p with the separators ; and ',
                    // and then it comes back with both replaced. The other note's replacement is
                    // applied as well, or the expected text would be only half changed.
                    for (size_t other = 0; other < 2; ++other) {
                        const RegionalCharacterTexts& also = report.regionalCharacterTexts[other];
                        if (other != k && also.character != '\0') {
                            std::replace(expected.begin(), expected.end(), also.character,
                                         also.becomes);
                        }
                    }
                    EXPECT_EQ(back.cells[i].text, expected);
                }
            }
            // The notes for the list separator come first, then those for the decimal symbol, each
            // in the order of the cells. With ; and ' that is "ao" and "go", where the text that
            // holds both is named twice.
            EXPECT_EQ(named, c.list + c.decimal);
            // Sorted and without repeats, "aogo" becomes "ago". The texts that changed were
            // collected in column order, which is alphabetical already, so the two can be
            // compared.
            std::sort(named.begin(), named.end());
            named.erase(std::unique(named.begin(), named.end()), named.end());
            EXPECT_EQ(named, changed) << "the texts noted are those that changed";
        }
    }
}

// The old contents must be gone completely, not just overwritten from the start, and no other file
// may be left in the folder.
TEST(DbToCsvTest, ReplacesAnExistingTargetOnSuccess) {
    TempDir dir;
    const std::string in = dir.File("in.pdb");
    const std::string out = dir.File("out.csv");
    SheetDb db;
    db.cells = {Cell(1, 1, 3840, "a")};
    WriteFileBytes(in, db.Build());
    WriteFileBytes(out, kOldTarget);
    ASSERT_EQ(ConvertPdbToCsv(in.c_str(), out.c_str(), kCommaDot), kStatusOk);
    Expected expected;
    expected.cellLines = {{1, "\"a\""}};
    expected.attributeLines = {"=3840/0,"};
    EXPECT_EQ(ReadFileBytes(out), expected.Text());
    EXPECT_EQ(dir.Entries(), (Names{"in.pdb", "out.csv"}));
}

// Versions 10 to 19 have an 18-byte sheet record, 3-byte record-2 entries and 8-byte cell
// headers without attribute; 20 to 29 a 20-byte sheet record; 30 and later a 52-byte one.
struct VersionCase {
    uint32_t version;
    const char* line255;
    const char* line256;
    const char* attributeLine;
};

TEST(DbToCsvTest, EachFormatVersionIsReadInItsOwnLayout) {
    // The version 0 is a placeholder that the loops below replace. In the old layout the entry
    // 0xFFFE is -2 and 0x1234 is 4660, and the attribute line is three empty fields, as these
    // cells have no attributes. In the new layout oldA and oldB go unused, so the second value is
    // the default 100663296.
    const VersionCase oldLayout = {0, ",,=-2/0,,=4660/0", "=-2/0,=3412480/0,=5/0", ",,,"};
    const VersionCase newLayout = {0, ",,=16/0", "=-2/0,=100663296/0,=5/0", "=3840/0,,=17/0,"};
    std::vector<VersionCase> cases;
    // The versions stand at both ends of each layout's range and once inside it: 19 and 20, 29 and
    // 30 lie on either side of a change, and 0xFFFF is the highest that the 16-bit field can hold.
    for (uint32_t version : {10u, 15u, 19u}) {
        cases.push_back({version, oldLayout.line255, oldLayout.line256, oldLayout.attributeLine});
    }
    for (uint32_t version : {20u, 25u, 29u, 30u, 31u, 0xFFFFu}) {
        cases.push_back({version, newLayout.line255, newLayout.line256, newLayout.attributeLine});
    }
    for (const VersionCase& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        SheetDb db;
        db.version = c.version;
        db.first = 0xFFFFFFFE;
        db.third = 5;
        db.oldA = 0x12;
        db.oldB = 0x34;
        // Written into the file from version 30 on alone; the values are not zero, so that one of
        // them turning up in the CSV text would show.
        db.extraValues = Filled(32, 0xA5);
        db.record1 = Entry1(2, 0xFF);
        if (c.version >= 20) {
            db.record2 = Entry2(3, 16);
            db.cells = {Cell(1, 1, 3840, "a"), Cell(1, 3, 17, "c")};
        } else {
            db.record2 = OldEntry2(3, 0xFFFE) + OldEntry2(5, 0x1234);
            db.cells = {OldCell(1, 1, "a"), OldCell(1, 3, "c")};
        }
        Expected expected;
        expected.cellLines = {{1, "\"a\",,\"c\""}};
        expected.line255 = c.line255;
        expected.line256 = c.line256;
        expected.line257 = ",=-1/0";
        expected.attributeLines = {c.attributeLine};
        EXPECT_EQ(ConvertOk(db.Build()), expected.Text());
    }
}

// The fixed part of 8 bytes and the NUL make the smallest body that passes; the status tests show
// that 8 bytes are refused. The second sheet value is 0 here because oldA and oldB are, unlike the
// default of the newer layouts.
TEST(DbToCsvTest, SmallestCellBodyBeforeVersion20HoldsTheEmptyText) {
    SheetDb db;
    db.version = 15;
    db.cells = {OldCell(1, 2, "")};  // body of 9 bytes
    Expected expected;
    expected.cellLines = {{1, ",\"\""}};
    expected.line256 = "=0/0,=0/0,=201337600/0";
    expected.attributeLines = {",,"};
    EXPECT_EQ(ConvertOk(db.Build()), expected.Text());
}

// Records 1 and 2 at their largest: 254 entries each.
TEST(DbToCsvTest, FullRecords1And2Pass) {
    std::string entryLine;
    std::string oldEntryLine;
    std::string record1Line;
    SheetDb db;
    SheetDb old;
    old.version = 15;
    for (uint32_t i = 1; i <= 254; ++i) {
        const std::string separator = i > 1 ? "," : "";
        db.record1 += Entry1(i, i);
        // A negative number is cast to uint32_t to give its bytes, and the CSV line has to show it
        // negative again: -1000 to -254000, which do not all fit in 16 bits.
        db.record2 += Entry2(i, static_cast<uint32_t>(-static_cast<int32_t>(i) * 1000));
        old.record1 += Entry1(i, i);
        // From -11900 to 13400, so that the 16-bit entries hold both signs within their range.
        old.record2 += OldEntry2(i, static_cast<uint32_t>(static_cast<int32_t>(i) * 100 - 12000));
        // The value is one signed byte: up to 127 it is written as it stands, 128 becomes -128 and
        // 254 becomes -2.
        record1Line += separator + "=" + std::to_string(static_cast<int8_t>(i)) + "/0";
        entryLine += separator + "=" + std::to_string(-static_cast<int32_t>(i) * 1000) + "/0";
        oldEntryLine +=
            separator + "=" + std::to_string(static_cast<int32_t>(i) * 100 - 12000) + "/0";
    }
    // Makes sure that the bodies really have the largest size: 254 entries of 2, 5 and 3 bytes.
    // One more entry is refused, as the tests for status 16 and 17 show.
    ASSERT_EQ(db.record1.size(), 508u);
    ASSERT_EQ(db.record2.size(), 1270u);
    ASSERT_EQ(old.record2.size(), 762u);

    Expected expected;
    expected.line255 = entryLine;
    expected.line257 = record1Line;
    EXPECT_EQ(ConvertOk(db.Build()), expected.Text());

    expected.line255 = oldEntryLine;
    expected.line256 = "=0/0,=0/0,=201337600/0";
    EXPECT_EQ(ConvertOk(old.Build()), expected.Text());
}

// A record list offset below the one before gives record 1 a negative body; an even one passes
// and holds no entries.
TEST(DbToCsvTest, Record1WithANegativeEvenBodyHoldsNoEntries) {
    SheetDb db;
    db.cells = {Cell(1, 1, 3840, "a")};
    // The size of a record is the next offset less its own: here at[2] - (at[2] + 16) = -16. The
    // list alone is wrong; record 2 and the cell are still at the places it gives for them, so
    // they are read as usual.
    db.offsets[1] = db.Layout()[2] + 16;  // record 1 size -16, body -18
    Expected expected;
    expected.cellLines = {{1, "\"a\""}};
    expected.attributeLines = {"=3840/0,"};
    EXPECT_EQ(ConvertOk(db.Build()), expected.Text());
}

// ---------------------------------------------------------------------------------------------
// Statuses. Every failure leaves the target as it was and nothing else behind.

TEST(DbToCsvStatusTest, InputThatCannotBeOpenedIs10) {
    TempDir dir;
    const std::string out = dir.File("out.csv");
    const std::string missing = dir.File("missing.pdb");
    EXPECT_EQ(ConvertPdbToCsv(missing.c_str(), out.c_str(), kCommaDot), kStatusPdbCannotOpen);
    EXPECT_EQ(dir.Entries(), Names{});
    // Checked before the target: a target in a missing folder does not change the status.
    const std::string nowhere = dir.File("no/out.csv");
    // Both paths are bad here, so the status shows which one is looked at first.
    EXPECT_EQ(ConvertPdbToCsv(missing.c_str(), nowhere.c_str(), kCommaDot), kStatusPdbCannotOpen);
    EXPECT_EQ(dir.Entries(), Names{});

    WriteFileBytes(out, kOldTarget);
    EXPECT_EQ(ConvertPdbToCsv(missing.c_str(), out.c_str(), kCommaDot), kStatusPdbCannotOpen);
    // A folder can exist and still not be opened as a database, so it has to give the same status
    // as a missing file.
    std::filesystem::create_directory(dir.File("folder"));
    EXPECT_EQ(ConvertPdbToCsv(dir.File("folder").c_str(), out.c_str(), kCommaDot),
              kStatusPdbCannotOpen);
    EXPECT_EQ(ReadFileBytes(out), kOldTarget);
    EXPECT_EQ(dir.Entries(), (Names{"folder", "out.csv"}));
}

// Two reasons for the same status: the target's folder is missing, or the target is itself a
// folder. That folder has to stay empty, which shows that nothing was left inside it either.
TEST(DbToCsvStatusTest, TargetThatCannotBeCreatedIs11) {
    TempDir dir;
    const std::string in = dir.File("in.pdb");
    const std::string db = ValidDb().Build();
    WriteFileBytes(in, db);
    std::filesystem::create_directory(dir.File("folder"));

    EXPECT_EQ(ConvertPdbToCsv(in.c_str(), dir.File("no/out.csv").c_str(), kCommaDot),
              kStatusOutputCannotCreate);
    EXPECT_EQ(ConvertPdbToCsv(in.c_str(), dir.File("folder").c_str(), kCommaDot),
              kStatusOutputCannotCreate);
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder")));
    EXPECT_EQ(dir.Entries(), (Names{"folder", "in.pdb"}));
}

// The second path names the same file with other characters, so comparing the two strings would
// not be enough to find it out. Writing to it would destroy the database being read.
TEST(DbToCsvStatusTest, TargetThatIsTheInputIs11AndTheInputStays) {
    TempDir dir;
    const std::string in = dir.File("in.pdb");
    const std::string db = ValidDb().Build();
    WriteFileBytes(in, db);
    for (const std::string& target : {in, dir.path() + "/./in.pdb"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(ConvertPdbToCsv(in.c_str(), target.c_str(), kCommaDot),
                  kStatusOutputCannotCreate);
        EXPECT_EQ(ReadFileBytes(in), db);
        EXPECT_EQ(dir.Entries(), (Names{"in.pdb"}));
    }
}

// The comparison is exact, with letter case: each of the first two cases changes the case of one
// letter. Exchanging the two puts both right values into wrong fields.
TEST(DbToCsvStatusTest, WrongTypeOrCreatorIs12) {
    ExpectFailures({
        {"type", Changed(ValidDb(), [](SheetDb& d) { d.type = "DatA"; }), kStatusNotTbRl},
        {"creator", Changed(ValidDb(), [](SheetDb& d) { d.creator = "TbRL"; }), kStatusNotTbRl},
        {"the two exchanged", Changed(ValidDb(), [](SheetDb& d) { std::swap(d.type, d.creator); }),
         kStatusNotTbRl},
    });
}

TEST(DbToCsvStatusTest, BrokenRecordListOrShortFileIs14) {
    const SheetDb valid = ValidDb();
    // The true offsets, here 120, 174, 180, 187 and 205, from which the cases work out a list
    // entry or a place to cut. A record has to hold at least its 2-byte address, so at[1] - 1 =
    // 173 for record 0 leaves it 1 byte and breaks the rule.
    const std::vector<uint32_t> at = valid.Layout();
    const std::string bytes = valid.Build();
    // The sheet record has another size in these versions, so cutting inside it takes their own
    // layout: 19 of 20 bytes are left for version 25, and 10 of 18 for version 15.
    const std::vector<uint32_t> at15 = ValidDb(15).Layout();
    const std::vector<uint32_t> at25 = ValidDb(25).Layout();
    ExpectFailures({
        {"sheet record of 1 byte by the list",
         Changed(valid, [&](SheetDb& d) { d.offsets[0] = at[1] - 1; }), kStatusBadRecordList},
        {"record 1 of 0 bytes by the list",
         Changed(valid, [&](SheetDb& d) { d.offsets[1] = at[2]; }), kStatusBadRecordList},
        {"record 2 of 1 byte by the list",
         Changed(valid, [&](SheetDb& d) { d.offsets[2] = at[3] - 1; }), kStatusBadRecordList},
        {"a cell record other than the last of 0 bytes",
         Changed(valid, [&](SheetDb& d) { d.offsets[3] = at[4]; }), kStatusBadRecordList},
        {"two records", Changed(valid, [](SheetDb& d) { d.recordCount = 2; }),
         kStatusBadRecordList},
        {"no record", Changed(valid, [](SheetDb& d) { d.recordCount = 0; }), kStatusBadRecordList},
        {"record list running past the end", bytes.substr(0, 78 + 8 * 2 + 4), kStatusBadRecordList},
        {"record count beyond the list", Changed(valid, [](SheetDb& d) { d.recordCount = 4000; }),
         kStatusBadRecordList},
        {"end inside the gap", bytes.substr(0, at[0] - 1), kStatusBadRecordList},
        {"end inside the sheet record's address", bytes.substr(0, at[0] + 1), kStatusBadRecordList},
        {"end inside the version", bytes.substr(0, at[0] + 3), kStatusBadRecordList},
        {"end inside the eight values of version 30", bytes.substr(0, at[0] + 2 + 40),
         kStatusBadRecordList},
        {"end inside a version-25 sheet record", ValidDb(25).Build().substr(0, at25[0] + 2 + 19),
         kStatusBadRecordList},
        {"end inside a version-15 sheet record", ValidDb(15).Build().substr(0, at15[0] + 2 + 10),
         kStatusBadRecordList},
        {"end inside record 1's address", bytes.substr(0, at[1] + 1), kStatusBadRecordList},
        {"end inside record 1's body", bytes.substr(0, at[1] + 2 + 3), kStatusBadRecordList},
        {"end inside record 2's address", bytes.substr(0, at[2] + 1), kStatusBadRecordList},
        {"end inside record 2's body", bytes.substr(0, at[2] + 2 + 3), kStatusBadRecordList},
    });
}

TEST(DbToCsvStatusTest, Record1BreakingItsRuleIs16) {
    // One entry more than the 254 that fit: 510 bytes, an even size, so it is the length that is
    // refused.
    std::string entries255;
    for (uint32_t i = 1; i <= 255; ++i) {
        entries255 += Entry1(i, 0);
    }
    ExpectFailures({
        {"body of 510 bytes", Changed(ValidDb(), [&](SheetDb& d) { d.record1 = entries255; }),
         kStatusBadRecord1},
        {"odd body", Changed(ValidDb(), [](SheetDb& d) { d.record1 = "\x01\x02\x03"; }),
         kStatusBadRecord1},
        {"body of 1 byte", Changed(ValidDb(), [](SheetDb& d) { d.record1 = "\x01"; }),
         kStatusBadRecord1},
        {"negative odd body",
         Changed(ValidDb(),
                 [](SheetDb& d) {
                     // Has to come before the call of Layout, as the size of record 1 decides
                     // where record 2 starts.
                     d.record1.clear();
                     d.offsets[1] = d.Layout()[2] + 15;  // size -15, body -17
                 }),
         kStatusBadRecord1},
    });
}

TEST(DbToCsvStatusTest, Record2BreakingItsRuleIs17) {
    std::string entries255;
    std::string oldEntries255;
    for (uint32_t i = 1; i <= 255; ++i) {
        entries255 += Entry2(i, 0);
        oldEntries255 += OldEntry2(i, 0);
    }
    // The largest body of version 30, 254 entries of 5 bytes. In version 15, where an entry has 3
    // bytes and the largest body is 762, the same bytes have to fail.
    const std::string body1270 = entries255.substr(0, 1270);
    // The body replaces record 2 of a database that is valid for that version, so the entry size
    // the reader applies is the one of the version and nothing else is wrong.
    auto record2 = [](uint32_t version, std::string body) {
        return Changed(ValidDb(version), [&](SheetDb& d) { d.record2 = body; });
    };
    ExpectFailures({
        {"version 30, 255 entries", record2(30, entries255), kStatusBadRecord2},
        {"version 30, 7 bytes", record2(30, Entry2(1, 0) + "\x01\x02"), kStatusBadRecord2},
        {"version 30, one 3-byte entry", record2(30, OldEntry2(1, 0)), kStatusBadRecord2},
        {"version 15, 1270 bytes", record2(15, body1270), kStatusBadRecord2},
        {"version 15, 255 entries", record2(15, oldEntries255), kStatusBadRecord2},
        {"version 15, one 5-byte entry", record2(15, Entry2(1, 0)), kStatusBadRecord2},
    });
}

TEST(DbToCsvStatusTest, CellRecordThatDoesNotFitIs18) {
    auto withCell = [](uint32_t version, std::string cell) {
        // The bad cell comes last, after two good ones, so the converter has already passed cells
        // on to its writer when it fails; the target still has to stay as it was.
        return Changed(ValidDb(version), [&](SheetDb& d) { d.cells.push_back(cell); });
    };
    const SheetDb valid = ValidDb();
    const std::vector<uint32_t> at = valid.Layout();
    ExpectFailures({
        {"version 30, body of 14 bytes", withCell(30, CellWithLength(1, 4, 0, 0, "")),
         kStatusBadCellRecord},
        {"version 15, body of 8 bytes", withCell(15, OldCellWithLength(1, 4, 0, "")),
         kStatusBadCellRecord},
        {"row 0", withCell(30, Cell(0, 1, 0, "r")), kStatusBadCellRecord},
        {"row 255", withCell(30, Cell(255, 1, 0, "r")), kStatusBadCellRecord},
        {"column 0", withCell(30, Cell(1, 0, 0, "r")), kStatusBadCellRecord},
        {"column 255", withCell(30, Cell(1, 255, 0, "r")), kStatusBadCellRecord},
        {"version 15, row 255", withCell(15, OldCell(255, 1, "r")), kStatusBadCellRecord},
        {"text longer than the body",
         withCell(30, CellWithLength(3, 1, 0, 10, std::string("abc\0", 4))), kStatusBadCellRecord},
        {"text longer than the body, before another cell",
         Changed(valid,
                 [](SheetDb& d) {
                     // Put before the other cells, so there are bytes behind the record that a
                     // length of 10 would reach into. The record's own end counts, not the end of
                     // the file.
                     d.cells.insert(d.cells.begin(),
                                    CellWithLength(1, 2, 0, 10, std::string("abc\0", 4)));
                 }),
         kStatusBadCellRecord},
        {"version 15, text longer than the body",
         withCell(15, OldCellWithLength(3, 1, 10, std::string("abc\0", 4))), kStatusBadCellRecord},
        {"text longer than 4096 bytes",
         withCell(30, CellWithLength(3, 1, 0, 4097, std::string(4096, 'x') + '\0')),
         kStatusBadCellRecord},
        {"a bad cell before good ones",
         Changed(valid, [](SheetDb& d) { d.cells.insert(d.cells.begin(), Cell(0, 0, 0, "")); }),
         kStatusBadCellRecord},
        {"file ending inside a cell record", valid.Build().substr(0, at[3] + 5),
         kStatusBadCellRecord},
        {"cell record running past the end by the list",
         Changed(valid, [&](SheetDb& d) { d.offsets[4] = at[4] + 1000; }), kStatusBadCellRecord},
    });
}

TEST(DbToCsvStatusTest, ObsoleteVersionIs19) {
    ExpectFailures({
        {"version 9", Changed(ValidDb(), [](SheetDb& d) { d.version = 9; }), kStatusObsolete},
        {"version 0", Changed(ValidDb(), [](SheetDb& d) { d.version = 0; }), kStatusObsolete},
    });
}

// The rules are checked in order: type and creator, record list, version, record 1, record 2,
// cell records; the first broken one gives the status.
TEST(DbToCsvStatusTest, FirstBrokenRuleGivesTheStatus) {
    // Gives the sheet record a size of 1 byte by the list. It is called last in a change, so that
    // the offset is worked out from the database as changed so far.
    auto shortRecord0 = [](SheetDb& d) { d.offsets[0] = d.Layout()[1] - 1; };
    ExpectFailures({
        {"wrong creator and a broken record list",
         Changed(ValidDb(),
                 [&](SheetDb& d) {
                     d.creator = "tbrl";
                     shortRecord0(d);
                 }),
         kStatusNotTbRl},
        {"broken record list and version 9",
         Changed(ValidDb(),
                 [&](SheetDb& d) {
                     d.version = 9;
                     shortRecord0(d);
                 }),
         kStatusBadRecordList},
        {"version 9 and an odd record 1",
         Changed(ValidDb(),
                 [](SheetDb& d) {
                     d.version = 9;
                     d.record1 = "\x01";
                 }),
         kStatusObsolete},
        {"record 1 of 510 bytes and record 2 of 7",
         Changed(ValidDb(),
                 [](SheetDb& d) {
                     // 510 bytes are even but too many for record 1, and 7 are not a multiple of
                     // the 5-byte entries of record 2, so each of the two records is wrong on its
                     // own.
                     d.record1 = Filled(510, 1);
                     d.record2 = Filled(7, 1);
                 }),
         kStatusBadRecord1},
        {"record 2 of 7 bytes and a cell body of 14",
         Changed(ValidDb(),
                 [](SheetDb& d) {
                     d.record2 = Filled(7, 1);
                     d.cells.front() = CellWithLength(1, 1, 0, 0, "");
                 }),
         kStatusBadRecord2},
    });
}

// ---------------------------------------------------------------------------------------------
// Hostile inputs: cut and damaged databases end with a status or a CSV file, never a crash;
// under the sanitizers this also shows that nothing is read or written outside a buffer.

bool IsStatusOfThisDirection(ConvStatus status) {
    // The statuses for files that cannot be opened or created are left out: the fixture writes the
    // input itself and clears the way for the target, so one of those would be a wrong answer to
    // damaged bytes.
    for (ConvStatus known :
         {kStatusOk, kStatusNotTbRl, kStatusFromPdbOutOfMemory, kStatusBadRecordList,
          kStatusBadRecord1, kStatusBadRecord2, kStatusBadCellRecord, kStatusObsolete}) {
        if (status == known) {
            return true;
        }
    }
    return false;
}

// Runs one conversion after another in the same folder. Convert checks what holds for whatever
// bytes go in: the status is one of those listed above, and a CSV file is there exactly when the
// status is kStatusOk. The status is returned for tests that can say more.
class HostileInputTest : public ::testing::Test {
protected:
    ConvStatus Convert(const std::string& db) {
        WriteFileBytes(m_in, db);
        // Takes away the file of the round before, so the listing below tells about this
        // conversion alone. Removing a file that is not there is no error.
        std::filesystem::remove(m_out);
        ConvStatus status = ConvertPdbToCsv(m_in.c_str(), m_out.c_str(), kCommaDot);
        EXPECT_TRUE(IsStatusOfThisDirection(status)) << status;
        const Names expected = status == kStatusOk ? Names{"in.pdb", "out.csv"} : Names{"in.pdb"};
        EXPECT_EQ(m_dir.Entries(), expected);
        return status;
    }

    // Has to be declared before the two paths, which are made from it when the fixture is
    // constructed.
    TempDir m_dir;
    std::string m_in = m_dir.File("in.pdb");
    std::string m_out = m_dir.File("out.csv");
};

// Tries each length from 0 to one byte less than the whole. Even the last cut has to fail: it
// takes the NUL of the last text, whose length 4 then goes beyond the 3 bytes left. The whole
// database is converted first, so that a failure of the cuts is due to the cutting.
TEST_F(HostileInputTest, EveryCutOfAValidDatabaseFails) {
    for (uint32_t version : {30u, 25u, 15u}) {
        const std::string db = ValidDb(version).Build();
        ASSERT_EQ(Convert(db), kStatusOk) << "version " << version;
        for (size_t length = 0; length < db.size(); ++length) {
            SCOPED_TRACE("version " + std::to_string(version) + ", first " +
                         std::to_string(length) + " bytes");
            EXPECT_NE(Convert(db.substr(0, length)), kStatusOk);
        }
    }
}

TEST_F(HostileInputTest, DamagedDatabasesGiveAStatusOrAFile) {
    // A fixed seed, so that a round that fails can be run again with the same damage; the trace
    // gives its number.
    std::mt19937 random(20240607);
    for (uint32_t version : {30u, 15u}) {
        const std::string db = ValidDb(version).Build();
        std::uniform_int_distribution<size_t> position(0, db.size() - 1);
        // Starts at 1, because a byte combined with 0 by XOR would stay as it was.
        std::uniform_int_distribution<int> flip(1, 255);
        std::uniform_int_distribution<int> flips(1, 4);
        for (int round = 0; round < 300; ++round) {
            std::string damaged = db;
            for (int i = flips(random); i > 0; --i) {
                damaged[position(random)] ^= static_cast<char>(flip(random));
            }
            SCOPED_TRACE("version " + std::to_string(version) + ", round " + std::to_string(round));
            // The status is not looked at here: damage to a byte the reader ignores, or within a
            // text, can leave a database that converts. The checks inside Convert are the test.
            Convert(damaged);
        }
    }
}

}  // namespace
}  // namespace tabrel

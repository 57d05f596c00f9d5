// Round trips on many random sheets, seeded so that every run sees the same ones:
//
// 1. A CSV file, written in any of the forms the reader takes (quoted or not, line ends CR LF,
//    LF or CR, line breaks inside quotation marks, coded numbers in their variants, junk where
//    a line's role ignores it, lines after 512), converts to the database that the sheet
//    describes, checked by the independent check of tests/sheet_db_check.h and compared byte for
//    byte with the layout built from the description; that database converts to CSV and back
//    to the same bytes (CSV -> database -> CSV -> database).
// 2. A database laid out as the writer lays it out, from random cells, attributes, entries and
//    sheet numbers, converts to CSV and back to the same bytes (database -> CSV -> database).
//
//    The same databases, with what the CSV form does not carry besides, go through a workbook
//    and back to the same bytes (database -> workbook -> database), where the workbook form is
//    built.
//
// 3. From small sheets that the writer wrote, each quotation mark deleted in turn, and one added
//    at many places: every result is an error that names a line, a change that stays on one
//    row, or a warning in the report; never a silent shift of the sheet.
//
// What a cell may hold: any byte but NUL, which ends a text in the database, and CR, which the
// CSV reader takes as a line end, or inside quotation marks as a line feed, so that no CSV file
// can carry it; with ";" as list separator also not ";", which reading turns into ",". What
// the CSV form does not carry at all, and is left out here: the attribute -1, which the CSV file
// writes as no attribute (it comes back as 3840), and the sheet record's bytes 20 to 51, which
// property 1 sets and expects back as zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#ifdef TABREL_TEST_WORKBOOK
#include "engine/workbook/db_to_xlsx.h"
#include "engine/workbook/xlsx_to_db.h"
#endif
#include "tests/sheet_db_check.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::CheckedCell;
using testing::CheckedEntry;
using testing::CheckedSheetDb;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr int kSheetsPerProperty = 300;
constexpr uint32_t kSeed = 20251222;
constexpr size_t kMaxCountedLine = 4094;
// Room left on a cell line for the empty fields and separators a messy CSV file adds.
constexpr size_t kMessRoom = 520;
constexpr int kPositions = 254;
constexpr int32_t kAttributeDefault = 3840;
constexpr int32_t kAttributeNotCarried = -1;
const char* const kTarget = "Sheet.pdb";
const char* const kName = "Sheet";

using Rng = std::mt19937;

int Uniform(Rng& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}
bool Chance(Rng& rng, int percent) {
    return Uniform(rng, 1, 100) <= percent;
}
int32_t AnyInt32(Rng& rng) {
    switch (Uniform(rng, 0, 5)) {
        case 0:
            return INT32_MIN;
        case 1:
            return INT32_MAX;
        case 2:
            return Uniform(rng, -300, 300);
        default:
            return static_cast<int32_t>(rng());
    }
}

// A cell text in the database's form: "," and "." as the database keeps them.
std::string CellText(Rng& rng, bool semicolons, size_t maxLength) {
    size_t length = Chance(rng, 90)
                        ? static_cast<size_t>(Uniform(rng, 1, 8))
                        : static_cast<size_t>(Uniform(rng, 1, static_cast<int>(maxLength)));
    static const std::string kSpecial = ",.\"\n =/0;\t";
    std::string text;
    while (text.size() < length) {
        char c = 0;
        switch (Uniform(rng, 0, 9)) {
            case 0:
            case 1:
                c = kSpecial[static_cast<size_t>(
                    Uniform(rng, 0, static_cast<int>(kSpecial.size()) - 1))];
                break;
            case 2:
                c = static_cast<char>(Uniform(rng, 0x80, 0xFF));
                break;
            case 3:
                c = static_cast<char>(Uniform(rng, 1, 31));
                break;
            default:
                c = static_cast<char>(Uniform(rng, 0x20, 0x7E));
        }
        if (c == '\r' || (semicolons && c == ';')) {
            continue;
        }
        text.push_back(c);
    }
    return text;
}

// The length of a line as the reader counts it: a CR LF inside quotation marks counts once.
// For a line in the form that the writer writes, from its cells' texts.
size_t CountedWriterLine(const std::map<int, std::string>& row) {
    size_t length = row.empty() ? 0 : static_cast<size_t>(row.rbegin()->first - 1);
    for (const auto& [column, text] : row) {
        length += 2 + text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '"'));
    }
    return length;
}

// Cells at random positions, at most kMaxCountedLine per row as the writer writes them.
std::map<int, std::map<int, std::string>> RandomCells(Rng& rng, bool semicolons) {
    std::map<int, std::map<int, std::string>> rows;
    int count = 0;
    switch (Uniform(rng, 0, 9)) {
        case 0:
            count = 0;
            break;
        case 1:
            count = Uniform(rng, 500, 3000);
            break;
        default:
            count = Uniform(rng, 1, 40);
    }
    int denseRow = Chance(rng, 15) ? Uniform(rng, 1, kPositions) : 0;
    for (int i = 0; i < count; ++i) {
        int row = Uniform(rng, 1, Chance(rng, 50) ? 10 : kPositions);
        int column = Uniform(rng, 1, Chance(rng, 50) ? 10 : kPositions);
        std::map<int, std::string>& cells = rows[row];
        cells[column] = CellText(rng, semicolons, 600);
        while (CountedWriterLine(cells) > kMaxCountedLine - kMessRoom) {
            cells.erase(column);
        }
        if (cells.empty()) {
            rows.erase(row);
        }
    }
    if (denseRow != 0) {
        std::map<int, std::string>& cells = rows[denseRow];
        for (int column = 1; column <= kPositions; ++column) {
            cells[column] = CellText(rng, semicolons, 4).substr(0, 4);
        }
        while (CountedWriterLine(cells) > kMaxCountedLine - kMessRoom) {
            cells.erase(cells.begin());
        }
    }
    return rows;
}

std::vector<CheckedEntry> RandomEntries(Rng& rng, bool asByte) {
    std::vector<CheckedEntry> entries;
    int count = Chance(rng, 30) ? 0 : Chance(rng, 90) ? Uniform(rng, 1, 6) : kPositions;
    std::set<int> indices;
    while (static_cast<int>(indices.size()) < count) {
        indices.insert(Uniform(rng, 1, kPositions));
    }
    for (int index : indices) {
        int32_t value = AnyInt32(rng);
        entries.push_back(
            {static_cast<uint8_t>(index), asByte ? static_cast<int8_t>(value & 0xFF) : value});
    }
    return entries;
}

// Maps a text of the database's form to the CSV file's, as the writer does.
std::string ToRegional(const std::string& text, const Separators& s) {
    std::string out = text;
    for (char& c : out) {
        if (s.list != ',' && c == ',') {
            c = s.list;
        } else if (s.decimal != '.' && c == '.') {
            c = s.decimal;
        }
    }
    return out;
}

// One CSV field for a text of the file's form, quoted when it must be or at random; line feeds
// inside quotation marks in any of the three line ends. Adds to *counted its counted length.
std::string Field(Rng& rng, const std::string& text, char list, size_t* counted) {
    bool mustQuote = text.find(list) != std::string::npos || text.find('\n') != std::string::npos ||
                     (!text.empty() && text[0] == '"');
    if (!mustQuote && Chance(rng, 50)) {
        *counted += text.size();
        return text;
    }
    std::string field = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            field += "\"\"";
            *counted += 2;
        } else if (c == '\n') {
            bool nextIsLineFeed = i + 1 < text.size() && text[i + 1] == '\n';
            int form = Uniform(rng, 0, nextIsLineFeed ? 1 : 2);
            field += form == 0 ? "\n" : form == 1 ? "\r\n" : "\r";
            *counted += 1;
        } else {
            field.push_back(c);
            *counted += 1;
        }
    }
    *counted += 2;
    return field + "\"";
}

// A coded number for value in one of the forms the reader takes.
std::string CodedNumber(Rng& rng, int32_t value) {
    std::string digits = std::to_string(value);
    switch (Uniform(rng, 0, 6)) {
        case 0:
            return "= " + digits + "/0";
        case 1:
            return value >= 0 ? "=+00" + digits + "/0" : "=" + digits + "/0";
        case 2:
            return "=" + digits + "x/0";  // reading stops at the first non-digit
        case 3:
            return value == INT32_MAX ? "=99999999999/0" : "=" + digits + "/0";
        default:
            return "=" + digits + "/0";
    }
}

// A non-empty field that is no coded number.
std::string Junk(Rng& rng) {
    static const char* const kJunk[] = {"x", "=5/1", "5/0", "=/0", "note", "=1/00", "\"\"\"\""};
    return kJunk[Uniform(rng, 0, 6)];
}

// One line from its fields by position; positions not given are empty, or "" at random.
std::string Line(Rng& rng, const std::map<int, std::string>& fields, char list, size_t* counted) {
    std::string line;
    *counted = 0;
    int position = 1;
    bool filled = false;  // the field at position has been written
    for (const auto& [at, text] : fields) {
        for (; position < at; ++position) {
            if (!filled && Chance(rng, 10)) {
                line += "\"\"";
                *counted += 2;
            }
            line.push_back(list);
            *counted += 1;
            filled = false;
        }
        line += Field(rng, text, list, counted);
        filled = true;
    }
    for (int extra = Chance(rng, 20) ? Uniform(rng, 1, 3) : 0; extra > 0; --extra) {
        line.push_back(list);
        *counted += 1;
    }
    return line;
}

struct RandomSheet {
    Separators separators;
    std::string csv;
    CheckedSheetDb expected;  // the database the CSV file describes
};

RandomSheet MakeCsvSheet(Rng& rng) {
    RandomSheet sheet;
    const bool semicolons = Chance(rng, 50);
    sheet.separators = semicolons ? Separators{';', ','} : Separators{',', '.'};
    const char list = sheet.separators.list;
    CheckedSheetDb& db = sheet.expected;
    db.name = kName;
    db.sheetBody = {0x00, 0x1E, 0x00, 0x00, 0x00, 0x06, 0x00, 0x2B, 0x00, 0x0C,
                    0,    0,    0,    0,    0,    0,    0x00, 0x01, 0x00, 0x01};

    std::map<int, std::map<int, std::string>> lines;  // field texts by line, in the file's form
    for (const auto& [row, cells] : RandomCells(rng, semicolons)) {
        for (const auto& [column, text] : cells) {
            db.cells.push_back(
                {static_cast<uint8_t>(row), static_cast<uint8_t>(column), kAttributeDefault, text});
            lines[row][column] = ToRegional(text, sheet.separators);
        }
    }
    db.record2 = RandomEntries(rng, false);
    db.record1 = RandomEntries(rng, true);
    // Record 1 keeps the low 8 bits of a value only: a value 768 larger gives the same byte.
    auto entryLine = [&](int number, const std::vector<CheckedEntry>& entries, bool asByte) {
        for (const CheckedEntry& entry : entries) {
            lines[number][entry.index] =
                CodedNumber(rng, asByte && Chance(rng, 30) ? entry.value + 256 * 3 : entry.value);
        }
        for (int i = Chance(rng, 20) ? 3 : 0; i > 0; --i) {
            int at = Uniform(rng, 1, kPositions);
            if (!lines[number].count(at)) {
                lines[number][at] = Junk(rng);
            }
        }
    };
    entryLine(255, db.record2, false);
    entryLine(257, db.record1, true);
    if (Chance(rng, 60)) {
        static const size_t kOffsets[] = {10, 2, 6, 20, 24, 28, 32, 36, 40, 44, 48};
        int fields = Chance(rng, 70) ? 3 : 13;
        for (int field = 1; field <= fields; ++field) {
            if (Chance(rng, 30)) {
                continue;  // the template's value, or zero, stays
            }
            int32_t value = AnyInt32(rng);
            bool junk = Chance(rng, 10);
            lines[256][field] = junk ? Junk(rng) : CodedNumber(rng, value);
            if (!junk && field <= 11) {
                auto bits = static_cast<uint32_t>(value);
                for (size_t i = 0; i < 4; ++i) {
                    db.sheetBody[kOffsets[field - 1] + i] = static_cast<uint8_t>(bits >> (8 * i));
                }
            }
        }
    }
    db.sheetBody[3] &= static_cast<uint8_t>(~0x08);
    db.sheetBody[14] = static_cast<uint8_t>(db.cells.size() >> 8);
    db.sheetBody[15] = static_cast<uint8_t>(db.cells.size() & 0xFF);
    if (Chance(rng, 30)) {
        lines[258][1] = Junk(rng);
        lines[258][300] = CodedNumber(rng, 9);
    }
    for (CheckedCell& cell : db.cells) {
        if (Chance(rng, 60)) {
            do {
                cell.attribute = AnyInt32(rng);
            } while (cell.attribute == kAttributeNotCarried);
            lines[258 + cell.row][cell.column] = CodedNumber(rng, cell.attribute);
        }
    }
    if (Chance(rng, 10)) {
        lines[512 + Uniform(rng, 1, 20)][Uniform(rng, 1, 400)] = CodedNumber(rng, 1);
    }

    static const char* const kLineEnds[] = {"\r\n", "\n", "\r"};
    const std::string lineEnd = kLineEnds[Uniform(rng, 0, 2)];
    const int last = lines.empty() ? 0 : lines.rbegin()->first;
    for (int number = 1; number <= last; ++number) {
        size_t counted = 0;
        auto found = lines.find(number);
        std::string line =
            found == lines.end() ? std::string() : Line(rng, found->second, list, &counted);
        EXPECT_LE(counted, kMaxCountedLine) << "line " << number;
        sheet.csv += line;
        if (number < last || Chance(rng, 70)) {
            sheet.csv += lineEnd;
        }
    }
    return sheet;
}

// A database without cells as the writer lays it out, with random sheet numbers.
CheckedSheetDb EmptyDatabase(Rng& rng) {
    CheckedSheetDb db;
    db.name = kName;
    db.sheetBody[1] = 0x1E;
    for (size_t i = 2; i < 14; ++i) {
        db.sheetBody[i] = static_cast<uint8_t>(rng());
    }
    db.sheetBody[3] &= static_cast<uint8_t>(~0x08);
    db.sheetBody[17] = 1;
    db.sheetBody[19] = 1;
    return db;
}

// A database as the writer lays it out, from random parts the CSV form carries.
CheckedSheetDb MakeDatabase(Rng& rng, bool semicolons) {
    CheckedSheetDb db = EmptyDatabase(rng);
    for (const auto& [row, cells] : RandomCells(rng, semicolons)) {
        for (const auto& [column, text] : cells) {
            int32_t attribute = AnyInt32(rng);
            if (attribute == kAttributeNotCarried) {
                attribute = kAttributeDefault;
            }
            db.cells.push_back(
                {static_cast<uint8_t>(row), static_cast<uint8_t>(column), attribute, text});
        }
    }
    db.sheetBody[14] = static_cast<uint8_t>(db.cells.size() >> 8);
    db.sheetBody[15] = static_cast<uint8_t>(db.cells.size() & 0xFF);
    db.record1 = RandomEntries(rng, true);
    db.record2 = RandomEntries(rng, false);
    return db;
}

// Converts the bytes of a database at a fresh "Sheet.pdb" to CSV and back to a database at
// another folder's "Sheet.pdb"; returns that database.
std::string ThroughCsv(const std::string& db, const Separators& separators) {
    TempDir first;
    TempDir second;
    WriteFileBytes(first.File(kTarget), db);
    EXPECT_EQ(
        ConvertPdbToCsv(first.File(kTarget).c_str(), first.File("sheet.csv").c_str(), separators),
        kStatusOk);
    EXPECT_EQ(
        ConvertCsvToPdb(first.File("sheet.csv").c_str(), second.File(kTarget).c_str(), separators),
        kStatusOk);
    return ReadFileBytes(second.File(kTarget));
}

TEST(RoundTripPropertyTest, CsvToDatabaseToCsvToDatabaseKeepsTheDatabase) {
    int cells = 0;
    for (int i = 0; i < kSheetsPerProperty; ++i) {
        Rng rng(kSeed + static_cast<uint32_t>(i));
        RandomSheet sheet = MakeCsvSheet(rng);
        SCOPED_TRACE("sheet " + std::to_string(i) + " of seed " + std::to_string(kSeed) +
                     ", list separator " + sheet.separators.list);
        TempDir dir;
        WriteFileBytes(dir.File("sheet.csv"), sheet.csv);
        ASSERT_EQ(ConvertCsvToPdb(dir.File("sheet.csv").c_str(), dir.File(kTarget).c_str(),
                                  sheet.separators),
                  kStatusOk);
        const std::string db = ReadFileBytes(dir.File(kTarget));
        CheckedSheetDb read;
        ASSERT_EQ(testing::CheckWrittenSheetDb(db, &read), "");
        ASSERT_EQ(testing::DescribeDifference(read, sheet.expected), "");
        ASSERT_EQ(db, testing::BuildSheetDb(sheet.expected));

        CheckedSheetDb carried = sheet.expected;
        std::fill(carried.sheetBody.begin() + 20, carried.sheetBody.end(), 0);
        const std::string back = ThroughCsv(db, sheet.separators);
        ASSERT_EQ(testing::CheckWrittenSheetDb(back), "");
        ASSERT_EQ(back, testing::BuildSheetDb(carried));
        cells += static_cast<int>(sheet.expected.cells.size());
    }
    std::printf("[ sheets   ] %d random CSV sheets, %d cells, seed %u\n", kSheetsPerProperty, cells,
                kSeed);
}

TEST(RoundTripPropertyTest, DatabaseToCsvToDatabaseKeepsTheBytes) {
    int cells = 0;
    for (int i = 0; i < kSheetsPerProperty; ++i) {
        Rng rng(kSeed + 100000 + static_cast<uint32_t>(i));
        const bool semicolons = Chance(rng, 50);
        const Separators separators = semicolons ? Separators{';', ','} : Separators{',', '.'};
        const CheckedSheetDb model = MakeDatabase(rng, semicolons);
        SCOPED_TRACE("database " + std::to_string(i) + " of seed " + std::to_string(kSeed) +
                     ", list separator " + separators.list);
        const std::string db = testing::BuildSheetDb(model);
        ASSERT_EQ(testing::CheckWrittenSheetDb(db), "");
        const std::string back = ThroughCsv(db, separators);
        ASSERT_EQ(testing::CheckWrittenSheetDb(back), "");
        ASSERT_EQ(back, db);
        cells += static_cast<int>(model.cells.size());
    }
    std::printf("[ sheets   ] %d random databases, %d cells, seed %u\n", kSheetsPerProperty, cells,
                kSeed + 100000);
}

#ifdef TABREL_TEST_WORKBOOK
// The workbook carries all that a database holds: the same random databases, with what the CSV
// form leaves out besides (the attribute -1, the sheet record's bytes 20 to 51, carriage
// returns, any name), go database -> workbook -> database to the same bytes.
TEST(RoundTripPropertyTest, DatabaseToWorkbookToDatabaseKeepsTheBytes) {
    int cells = 0;
    for (int i = 0; i < kSheetsPerProperty; ++i) {
        Rng rng(kSeed + 200000 + static_cast<uint32_t>(i));
        CheckedSheetDb model = MakeDatabase(rng, false);
        SCOPED_TRACE("database " + std::to_string(i) + " of seed " +
                     std::to_string(kSeed + 200000));
        for (size_t at = 20; at < model.sheetBody.size(); ++at) {
            model.sheetBody[at] = static_cast<uint8_t>(rng());
        }
        model.name.clear();
        for (int n = Uniform(rng, 0, 31); n > 0; --n) {
            model.name.push_back(static_cast<char>(Uniform(rng, 1, 255)));
        }
        for (CheckedCell& cell : model.cells) {
            if (Chance(rng, 10)) {
                cell.attribute = kAttributeNotCarried;
            }
            if (!cell.text.empty() && Chance(rng, 10)) {
                cell.text[static_cast<size_t>(
                    Uniform(rng, 0, static_cast<int>(cell.text.size()) - 1))] = '\r';
            }
        }
        const std::string db = testing::BuildSheetDb(model);
        ASSERT_EQ(testing::CheckWrittenSheetDb(db), "");
        TempDir dir;
        WriteFileBytes(dir.File("in.pdb"), db);
        ASSERT_EQ(ConvertPdbToXlsx(dir.File("in.pdb").c_str(), dir.File("sheet.xlsx").c_str(),
                                   nullptr, {}),
                  kStatusOk);
        ConversionReport report;
        ASSERT_EQ(
            ConvertXlsxToPdb(dir.File("sheet.xlsx").c_str(), dir.File("out.pdb").c_str(), &report),
            kStatusOk)
            << report.failureReason;
        ASSERT_EQ(ReadFileBytes(dir.File("out.pdb")), db);
        ASSERT_EQ(report.workbookNotes.count, 0u);
        cells += static_cast<int>(model.cells.size());
    }
    std::printf("[ sheets   ] %d random databases through workbooks, %d cells, seed %u\n",
                kSheetsPerProperty, cells, kSeed + 200000);
}
#endif

// A small database as the writer lays it out, with texts full of quotation marks, separators
// and line feeds.
CheckedSheetDb MakeSmallDatabase(Rng& rng) {
    static const char kAlphabet[] = {'a', 'b', ' ', ',', '"', '"', '\n', '.', '1', '='};
    CheckedSheetDb db = EmptyDatabase(rng);
    const int rows = Uniform(rng, 1, 6);
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= 5; ++column) {
            if (!Chance(rng, 60)) {
                continue;
            }
            std::string text;
            for (int n = Uniform(rng, 0, 6); n > 0; --n) {
                text.push_back(kAlphabet[Uniform(rng, 0, sizeof kAlphabet - 1)]);
            }
            db.cells.push_back({static_cast<uint8_t>(row), static_cast<uint8_t>(column),
                                Uniform(rng, 0, 5000), text});
        }
    }
    db.sheetBody[14] = static_cast<uint8_t>(db.cells.size() >> 8);
    db.sheetBody[15] = static_cast<uint8_t>(db.cells.size() & 0xFF);
    db.record1 = {{2, 5}, {3, -7}};
    db.record2 = {{1, 123456}};
    return db;
}

// The rows whose cells differ between two sheets; -1 when anything else differs.
std::set<int> ChangedRows(const CheckedSheetDb& a, const CheckedSheetDb& b) {
    auto otherParts = [](const CheckedSheetDb& db) {
        std::array<uint8_t, 52> body = db.sheetBody;
        body[14] = body[15] = 0;  // the cell count
        return std::tuple(body, db.record1, db.record2);
    };
    if (otherParts(a) != otherParts(b)) {
        return {-1};
    }
    std::map<int, std::vector<CheckedCell>> rowsA;
    std::map<int, std::vector<CheckedCell>> rowsB;
    for (const CheckedCell& cell : a.cells) {
        rowsA[cell.row].push_back(cell);
    }
    for (const CheckedCell& cell : b.cells) {
        rowsB[cell.row].push_back(cell);
    }
    std::set<int> changed;
    for (int row = 1; row <= kSheetRows; ++row) {
        if (rowsA[row] != rowsB[row]) {
            changed.insert(row);
        }
    }
    return changed;
}

TEST(RoundTripPropertyTest, AMissingOrExtraQuotationMarkNeverShiftsTheSheetSilently) {
    constexpr int kSheets = 40;
    constexpr int kInsertions = 40;
    size_t deletions = 0;
    size_t insertions = 0;
    std::map<std::string, size_t> outcomes;
    for (int i = 0; i < kSheets; ++i) {
        Rng rng(kSeed + 200000 + static_cast<uint32_t>(i));
        const CheckedSheetDb model = MakeSmallDatabase(rng);
        TempDir dir;
        WriteFileBytes(dir.File("in.pdb"), testing::BuildSheetDb(model));
        ASSERT_EQ(ConvertPdbToCsv(dir.File("in.pdb").c_str(), dir.File("sheet.csv").c_str(),
                                  Separators{}),
                  kStatusOk);
        const std::string csv = ReadFileBytes(dir.File("sheet.csv"));

        auto check = [&](const std::string& changed, const std::string& what) {
            SCOPED_TRACE("sheet " + std::to_string(i) + ", " + what);
            WriteFileBytes(dir.File("changed.csv"), changed);
            ConversionReport report;
            ConvStatus status = ConvertCsvToPdb(dir.File("changed.csv").c_str(),
                                                dir.File(kTarget).c_str(), Separators{}, &report);
            if (status != kStatusOk) {
                ASSERT_TRUE(status == kStatusUnmatchedQuote || status == kStatusTooManyColumns ||
                            status == kStatusLineTooLong)
                    << status;
                EXPECT_NE(report.failure.line, 0u) << "an error that names no line";
                ++outcomes["error naming its line"];
                return;
            }
            if (report.strayQuotes.count + report.textAfterQuotes.count + report.valueFields +
                    report.skippedFields + report.spacerLineUsed !=
                0) {
                ++outcomes["warning"];
                return;
            }
            CheckedSheetDb back;
            ASSERT_EQ(testing::CheckWrittenSheetDb(ReadFileBytes(dir.File(kTarget)), &back), "");
            std::set<int> rows = ChangedRows(model, back);
            EXPECT_LE(rows.size(), 1u) << "a silent change of several rows:\n" << changed;
            EXPECT_FALSE(rows.contains(-1)) << "a silent change below the cells:\n" << changed;
            ++outcomes[rows.empty() ? "no change" : "a change on one row"];
        };
        for (size_t at = csv.find('"'); at != std::string::npos; at = csv.find('"', at + 1)) {
            check(std::string(csv).erase(at, 1),
                  "quotation mark at " + std::to_string(at) + " deleted");
            ++deletions;
        }
        for (int n = 0; n < kInsertions; ++n) {
            size_t at = static_cast<size_t>(Uniform(rng, 0, static_cast<int>(csv.size())));
            check(std::string(csv).insert(at, 1, '"'),
                  "quotation mark added at " + std::to_string(at));
            ++insertions;
        }
    }
    std::printf("[ sheets   ] %d small sheets, %zu deletions, %zu insertions:", kSheets, deletions,
                insertions);
    for (const auto& [outcome, count] : outcomes) {
        std::printf(" %s %zu;", outcome.c_str(), count);
    }
    std::printf("\n");
}

}  // namespace
}  // namespace tabrel

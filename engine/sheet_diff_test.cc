/*
 * Checks CompareSheets on a small budget sheet. Each case builds an old and a new sheet from rows
 * of texts, alters the new one, and turns the resulting SheetDiff into one line of text to compare
 * with the expected findings. Because the whole line is compared, a finding too many fails a case
 * just as a missing one does. The cases also vary which parts the new side holds, since a
 * difference in a part that one side lacks must not be reported.
 */
#include "engine/sheet_diff.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/csv_to_db.h"
#include "platform/byte_order.h"

namespace tabrel {
namespace {

// A sheet written as rows of texts, "" for an empty place; every cell has the attribute 7.
using Rows = std::vector<std::vector<std::string>>;

// Walks row by row and then by column, so the cells come out in the sheet's order, one a place. An
// empty string makes no cell and leaves the default attribute in the grid.
NamedSheet SheetOf(const Rows& rows) {
    NamedSheet sheet;
    sheet.name = "Budget";
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (!rows[r][c].empty()) {
                // Places count from 1, the indexes from 0: rows[2][2] is row 3, column 3, which is
                // C3.
                const int row = static_cast<int>(r) + 1;
                const int column = static_cast<int>(c) + 1;
                sheet.sheet.cells.push_back({row, column, rows[r][c]});
                sheet.sheet.attributes.at(row, column) = 7;
            }
        }
    }
    return sheet;
}

// The findings in a short form of the test's own: "row+4-4", "row-2-2", "row>5-21<4",
// "col..." for columns, "B3:a>b" for a text, "B3@7>9" for an attribute, "+B3:x", "-B3:x",
// "n2:1>5", "x1", "r1[3]", "r2[3]" for numbers, "name", "version".
std::string Describe(const SheetDiff& diff) {
    std::string out;
    auto add = [&out](const std::string& item) { out += (out.empty() ? "" : " ") + item; };
    if (diff.name) {
        add("name");
    }
    if (diff.version) {
        add("version");
    }
    // One letter only, so good for columns 1 to 26: (3, 2) gives "B3".
    auto cellName = [](int row, int column) {
        return std::string(1, static_cast<char>('A' + column - 1)) + std::to_string(row);
    };
    for (const auto* lines : {&diff.rows, &diff.columns}) {
        for (const LineChange& line : *lines) {
            // Indexed by LineChange::Kind, so the order must stay that of the enum; "&" marks a
            // copy.
            const char* kinds[] = {"+", "-", ">", "&"};
            std::string item = std::string(line.column ? "col" : "row") +
                               kinds[static_cast<int>(line.kind)] + std::to_string(line.first) +
                               "-" + std::to_string(line.last);
            if (line.kind == LineChange::Kind::kMoved || line.kind == LineChange::Kind::kCopied) {
                item += "<" + std::to_string(line.from);
            }
            add(item);
        }
    }
    for (const CellChange& cell : diff.cells) {
        switch (cell.kind) {
            case CellChange::Kind::kAdded:
                add("+" + cellName(cell.row, cell.column) + ":" + std::string(*cell.newText));
                break;
            case CellChange::Kind::kRemoved:
                add("-" + cellName(cell.oldRow, cell.oldColumn) + ":" + std::string(*cell.oldText));
                break;
            case CellChange::Kind::kChanged:
                // A changed cell gives up to two items, its text and then its attribute, both
                // under its new place.
                if (cell.oldText) {
                    add(cellName(cell.row, cell.column) + ":" + std::string(*cell.oldText) + ">" +
                        std::string(*cell.newText));
                }
                if (cell.oldAttribute) {
                    add(cellName(cell.row, cell.column) + "@" + std::to_string(*cell.oldAttribute) +
                        ">" + std::to_string(*cell.newAttribute));
                }
                break;
        }
    }
    for (const NumberChange& number : diff.numbers) {
        // Indexed by NumberChange::Kind, in the enum's order. Only the kind and index are written,
        // not the values.
        const char* kinds[] = {"r2[", "n", "x", "r1["};
        std::string item = kinds[static_cast<int>(number.kind)] + std::to_string(number.index);
        if (number.kind == NumberChange::Kind::kRecord1 ||
            number.kind == NumberChange::Kind::kRecord2) {
            item += "]";
        }
        add(item);
    }
    return out;
}

const Rows kBudget = {
    {"Item", "Jan", "Feb", "Mar"}, {"Rent", "700", "700", "710"},
    {"Food", "210", "195", "220"}, {"Fuel", "80", "95", "60"},
    {"Phone", "30", "30", "35"},   {"Total", "=SUM(B2:B5)", "=SUM(C2:C5)", "=SUM(D2:D5)"},
};

// The offset counts bytes from the start of the sheet record's body; the four bytes from there on
// must lie inside it.
void SetSheetValue(NamedSheet& sheet, size_t offset, int32_t value) {
    StoreLittleEndian32(sheet.sheet.sheetBody.data() + offset, value);
}

// The old sheet is the same in each case, kBudget with all parts held; a case describes only the
// new side.
struct DiffCase {
    const char* name;
    Rows after;
    std::function<void(NamedSheet&)> edit;  // on the new sheet, after its cells
    SheetParts newParts;
    std::string expected;
};

TEST(SheetDiff, FindsEachKindOfChangeAlone) {
    // Parts start out as held, so a form is described by switching off what it lacks; the CSV form
    // below keeps the attributes and the sheet's three numbers.
    SheetParts cellsOnly;
    cellsOnly.attributes = cellsOnly.sheetNumbers = cellsOnly.extraValues = false;
    cellsOnly.name = cellsOnly.version = cellsOnly.emptyTexts = false;
    SheetParts csv;
    csv.name = csv.version = csv.extraValues = csv.emptyTexts = false;
    Rows edited = kBudget;
    edited[2][2] = "199";
    Rows inserted = kBudget;
    // The six old rows now stand at 2 to 7, hence one insertion and one run "row>2-7<1".
    inserted.insert(inserted.begin(), {"Budget 2027"});
    Rows noFeb = kBudget;
    for (auto& row : noFeb) {
        // Index 2 is column C, so old column D becomes the new C: "col-3-3 col>3-3<4".
        row.erase(row.begin() + 2);
    }
    // Rows 2 to 5 sorted by name: Food, Fuel, Phone, Rent.
    Rows sorted = kBudget;
    // After the three swaps new rows 2 to 4 are old rows 3 to 5 and new row 5 is old row 2. The
    // distances differ (+1 and -3), so they make two runs.
    std::swap(sorted[1], sorted[4]);  // Phone, Food, Fuel, Rent
    std::swap(sorted[1], sorted[2]);  // Food, Phone, Fuel, Rent
    std::swap(sorted[2], sorted[3]);  // Food, Fuel, Phone, Rent
    const DiffCase cases[] = {
        {"the same sheet", kBudget, nullptr, {}, ""},
        {"one text edit", edited, nullptr, {}, "C3:195>199"},
        {"an attribute",
         kBudget,
         [](NamedSheet& s) { s.sheet.attributes.at(4, 2) = 9; },
         {},
         "B4@7>9"},
        {"a sheet number",
         kBudget,
         [](NamedSheet& s) { SetSheetValue(s, SheetLineFieldOffset(3), 99); },
         {},
         "n3"},
        {"an extra value",
         kBudget,
         [](NamedSheet& s) { SetSheetValue(s, kSheetExtraValuesOffset + 4, 5); },
         {},
         "x2"},
        {"a record 1 entry",
         kBudget,
         [](NamedSheet& s) { AppendRecord1Entry(s.sheet.record1Body, 3, 12); },
         {},
         "r1[3]"},
        {"a record 2 entry",
         kBudget,
         [](NamedSheet& s) { AppendRecord2Entry(s.sheet.record2Body, 2, 640); },
         {},
         "r2[2]"},
        {"the name and version", kBudget, [](NamedSheet& s) { s.name = "Budget 2"; }, {}, "name"},
        {"a row inserted at the top", inserted, nullptr, {}, "row+1-1 row>2-7<1"},
        {"a column deleted", noFeb, nullptr, {}, "col-3-3 col>3-3<4"},
        {"a sorted range", sorted, nullptr, {}, "row>2-4<3 row>5-5<2"},
        {"a cells-only side compares no attributes nor numbers", edited,
         [](NamedSheet& s) {
             // These three edits must all go unreported, leaving only the text edit in C3.
             s.sheet.attributes.at(4, 2) = 9;
             SetSheetValue(s, SheetLineFieldOffset(1), 4);
             s.name = "other";
         },
         cellsOnly, "C3:195>199"},
        {"a CSV side compares no extra values", kBudget,
         [](NamedSheet& s) {
             // The extra value must go unreported while sheet number 2, which a CSV file does
             // hold, is still found.
             SetSheetValue(s, kSheetExtraValuesOffset, 5);
             SetSheetValue(s, SheetLineFieldOffset(2), 6);
         },
         csv, "n2"},
        {"a cell added and one removed",
         Rows{kBudget[0],
              kBudget[1],
              kBudget[2],
              kBudget[3],
              {"Phone", "30", "", "35", "note"},
              kBudget[5]},
         nullptr,
         {},
         "-C5:30 +E5:note"},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        NamedSheet before = SheetOf(kBudget);
        NamedSheet after = SheetOf(c.after);
        // An empty std::function throws when called, and the cases without an edit pass nullptr.
        if (c.edit) {
            c.edit(after);
        }
        // The sides point to before and after, and the texts in diff are views into their cells,
        // so both sheets must outlive diff.
        const SheetDiff diff = CompareSheets(DiffSide{&before, kWrittenVersion, {}},
                                             DiffSide{&after, kWrittenVersion, c.newParts});
        EXPECT_EQ(Describe(diff), c.expected);
        // Ties same() to the findings: it must hold exactly when none is expected.
        EXPECT_EQ(diff.same(), c.expected.empty());
    }
}

TEST(SheetDiff, ComparesVersionsAndEmptyTextsOnlyWhereBothSidesHoldThem) {
    NamedSheet before = SheetOf(kBudget);
    // SheetOf skips empty texts, so this cell is added by hand; row 8 lies below the six rows,
    // which keeps the cells in order.
    before.sheet.cells.push_back({8, 1, ""});
    NamedSheet after = SheetOf(kBudget);
    SheetParts csv;
    csv.name = csv.version = csv.extraValues = csv.emptyTexts = false;
    // With all parts on both sides the removed empty text shows as "-A8:" with nothing after the
    // colon. Against the CSV side below, neither it nor the version counts.
    EXPECT_EQ(Describe(CompareSheets({&before, 20, {}}, {&after, 30, {}})), "version -A8:");
    EXPECT_TRUE(CompareSheets({&before, 20, {}}, {&after, 30, csv}).same());
}

}  // namespace
}  // namespace tabrel

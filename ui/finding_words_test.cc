// The dialog's words for what a conversion found: one finding of each kind, worded with the
// fixes that a user of the dialog makes, and the status texts followed by what to do.
#include "ui/finding_words.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/findings.h"
#include "platform/file.h"
#include "tests/temp_dir.h"

namespace tabrel::ui {
namespace {

// A line and field of a CSV file, or a cell by its row and column.
FindingPlace At(uint64_t line, size_t field = 0, int row = 0, int column = 0) {
    FindingPlace place;
    std::tie(place.line, place.field, place.row, place.column) = std::tie(line, field, row, column);
    return place;
}

// text is what stands at the place now and earlier is what the earlier sheet held there, such as
// "7" and "007" for cell A3.
FindingItem ItemAt(const FindingPlace& at, std::string text = {}, std::string earlier = {}) {
    FindingItem item;
    item.at = at;
    item.text = std::move(text);
    item.earlier = std::move(earlier);
    return item;
}

// The count follows from the items: one item gives the "1 text" of an expected line. A finding
// without items gets 0, so a case whose words need another number sets it afterwards. Severity
// keeps the default of Finding until a case changes it.
Finding Of(FindingKind kind, std::vector<FindingItem> items = {}, std::vector<Fix> fixes = {}) {
    Finding finding;
    finding.kind = kind;
    // Read before the next line moves the items away, after which the size would no longer be
    // theirs.
    finding.count = items.size();
    finding.items = std::move(items);
    finding.fixes = std::move(fixes);
    return finding;
}

// No option, command or document of the tool, which the dialog's user has not got.
void ExpectDialogWords(const std::string& line) {
    // A plain substring search, exact in case, so "--" catches a long option wherever it stands in
    // the line. EXPECT_EQ does not stop the loop, so one line can report several forbidden words.
    for (const char* tool :
         {"--", "to-pdb", "to-csv", "to-xlsx", "tabrel-csv", "README", "convert with", "OLD.pdb"}) {
        EXPECT_EQ(line.find(tool), std::string::npos) << tool << " in: " << line;
    }
}

// The findings are built by hand and no file is read, so their line numbers, counts and fixes have
// to agree with one another here. The complete lines are compared, which means that a changed
// word, order or number of lines fails the case.
TEST(FindingWordsTest, EachKindIsWordedWithTheDialogsFixes) {
    Finding inserted = Of(FindingKind::kLinesBelowMoved, {},
                          {Fix{FixKind::kDeleteRows, 6, 261}, Fix{FixKind::kKeepFromEarlier}});
    inserted.at = At(261);
    inserted.number = 6;
    inserted.first = 261;
    inserted.count = 2;
    inserted.flags = kMisread;
    Finding deleted = Of(FindingKind::kLinesBelowMoved, {}, {Fix{FixKind::kInsertRows, 1, 254}});
    deleted.at = At(254);
    deleted.number = -1;
    deleted.first = 254;
    Finding values = Of(FindingKind::kNotCodedNumbers, {},
                        {Fix{FixKind::kSaveWithFormulas}, Fix{FixKind::kKeepFromEarlier}});
    // The place is that of the first bad field, whose content is text below. number counts the bad
    // fields, 3 of them, on the lines from first to last.
    values.at = At(256, 2);
    values.number = 3;
    values.first = 256;
    values.last = 259;
    values.text = "#DIV/0!";
    values.which = kRoleSheet | kRoleAttributes;
    values.flags = kSavedValues;
    // The item gives one line and the fix a second one after it, unlike the findings above, whose
    // fixes end the line of the finding itself.
    Finding formulas =
        Of(FindingKind::kFormulaBecameValue, {ItemAt(At(0, 0, 2, 4), "1600", "=B2+C2")},
           {Fix{FixKind::kSaveWithFormulas}});
    // The same finding with another fix, run as a conversion of a workbook. Its place then reads
    // "cell D2" instead of "row 2, column D", because a workbook's user looks for cells and not
    // for lines of a file.
    Finding typedBack = formulas;
    typedBack.fixes = {Fix{FixKind::kTypeFormulasBack}};
    Finding respelled = Of(FindingKind::kRespelled, {ItemAt(At(0, 0, 3, 1), "7", "007")},
                           {Fix{FixKind::kKeepSpellings}});
    Finding regional = Of(FindingKind::kRegionalCharacterInTexts, {ItemAt(At(0, 0, 1, 1))},
                          {Fix{FixKind::kConvertToWorkbook}});
    // A note has to give a line as a warning does. character is what the text holds, and becomes
    // is what a transfer back would make of it.
    regional.severity = Severity::kNote;
    regional.character = ';';
    regional.becomes = ',';
    // No fix is given, yet the expected line ends with the way through a workbook: for this kind
    // the advice belongs to the wording itself.
    Finding decimal = Of(FindingKind::kDecimalSymbolInTexts, {ItemAt(At(0, 0, 2, 2))});
    decimal.at = At(2);
    decimal.character = ',';
    Finding nul = Of(FindingKind::kNulCut, {ItemAt(At(1, 1))}, {Fix{FixKind::kRemoveNul}});
    Finding moved = Of(FindingKind::kLinesMoved);
    moved.movedRows = {MovedLines{3, 8, 2, false}};
    moved.movedColumns = {MovedLines{4, 4, 3, false}};
    Finding undecided = Of(FindingKind::kAttributeUndecided, {ItemAt(At(0, 0, 2, 3))},
                           {Fix{FixKind::kSetAttributesAgain}});
    // A finding about other findings: its item names the kind that was left out and, in number,
    // how many of them there were, here 4.
    Finding leftOut = Of(FindingKind::kLeftOutForSeparator);
    FindingItem quotes;
    quotes.kind = FindingKind::kStrayQuote;
    quotes.number = 4;
    leftOut.items = {quotes};
    Finding cut = Of(FindingKind::kTextCut, {ItemAt(At(0, 0, 1, 2))});
    // The record's number comes before the cell in the expected line. The character is the one
    // that is lost: of 4096 characters the first 4095 stay and the last, "x", goes.
    cut.items[0].at.record = 5;
    cut.items[0].character = 'x';
    Finding order = Of(FindingKind::kRecordOutOfOrder, {ItemAt(At(0, 0, 1, 1))});
    order.items[0].at.record = 4;
    // from is the cell of the record before. Row 1 comes after row 2 here, which is what puts
    // record 4 out of order.
    order.items[0].from = At(0, 0, 2, 1);
    Finding note = Of(FindingKind::kNumberShownAs);
    // The place is the finding's own, as there are no items. other holds the name of the
    // workbook's sheet, which makes the place "Data!B2".
    note.at = At(0, 0, 2, 2);
    note.which = 2;  // a percentage
    note.text = "0.5";
    note.other = "Data";

    struct Case {
        const char* what;
        ConversionKind conversion;
        Finding finding;
        std::vector<std::string> lines;
    } cases[] = {
        {"rows inserted",
         ConversionKind::kCsvToDatabase,
         inserted,
         {"line 261: the lines below the cells start at line 261 instead of 255: 6 rows were "
          "inserted among rows 1 to 254, so the 2 texts on lines 255 to 260 fell below row 254 "
          "and are no cells and the sheet's numbers, records 1 and 2 and the cell attributes "
          "were read from the wrong lines. Delete 6 rows above line 261 (the inserted ones or "
          "empty ones) in the spreadsheet, save the CSV file and transfer again, or edit the "
          "sheet through a workbook instead, which keeps it as it is (press Direction, transfer "
          "the sheet database to a file whose name ends in .xlsx, edit that, and transfer it "
          "back)"}},
        {"a row deleted",
         ConversionKind::kCsvToDatabase,
         deleted,
         {"line 254: the lines below the cells start at line 254 instead of 255: 1 row was "
          "deleted among rows 1 to 254. Insert an empty row above line 254 again in the "
          "spreadsheet, save the CSV file and transfer again"}},
        {"values below the cells",
         ConversionKind::kCsvToDatabase,
         values,
         {"line 256: 3 fields on lines 256 to 259 are no coded number (=N/0), the first "
          "\"#DIV/0!\" in field 2: a desktop spreadsheet saved values instead of formulas. The "
          "sheet's numbers (line 256) and the cell attributes (lines 259 to 512) took their "
          "defaults there. Save the CSV file with formulas instead of values and transfer "
          "again, or edit the sheet through a workbook instead, which keeps it as it is (press "
          "Direction, transfer the sheet database to a file whose name ends in .xlsx, edit "
          "that, and transfer it back)"}},
        {"formulas saved as values",
         ConversionKind::kCsvToDatabase,
         formulas,
         {"row 2, column D: the spreadsheet saved the value \"1600\" of the formula \"=B2+C2\"",
          "to keep the formulas, save the CSV file with formulas instead of values and "
          "transfer again"}},
        {"formulas of a workbook",
         ConversionKind::kWorkbookToDatabase,
         typedBack,
         {"cell D2: \"1600\" stands where the earlier sheet held the formula \"=B2+C2\"",
          "to keep the formulas, type them back into their cells as texts and transfer again"}},
        {"another spelling",
         ConversionKind::kWorkbookToDatabase,
         respelled,
         {"cell A3: \"7\" is \"007\" of the earlier sheet in another spelling (the cell holds a "
          "number now, which the workbook spells its own way)",
          "to keep the texts of the earlier sheet, type them into these cells as texts in the "
          "spreadsheet (in most, with an apostrophe before them), save it and transfer again"}},
        {"the regional list separator in a text",
         ConversionKind::kDatabaseToCsv,
         regional,
         {"1 text holds the list separator \";\" (A1), which comes back from the CSV file as "
          "\",\": a transfer of the CSV file to a sheet database reads every \";\" of a text as "
          "\",\", the database's form of the list separator (\"sList\" of the regional "
          "settings). A workbook keeps this text as it is: give the target a name that ends in "
          ".xlsx"}},
        {"the decimal symbol in a text",
         ConversionKind::kCsvToDatabase,
         decimal,
         {"line 2: the decimal symbol \",\" (\"sDecimal\" of the regional settings) becomes "
          "\".\" in every text, so the handheld will show \".\" in 1 text that is no number: "
          "B2. A workbook keeps them as they are: edit the sheet through a workbook instead, "
          "which keeps it as it is (press Direction, transfer the sheet database to a file "
          "whose name ends in .xlsx, edit that, and transfer it back)"}},
        {"a NUL byte",
         ConversionKind::kCsvToDatabase,
         nul,
         {"line 1: field 1: a NUL byte cuts the line there: the rest of the line is left out (a "
          "CSV file holds no NUL bytes): remove it from the CSV file to keep the rest, and "
          "transfer again"}},
        {"rows and columns moved",
         ConversionKind::kWorkbookToDatabase,
         moved,
         {"rows and columns stand elsewhere than in the earlier sheet, and each cell keeps the "
          "attribute of the cell it was there: rows 3 to 8 were rows 2 to 7, column D was "
          "column C"}},
        {"an attribute that cannot be told",
         ConversionKind::kWorkbookToDatabase,
         undecided,
         {"cell C2 takes the default attribute: their rows or columns moved, and several of the "
          "earlier sheet hold their texts with other attributes, so which cells they were "
          "cannot be told; set their attributes again on the handheld"}},
        {"warnings left out",
         ConversionKind::kCsvToDatabase,
         leftOut,
         {"the warnings about 4 fields with quotation marks out of place are left out: the list "
          "separator is their likely cause (above)"}},
        {"a text cut",
         ConversionKind::kDatabaseToWorkbook,
         cut,
         {"record 5 (cell B1) holds a text of 4096 characters without its NUL, one more than a "
          "cell holds: the workbook has its first 4095 (the last, \"x\", is left out)"}},
        {"records out of order",
         ConversionKind::kDatabaseToCsv,
         order,
         {"record 4 holds cell A1, which comes before cell A2 of the record before it",
          "a sheet's cells are stored row by row and column by column; the CSV file holds them "
          "in the records' order all the same, where a cell out of order runs into the cells "
          "before it, so the CSV file does not transfer back to the same sheet"}},
        {"a note of the workbook",
         ConversionKind::kWorkbookToDatabase,
         note,
         {"Data!B2: a number shown as a percentage, which the cell holds as the number \"0.5\": "
          "\"0.5\" is written (to keep what it shows, type it as a text)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines =
            FindingLines({c.finding}, c.conversion, "the earlier sheet");
        // The expected texts contain "the earlier sheet" because the call passes just these words.
        // A mismatch does not end the test, so the search for the tool's words below still runs.
        EXPECT_EQ(lines, c.lines);
        for (const std::string& line : lines) {
            ExpectDialogWords(line);
        }
    }
}

// Every kind that is no failure gives a line in the dialog's words, whatever its fixes.
// A target that the file layer refuses is followed by the fix for its own reason: a read-only
// mark is cleared, a program that holds the file is closed.
TEST(FindingWordsTest, ARefusedTargetGetsTheFixOfItsReason) {
    const struct {
        const char* reason;
        const char* fix;
    } cases[] = {
        {kTargetReadOnly,
         "Clear the file's Read-only attribute (in its Properties), or choose another file name, "
         "and transfer again."},
        {kTargetInUse,
         "Close the program that has the file open, if one has, or choose another file name, and "
         "transfer again."},
    };
    // The target and its folder exist, so that nothing but the reason in the report can decide the
    // advice. The file is neither marked read-only nor held open: the reason is set by hand. The
    // source is not written at all.
    testing::TempDir dir;
    testing::WriteFileBytes(dir.File("Budget.pdb"), "old");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ConversionReport report;
        report.failureReason = c.reason;
        TransferSides sides;
        sides.input = dir.File("budget.csv");
        sides.output = dir.File("Budget.pdb");
        EXPECT_EQ(StatusFix(kStatusPdbCannotCreate, report, sides), c.fix);
    }
}

// Checks for gaps and not for wording: a kind in the range without words of its own would show up
// as no line or as an empty one.
TEST(FindingWordsTest, NoKindOfWarningIsLeftUnsaid) {
    // All of these go with each kind, also where a conversion would hardly pair them, so that the
    // words for the fixes are searched for the tool's options too.
    const std::vector<Fix> everyFix = {
        Fix{FixKind::kKeepFromEarlier},    Fix{FixKind::kKeepSpellings},
        Fix{FixKind::kSaveWithFormulas},   Fix{FixKind::kTypeFormulasBack},
        Fix{FixKind::kDeleteRows, 1, 256}, Fix{FixKind::kInsertRows, 1, 254},
        Fix{FixKind::kRemoveNul},          Fix{FixKind::kAddClosingQuote, 0, 3},
        Fix{FixKind::kConvertToWorkbook},  Fix{FixKind::kSetAttributesAgain},
        Fix{FixKind::kTypeAsText},
    };
    // Walks the enumeration by number, so the enumerators between these two have to follow one
    // another without gaps. A kind added outside the two ends is not tried here until the bounds
    // are moved.
    for (auto kind = static_cast<unsigned>(FindingKind::kNulCut);
         kind <= static_cast<unsigned>(FindingKind::kMoreWorkbookNotes); ++kind) {
        SCOPED_TRACE(kind);
        Finding finding = Of(static_cast<FindingKind>(kind), {ItemAt(At(3, 1))}, everyFix);
        // Filler that gives the words something to name: a count, a range of lines with first
        // below last, a quoted text and a moved row (2, which was 1).
        finding.number = 2;
        finding.first = 255;
        finding.last = 256;
        finding.text = "x";
        finding.movedRows = {MovedLines{2, 2, 1, false}};
        // The loop does not ask whether a conversion reports the kind at all; the words must hold
        // up for each pairing.
        for (ConversionKind conversion :
             {ConversionKind::kCsvToDatabase, ConversionKind::kWorkbookToDatabase,
              ConversionKind::kDatabaseToCsv}) {
            std::vector<std::string> lines =
                FindingLines({finding}, conversion, "the earlier sheet");
            EXPECT_FALSE(lines.empty());
            for (const std::string& line : lines) {
                EXPECT_FALSE(line.empty());
                ExpectDialogWords(line);
            }
        }
    }
    // A failure is the conversion's message, not a warning.
    Finding failure = Of(FindingKind::kUnmatchedQuote);
    // Set here because Of leaves the severity alone.
    failure.severity = Severity::kError;
    EXPECT_EQ(FindingLines({failure}, ConversionKind::kCsvToDatabase, ""),
              std::vector<std::string>{});
}

}  // namespace
}  // namespace tabrel::ui

/*
 * Checks how a conversion's status, its ConversionReport and a FindingContext become a list of
 * findings. Each entry of a table fills a new report through its own function, and one loop
 * compares the findings with the expected ones by position, so their order is tested too. A second
 * test calls CsvFindings directly for what the table does not compare: flags, numbers, characters
 * and the texts of items.
 */
#include "engine/findings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tabrel {
namespace {

// Row, column, record and file keep FindingPlace's defaults, as a place in the CSV text is told by
// line and field alone. Field 0 stands for the line as a whole.
FindingPlace Line(uint64_t line, size_t field = 0) {
    FindingPlace place;
    place.line = line;
    place.field = field;
    return place;
}

// The line is given where the cell came from a CSV file. The same Respelled{3, 2, 4, ...} is
// expected as Cell(3, 2, 4) from a CSV file but as Cell(3, 2) from a workbook.
FindingPlace Cell(int row, int column, uint64_t line = 0) {
    FindingPlace place;
    place.row = row;
    place.column = column;
    place.line = line;
    return place;
}

// What a case expects of one finding: its kind, severity and place, the places of the things
// it names and how many there were, and its fixes.
struct Expected {
    FindingKind kind;
    Severity severity;
    FindingPlace at;
    // Just the places of the items are compared by the table's loop; their kinds, numbers and
    // texts are checked in the second test.
    std::vector<FindingPlace> items;
    // May be larger than items.size(), since a report keeps the first few things but counts them
    // all; it is 0 where a finding counts nothing.
    uint64_t count;
    std::vector<Fix> fixes;
};

struct Case {
    const char* name;
    ConvStatus status;
    FindingContext context;
    // Gets a newly made report, so it sets just the members that its case is about.
    std::function<void(ConversionReport&)> fill;
    std::vector<Expected> expected;
};

void Quotes(ConversionReport& report, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        report.strayQuotes.Note(CsvPlace{10 + i, 2});
    }
}

// The first flag says that cells are kept from the earlier database, the second that the separator
// looks wrong. Cases with the second flag write their context in place.
const FindingContext kCsv{ConversionKind::kCsvToDatabase, false, false};
const FindingContext kCsvKeeping{ConversionKind::kCsvToDatabase, true, false};
const FindingContext kWorkbook{ConversionKind::kWorkbookToDatabase, false, false};
const FindingContext kToCsv{ConversionKind::kDatabaseToCsv, false, false};

// Neither line nor cell is set, because the failure concerns the output file as a whole.
FindingPlace Output() {
    FindingPlace place;
    place.file = FileRole::kOutput;
    return place;
}

const std::vector<Case> kCases = {
    {"an unmatched quotation mark names the line where its field begins",
     kStatusUnmatchedQuote,
     kCsv,
     [](ConversionReport& r) {
         // The report knows field 3, but the finding is expected at Line(7), with the field
         // dropped.
         r.failure = CsvPlace{7, 3};
     },
     {{FindingKind::kUnmatchedQuote, Severity::kError, Line(7), {}, 0, {}}}},
    {"a line too long with a quoted field open asks for its closing mark",
     kStatusLineTooLong,
     kCsv,
     [](ConversionReport& r) {
         r.failure = CsvPlace{40, 0};
         r.openQuoteLine = 12;
     },
     {{FindingKind::kLineTooLong,
       Severity::kError,
       Line(40),
       {},
       0,
       {Fix{FixKind::kAddClosingQuote, 0, 12}}}}},
    {"a text too long for a cell is told apart from a line too long by its column",
     kStatusLineTooLong,
     kCsv,
     [](ConversionReport& r) {
         // The same status as in the case before, but field 4 is not 0, so the kind becomes
         // kCellTextTooLong and the place keeps its field.
         r.failure = CsvPlace{5, 4};
     },
     {{FindingKind::kCellTextTooLong, Severity::kError, Line(5, 4), {}, 0, {}}}},
    {"an output that cannot be created lies in the output",
     kStatusPdbCannotCreate,
     kCsv,
     [](ConversionReport& r) { r.failureReason = kOutputIsInput; },
     {{FindingKind::kCannotCreate, Severity::kError, Output(), {}, 0, {}}}},
    {"a failure leaves out the warnings of what was read before it",
     kStatusTooManyColumns,
     kCsv,
     [](ConversionReport& r) {
         r.failure = CsvPlace{3, 255};
         // Under kStatusOk this mark would give a kStrayQuote warning; with a failure, the error
         // must stand alone.
         Quotes(r, 1);
     },
     {{FindingKind::kTooManyColumns, Severity::kError, Line(3, 255), {}, 0, {}}}},
    {"stray quotation marks: the first few fields and how many in all",
     kStatusOk,
     kCsv,
     [](ConversionReport& r) { Quotes(r, 22); },
     {{FindingKind::kStrayQuote,
       Severity::kWarning,
       Line(10, 2),
       [] {
           // Built from kKept rather than written out, so the case follows a change of that number
           // as long as it is no more than the 22 marks noted.
           std::vector<FindingPlace> first;
           for (uint64_t i = 0; i < CsvPlaces::kKept; ++i) {
               first.push_back(Line(10 + i, 2));
           }
           return first;
       }(),
       22,
       {}}}},
    {"NUL bytes come first, and the wrong separator stands for the quotation marks",
     kStatusOk,
     FindingContext{ConversionKind::kCsvToDatabase, false, true},
     [](ConversionReport& r) {
         r.nulCuts.Note(CsvPlace{2, 1});
         // These three marks get no finding of their own: they become the single item of the
         // kLeftOutForSeparator note, whose count of 1 is the number of kinds left out, not of
         // marks.
         Quotes(r, 3);
         // Skipped texts keep their own warning even with the wrong separator. Their number and
         // lines are not compared here.
         r.skippedFields = 4;
         r.firstSkippedLine = 513;
         r.lastSkippedLine = 520;
     },
     {{FindingKind::kNulCut,
       Severity::kWarning,
       Line(2, 1),
       {Line(2, 1)},
       1,
       {Fix{FixKind::kRemoveNul}}},
      {FindingKind::kLeftOutForSeparator, Severity::kNote, {}, {FindingPlace{}}, 1, {}},
      {FindingKind::kSkippedTexts, Severity::kWarning, {}, {}, 0, {}}}},
    {"rows inserted: delete them, or keep from the earlier database",
     kStatusOk,
     kCsv,
     [](ConversionReport& r) {
         r.fixedLinesShift = FixedLinesShift{2, 257, 260, false, 3};
         r.spacerLineUsed = 261;  // explained by the shift
     },
     {{FindingKind::kLinesBelowMoved,
       Severity::kWarning,
       Line(260),
       {},
       3,
       {Fix{FixKind::kDeleteRows, 2, 257}, Fix{FixKind::kKeepFromEarlier}}}}},
    {"rows deleted while keeping from the earlier database: insert them again",
     kStatusOk,
     kCsvKeeping,
     [](ConversionReport& r) {
         // The sign chooses the fix: -1 means a row is gone, so 1 row is to be inserted at 254.
         // Keeping from the earlier database is already on and is not offered again.
         r.fixedLinesShift = FixedLinesShift{-1, 254, 254, false, 1};
     },
     {{FindingKind::kLinesBelowMoved,
       Severity::kWarning,
       Line(254),
       {},
       1,
       {Fix{FixKind::kInsertRows, 1, 254}}}}},
    {"values below the cells: save with formulas, or keep from the earlier database",
     kStatusOk,
     kCsv,
     [](ConversionReport& r) {
         // Two values stand beside 40 coded fields here, and the finding keeps the exact field of
         // the first value.
         r.valueFields = 2;
         r.firstValue = "#DIV/0!";
         r.firstValuePlace = CsvPlace{259, 5};
         r.codedFields = 40;
     },
     {{FindingKind::kNotCodedNumbers,
       Severity::kWarning,
       Line(259, 5),
       {},
       0,
       {Fix{FixKind::kSaveWithFormulas}, Fix{FixKind::kKeepFromEarlier}}}}},
    {"a plain table longer than a sheet is no spreadsheet's values",
     kStatusOk,
     kCsv,
     [](ConversionReport& r) {
         r.valueFields = 20;
         r.firstValue = "Smith";
         r.firstValuePlace = CsvPlace{255, 1};
         r.firstValueLine = 255;
         r.lastValueLine = 300;
     },
     {{FindingKind::kRowsBeyondSheet, Severity::kWarning, Line(255), {}, 0, {}}}},
    {"texts respelled and given back are a note with no fix, after the CSV file's own",
     kStatusOk,
     kCsvKeeping,
     [](ConversionReport& r) {
         Quotes(r, 1);
         r.respelled.Note(Respelled{3, 2, 4, "007", "7"});
         // This flag alone turns the warning of the next case into a note and takes away its
         // kKeepSpellings fix.
         r.respelledRestored = true;
     },
     {{FindingKind::kStrayQuote, Severity::kWarning, Line(10, 2), {Line(10, 2)}, 1, {}},
      {FindingKind::kRespelled, Severity::kNote, {}, {Cell(3, 2, 4)}, 1, {}}}},
    {"texts respelled and not given back: keep the spellings",
     kStatusOk,
     kCsvKeeping,
     [](ConversionReport& r) {
         r.respelled.Note(Respelled{3, 2, 4, "007", "7"});
     },
     {{FindingKind::kRespelled,
       Severity::kWarning,
       {},
       {Cell(3, 2, 4)},
       1,
       {Fix{FixKind::kKeepSpellings}}}}},
    {"with the wrong separator the earlier database's findings are left out",
     kStatusOk,
     FindingContext{ConversionKind::kCsvToDatabase, true, true},
     [](ConversionReport& r) {
         // The expected list is empty: unlike stray quotation marks, a respelled text does not
         // even leave a kLeftOutForSeparator note.
         r.respelled.Note(Respelled{3, 2, 4, "007", "7"});
     },
     {}},
    {"a workbook's places are its cells: no lines, and formulas are typed back",
     kStatusOk,
     kWorkbook,
     [](ConversionReport& r) {
         r.rewrittenTexts[static_cast<size_t>(TextRewrite::kLineEnds)].Note(CellRef{1, 6});
         r.workbookNotes.Note(
             WorkbookNote{WorkbookNoteKind::kErrorValue, 2, 4, "Sheet", "#DIV/0!", {}, 0, false});
         r.workbookNotes.Note(
             WorkbookNote{WorkbookNoteKind::kShownAsTime, 3, 1, "Sheet", "0.5", {}, 0, false});
         r.formulaValues.push_back(FormulaValue{1, 2, "8", "=A1+1"});
         // The count is a member of its own beside a plain vector, so it has to be set by hand,
         // unlike where Note does both.
         r.formulaValueCount = 1;
         r.respelled.Note(Respelled{3, 2, 4, "007", "7"});
     },
     {{FindingKind::kTextsRewritten, Severity::kNote, {}, {Cell(1, 6)}, 1, {}},
      {FindingKind::kErrorValue,
       Severity::kWarning,
       Cell(2, 4),
       {},
       0,
       {Fix{FixKind::kChangeCell}}},
      {FindingKind::kNumberShownAs,
       Severity::kNote,
       Cell(3, 1),
       {},
       0,
       {Fix{FixKind::kTypeAsText}}},
      {FindingKind::kFormulaBecameValue,
       Severity::kWarning,
       {},
       {Cell(1, 2)},
       1,
       {Fix{FixKind::kTypeFormulasBack}}},
      {FindingKind::kRespelled,
       Severity::kWarning,
       {},
       {Cell(3, 2)},
       1,
       {Fix{FixKind::kKeepSpellings}}}}},
    {"a database's records out of order, cut texts and regional characters",
     kStatusOk,
     kToCsv,
     [](ConversionReport& r) {
         r.cellOrder.Note(CellOrderRecord{5, 1, 1, 2, 3});
         // Four texts were cut but one is stored, so the finding has one item and a count of 4.
         r.cutTextCount = 4;
         r.cutTexts.push_back(ConversionReport::CutText{7, 2, 2, 'y'});
         // Just the slot at index 1 is filled, and one finding is expected: a slot with nothing
         // noted adds none.
         r.regionalCharacterTexts[1].character = ';';
         r.regionalCharacterTexts[1].becomes = '.';
         r.regionalCharacterTexts[1].Note(CellRef{4, 1});
     },
     {{FindingKind::kRecordOutOfOrder,
       Severity::kWarning,
       {},
       {[] {
           FindingPlace place = Cell(1, 1);
           place.record = 5;
           return place;
       }()},
       1,
       {}},
      {FindingKind::kTextCut,
       Severity::kWarning,
       {},
       {[] {
           FindingPlace place = Cell(2, 2);
           place.record = 7;
           return place;
       }()},
       4,
       {}},
      {FindingKind::kRegionalCharacterInTexts,
       Severity::kNote,
       {},
       {Cell(4, 1)},
       1,
       {Fix{FixKind::kConvertToWorkbook}}}}},
};

TEST(ConversionFindings, KindsPlacesAndFixesFollowTheReport) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ConversionReport report;
        c.fill(report);
        const std::vector<Finding> found = ConversionFindings(c.status, report, c.context);
        // Must be an ASSERT, since the loop below indexes c.expected by the position in found. A
        // mismatch ends the whole test, so later cases do not run.
        ASSERT_EQ(found.size(), c.expected.size());
        for (size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(i);
            const Finding& f = found[i];
            const Expected& e = c.expected[i];
            EXPECT_EQ(f.kind, e.kind);
            EXPECT_EQ(f.severity, e.severity);
            EXPECT_EQ(f.status, c.status);
            EXPECT_EQ(f.at, e.at);
            std::vector<FindingPlace> items;
            for (const FindingItem& item : f.items) {
                items.push_back(item.at);
            }
            EXPECT_EQ(items, e.items);
            EXPECT_EQ(f.count, e.count);
            EXPECT_EQ(f.fixes, e.fixes);
        }
    }
}

// The values of a finding, beyond its places: what a front end words them from.
TEST(ConversionFindings, CarryTheValuesInvolved) {
    ConversionReport report;
    // The report is filled in the reverse of the order expected below: the shift comes first and
    // the formulas last, whatever was noted first.
    report.formulaValues.push_back(FormulaValue{1, 2, "8", "=A1+1"});
    report.formulaValueCount = 3;
    report.decimalSymbolTexts.symbol = ',';
    report.decimalSymbolTexts.Note(CellRef{2, 1}, 9);
    report.fixedLinesShift = FixedLinesShift{1, 256, 256, true, 2};
    std::vector<Finding> found = CsvFindings(report, false, false);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].kind, FindingKind::kLinesBelowMoved);
    EXPECT_EQ(found[0].number, 1);
    EXPECT_EQ(found[0].first, 256u);
    EXPECT_EQ(found[0].flags, kSavedValues | kMisread);
    EXPECT_EQ(found[1].kind, FindingKind::kDecimalSymbolInTexts);
    EXPECT_EQ(found[1].character, ',');
    EXPECT_EQ(found[1].at, Line(9));
    EXPECT_EQ(found[2].kind, FindingKind::kFormulaBecameValue);
    ASSERT_EQ(found[2].items.size(), 1u);
    EXPECT_EQ(found[2].items[0].text, "8");
    EXPECT_EQ(found[2].items[0].earlier, "=A1+1");
    EXPECT_EQ(found[2].count, 3u);

    // Keeping from the earlier database, the shift misread nothing and needs no other fix.
    found = CsvFindings(report, true, false);
    // Stops the test before found[0] is read from an empty list.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].flags, kSavedValues);
    EXPECT_EQ(found[0].fixes, (std::vector<Fix>{Fix{FixKind::kDeleteRows, 1, 256}}));

    // The left-out note names each kind it stands for with its number.
    ConversionReport wrong;
    // Two stray marks and one text after a closing mark are expected as a single kStrayQuote item
    // with the number 3.
    Quotes(wrong, 2);
    wrong.textAfterQuotes.Note(CsvPlace{4, 1});
    wrong.valueFields = 5;
    wrong.firstValue = "#REF!";
    found = CsvFindings(wrong, false, true);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].items.size(), 2u);
    EXPECT_EQ(found[0].items[0].kind, FindingKind::kStrayQuote);
    EXPECT_EQ(found[0].items[0].number, 3u);
    EXPECT_EQ(found[0].items[1].kind, FindingKind::kNotCodedNumbers);
    EXPECT_EQ(found[0].items[1].number, 5u);
}

}  // namespace
}  // namespace tabrel

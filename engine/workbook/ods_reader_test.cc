// The OpenDocument spreadsheet (.ods) through ReadWorkbook and ConvertXlsxToPdb: LibreOffice's
// files against their .xlsx twins, each element of the form, and hostile files.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/conversion_report.h"
#include "engine/csv_to_db.h"
#include "engine/open_document.h"
#include "engine/workbook/sheet_xlsx.h"
#include "engine/workbook/workbook_test_support.h"
#include "engine/workbook/xlsx_reader.h"
#include "engine/workbook/xlsx_to_db.h"
#include "tests/temp_dir.h"
#include "tests/workbook_making.h"

namespace tabrel {
namespace {

using testing::Describe;
using testing::ExpectCells;
using testing::ExpectFailures;
using testing::MakeOds;
using testing::NotesOf;
using testing::OpenDocumentZip;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// The compile definition has to be a string literal, since the preprocessor joins it with
// "/xlsx/". The slash at the end lets a test add a bare file name.
const std::string kFixtures = TABREL_TEST_DATA_DIR "/xlsx/";

// Nothing is escaped here, so markup and entities in the name and rows reach the XML as written.
// The attributes follow the name directly and have to begin with a space.
std::string Table(const std::string& name, const std::string& rows,
                  const std::string& attributes = "") {
    return "<table:table table:name=\"" + name + "\"" + attributes + ">" + rows + "</table:table>";
}
// Repeat counts and a default cell style come in through the attributes, with their leading space.
// Without them the row stands once.
std::string Row(const std::string& cells, const std::string& attributes = "") {
    return "<table:table-row" + attributes + ">" + cells + "</table:table-row>";
}
// Several paragraphs are passed already joined, as P("a") + P("") + P("b"). Annotations, shapes
// and lists can stand among them, because the content is set between the tags as it is.
std::string Text(const std::string& paragraphs, const std::string& attributes = "") {
    return "<table:table-cell office:value-type=\"string\"" + attributes + ">" + paragraphs +
           "</table:table-cell>";
}
// The content is left unescaped so that a case can nest elements such as text:s or text:span in
// the paragraph.
std::string P(const std::string& content) {
    return "<text:p>" + content + "</text:p>";
}
// A cell without any paragraph, so the reader has only the attributes to go by. Unlike Text, this
// helper writes the space before the attributes itself.
std::string Value(const std::string& type, const std::string& attributes) {
    return "<table:table-cell office:value-type=\"" + type + "\" " + attributes + "/>";
}
// A cell with neither type nor content, which moves the place by one column: kEmpty + Text(...)
// puts the text in column B.
const std::string kEmpty = "<table:table-cell/>";

// ---- LibreOffice's own files ----

class OdsToPdb : public ::testing::Test {
protected:
    // The input is a whole path, but the output is a name inside the test's temporary directory. A
    // name used again in the same test is written over, as ods.pdb is on each pass of the loop
    // below.
    ConvStatus Convert(const std::string& input, const std::string& output,
                       ConversionReport& report) {
        return ConvertXlsxToPdb(input.c_str(), dir.File(output).c_str(), &report);
    }
    static std::string Notes(const ConversionReport& report) { return NotesOf(report); }
    // GoogleTest builds a new fixture object for each test, so a TempDir object lives for one test
    // and is not shared with the next.
    TempDir dir;
};

// Each LibreOffice .ods, saved after the same edit as its .xlsx twin, gives the database, the
// notes and the moves that the twin gives; the one saved without an edit gives the database of
// budget.csv byte for byte.
TEST_F(OdsToPdb, LibreOfficeFilesComeBackAsTheirWorkbookTwins) {
    // A pair that leaves out the third value takes true from the member's initializer, so the
    // comparison of notes is skipped just for the two pairs that spell out false.
    struct Twin {
        const char* ods;
        const char* xlsx;
        // Whether the notes are the same too: LibreOffice drops the control characters that
        // no XML holds from an .ods (where it keeps them in an .xlsx), which is noted.
        bool sameNotes = true;
    };
    // The two names of a pair need not match: lo-untouched.ods is held against budget.xlsx, and
    // two of the .ods files share lo-sheet-before.xlsx.
    const std::vector<Twin> twins = {
        {"lo-untouched.ods", "budget.xlsx"},
        {"lo-changed-text.ods", "lo-changed-text.xlsx"},
        {"lo-inserted-row.ods", "lo-inserted-row.xlsx"},
        {"lo-typed.ods", "lo-typed.xlsx"},
        {"lo-rich-text.ods", "lo-rich-text.xlsx"},
        {"lo-sheets.ods", "lo-sheets.xlsx"},
        {"lo-sheet-before.ods", "lo-sheet-before.xlsx"},
        // A cell below the sheet's rows on the worksheet in front, which is not the sheet.
        {"lo-sheet-before-far.ods", "lo-sheet-before.xlsx"},
        {"lo-stock-sorted.ods", "lo-stock-sorted.xlsx"},
        {"lo-stock-copied-rows.ods", "lo-stock-copied-rows.xlsx"},
        {"lo-stock-inserted-column.ods", "lo-stock-inserted-column.xlsx"},
        {"lo-rewrites.ods", "lo-rewrites.xlsx", false},
        {"lo-text-over-text.ods", "lo-text-over-text.xlsx", false},
    };
    for (const Twin& twin : twins) {
        // The same checks run for every pair, so the trace is what tells which file a failure
        // belongs to.
        SCOPED_TRACE(twin.ods);
        // The reports are made anew on each pass, so notes and moves of one pair cannot carry over
        // into the next comparison.
        ConversionReport fromOds;
        ConversionReport fromXlsx;
        // ASSERT ends the test here. With EXPECT, a failed conversion would go on to compare files
        // that the pass before may have left under the same names.
        ASSERT_EQ(Convert(kFixtures + twin.ods, "ods.pdb", fromOds), kStatusOk)
            << fromOds.failureReason;
        ASSERT_EQ(Convert(kFixtures + twin.xlsx, "xlsx.pdb", fromXlsx), kStatusOk);
        // Whole files are compared, so a difference anywhere in the database shows, not just one
        // in the cell texts.
        EXPECT_EQ(ReadFileBytes(dir.File("ods.pdb")), ReadFileBytes(dir.File("xlsx.pdb")));
        if (twin.sameNotes) {
            EXPECT_EQ(Notes(fromOds), Notes(fromXlsx));
        }
        // The moves are compared even for the pairs whose notes differ: both forms have to agree
        // on which rows and columns moved.
        EXPECT_EQ(fromOds.moves.rows, fromXlsx.moves.rows);
        EXPECT_EQ(fromOds.moves.columns, fromXlsx.moves.columns);
        EXPECT_EQ(fromOds.databaseName, fromXlsx.databaseName);
    }
    // A copy of the sheet beside it is the same error naming both worksheets.
    ConversionReport fromOds;
    ConversionReport fromXlsx;
    // The two statuses are compared with each other and not with a named one, so two successes
    // would pass here. The check for a reason that is not empty, just below, is what shows that
    // the pair failed.
    EXPECT_EQ(Convert(kFixtures + "lo-sheet-copied.ods", "ods.pdb", fromOds),
              Convert(kFixtures + "lo-sheet-copied.xlsx", "xlsx.pdb", fromXlsx));
    EXPECT_NE(fromXlsx.failureReason, "");
    EXPECT_EQ(fromOds.failureReason, fromXlsx.failureReason);
    // This database comes through ConvertCsvToPdb and not through a workbook. The loop above could
    // pass if both workbook forms shared one mistake; the comparison with this file would not.
    ASSERT_EQ(ConvertCsvToPdb(TABREL_TEST_DATA_DIR "/../../examples/budget.csv",
                              dir.File("budget.pdb").c_str(), Separators{',', '.'}),
              kStatusOk);
    ConversionReport report;
    ASSERT_EQ(Convert(kFixtures + "lo-untouched.ods", "untouched.pdb", report), kStatusOk);
    EXPECT_EQ(ReadFileBytes(dir.File("untouched.pdb")), ReadFileBytes(dir.File("budget.pdb")));
    EXPECT_EQ(Notes(report), "");
}

// The texts that OpenDocument writes with elements of its own (make-ods-fixtures.py types
// them into row 8), and the covered cell that a merge leaves.
TEST_F(OdsToPdb, TextsWrittenWithOpenDocumentsElementsComeBackExactly) {
    Workbook workbook;
    WorkbookProblem problem;
    // ReadWorkbook is called without the conversion, so that a mismatch points at the reading and
    // not at what is later made of the cells.
    ASSERT_TRUE(ReadWorkbook(ReadFileBytes(kFixtures + "lo-texts.ods"), kExtrasSheetName, workbook,
                             problem))
        << problem.reason;
    // One text for each filled cell of row 8, from left to right. They are chosen so that
    // collapsing or trimming white space anywhere would change them: spaces at the ends, runs of
    // spaces, tabs, single and double breaks, breaks between spaces, and spaces alone.
    const std::vector<std::string> texts = {" lead",       "trail ", "two  spaces", "tab\there",
                                            "line\nbreak", "a\n\nb", "x \n y",      "   "};
    std::vector<std::string> row8;
    // Stays empty when no cell B1 is read, so the check against "Jan" also fails if the covered
    // cell is dropped altogether.
    std::string b1;
    // The row's texts are gathered in the order in which the reader gives the cells, so the
    // comparison with texts checks their number and order too, though not their columns.
    for (const WorkbookCell& cell : workbook.sheet.cells) {
        if (cell.row == 8) {
            row8.push_back(cell.text);
        } else if (cell.row == 1 && cell.column == 2) {
            b1 = cell.text;
        }
    }
    EXPECT_EQ(row8, texts);
    EXPECT_EQ(b1, "Jan");
    // One flag for each worksheet in the file's order: the first is shown and the second hidden.
    EXPECT_EQ(workbook.worksheetHidden, (std::vector<bool>{false, true}));
}

// The media type from a file's first bytes, as the tool's checks read it: LibreOffice's file,
// one with an extra field, and starts that are not the first entry's stored "mimetype", or cut
// short anywhere.
TEST(OpenDocumentMediaType, IsReadFromTheFirstEntryWhenItIsAStoredMimetype) {
    const std::string lo = ReadFileBytes(kFixtures + "lo-untouched.ods");
    EXPECT_EQ(OpenDocumentMediaType(lo), std::optional<std::string_view>(kOdsMediaType));
    // A zip entry's local header takes 30 bytes, the name "mimetype" the next 8, and the stored
    // media type follows. Each cut below that sum lacks at least one byte, so no shorter start may
    // be taken for the type. The cut at 0 covers empty input.
    for (size_t cut = 0; cut < 30 + 8 + kOdsMediaType.size(); ++cut) {
        EXPECT_EQ(OpenDocumentMediaType(std::string_view(lo).substr(0, cut)), std::nullopt) << cut;
    }
    // The two bytes go in at offset 38, between the name and the content, which is where a local
    // header's extra field lies.
    std::string extra = lo.substr(0, 38) + "\x01\x02" + lo.substr(38);
    // Offset 28 is the low byte of the extra field's length. With 2 there the media type begins at
    // 40, so a reader that took 38 as fixed would return the wrong bytes.
    extra[28] = 2;
    EXPECT_EQ(OpenDocumentMediaType(extra), std::optional<std::string_view>(kOdsMediaType));
    std::string deflated = lo;
    // Offset 8 is the low byte of the compression method, and 8 means deflated. The content is
    // then not to be read as plain characters, even though the bytes here still spell the type.
    deflated[8] = 8;
    EXPECT_EQ(OpenDocumentMediaType(deflated), std::nullopt);
    std::string renamed = lo;
    // Offset 30 is the first byte of the entry's name. "Mimetype" has to be turned down, so the
    // name is compared with its case.
    renamed[30] = 'M';
    EXPECT_EQ(OpenDocumentMediaType(renamed), std::nullopt);
    // An .xlsx is a zip archive as well, so being a zip is not enough: the first entry decides.
    EXPECT_EQ(OpenDocumentMediaType(ReadFileBytes(kFixtures + "budget.xlsx")), std::nullopt);

    // Documents and templates both count as spreadsheets, while another type of the OpenDocument
    // family is described but not flagged as one.
    EXPECT_TRUE(DescribeOpenDocument(kOdsMediaType)->spreadsheet);
    EXPECT_TRUE(DescribeOpenDocument(kOdsTemplateMediaType)->spreadsheet);
    EXPECT_FALSE(DescribeOpenDocument("application/vnd.oasis.opendocument.text")->spreadsheet);
    // For this type the description carries the media type itself, so that a message still tells
    // what the file is.
    EXPECT_EQ(DescribeOpenDocument("application/vnd.oasis.opendocument.base")->description,
              "an OpenDocument file of the type application/vnd.oasis.opendocument.base");
    // An EPUB also begins with a stored entry named mimetype, so it has to be told apart by the
    // value of the type and not by the form of the archive.
    EXPECT_EQ(DescribeOpenDocument("application/epub+zip"), std::nullopt);
}

// ---- Each element ----

struct OdsCase {
    // Printed through SCOPED_TRACE when the case fails, so it says what the case is about.
    const char* what;
    // This can hold more than tables: the null date case puts calculation settings in front of its
    // table.
    std::string tables;
    // In this notation "A1=a" is a text, "A1:=312.5" a value and "A1==B2*2" a formula. Cells are
    // parted by semicolons, and bytes above 0x7F are Windows-1252, so the euro sign is "\x80".
    std::string expected;  // Describe of the sheet
    // Where a case gives kinds, there is one for each cell in the order of expected. The other
    // cases leave the list empty.
    std::vector<WorkbookValueKind> kinds = {};
};

// The cell styles reach the number styles N1 to N4 by name. "child" gets to N1 only through its
// parent "date", and "loop" is its own parent, so a walk up the parents has to end by itself.
// "hidden" is a table style, for the test that tells hidden tables apart.
const char* const kNumberStyles =
    "<number:date-style style:name=\"N1\"><number:year/></number:date-style>"
    "<number:time-style style:name=\"N2\"><number:hours/></number:time-style>"
    "<number:percentage-style style:name=\"N3\"><number:number/></number:percentage-style>"
    "<number:currency-style style:name=\"N4\"><number:number/></number:currency-style>"
    "<style:style style:name=\"date\" style:family=\"table-cell\" style:data-style-name=\"N1\"/>"
    "<style:style style:name=\"child\" style:family=\"table-cell\" "
    "style:parent-style-name=\"date\"/>"
    "<style:style style:name=\"time\" style:family=\"table-cell\" style:data-style-name=\"N2\"/>"
    "<style:style style:name=\"percent\" style:family=\"table-cell\" "
    "style:data-style-name=\"N3\"/>"
    "<style:style style:name=\"money\" style:family=\"table-cell\" "
    "style:data-style-name=\"N4\"/>"
    "<style:style style:name=\"loop\" style:family=\"table-cell\" "
    "style:parent-style-name=\"loop\"/>"
    "<style:style style:name=\"hidden\" style:family=\"table\">"
    "<style:table-properties table:display=\"false\"/></style:style>";

// In the style case, A1 is a date through the parent of "child". B1's currency style and C1's
// looping style both give a plain number. The column elements cover A, then B and C by a repeat,
// then D, so D1 takes "percent" from its column, and E1 lies past the described columns and stays
// a number. A2 takes "time" from its row.
TEST(OdsReader, ReadsEachKindOfCellAsTheWorkbookFormGivesIt) {
    using Kind = WorkbookValueKind;
    // The expected numbers are days. 2026-12-25 is 46381 days after 1899-12-30, and noon adds a
    // half. PT36H is 36 / 24 = 1.5, and -PT0.5S is -0.5 / 86400. Six o'clock on 1899-12-30 is
    // 0.25. With 1904-01-01 as the null date, 1904-01-02 is 1.
    const std::vector<OdsCase> cases = {
        {"paragraphs joined by line feeds; spaces, tabs, breaks and spans by their elements",
         Table("S", Row(Text(P("a") + P("") + P("b")) +
                        Text(P("x<text:s text:c=\"3\"/>y<text:s/>z<text:tab/>t")) +
                        Text(P("one<text:line-break/>two")) +
                        Text(P("<text:span>sp</text:span>an <text:a>link</text:a>")))),
         "A1=a\n\nb;B1=x   y z\tt;C1=one\ntwo;D1=span link"},
        {"white space runs of the XML are one space; a single space at either end is kept",
         Table("S", Row(Text(P("a  \n  b")) + Text(P(" lead")) + Text(P("trail ")))),
         "A1=a b;B1= lead;C1=trail "},
        {"comments, shapes and notes are not the cell's text; string-value wins over the shown",
         Table("S", Row(Text("<office:annotation>" + P("comment") + "</office:annotation>" +
                             P("cell") + "<draw:frame>" + P("shape") + "</draw:frame>") +
                        Text(P("shown<text:note>" + P("note") + "</text:note>")) +
                        Text(P("shown"), " office:string-value=\"value\""))),
         "A1=cell;B1=shown;C1=value"},
        {"numbers in the shortest form; percentages, dates and times by their value types",
         Table("S", Row(Value("float", "office:value=\"312.50\"") +
                        Value("currency", "office:value=\"-0.1\"") +
                        Value("percentage", "office:value=\"0.15\"") +
                        Value("date", "office:date-value=\"2026-12-25\"") +
                        Value("date", "office:date-value=\"2026-12-25T12:00:00\"") +
                        Value("time", "office:time-value=\"PT36H00M00S\"") +
                        Value("time", "office:time-value=\"-PT0.5S\"") +
                        Value("boolean", "office:boolean-value=\"true\""))),
         "A1:=312.5;B1:=-0.1;C1:=0.15;D1:=46381;E1:=46381.5;F1:=1.5;G1:=-0.000005787037037037037;"
         "H1:=TRUE",
         {Kind::kNumber, Kind::kNumber, Kind::kPercentage, Kind::kDate, Kind::kDate, Kind::kTime,
          Kind::kTime, Kind::kBoolean}},
        {"a float's number style: the cell's, its parent's, the row's, the column's (none past the "
         "columns the table describes)",
         "<table:table table:name=\"S\"><table:table-column/>"
         "<table:table-column table:number-columns-repeated=\"2\"/>"
         "<table:table-column table:default-cell-style-name=\"percent\"/>" +
             Row(Value("float", "office:value=\"1\" table:style-name=\"child\"") +
                 Value("float", "office:value=\"2\" table:style-name=\"money\"") +
                 Value("float", "office:value=\"3\" table:style-name=\"loop\"") +
                 Value("float", "office:value=\"4\"") + Value("float", "office:value=\"6\"")) +
             Row(Value("float", "office:value=\"5\""), " table:default-cell-style-name=\"time\"") +
             Row(Value("date",
                       "office:date-value=\"1899-12-30T06:00:00\" "
                       "table:style-name=\"time\"")) +
             "</table:table>",
         "A1:=1;B1:=2;C1:=3;D1:=4;E1:=6;A2:=5;A3:=0.25",
         {Kind::kDate, Kind::kNumber, Kind::kNumber, Kind::kPercentage, Kind::kNumber, Kind::kTime,
          Kind::kTime}},
        {"dates count from the spreadsheet's null date",
         "<table:calculation-settings><table:null-date table:date-value=\"1904-01-01\"/>"
         "</table:calculation-settings>" +
             Table("S", Row(Value("date", "office:date-value=\"1904-01-02\""))),
         "A1:=1"},
        {"formulas by their text as the .xlsx form spells it, whatever the value",
         Table("S", Row(Value("float", "table:formula=\"of:=[.B2]*2\" office:value=\"1600\"") +
                        Value("float", "table:formula=\"of:=SUM([.B2:.B4];[$Other.A1])\"") +
                        Value("string",
                              "table:formula=\"of:=['My sheet'.A1:.B2]&amp;&quot;[.x];&quot;\"") +
                        Value("float",
                              "table:formula=\"msoxl:=IF(A1&gt;0,1,2)\" "
                              "calcext:value-type=\"error\"") +
                        Value("float", "table:formula=\"of:=1/0\" calcext:value-type=\"error\""))),
         "A1==B2*2;B1==SUM(B2:B4,Other!A1);C1=='My sheet'!A1:B2&\"[.x];\";D1==IF(A1>0,1,2);"
         "E1==1/0"},
        {"repeated cells and rows with content are copied, empty ones only move the place (to the "
         "last row of LibreOffice's largest sheets)",
         Table("S",
               Row(Text(P("r"), " table:number-columns-repeated=\"3\"") +
                   "<table:table-cell table:number-columns-repeated=\"16381\"/>") +
                   Row("<table:table-cell table:number-columns-repeated=\"2\"/>" + Text(P("c")),
                       " table:number-rows-repeated=\"2\"") +
                   Row("<table:table-cell table:number-columns-repeated=\"16384\"/>",
                       " table:number-rows-repeated=\"16777200\"") +
                   Row(kEmpty)),
         "A1=r;B1=r;C1=r;C2=c;C3=c"},
        {"covered cells (under a merge) hold their cells; the first table is the sheet",
         Table("S", Row(Text(P("merged"), " table:number-columns-spanned=\"2\"") +
                        "<table:covered-table-cell office:value-type=\"string\">" + P("kept") +
                        "</table:covered-table-cell>")) +
             Table("Later", Row(Text(P("other")))),
         "A1=merged;B1=kept"},
        {"UTF-8 to Windows-1252; no _xHHHH_ escapes in this form",
         Table("S", Row(Text(P("\xE2\x82\xAC \xC3\xA9 _x0041_")))), "A1=\x80 \xE9 _x0041_"},
    };
    for (const OdsCase& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook workbook;
        WorkbookProblem problem;
        // A case that cannot be read ends the whole test, while cells that differ let the loop go
        // on to the next case. The workbook and the problem are made anew for each case, so
        // nothing read earlier can stand in for a missing cell.
        ASSERT_TRUE(
            ReadWorkbook(MakeOds(c.tables, kNumberStyles), kExtrasSheetName, workbook, problem))
            << problem.reason;
        ExpectCells(workbook.sheet, c.expected, c.kinds);
    }
}

TEST(OdsReader, FindsTheDataWorksheetByNameAndTellsHiddenTables) {
    Workbook workbook;
    WorkbookProblem problem;
    // The extras worksheet comes last and is hidden, with two other tables in front of it. The
    // first of those is expected as the sheet; the second has to appear in the names all the same.
    ASSERT_TRUE(
        ReadWorkbook(MakeOds(Table("Front", Row(Text(P("f")))) + Table("Other", Row(Text(P("o")))) +
                                 Table(std::string(kExtrasSheetName), Row(Text(P("d"))),
                                       " table:style-name=\"hidden\""),
                             kNumberStyles),
                     kExtrasSheetName, workbook, problem))
        << problem.reason;
    // Names and hidden flags run in parallel in the file's order, with the extras worksheet
    // counted, so one index serves both lists.
    EXPECT_EQ(workbook.worksheetNames,
              (std::vector<std::string>{"Front", "Other", std::string(kExtrasSheetName)}));
    EXPECT_EQ(workbook.worksheetHidden, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(workbook.sheet.name, "Front");
    EXPECT_EQ(Describe(workbook.sheet), "A1=f");
    // This has to hold before the extras are looked at, as the cells compared below mean something
    // only when that worksheet was found.
    ASSERT_TRUE(workbook.hasExtras);
    EXPECT_EQ(Describe(workbook.extras), "A1=d");
}

// ---- Refusals ----

TEST(OdsReader, RefusesWhatNoSheetCanHoldAndHostileFilesNamingThePlace) {
    // A row that can be read without trouble, for the cases whose fault lies elsewhere in the
    // file.
    const std::string sheetRow = Row(Text(P("x")));
    // One empty cell repeated over all 16384 columns, A to XFD. It has no content, so it only
    // moves the place, and a single cell after it already lies past the last column.
    const std::string fullRow = "<table:table-cell table:number-columns-repeated=\"16384\"/>";
    // Several cases sit one step past a limit. Column IT is the 254th, so copies of one cell first
    // fail at IU, the 255th. 4096 spaces are one more than 4095 characters. A repeat count of
    // 16777217 rows is refused as a count, while 16777216 is taken and the row after it is the one
    // that reaches too far. Cases that name a cell may add its row and column after the reason.
    ExpectFailures({
        {"a text document",
         OpenDocumentZip("application/vnd.oasis.opendocument.text", {{"content.xml", "<x/>"}}),
         kStatusWorkbookRefused,
         "not a workbook: the file is an OpenDocument text document (.odt), not a spreadsheet"},
        {"a spreadsheet without content.xml",
         OpenDocumentZip("application/vnd.oasis.opendocument.spreadsheet",
                         {{"styles.xml", "<x/>"}}),
         kStatusWorkbookRefused, "the part content.xml is missing"},
        {"a damaged content.xml",
         OpenDocumentZip(
             "application/vnd.oasis.opendocument.spreadsheet",
             {{"content.xml", std::string("<office:document-content ") + testing::kOdsNamespaces +
                                  ">\n<office:body><office:spreadsheet>\n"
                                  "<table:table table:name=\"S\"><table:table-row>"}}),
         kStatusWorkbookRefused, "content.xml:3: malformed XML"},
        {"a content.xml without a spreadsheet",
         OpenDocumentZip("application/vnd.oasis.opendocument.spreadsheet",
                         {{"content.xml", "<a/>"}}),
         kStatusWorkbookRefused, "content.xml: no spreadsheet in it"},
        {"a spreadsheet without a table", MakeOds(""), kStatusWorkbookRefused,
         "content.xml: the spreadsheet has no table"},
        {"a content cell repeated past column IT of the sheet",
         MakeOds(Table("S", Row("<table:table-cell table:number-columns-repeated=\"16384\" "
                                "office:value-type=\"string\">" +
                                P("x") + "</table:table-cell>"))),
         kStatusTooManyColumns, "S!IU1: the cell lies right of column IT", 1, 255},
        {"a content row repeated past row 254 of the sheet",
         MakeOds(Table("S", Row(Text(P("x"), " table:number-columns-repeated=\"254\""),
                                " table:number-rows-repeated=\"1048576\""))),
         kStatusTooManyRows, "S!A255: the cell lies below row 254", 255, 1},
        {"repeats of every cell and row of the extras worksheet",
         MakeOds(Table("S", sheetRow) +
                 Table(std::string(kExtrasSheetName),
                       Row(Text(P("x"), " table:number-columns-repeated=\"16384\""),
                           " table:number-rows-repeated=\"1048576\""))),
         kStatusWorkbookRefused, "holds more than 516128 cells with their repeats"},
        {"copies in the extras worksheet's columns that nothing reads, counted all the same",
         MakeOds(Table("S", sheetRow) +
                 Table(std::string(kExtrasSheetName),
                       [] {
                           std::string rows;
                           // Forty rows of 16000 copies make 640000 cells. The count passes 516128
                           // in the 33rd row, since 32 rows make 512000 and 33 make 528000. The
                           // 384 empty cells in front put the copies in columns NU to XFD, and no
                           // single repeat here is too large by itself.
                           for (int row = 0; row < 40; ++row) {
                               rows +=
                                   Row("<table:table-cell table:number-columns-repeated=\"384\"/>" +
                                       Text(P("x"), " table:number-columns-repeated=\"16000\""));
                           }
                           return rows;
                       }())),
         kStatusWorkbookRefused, "holds more than 516128 cells with their repeats"},
        {"a repeat count past a spreadsheet's rows",
         MakeOds(Table("S", Row(fullRow, " table:number-rows-repeated=\"16777217\""))),
         kStatusWorkbookRefused, "a row repeated \"16777217\" times"},
        {"rows that reach past a spreadsheet's last",
         MakeOds(Table("S", Row(fullRow, " table:number-rows-repeated=\"16777216\"") + sheetRow)),
         kStatusWorkbookRefused, "the rows of S reach past row 16777216"},
        {"a repeat count of no number",
         MakeOds(Table("S", Row("<table:table-cell table:number-columns-repeated=\"-1\"/>"))),
         kStatusWorkbookRefused, "a column repeated \"-1\" times"},
        {"cells that reach past a spreadsheet's last column",
         MakeOds(Table("S", Row(fullRow + kEmpty))), kStatusWorkbookRefused,
         "the cells of S row 1 reach past column XFD"},
        {"spaces past the longest text",
         MakeOds(Table("S", Row(Text(P("<text:s text:c=\"4096\"/>"))))), kStatusCellTextTooLong,
         "S!A1: the text holds more than 4095 characters", 1, 1},
        {"a character Windows-1252 lacks",
         MakeOds(Table("S", Row(kEmpty + Text(P("\xE4\xB8\xAD"))))), kStatusWorkbookRefused,
         "S!B1: the character U+4E2D", 1, 2},
        {"a date that is none",
         MakeOds(Table("S", Row(Value("date", "office:date-value=\"2026-13-01\"")))),
         kStatusWorkbookRefused,
         "S!A1: the cell's date (office:date-value \"2026-13-01\") is no date"},
        {"a time that is none",
         MakeOds(Table("S", Row(Value("time", "office:time-value=\"PT1S2H\"")))),
         kStatusWorkbookRefused, "S!A1: the cell's time"},
        {"a number cell without its number", MakeOds(Table("S", Row(Value("float", "")))),
         kStatusWorkbookRefused, "S!A1: the cell's number (office:value \"\") is no number"},
        {"a value type of no OpenDocument",
         MakeOds(Table("S", Row(Value("complex", "office:value=\"1\"")))), kStatusWorkbookRefused,
         "S!A1: the cell's value type \"complex\" is none of OpenDocument's"},
        {"a list in a cell",
         MakeOds(Table("S", Row(Text("<text:list><text:list-item>" + P("i") +
                                     "</text:list-item></text:list>")))),
         kStatusWorkbookRefused, "S!A1: the cell holds a list"},
        {"a table inside a table", MakeOds(Table("S", Table("T", sheetRow))),
         kStatusWorkbookRefused, "a table inside a table"},
        {"a table without a name", MakeOds("<table:table>" + sheetRow + "</table:table>"),
         kStatusWorkbookRefused, "a table without a name"},
        {"the extras worksheet alone", MakeOds(Table(std::string(kExtrasSheetName), sheetRow)),
         kStatusWorkbookRefused, "the workbook's only worksheet is \"Tabrel sheet data\""},
    });
}

// A refusal of the conversion leaves the target as it was.
TEST_F(OdsToPdb, AHostileFileLeavesTheTarget) {
    const std::string ods = dir.File("bomb.ods");
    // Nine columns are well within the sheet, so the rows have to be what fails. Of the 1000
    // repeated rows the 255th is the first below row 254, and its first cell is A255.
    WriteFileBytes(ods, MakeOds(Table("S", Row(Text(P("x"), " table:number-columns-repeated=\"9\""),
                                               " table:number-rows-repeated=\"1000\""))));
    // A target has to be there beforehand, with bytes that no conversion would write, or the last
    // check could not tell an untouched file from a new one.
    WriteFileBytes(dir.File("out.pdb"), "old");
    ConversionReport report;
    EXPECT_EQ(Convert(ods, "out.pdb", report), kStatusTooManyRows);
    // Just the place is looked for, so the wording around it may change. The whole reason is
    // printed when the place is missing.
    EXPECT_NE(report.failureReason.find("S!A255"), std::string::npos) << report.failureReason;
    EXPECT_EQ(ReadFileBytes(dir.File("out.pdb")), "old");
}

}  // namespace
}  // namespace tabrel

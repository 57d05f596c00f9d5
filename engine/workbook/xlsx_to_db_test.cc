/*
 * Checks how a workbook is read and how it becomes a sheet database, from cells written by hand as
 * XML up to files that spreadsheets saved. The reader tests pass an archive built in memory to
 * ReadWorkbook and compare the cells, the chosen worksheet or the reason of the refusal. The
 * conversion tests share a fixture that writes a workbook into a temporary directory, converts it
 * to out.pdb and keeps the last report. Many of them first build a workbook from a database, edit
 * its cells and then look at which attribute each cell came back with. Where a failure is
 * expected, out.pdb is often filled beforehand, so that a write to it would show.
 */
#include "engine/workbook/xlsx_to_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/cell_names.h"
#include "engine/csv_to_db.h"
#include "engine/sheet_extras.h"
#include "engine/workbook/db_to_xlsx.h"
#include "engine/workbook/sheet_xlsx.h"
#include "engine/workbook/workbook_test_support.h"
#include "engine/workbook/xlsx_reader.h"
#include "tests/sheet_db_check.h"
#include "tests/temp_dir.h"
#include "tests/workbook_making.h"

namespace tabrel {
namespace {

using testing::BuildSheetDb;
using testing::CheckedCell;
using testing::CheckedSheetDb;
using testing::CheckWrittenSheetDb;
using testing::FileExists;
using testing::NotesOf;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

using testing::Describe;
using testing::ExpectCells;
using testing::ExpectFailures;
using testing::FailureCase;
using testing::Inline;
using testing::kMain;
using testing::MakeBook;
using testing::Part;
using testing::RelsXml;
using testing::SheetXml;
using testing::WorkbookXml;
using testing::Worksheets;
using testing::Zip;

// ---- Cells as spreadsheets save them ----

const char* const kStyles =
    "<numFmts count=\"6\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"[Red]0.00&quot;d&quot;\"/>"
    "<numFmt numFmtId=\"166\" formatCode=\"[$\xE2\x82\xAC-407]#,##0.00\"/>"
    "<numFmt numFmtId=\"167\" formatCode=\"0.00E+00\"/>"
    "<numFmt numFmtId=\"168\" formatCode=\"[$-409]#,##0.00\"/>"
    "<numFmt numFmtId=\"169\" formatCode=\"#,##0.00&quot; \xC2\xA3&quot;\"/></numFmts>"
    "<cellXfs count=\"13\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"10\"/>"
    "<xf numFmtId=\"21\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"49\"/>"
    "<xf numFmtId=\"7\"/><xf numFmtId=\"11\"/><xf numFmtId=\"166\"/><xf numFmtId=\"167\"/>"
    "<xf numFmtId=\"168\"/><xf numFmtId=\"169\"/></cellXfs>";

// One worksheet's cells and what reading them must give. The texts "shared" and the formats
// kStyles are common to the cases, so sheetData refers to both by index.
struct CellCase {
    const char* what;
    std::string sheetData;
    std::string expected;  // Describe of the sheet
    // The kinds of the cells in the order of expected; left empty where a case is not about kinds.
    std::vector<WorkbookValueKind> kinds = {};
};

// Reads a one-worksheet book for each case. A cell's s="n" picks entry n of cellXfs in kStyles,
// counted from 0, and that entry's numFmtId decides the kind. So s="9" gives format 166, which has
// a euro sign, and the kind kCurrency; s="11" gives 168, whose brackets hold a locale without a
// symbol, and the cell stays kNumber. With s="5" the d of format 165 stands in quotes and must not
// make the number a date.
TEST(WorkbookReader, ReadsEachKindOfCellAsSpreadsheetsSaveIt) {
    // Cells name these texts by position from 0, so a new one belongs at the end. Text 2 checks
    // that escapes are undone once, from left to right: _x000D_ gives CR, _x0001_ the byte 1, x
    // stays, and _x005F_ gives an underscore. The x0041_ after that underscore is left as it is,
    // since the underscore came from an escape. The last _X0041_, with its capital X, becomes A.
    const std::string shared =
        "<si><t>plain</t></si>"
        "<si><r><rPr><b/></rPr><t>bold </t></r><r><t xml:space=\"preserve\">and not</t></r></si>"
        "<si><t>_x000D__x0001_x_x005F_x0041_ _X0041_</t></si>"
        "<si><t>\xE2\x82\xAC \xC3\xA9 \xC2\x81</t></si>"
        "<si><t>kanji</t><rPh sb=\"0\" eb=\"1\"><t>KANA</t></rPh></si>"
        "<si><t>007</t></si>";
    // The expected strings put "=" between the place and a text and ":=" before a number, a
    // boolean, an error value or a date. A formula is a text that begins with its own "=", hence
    // "A1==SUM(B1:C1)". Cells that hold nothing do not appear, so the last case expects an empty
    // string, although it has a formatted cell in row 300, below the last row a sheet can have.
    const std::vector<CellCase> cases = {
        {"shared texts, rich-text runs joined, phonetic runs left out",
         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
         "<c r=\"C1\" t=\"s\"><v>4</v></c><c r=\"D1\" t=\"s\" s=\"6\"><v>5</v></c></row>",
         "A1=plain;B1=bold and not;C1=kanji;D1=007"},
        {"escapes undone left to right", "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c></row>",
         "A2=\r\x01x_x0041_ A"},
        {"UTF-8 to Windows-1252, the undefined bytes as their control characters",
         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>", "A1=\x80 \xE9 \x81"},
        {"inline texts, rich or not",
         "<row r=\"1\">" + Inline("A1", " lead and trail ") +
             "<c r=\"B1\" t=\"inlineStr\"><is><r><t>a</t></r><r><t>b</t></r></is></c></row>",
         "A1= lead and trail ;B1=ab"},
        {"numbers in the shortest form that reads the same",
         "<row r=\"1\"><c r=\"A1\"><v>0.1</v></c><c r=\"B1\" t=\"n\"><v>1E5</v></c>"
         "<c r=\"C1\"><v>-0</v></c><c r=\"D1\"><v>1.2345678901234567E+19</v></c>"
         "<c r=\"E1\"><v>0.30000000000000004</v></c><c r=\"F1\"><v>1e21</v></c>"
         "<c r=\"G1\"><v>1.5e-7</v></c><c r=\"H1\"><v>312.50</v></c></row>",
         "A1:=0.1;B1:=100000;C1:=0;D1:=12345678901234567000;E1:=0.30000000000000004;"
         "F1:=1e+21;G1:=1.5e-7;H1:=312.5",
         {WorkbookValueKind::kNumber, WorkbookValueKind::kNumber, WorkbookValueKind::kNegativeZero,
          WorkbookValueKind::kNumber, WorkbookValueKind::kNumber, WorkbookValueKind::kNumber,
          WorkbookValueKind::kNumber, WorkbookValueKind::kNumber}},
        {"amounts and scientific notation told by their number formats, a locale alone not",
         "<row r=\"1\"><c r=\"A1\" s=\"7\"><v>5</v></c><c r=\"B1\" s=\"8\"><v>1500</v></c>"
         "<c r=\"C1\" s=\"9\"><v>2.5</v></c><c r=\"D1\" s=\"10\"><v>0.001</v></c>"
         "<c r=\"E1\" s=\"11\"><v>7</v></c><c r=\"F1\" s=\"12\"><v>8</v></c></row>",
         "A1:=5;B1:=1500;C1:=2.5;D1:=0.001;E1:=7;F1:=8",
         {WorkbookValueKind::kCurrency, WorkbookValueKind::kScientific,
          WorkbookValueKind::kCurrency, WorkbookValueKind::kScientific, WorkbookValueKind::kNumber,
          WorkbookValueKind::kCurrency}},
        {"dates, percentages and times told by their number formats",
         "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>46381</v></c><c r=\"B1\" s=\"2\"><v>0.15</v></c>"
         "<c r=\"C1\" s=\"3\"><v>0.5</v></c><c r=\"D1\" s=\"4\"><v>46000</v></c>"
         "<c r=\"E1\" s=\"5\"><v>2.5</v></c></row>",
         "A1:=46381;B1:=0.15;C1:=0.5;D1:=46000;E1:=2.5",
         {WorkbookValueKind::kDate, WorkbookValueKind::kPercentage, WorkbookValueKind::kTime,
          WorkbookValueKind::kDate, WorkbookValueKind::kNumber}},
        {"booleans, error values and date cells",
         "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"b\"><v>0</v></c>"
         "<c r=\"C1\" t=\"e\"><v>#N/A</v></c><c r=\"D1\" t=\"d\"><v>2026-12-25</v></c></row>",
         "A1:=TRUE;B1:=FALSE;C1:=#N/A;D1:=2026-12-25",
         {WorkbookValueKind::kBoolean, WorkbookValueKind::kBoolean, WorkbookValueKind::kError,
          WorkbookValueKind::kDateText}},
        {"formulas by their text, whatever the value kept",
         "<row r=\"1\"><c r=\"A1\"><f>SUM(B1:C1)</f><v>3</v></c>"
         "<c r=\"B1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
         "<c r=\"C1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c><c r=\"D1\"><f>NOW()</f></c>"
         "</row>",
         "A1==SUM(B1:C1);B1==1/0;C1==\"a\"&\"b\";D1==NOW()"},
        {"cells and rows without references follow the one before",
         "<row><c t=\"inlineStr\"><is><t>a</t></is></c><c t=\"inlineStr\"><is><t>b</t></is></c>"
         "</row><row r=\"3\"><c r=\"C3\"><v>1</v></c><c><v>2</v></c></row>"
         "<row><c><v>3</v></c></row>",
         "A1=a;B1=b;C3:=1;D3:=2;A4:=3"},
        {"empty cells, formats alone and empty texts hold nothing",
         "<row r=\"1\"><c r=\"A1\" s=\"1\"/><c r=\"B1\" t=\"inlineStr\"><is><t></t></is></c>"
         "<c r=\"C1\" t=\"inlineStr\"/></row><row r=\"300\"><c r=\"A300\" s=\"2\"/></row>",
         ""},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Workbook for each case, so that cells of an earlier one cannot pass for this
        // one's.
        Workbook workbook;
        WorkbookProblem problem;
        ASSERT_TRUE(ReadWorkbook(MakeBook({{"Sheet1", c.sheetData}}, shared, kStyles),
                                 kExtrasSheetName, workbook, problem))
            << problem.reason;
        ExpectCells(workbook.sheet, c.expected, c.kinds);
    }
}

// Each worksheet holds one cell at the same place, A1, with a text of its own: f, o or d. The text
// alone therefore tells which worksheet was taken for which part. No chooser is passed here, and
// then the first worksheet is the sheet; the choice by content is tested with the conversion.
TEST(WorkbookReader, TheFirstWorksheetIsTheSheetAndOursIsFoundByName) {
    Workbook workbook;
    WorkbookProblem problem;
    ASSERT_TRUE(ReadWorkbook(
        MakeBook({{"Front", "<row r=\"1\">" + Inline("A1", "f") + "</row>"},
                  {"Other", "<row r=\"1\">" + Inline("A1", "o") + "</row>"},
                  {std::string(kExtrasSheetName), "<row r=\"1\">" + Inline("A1", "d") + "</row>"}}),
        kExtrasSheetName, workbook, problem))
        << problem.reason;
    EXPECT_EQ(workbook.worksheetNames.size(), 3u);
    EXPECT_EQ(workbook.sheet.name, "Front");
    EXPECT_EQ(Describe(workbook.sheet), "A1=f");
    ASSERT_TRUE(workbook.hasExtras);
    EXPECT_EQ(Describe(workbook.extras), "A1=d");
}

// The worksheet is named S, which is why the reasons expected for these books begin with "S!".
std::string OneSheet(const std::string& sheetData) {
    return MakeBook({{"S", sheetData}});
}

// Takes the three parts as raw XML, so that a test can break one of them. The worksheet is stored
// at xl/worksheets/sheet1.xml whatever rels names as its target, which lets a case point the
// relationship at some other path.
std::string WithWorkbookParts(const std::string& workbookXml, const std::string& rels,
                              const std::string& sheetXml) {
    return Zip({{"xl/workbook.xml", workbookXml},
                {"xl/_rels/workbook.xml.rels", rels},
                {"xl/worksheets/sheet1.xml", sheetXml}});
}

// Each case goes one step past a limit or holds a value that cannot be turned into a cell's text.
// A sheet has 254 rows and 254 columns: row 255 is the first refused, and so is column IU, which
// is 9 * 26 + 21 = 255. The two numbers that end a case are the row and column of the cell at
// fault, 7 and 2 for B7.
TEST(WorkbookReader, RefusesWhatNoSheetCanHoldNamingTheCell) {
    const std::string long4096(kMaxCellTextLength + 1, 'x');
    // As a text this is just short enough. As a formula it is one character too long, because the
    // "=" put in front counts: 1 + 4095 = 4096.
    const std::string long4095(kMaxCellTextLength, 'x');
    const std::vector<FailureCase> cases = {
        {"a character Windows-1252 lacks",
         OneSheet("<row r=\"7\">" + Inline("B7", "ok \xE4\xB8\xAD") + "</row>"),
         kStatusWorkbookRefused,
         "S!B7: the character U+4E2D \"\xE4\xB8\xAD\" is not in Windows-1252", 7, 2},
        {"a NUL by its escape", OneSheet("<row r=\"1\">" + Inline("A1", "a_x0000_") + "</row>"),
         kStatusWorkbookRefused, "S!A1: the character U+0000", 1, 1},
        {"a cell below row 254", OneSheet("<row r=\"255\"><c r=\"A255\"><v>1</v></c></row>"),
         kStatusTooManyRows, "S!A255: the cell lies below row 254", 255, 1},
        {"a cell right of column IT", OneSheet("<row r=\"3\">" + Inline("IU3", "x") + "</row>"),
         kStatusTooManyColumns, "S!IU3: the cell lies right of column IT", 3, 255},
        {"a text of 4096 characters", OneSheet("<row r=\"2\">" + Inline("C2", long4096) + "</row>"),
         kStatusCellTextTooLong, "S!C2: the text holds more than 4095 characters", 2, 3},
        {"a formula of 4096 characters with its =",
         OneSheet("<row r=\"2\"><c r=\"C2\"><f>" + long4095 + "</f></c></row>"),
         kStatusCellTextTooLong, "S!C2: the text holds more than 4095", 2, 3},
        {"a shared formula without its text",
         OneSheet("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"0\" ref=\"A1:A2\">B1</f></c>"
                  "</row><row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>2</v></c></row>"),
         kStatusWorkbookRefused, "S!A2: the formula is one of a spreadsheet's shared formulas", 2,
         1},
        {"a shared text the table lacks",
         OneSheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>9</v></c></row>"), kStatusWorkbookRefused,
         "S!A1: the cell names the shared text 9"},
        {"a number that is none", OneSheet("<row r=\"1\"><c r=\"A1\"><v>0x10</v></c></row>"),
         kStatusWorkbookRefused, "S!A1: the cell's number \"0x10\" is no number"},
    };
    ExpectFailures(cases);
    // The longest text a cell holds passes, written as escapes too.
    std::string escaped;
    // Each escape is seven characters in the file and one in the cell, so 4095 of them take 28665
    // characters of XML. The text must pass all the same, which shows that the limit applies after
    // the escapes are undone. The cell stands at IT254, the last row and column allowed.
    for (size_t i = 0; i < kMaxCellTextLength; ++i) {
        escaped += "_x0001_";
    }
    Workbook workbook;
    WorkbookProblem problem;
    ASSERT_TRUE(ReadWorkbook(OneSheet("<row r=\"254\">" + Inline("IT254", escaped) + "</row>"),
                             kExtrasSheetName, workbook, problem))
        << problem.reason;
    ASSERT_EQ(workbook.sheet.cells.size(), 1u);
    EXPECT_EQ(workbook.sheet.cells[0].text, std::string(kMaxCellTextLength, '\x01'));
}

// Each case breaks one rule on the archive, the paths of its parts, the XML or the order of the
// cells, and must be refused with a reason that names what was found. The reasons are given in
// part, enough to tell one rule's refusal from another's.
TEST(WorkbookReader, RefusesHostileWorkbooksWithAClearError) {
    const std::string sheet = SheetXml("<row r=\"1\">" + Inline("A1", "a") + "</row>");
    std::string deep;
    // Forty open elements go past the limit of 32. They are left unclosed, so the depth has to be
    // noticed while parsing; a parser that read on to the end would give another reason, that of
    // malformed XML.
    for (int i = 0; i < 40; ++i) {
        deep += "<x>";
    }
    const std::string bomb(size_t{4} << 20, ' ');
    const std::vector<FailureCase> cases = {
        {"no zip archive", "PK\x03\x04 not really", kStatusWorkbookRefused, "no zip archive"},
        {"a DOCTYPE and its entities",
         WithWorkbookParts(WorkbookXml({"S"}), RelsXml({"worksheets/sheet1.xml"}),
                           "<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY a \"aaaa\">"
                           "<!ENTITY b \"&a;&a;&a;&a;\">]><worksheet>&b;</worksheet>"),
         kStatusWorkbookRefused, "xl/worksheets/sheet1.xml:1: the XML holds a DOCTYPE"},
        {"XML nested without end",
         WithWorkbookParts(WorkbookXml({"S"}), RelsXml({"worksheets/sheet1.xml"}),
                           "<worksheet>" + deep),
         kStatusWorkbookRefused, "nests more than 32 elements deep"},
        {"malformed XML, with its line",
         WithWorkbookParts(WorkbookXml({"S"}), RelsXml({"worksheets/sheet1.xml"}),
                           "<worksheet>\n<sheetData>\n<row r=\"1\"></sheetData></worksheet>"),
         kStatusWorkbookRefused, "xl/worksheets/sheet1.xml:3: malformed XML: mismatched tag"},
        {"a target with ..",
         WithWorkbookParts(WorkbookXml({"S"}), RelsXml({"../../evil.xml"}), sheet),
         kStatusWorkbookRefused, "is at \"../../evil.xml\", a path that leads out"},
        {"a target on another host",
         WithWorkbookParts(WorkbookXml({"S"}), RelsXml({"//host/share/sheet.xml"}), sheet),
         kStatusWorkbookRefused, "a path that leads out of the workbook"},
        {"a part of the archive named with ..",
         Zip({{"xl/workbook.xml", WorkbookXml({"S"})},
              {"xl/_rels/workbook.xml.rels", RelsXml({"worksheets/sheet1.xml"})},
              {"xl/worksheets/sheet1.xml", sheet},
              {"../../etc/evil", "x"}}),
         kStatusWorkbookRefused, "a part named \"../../etc/evil\""},
        {"an absolute part of the archive",
         Zip({{"/tmp/evil", "x"}, {"xl/workbook.xml", WorkbookXml({"S"})}}), kStatusWorkbookRefused,
         "a part named \"/tmp/evil\""},
        {"a missing part",
         Zip({{"xl/workbook.xml", WorkbookXml({"S"})},
              {"xl/_rels/workbook.xml.rels", RelsXml({"worksheets/sheet1.xml"})}}),
         kStatusWorkbookRefused, "the part xl/worksheets/sheet1.xml is missing"},
        {"no workbook part", Zip({{"word/document.xml", "<document/>"}}), kStatusWorkbookRefused,
         "the part xl/workbook.xml is missing"},
        {"a cell out of order",
         OneSheet("<row r=\"1\">" + Inline("B1", "b") + Inline("A1", "a") + "</row>"),
         kStatusWorkbookRefused, "the cell A1 comes after B1 in row 1"},
        {"a cell repeated",
         OneSheet("<row r=\"1\">" + Inline("B1", "b") + Inline("B1", "c") + "</row>"),
         kStatusWorkbookRefused, "the cell B1 comes after B1"},
        {"a row repeated", OneSheet("<row r=\"2\"/><row r=\"2\"/>"), kStatusWorkbookRefused,
         "row 2 comes after row 2"},
        {"a cell in another row than its own",
         OneSheet("<row r=\"2\">" + Inline("A3", "a") + "</row>"), kStatusWorkbookRefused,
         "the cell A3 comes after"},
        {"a part that inflates to more than its header says",
         Zip({{"xl/workbook.xml", WorkbookXml({"S"}), 10}}), kStatusWorkbookRefused,
         "xl/workbook.xml: the archive is damaged"},
    };
    ExpectFailures(cases);
}

// Lowers each cap in turn to a size that a test can pass quickly. The reasons quote the cap that
// was passed and not the size in the header, so the count must come from the bytes that were
// really inflated.
TEST(WorkbookReader, CapsTheBytesInflatedWhateverTheHeadersClaim) {
    // Caps small enough for a test; the defaults are the same code with other numbers.
    WorkbookLimits limits;
    // 1048576 bytes for one part and, below, 3 * 524288 = 1572864 for the parts together. The
    // second is larger than the first but less than twice it, so two parts can each keep within
    // their own cap and still pass the common one.
    limits.partBytes = 1 << 20;
    limits.inflatedBytes = 3 << 19;
    limits.sharedStrings = 100;
    limits.sharedStringBytes = 1000;
    // Two MiB, twice the cap on a part. A run of spaces compresses to very little, so the archive
    // itself stays small.
    const std::string padding(size_t{2} << 20, ' ');
    const std::string sheetXml = SheetXml("<row r=\"1\">" + Inline("A1", "a") + "</row>");
    const std::string big = SheetXml("") + padding;
    struct Case {
        const char* what;
        std::vector<Part> parts;
        // The items of a shared texts part, without the element around them; empty for a book
        // without that part.
        std::string shared;
        std::string reason;
    };
    std::string manyStrings;
    // The numbers 0 to 100 make 101 texts, one more than allowed. Together they take 10 + 180 + 3
    // = 193 bytes, well below the cap of 1000 bytes, so the count alone can be what refuses them.
    for (int i = 0; i < 101; ++i) {
        manyStrings += "<si><t>" + std::to_string(i) + "</t></si>";
    }
    // In the second case the header claims 2 to the power 40 bytes, and the reason must still be
    // the same as with a true header. In the third, each part inflates to a little over 921600
    // bytes: below the cap for one part, but about 1843200 together, above 1572864. The last case
    // has two texts only, but 600 + 600 = 1200 bytes of them.
    const std::vector<Case> cases = {
        {"a part that inflates past its cap, its header true",
         {{"xl/worksheets/sheet1.xml", big}},
         "",
         "xl/worksheets/sheet1.xml: inflates to more than 1048576 bytes"},
        {"a part that inflates past its cap, its header claiming a size past every cap",
         {{"xl/worksheets/sheet1.xml", big, uint64_t{1} << 40}},
         "",
         "xl/worksheets/sheet1.xml: inflates to more than 1048576 bytes"},
        {"parts that inflate past the cap of all",
         {{"xl/sharedStrings.xml",
           std::string("<sst xmlns=\"") + kMain + "\">" + std::string(900 << 10, ' ') + "</sst>"},
          {"xl/worksheets/sheet1.xml", SheetXml("") + std::string(900 << 10, ' ')}},
         "",
         "inflates to more than 1572864 bytes with the parts before it"},
        {"too many shared texts",
         {{"xl/worksheets/sheet1.xml", sheetXml}},
         manyStrings,
         "the shared texts number more than 100"},
        {"too many bytes of shared texts",
         {{"xl/worksheets/sheet1.xml", sheetXml}},
         "<si><t>" + std::string(600, 'a') + "</t></si><si><t>" + std::string(600, 'b') +
             "</t></si>",
         "the shared texts hold more than 1000 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Part> parts = {
            {"xl/workbook.xml", WorkbookXml({"S"})},
            {"xl/_rels/workbook.xml.rels", RelsXml({"worksheets/sheet1.xml"})}};
        if (!c.shared.empty()) {
            parts.push_back({"xl/sharedStrings.xml",
                             std::string("<sst xmlns=\"") + kMain + "\">" + c.shared + "</sst>"});
        }
        // The case's parts go in after the ones that each book needs. A case that brings its own
        // shared texts part must leave shared empty, or the archive would hold that part twice.
        parts.insert(parts.end(), c.parts.begin(), c.parts.end());
        Workbook workbook;
        WorkbookProblem problem;
        ASSERT_FALSE(ReadWorkbook(Zip(parts), kExtrasSheetName, workbook, problem, limits));
        EXPECT_EQ(problem.status, kStatusWorkbookRefused);
        EXPECT_NE(problem.reason.find(c.reason), std::string::npos) << problem.reason;
    }
}

// A chooser that keeps the first worksheet and then takes the second, so that the second is
// read again.
class SecondOfThem final : public SheetChooser {
public:
    void Begin(const WorkbookWorksheet&) override {}
    // Names worksheet 0 as the likely sheet, which makes it the one that is kept while the
    // workbook is read for the first time.
    size_t Likely(const std::vector<std::string>&) const override { return 0; }
    // Notes the candidate's index with the text, so that the test sees which worksheets were
    // counted, in what order and how often.
    void Count(size_t candidate, const WorkbookCell& cell) override {
        counted.push_back(std::to_string(candidate) + ":" + cell.text);
    }
    // Picks worksheet 1 whatever was counted, against the answer of Likely. That disagreement is
    // what forces the second reading.
    bool Choose(const std::vector<std::string>&, size_t& chosen, WorkbookProblem&) override {
        chosen = 1;
        return true;
    }
    std::vector<std::string> counted;
};

// The worksheet chosen is read again when it is not the one kept; its bytes count once against
// the cap on all parts, in either form.
TEST(WorkbookReader, TheSheetReadAgainForTheChoiceCountsOnceAgainstTheCaps) {
    const std::string data = std::string(kExtrasSheetName);
    // The 4000 spaces in b.xml, the worksheet that is read twice, are there for the cap: if its
    // bytes were counted at both readings, the total would go well past the sum of the parts.
    const std::vector<Part> xlsxParts = {
        {"xl/workbook.xml", WorkbookXml({"A", "B", data})},
        {"xl/_rels/workbook.xml.rels",
         RelsXml({"worksheets/a.xml", "worksheets/b.xml", "worksheets/data.xml"})},
        {"xl/worksheets/a.xml", SheetXml("<row r=\"1\">" + Inline("A1", "first") + "</row>")},
        {"xl/worksheets/b.xml",
         SheetXml("<row r=\"2\">" + Inline("B2", "second") + "</row>" + std::string(4000, ' '))},
        {"xl/worksheets/data.xml", SheetXml("")},
    };
    // The sum of the parts as they are when inflated. It serves as the cap further down, so the
    // read has not one byte to spare.
    uint64_t xlsxBytes = 0;
    for (const Part& part : xlsxParts) {
        xlsxBytes += part.bytes.size();
    }
    // The same two worksheets in the other form. Cells have no references here, so "second"
    // reaches B2 by an empty row and an empty cell before it. The spaces at the end make this XML
    // long enough for a second count of it to show.
    const std::string tables =
        "<table:table table:name=\"A\"><table:table-row><table:table-cell "
        "office:value-type=\"string\"><text:p>first</text:p></table:table-cell>"
        "</table:table-row></table:table><table:table table:name=\"B\"><table:table-row>"
        "<table:table-cell/></table:table-row><table:table-row><table:table-cell/>"
        "<table:table-cell office:value-type=\"string\"><text:p>second</text:p>"
        "</table:table-cell></table:table-row></table:table><table:table table:name=\"" +
        data + "\"/>" + std::string(4000, ' ');
    const std::string ods = testing::MakeOds(tables);
    struct Form {
        const char* what;
        std::string bytes;
        // 0 stands for "find it out": the .ods is made elsewhere, so its size is measured in the
        // loop below.
        uint64_t inflated;  // the bytes of the parts read, each once
    };
    const std::vector<Form> forms = {
        {"xlsx", Zip(xlsxParts), xlsxBytes},
        {"ods", ods, 0},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        WorkbookLimits limits;
        limits.inflatedBytes = form.inflated;
        if (limits.inflatedBytes == 0) {
            // The .ods: what a read of it without a choice inflates, found by narrowing the cap.
            uint64_t low = 0;
            uint64_t high = 1 << 20;
            // Searches by halves for the smallest cap with which the read succeeds. A cap of low
            // is too small and one of high is enough; each step tries the middle and moves one of
            // the two bounds. They start 2 to the power 20 apart, so some twenty reads bring them
            // next to each other, and high is then the number sought. The start relies on this
            // document needing less than 1 MiB.
            while (low + 1 < high) {
                limits.inflatedBytes = (low + high) / 2;
                Workbook book;
                WorkbookProblem problem;
                (ReadWorkbook(form.bytes, kExtrasSheetName, book, problem, limits) ? high : low) =
                    limits.inflatedBytes;
            }
            // The last cap tried may have been one that failed, so the limit is set again to high,
            // which is known to be enough.
            limits.inflatedBytes = high;
        }
        SecondOfThem choose;
        WorkbookReadOptions options;
        options.choose = &choose;
        Workbook book;
        WorkbookProblem problem;
        // The cap is exactly what one reading needs, and this read goes over worksheet B twice. It
        // can succeed only if the second pass adds nothing to the total.
        ASSERT_TRUE(ReadWorkbook(form.bytes, kExtrasSheetName, book, problem, limits, options))
            << problem.reason;
        EXPECT_EQ(book.sheet.name, "B");
        EXPECT_EQ(book.sheetIndex, 1u);
        EXPECT_EQ(Describe(book.sheet), "B2=second");
        // Each cell is counted once, so the second reading does not count B's cells again. Those
        // of the worksheet kept from the first pass come after those of the other.
        EXPECT_EQ(choose.counted, (std::vector<std::string>{"1:second", "0:first"}));
        // One byte less must fail. Without this check a cap that was too generous, or not applied
        // at all, would pass the test above.
        limits.inflatedBytes -= 1;
        EXPECT_FALSE(ReadWorkbook(form.bytes, kExtrasSheetName, book, problem, limits, options));
        EXPECT_NE(problem.reason.find("inflates to more than"), std::string::npos)
            << problem.reason;
    }
}

// Pins down where the notation changes: 1e20 is still written out in digits and 1e21 takes an
// exponent; 1e-6 is written 0.000001 and 1.5e-7 takes an exponent. The smallest and the largest
// double are included because they are the hardest to read back exactly.
TEST(ShortestDecimal, ReadsBackAsTheSameNumber) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {100000, "100000"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e-7, "1.5e-7"},
        {1e-6, "0.000001"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(ShortestDecimal(value), text);
        // Reading the text back must give the same double. For -0.0 the text is "0", which has
        // lost the sign, and the comparison still holds because -0.0 equals 0.0.
        EXPECT_EQ(std::strtod(ShortestDecimal(value).c_str(), nullptr), value);
    }
}

// ---- The conversion ----

class XlsxToPdb : public ::testing::Test {
protected:
    // Writes db's bytes as a database, converts it to a workbook and returns its path.
    std::string ToWorkbook(const std::string& db, const std::string& name = "in") {
        WriteFileBytes(dir.File(name + ".pdb"), db);
        // EXPECT and not ASSERT, here and in the other helpers that return a string: ASSERT
        // returns without a value and compiles only in functions that return void.
        EXPECT_EQ(ConvertPdbToXlsx(dir.File(name + ".pdb").c_str(),
                                   dir.File(name + ".xlsx").c_str(), nullptr, {}),
                  kStatusOk);
        return dir.File(name + ".xlsx");
    }
    ConvStatus Back(const std::string& xlsx, const XlsxToPdbOptions& options = {}) {
        // Starts from an empty report, so that notes, moves and counts of an earlier conversion in
        // the same test do not show up in this one's. The output is out.pdb each time, and a test
        // that wants to see whether it was written puts known bytes there first.
        report = ConversionReport{};
        return ConvertXlsxToPdb(xlsx.c_str(), dir.File("out.pdb").c_str(), &report, options);
    }
    std::string Out() { return ReadFileBytes(dir.File("out.pdb")); }
    // The notes, one a line.
    std::string Notes() const { return NotesOf(report); }

    TempDir dir;
    // Where Edited writes its intermediate workbook, apart from the files that are converted.
    TempDir scratch;
    // The report of the last conversion; Notes() and the checks after a call of Back read it.
    ConversionReport report;
};

// The common start of the models: a name, no cells and three bytes of the sheet's body set. The
// round trip test changes bytes 2 to 13 and 20 to 51 only, so the three set here, 1, 17 and 19,
// reach each of its cases.
CheckedSheetDb BaseDatabase() {
    CheckedSheetDb db;
    db.name = "Budget";
    db.sheetBody[1] = 30;
    db.sheetBody[17] = 1;
    db.sheetBody[19] = 1;
    return db;
}

// The strictest check of the two conversions: a database made into a workbook and back must be the
// same byte for byte, without a note and without a reported move. The models hold values at the
// ends of their ranges, since those are the ones that a detour over text would lose first.
TEST_F(XlsxToPdb, DatabaseToWorkbookToDatabaseKeepsTheBytes) {
    std::vector<std::pair<const char*, CheckedSheetDb>> cases;
    cases.emplace_back("no cells, no entries", BaseDatabase());
    {
        CheckedSheetDb db = BaseDatabase();
        // The name has characters that Excel does not allow in a worksheet's name, such as [ ] : *
        // ? / and the backslash, and the bytes E9 and 81 beyond ASCII. The database must get it
        // back whole, whatever the worksheet is called.
        db.name = "Caf\xE9 [1]: *?/\\ '\x81";
        // Fills the bytes with values that differ from one place to the next, so that two swapped
        // or shifted fields would show in the comparison.
        for (size_t i = 2; i < 14; ++i) {
            db.sheetBody[i] = static_cast<uint8_t>(0xA5 ^ (i * 37));
        }
        // The pattern gives byte 3 the value 0xA5 ^ 111 = 0xCA, in which this bit is set; clearing
        // it leaves 0xC2. The case expects no notes.
        db.sheetBody[3] &= static_cast<uint8_t>(~0x08);
        for (size_t i = 20; i < 52; ++i) {
            // The product passes 255 and the cast keeps its low byte: 20 * 91 = 1820 gives 28.
            db.sheetBody[i] = static_cast<uint8_t>(i * 91);
        }
        // Entries at the first and the last index, 1 and 254, with the smallest and the largest
        // value of each list: -128 and 127 in record 1, the ends of a 32-bit integer in record 2.
        db.record1 = {{1, -128}, {2, 127}, {254, -1}};
        db.record2 = {{1, INT32_MIN}, {7, INT32_MAX}, {254, -1}};
        // Every byte a text may hold, one cell a byte; the awkward texts; the longest text; an
        // empty text; the attributes at their ends.
        for (int byte = 1; byte <= 255; ++byte) {
            // Bytes 1 to 200 fill row 1 and bytes 201 to 255 the columns 1 to 55 of row 2, so the
            // cells stay in order by row and column. Byte 0 is left out, as a text cannot hold it.
            // The x after the byte makes a second character; byte 61, for example, gives "=x",
            // which travels as a formula. The attribute is the byte's own number.
            db.cells.push_back({static_cast<uint8_t>(1 + (byte - 1) / 200),
                                static_cast<uint8_t>(1 + (byte - 1) % 200), byte,
                                std::string(1, static_cast<char>(byte)) + "x"});
        }
        // Texts that a spreadsheet might take for a number, a formula, a date or an error value,
        // and texts that look like the escapes of the format themselves. Each must come back
        // letter by letter: "_x0041_" as those seven characters and not as A, and "007" with its
        // zeros.
        const std::vector<std::string> awkward = {"007",
                                                  "1e5",
                                                  "-0",
                                                  "=1/0",
                                                  " lead and trail ",
                                                  "a\nb\n",
                                                  "\"quoted\"",
                                                  "_x0041_",
                                                  "_x005F_",
                                                  "_X0041__x0001_",
                                                  "\r\n\t",
                                                  "12345678901234567890",
                                                  "15%",
                                                  "$5.00",
                                                  "2026-12-25",
                                                  "TRUE",
                                                  "#N/A",
                                                  ""};
        uint8_t column = 1;
        for (const std::string& text : awkward) {
            // The values in braces are evaluated from left to right, so column has already been
            // raised when the attribute is computed: "007" gets column 1 and the attribute
            // INT32_MIN + 2. The attributes thus lie near the lower end of their range and differ
            // from cell to cell.
            db.cells.push_back({3, column++, INT32_MIN + column, text});
        }
        // Byte 80 is the euro sign, three bytes long in UTF-8. The 4095 characters therefore take
        // 12285 bytes in the workbook, and the text passes only if characters are counted and not
        // bytes.
        db.cells.push_back({4, 1, -1, std::string(kMaxCellTextLength, '\x80')});
        db.cells.push_back({254, 254, INT32_MAX, "last"});
        cases.emplace_back("every byte, awkward texts, every part at its ends", db);
    }
    {
        CheckedSheetDb db = BaseDatabase();
        // The loop ends at 255 by "!=", because a uint8_t is below 256 whatever happens and a test
        // against 256 would go round for ever. It fills the columns 1 to 254.
        for (uint8_t column = 1; column != 255; ++column) {
            // An empty text with the default attribute is hardly different from no cell. It must
            // come back as a cell nevertheless, or the bytes would differ.
            db.cells.push_back({1, column, 3840, ""});
            db.cells.push_back({2, column, column, "=A" + std::to_string(column)});
        }
        // The loop above pushed the cells of the two rows by turns. This brings them into order by
        // row and then column, the order in which the other cases list theirs.
        std::sort(db.cells.begin(), db.cells.end(), [](const CheckedCell& a, const CheckedCell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        cases.emplace_back("a row of empty texts and one of formulas", db);
    }
    for (const auto& [what, model] : cases) {
        SCOPED_TRACE(what);
        const std::string db = BuildSheetDb(model);
        // Checks the model's own bytes before they are converted, so that a mistake in a model is
        // not taken for one in the conversion.
        ASSERT_EQ(CheckWrittenSheetDb(db), "");
        ASSERT_EQ(Back(ToWorkbook(db)), kStatusOk) << report.failureReason;
        EXPECT_EQ(Out(), db);
        EXPECT_EQ(Notes(), "");
        EXPECT_FALSE(report.moves.found());
        // The count includes the cells with an empty text.
        EXPECT_EQ(report.cells, model.cells.size());
    }
}

// Our workbook of a database, with its first worksheet's cells replaced by sheetData, and the
// worksheets others (name and sheetData) before the sheet or after the second worksheet.
std::string Edited(const NamedSheet& content, const std::string& sheetData,
                   const std::string& scratch, const Worksheets& before = {},
                   const Worksheets& after = {}) {
    // Goes through the writer itself to get the second worksheet: writes content as a workbook,
    // reads it back and puts the cells found there into a new archive as inline texts. The second
    // worksheet thus lists the cells and attributes of content, while the sheet holds sheetData,
    // as after an edit in a spreadsheet.
    const std::string path = scratch + "/made.xlsx";
    std::string error;
    EXPECT_TRUE(WriteSheetXlsx(content, path.c_str(), error)) << error;
    Workbook ours;
    WorkbookProblem problem;
    EXPECT_TRUE(ReadWorkbook(ReadFileBytes(path), kExtrasSheetName, ours, problem))
        << problem.reason;
    std::filesystem::remove(path);
    // The second worksheet as it was written, as inline texts.
    std::map<int, std::string> rows;
    // The cells come by row and column; appending keeps the columns in order and the map the rows.
    // The reader refuses a worksheet in which either is out of order.
    for (const WorkbookCell& cell : ours.extras.cells) {
        std::string text;
        for (char c : cell.text) {
            text += c == '<' ? "&lt;" : c == '&' ? "&amp;" : std::string(1, c);
        }
        rows[cell.row] += Inline(CellName(cell.row, cell.column), text);
    }
    std::string data;
    for (const auto& [row, cells] : rows) {
        data += "<row r=\"" + std::to_string(row) + "\">" + cells + "</row>";
    }
    // The order of the worksheets in the book: those of before, the sheet under the name the
    // writer gave it, the second worksheet, those of after.
    Worksheets sheets = before;
    sheets.emplace_back(ours.sheet.name, sheetData);
    sheets.emplace_back(std::string(kExtrasSheetName), data);
    sheets.insert(sheets.end(), after.begin(), after.end());
    return MakeBook(sheets);
}

// Ten cells whose attribute tells where they came from: 1000 * row + column, so 3002 is the cell
// that was B3. A5 is an empty text with the attribute 5001, and row 5 has nothing in column B. The
// numbers 77, -5 and 123456 are there to be found again after an edit, or to be damaged in the
// second worksheet.
NamedSheet SmallSheet() {
    NamedSheet content;
    content.name = "Budget";
    SheetExtras& sheet = content.sheet;
    const std::vector<SheetExtras::Cell> cells = {
        {1, 1, "Item"},   {1, 2, "Jan"},    {2, 1, "Rent"}, {2, 2, "800"}, {3, 1, "Food"},
        {3, 2, "312.50"}, {4, 1, "Travel"}, {4, 2, "45"},   {5, 1, ""},    {5, 3, "007"}};
    for (const SheetExtras::Cell& cell : cells) {
        sheet.cells.push_back(cell);
        sheet.attributes.at(cell.row, cell.column) = 1000 * cell.row + cell.column;
    }
    StoreLittleEndian32(sheet.sheetBody.data() + kSheetFirstOffset, 77);
    AppendRecord1Entry(sheet.record1Body, 2, -5);
    AppendRecord2Entry(sheet.record2Body, 3, 123456);
    return content;
}

// The sheetData of rows of (reference, text) cells.
std::string Rows(const std::vector<std::vector<std::pair<std::string, std::string>>>& rows) {
    std::string data;
    // The row's number is its position in the list plus 1, and an empty list leaves that row out
    // without moving the ones after it. The references are written as given, so a caller has to
    // make them match: the third list needs A3, B3 and so on.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].empty()) {
            continue;
        }
        std::string row;
        for (const auto& [ref, text] : rows[i]) {
            row += Inline(ref, text);
        }
        data += "<row r=\"" + std::to_string(i + 1) + "\">" + row + "</row>";
    }
    return data;
}

// The cells of a written database as "A1=text@attribute;...".
std::string CellsOf(const std::string& db) {
    // Reads through the checker, which gives an empty string for a well-formed database, so each
    // test that compares cells checks the structure as well. An empty text shows as "A5=@5001".
    CheckedSheetDb read;
    EXPECT_EQ(CheckWrittenSheetDb(db, &read), "");
    std::string out;
    for (const CheckedCell& cell : read.cells) {
        out += (out.empty() ? "" : ";") + CellName(cell.row, cell.column) + "=" + cell.text + "@" +
               std::to_string(cell.attribute);
    }
    return out;
}

// Edits the sheet in the four ways that matter for attributes: no change, changes in place, a row
// inserted and a row deleted. Since an attribute of SmallSheet names the cell it belonged to, the
// expected strings show directly which earlier cell each one was matched with; 3840 is the default
// that a new cell gets.
TEST_F(XlsxToPdb, EditsKeepEachAttributeWithItsCellOrAreReported) {
    const NamedSheet content = SmallSheet();
    const std::vector<std::pair<std::string, std::string>> row1 = {{"A1", "Item"}, {"B1", "Jan"}};
    const std::vector<std::pair<std::string, std::string>> row2 = {{"A2", "Rent"}, {"B2", "800"}};
    const std::vector<std::pair<std::string, std::string>> row3 = {{"A3", "Food"},
                                                                   {"B3", "312.50"}};
    const std::vector<std::pair<std::string, std::string>> row4 = {{"A4", "Travel"}, {"B4", "45"}};
    // The worksheet has no A5, since that cell's text is empty. The database still gets it back,
    // with its attribute, from the second worksheet.
    const std::vector<std::pair<std::string, std::string>> row5 = {{"C5", "007"}};
    struct Case {
        const char* what;
        std::string sheetData;
        std::string cells;
        std::vector<MovedLines> moved = {};  // the rows reported moved
    };
    // A move {4, 6, 3, false} says that the rows 4 to 6 were the rows from 3 on, so 3 to 5. After
    // the deletion, {3, 4, 4, false} says that 3 and 4 were 4 and 5. In the second case B3 was
    // cleared and is gone from the database, while A5, which was empty before, stays. When rows
    // move, the empty cell moves with its row: A5 becomes A6 and keeps 5001.
    const std::vector<Case> cases = {
        {"untouched", Rows({row1, row2, row3, row4, row5}),
         "A1=Item@1001;B1=Jan@1002;A2=Rent@2001;B2=800@2002;A3=Food@3001;B3=312.50@3002;"
         "A4=Travel@4001;B4=45@4002;A5=@5001;C5=007@5003"},
        {"a text changed, another cleared, a cell typed into",
         Rows({row1,
               {{"A2", "Rent"}, {"B2", "850"}},
               {{"A3", "Food"}},
               row4,
               {{"C5", "007"}, {"D5", "new"}}}),
         "A1=Item@1001;B1=Jan@1002;A2=Rent@2001;B2=850@2002;A3=Food@3001;A4=Travel@4001;"
         "B4=45@4002;A5=@5001;C5=007@5003;D5=new@3840"},
        {"a row inserted above row 3",
         Rows({row1,
               row2,
               {{"A3", "Fuel"}},
               {{"A4", "Food"}, {"B4", "312.50"}},
               {{"A5", "Travel"}, {"B5", "45"}},
               {{"C6", "007"}}}),
         "A1=Item@1001;B1=Jan@1002;A2=Rent@2001;B2=800@2002;A3=Fuel@3840;A4=Food@3001;"
         "B4=312.50@3002;A5=Travel@4001;B5=45@4002;A6=@5001;C6=007@5003",
         {{4, 6, 3, false}}},
        {"a row deleted",
         Rows({row1, row2, {{"A3", "Travel"}, {"B3", "45"}}, {{"C4", "007"}}}),
         "A1=Item@1001;B1=Jan@1002;A2=Rent@2001;B2=800@2002;A3=Travel@4001;B3=45@4002;A4=@5001;"
         "C4=007@5003",
         {{3, 4, 4, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string book = dir.File("edited.xlsx");
        WriteFileBytes(book, Edited(content, c.sheetData, scratch.path()));
        ASSERT_EQ(Back(book), kStatusOk) << report.failureReason;
        EXPECT_EQ(report.moves.rows, c.moved);
        EXPECT_TRUE(report.moves.columns.empty());
        EXPECT_EQ(CellsOf(Out()), c.cells);
        CheckedSheetDb read;
        // What does not belong to the cells has to come through unchanged in each case. The
        // indexes 2 and 3 of the two entries stay as they are even where rows moved.
        ASSERT_EQ(CheckWrittenSheetDb(Out(), &read), "");
        EXPECT_EQ(read.name, "Budget");
        EXPECT_EQ(read.record1, (std::vector<testing::CheckedEntry>{{2, -5}}));
        EXPECT_EQ(read.record2, (std::vector<testing::CheckedEntry>{{3, 123456}}));
        EXPECT_EQ(LoadLittleEndian32(read.sheetBody.data() + kSheetFirstOffset), 77);
    }
}

// A respelling is a number cell whose value equals the earlier text's but whose spelling differs:
// 7 where the text was "007". The first conversion keeps the 7 and reports it, and with
// restoreSpellings the earlier spelling is put back. The attribute 5003 stays with the cell in
// either case.
TEST_F(XlsxToPdb, ANumberTypedForAnEarlierTextIsReportedAsARespelling) {
    const NamedSheet content = SmallSheet();
    const std::string book = dir.File("typed.xlsx");
    // C5 is written apart from Rows, as a plain number cell; Rows would make it an inline text,
    // which counts as an edit.
    WriteFileBytes(book, Edited(content,
                                Rows({{{"A1", "Item"}, {"B1", "Jan"}},
                                      {{"A2", "Rent"}, {"B2", "800"}},
                                      {{"A3", "Food"}, {"B3", "312.50"}},
                                      {{"A4", "Travel"}, {"B4", "45"}}}) +
                                    "<row r=\"5\"><c r=\"C5\"><v>7</v></c></row>",
                                scratch.path()));
    ASSERT_EQ(Back(book), kStatusOk) << report.failureReason;
    ASSERT_EQ(report.respelled.count, 1u);
    EXPECT_EQ(report.respelled.first[0].before, "007");
    EXPECT_EQ(report.respelled.first[0].now, "7");
    EXPECT_NE(CellsOf(Out()).find("C5=7@5003"), std::string::npos);

    XlsxToPdbOptions restore;
    restore.sheet.restoreSpellings = true;
    ASSERT_EQ(Back(book, restore), kStatusOk);
    EXPECT_NE(CellsOf(Out()).find("C5=007@5003"), std::string::npos);

    // A text typed over the text is an edit, whatever its value: never a respelling.
    WriteFileBytes(book, Edited(content,
                                Rows({{{"A1", "Item"}, {"B1", "Jan"}},
                                      {{"A2", "Rent"}, {"B2", "800"}},
                                      {{"A3", "Food"}, {"B3", "312.50"}},
                                      {{"A4", "Travel"}, {"B4", "45"}}}) +
                                    "<row r=\"5\">" + Inline("C5", "7") + "</row>",
                                scratch.path()));
    // The same option as before and the same character in the cell. Only the type of the cell
    // differs, and that is enough to keep the typed 7.
    ASSERT_EQ(Back(book, restore), kStatusOk) << report.failureReason;
    EXPECT_EQ(report.respelled.count, 0u);
    EXPECT_NE(CellsOf(Out()).find("C5=7@5003"), std::string::npos);
}

// The rows of SmallSheet's worksheet as to-xlsx writes them.
std::string SmallSheetRows() {
    // Nine of the ten cells; the empty text A5 has no cell here.
    return Rows({{{"A1", "Item"}, {"B1", "Jan"}},
                 {{"A2", "Rent"}, {"B2", "800"}},
                 {{"A3", "Food"}, {"B3", "312.50"}},
                 {{"A4", "Travel"}, {"B4", "45"}},
                 {{"C5", "007"}}});
}

// With a second worksheet in the book, the sheet is the worksheet that holds the texts listed
// there, and neither its position nor a few shared texts mislead the choice. Two worksheets with
// those texts, or none, are refused with both names in the reason, rather than settled by a guess.
TEST_F(XlsxToPdb, TheSheetIsTheWorksheetThatHoldsTheCellsTheSecondWorksheetLists) {
    const NamedSheet content = SmallSheet();
    WriteFileBytes(dir.File("written.xlsx"), Edited(content, SmallSheetRows(), scratch.path()));
    ASSERT_EQ(Back(dir.File("written.xlsx")), kStatusOk) << report.failureReason;
    // The result without other worksheets, which the cases that succeed must match byte for byte.
    const std::string original = Out();
    // The note names the sheet, the second worksheet and the number of worksheets in the book. The
    // cases that use it have a worksheet in front of Budget, so the note does not end in "first"
    // as it does in other tests, where the sheet comes first.
    auto notes = [](size_t worksheets) {
        return "worksheets Budget [Tabrel sheet data] " + std::to_string(worksheets) + "\n";
    };
    // Two of the nine texts in the sheet: enough to make a worksheet resemble it, too few to make
    // it a rival.
    const std::string someTexts = Rows({{{"A1", "Item"}, {"B1", "Jan"}}});
    struct Case {
        const char* what;
        Worksheets before;
        Worksheets after;
        std::string sheetData = SmallSheetRows();
        std::string failure = "";  // a part of the reason; "" for the sheet back as it was
    };
    const std::vector<Case> cases = {
        {"an empty worksheet in front", {{"Sheet2", ""}}, {}},
        {"a worksheet in front holding one of the texts", {{"Notes", someTexts}}, {}},
        {"worksheets in front and at the end", {{"Sheet2", ""}}, {{"Sheet3", someTexts}}},
        {"a copy of the sheet",
         {},
         {{"Budget_2", SmallSheetRows()}},
         SmallSheetRows(),
         "the worksheets \"Budget\" and \"Budget_2\" each hold many of the texts that \"Tabrel "
         "sheet data\" lists for the sheet, so that any of them may be the sheet (a copy of "
         "it?): move those that are not the sheet into another workbook and convert again"},
        {"no worksheet with the texts",
         {{"Sheet2", ""}},
         {},
         Rows({{{"A1", "new"}}}),
         "none of the worksheets \"Sheet2\" and \"Budget\" holds any of the texts that "
         "\"Tabrel sheet data\" lists for the sheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string book = dir.File("sheets.xlsx");
        WriteFileBytes(book, Edited(content, c.sheetData, scratch.path(), c.before, c.after));
        // These bytes are no database. A conversion that fails must leave them, and one that
        // succeeds replaces them.
        WriteFileBytes(dir.File("out.pdb"), "kept");
        const ConvStatus status = Back(book);
        if (c.failure.empty()) {
            ASSERT_EQ(status, kStatusOk) << report.failureReason;
            EXPECT_EQ(Out(), original);
            // The 2 stands for Budget and the second worksheet, to which the case's other
            // worksheets are added.
            EXPECT_EQ(Notes(), notes(2 + c.before.size() + c.after.size()));
        } else {
            EXPECT_EQ(status, kStatusWorkbookRefused);
            EXPECT_NE(report.failureReason.find(c.failure), std::string::npos)
                << report.failureReason;
            EXPECT_EQ(Out(), "kept");
        }
    }
    // A sheet without texts is the worksheet of its name.
    NamedSheet empty;
    // Without cells the second worksheet lists no texts to look for, and the choice falls back on
    // the name. Sheet2 has two texts and stands first, yet Blank is taken, hence 0 cells. With a
    // second worksheet named Blank the name no longer decides, and the conversion is refused.
    empty.name = "Blank";
    WriteFileBytes(dir.File("empty.xlsx"),
                   Edited(empty, "", scratch.path(), {{"Sheet2", someTexts}}));
    ASSERT_EQ(Back(dir.File("empty.xlsx")), kStatusOk) << report.failureReason;
    EXPECT_EQ(report.cells, 0u);
    WriteFileBytes(dir.File("empty.xlsx"),
                   Edited(empty, "", scratch.path(), {{"Sheet2", someTexts}}, {{"Blank", ""}}));
    EXPECT_EQ(Back(dir.File("empty.xlsx")), kStatusWorkbookRefused);
    EXPECT_NE(report.failureReason.find("may each be the sheet, which had no texts"),
              std::string::npos)
        << report.failureReason;
}

// A worksheet as cells, written as .xlsx (inline texts) or as .ods (a table) alike.
struct CellsSheet {
    std::string name;
    std::vector<WorkbookCell> cells;  // by row, then column
};

// Enough for the text of an element. AsOds also puts a worksheet's name into an attribute this
// way, and a double quote is not replaced, so the names used must not hold one.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '<' ? "&lt;" : c == '&' ? "&amp;" : std::string(1, c);
    }
    return out;
}

// Leaves the position to the references: each cell carries its own, so gaps between rows and
// columns need nothing written. The cells of a row must come by column, as they are appended in
// the order given.
std::string AsXlsx(const std::vector<CellsSheet>& sheets) {
    Worksheets worksheets;
    for (const CellsSheet& sheet : sheets) {
        std::map<int, std::string> rows;
        for (const WorkbookCell& cell : sheet.cells) {
            rows[cell.row] += Inline(CellName(cell.row, cell.column), Escaped(cell.text));
        }
        std::string data;
        for (const auto& [row, cells] : rows) {
            data += "<row r=\"" + std::to_string(row) + "\">" + cells + "</row>";
        }
        worksheets.emplace_back(sheet.name, data);
    }
    return MakeBook(worksheets);
}

// The same cells without references. A table gives a cell its place only by what stands before it,
// so the gaps between rows and between columns have to be written out as empty ones.
std::string AsOds(const std::vector<CellsSheet>& sheets) {
    std::string tables;
    for (const CellsSheet& sheet : sheets) {
        std::map<int, std::map<int, std::string>> rows;
        for (const WorkbookCell& cell : sheet.cells) {
            rows[cell.row][cell.column] = cell.text;
        }
        tables += "<table:table table:name=\"" + Escaped(sheet.name) + "\">";
        // The first row that is not yet written. With cells in rows 1 and 300, next is 2 when row
        // 300 is reached, and one row repeated 300 - 2 = 298 times stands for the rows 2 to 299.
        int next = 1;
        for (const auto& [row, cells] : rows) {
            if (row > next) {
                tables += "<table:table-row table:number-rows-repeated=\"" +
                          std::to_string(row - next) + "\"><table:table-cell/></table:table-row>";
            }
            tables += "<table:table-row>";
            // The next free column of the row, counted in the same way: a row whose first cell is
            // C gets two empty cells before it.
            int column = 1;
            for (const auto& [at, text] : cells) {
                for (; column < at; ++column) {
                    tables += "<table:table-cell/>";
                }
                tables += "<table:table-cell office:value-type=\"string\"><text:p>" +
                          Escaped(text) + "</text:p></table:table-cell>";
                ++column;
            }
            tables += "</table:table-row>";
            next = row + 1;
        }
        tables += "</table:table>";
    }
    return testing::MakeOds(tables);
}

// Several worksheets that may be the sheet, in either form: the sheet is found wherever it
// stands and whatever it is called, the others' cells that no sheet holds do not matter, and
// the sheet's own first problem and the refusal of copies are told as they were, the .ods
// giving what the .xlsx gives.
TEST_F(XlsxToPdb, SeveralWorksheetsThatMayBeTheSheetGiveTheSameChoiceInEitherForm) {
    // Makes the cells of the sheet and of the second worksheet once, from a workbook of
    // SmallSheet, and then writes each case in both forms. The .xlsx is held against the expected
    // outcome and the .ods against the .xlsx, so a difference between the two readers shows up
    // even where the reason is only compared in part.
    const NamedSheet content = SmallSheet();
    WriteFileBytes(dir.File("written.xlsx"), Edited(content, SmallSheetRows(), scratch.path()));
    ASSERT_EQ(Back(dir.File("written.xlsx")), kStatusOk) << report.failureReason;
    const std::string original = Out();
    Workbook ours;
    WorkbookProblem problem;
    ASSERT_TRUE(
        ReadWorkbook(ReadFileBytes(dir.File("written.xlsx")), kExtrasSheetName, ours, problem))
        << problem.reason;
    const CellsSheet data{std::string(kExtrasSheetName), ours.extras.cells};
    const std::vector<WorkbookCell> sheet = ours.sheet.cells;
    std::vector<WorkbookCell> tooLong = sheet;
    // D6 gets one character more than a cell holds. The worksheet is still recognised by its other
    // texts, and the refusal must then name it under its new name.
    tooLong.push_back({6, 4, std::string(kMaxCellTextLength + 1, 'x')});
    // Row 300 lies below the last row a sheet can have. In the worksheet that is taken for the
    // sheet such a cell would be refused; in any other one it must not stop the conversion.
    const std::vector<WorkbookCell> someTexts = {{1, 1, "Item"}, {1, 2, "Jan"}, {300, 1, "far"}};
    struct Case {
        const char* what;
        std::vector<CellsSheet> sheets;
        ConvStatus status;
        std::string reason;  // the whole reason; "" with the sheet back as it was
    };
    // In the first case the worksheet with the sheet's old name stands first and has two of its
    // texts, but the renamed one has them all and is taken. The result equals the original, so the
    // database's name comes from the second worksheet and not from the tab. In the second case the
    // second worksheet stands before the sheet it describes.
    const std::vector<Case> cases = {
        {"the sheet renamed, behind a worksheet of its old name",
         {{"Budget", someTexts}, {"Renamed", sheet}, data},
         kStatusOk,
         ""},
        {"the sheet between others, after the second worksheet",
         {data, {"Sheet2", {}}, {"Budget", sheet}, {"Sheet3", someTexts}},
         kStatusOk,
         ""},
        {"the sheet renamed holds a text too long",
         {{"Budget", someTexts}, {"Renamed", tooLong}, data},
         kStatusCellTextTooLong,
         "Renamed!D6: the text holds more than 4095 characters, the most a cell holds"},
        {"a copy of the sheet",
         {{"Budget", sheet}, {"Sheet3", someTexts}, data, {"Budget_2", sheet}},
         kStatusWorkbookRefused,
         "the worksheets \"Budget\" and \"Budget_2\" each hold many of the texts that \"Tabrel "
         "sheet data\" lists for the sheet, so that any of them may be the sheet (a copy of "
         "it?): move those that are not the sheet into another workbook and convert again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string xlsx = dir.File("sheets.xlsx");
        WriteFileBytes(xlsx, AsXlsx(c.sheets));
        WriteFileBytes(dir.File("out.pdb"), "kept");
        ASSERT_EQ(Back(xlsx), c.status) << report.failureReason;
        const std::string fromXlsx = Out();
        const std::string xlsxReason = report.failureReason;
        const std::string xlsxNotes = Notes();
        if (c.reason.empty()) {
            EXPECT_EQ(fromXlsx, original);
        } else {
            // Compares the beginning of the reason with the whole of the expected text, so
            // anything that follows it is left open.
            EXPECT_EQ(report.failureReason.substr(0, c.reason.size()), c.reason);
            EXPECT_EQ(fromXlsx, "kept");
        }
        const std::string ods = dir.File("sheets.ods");
        WriteFileBytes(ods, AsOds(c.sheets));
        // Put back before the second conversion. Otherwise out.pdb would still hold the result of
        // the .xlsx, and the comparison would succeed even if the .ods had written nothing.
        WriteFileBytes(dir.File("out.pdb"), "kept");
        EXPECT_EQ(Back(ods), c.status) << report.failureReason;
        EXPECT_EQ(Out(), fromXlsx);
        EXPECT_EQ(report.failureReason, xlsxReason);
        EXPECT_EQ(Notes(), xlsxNotes);
    }
}

// No worksheet here has the name of the second one, so the first is the sheet and the rest takes
// defaults: the attribute 3840 and the name "out", from out.pdb. The second half gives an earlier
// database through keep, which supplies the attributes and entries instead.
TEST_F(XlsxToPdb, AWorkbookMadeElsewhereTakesTheDefaultsOrAnEarlierDatabase) {
    const std::string book = dir.File("elsewhere.xlsx");
    WriteFileBytes(book, MakeBook({{"Data", "<row r=\"1\">" + Inline("A1", "Item") +
                                                "<c r=\"B1\" s=\"2\"><v>0.15</v></c>"
                                                "<c r=\"C1\" t=\"b\"><v>1</v></c>"
                                                "<c r=\"D1\" t=\"e\"><v>#DIV/0!</v></c>"
                                                "<c r=\"E1\" s=\"1\"><v>46381</v></c></row>"},
                                   {"Notes", ""}},
                                  "", kStyles));
    // Values come in as the file stores them and not as a spreadsheet shows them: 0.15 for a
    // percentage and 46381 for a date. That is why each such cell gets a note, while the plain
    // text in A1 gets none.
    ASSERT_EQ(Back(book), kStatusOk) << report.failureReason;
    EXPECT_EQ(CellsOf(Out()),
              "A1=Item@3840;B1=0.15@3840;C1=TRUE@3840;D1=#DIV/0!@3840;E1=46381@3840");
    CheckedSheetDb read;
    ASSERT_EQ(CheckWrittenSheetDb(Out(), &read), "");
    EXPECT_EQ(read.name, "out");
    EXPECT_EQ(Notes(),
              "worksheets Data [Tabrel sheet data] 2 first\n"
              "no extras [Tabrel sheet data]\n"
              "percentage Data!B1 \"0.15\"\n"
              "truth value Data!C1 \"TRUE\"\n"
              "error value Data!D1 \"#DIV/0!\"\n"
              "date Data!E1 \"46381\"\n");

    // Stands for an earlier database with one cell, A1, whose text is the same as in the workbook;
    // its attribute 42 therefore stays with the cell. The options only point to it, so it has to
    // live until the conversion is done.
    SheetExtras keep;
    keep.attributes.at(1, 1) = 42;
    AppendRecord1Entry(keep.record1Body, 9, 9);
    keep.cells.push_back({1, 1, "Item"});
    XlsxToPdbOptions options;
    options.sheet.keep = &keep;
    options.sheet.databaseName = "Named";
    ASSERT_EQ(Back(book, options), kStatusOk) << report.failureReason;
    ASSERT_EQ(CheckWrittenSheetDb(Out(), &read), "");
    // The name given in the options wins over the one from the file's path.
    EXPECT_EQ(read.name, "Named");
    EXPECT_EQ(read.cells.front().attribute, 42);
    EXPECT_EQ(read.record1, (std::vector<testing::CheckedEntry>{{9, 9}}));
    // The note about the lacking second worksheet is left out when an earlier database takes its
    // place.
    EXPECT_EQ(Notes().find("no extras"), std::string::npos);
}

// Changes one value in an otherwise good second worksheet and expects an error that names the
// cell. The defaults would be the wrong answer here: they are for a book that has no such
// worksheet, and taking them would drop the data without a word.
TEST_F(XlsxToPdb, ADamagedSecondWorksheetIsAnErrorNamingItsCell) {
    const NamedSheet content = SmallSheet();
    const std::string good = Edited(content, "", scratch.path());
    struct Case {
        const char* what;
        std::string from;
        std::string to;
        std::string reason;
    };
    // The pieces to replace are XML as Inline writes it, so they depend on its exact form. The
    // second includes the cell's reference, which makes sure that the 77 of B3 is the one hit.
    // -500 is a proper number and fails only by its range.
    const std::vector<Case> cases = {
        {"another format", "tabrel-sheet-data 1", "tabrel-sheet-data 9",
         "Tabrel sheet data!B1: \"tabrel-sheet-data 1\" is missing here"},
        {"a sheet number that is none",
         "<c r=\"B3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">77",
         "<c r=\"B3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">7x7",
         "Tabrel sheet data!B3: \"7x7\" is not a number"},
        {"a record-1 value out of range", "<t xml:space=\"preserve\">-5<",
         "<t xml:space=\"preserve\">-500<",
         "Tabrel sheet data!B5: \"-500\" is not a number from "
         "-128 to 127"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second worksheet is sheet2.xml, stored as the test made it.
        Workbook parsed;
        WorkbookProblem problem;
        ASSERT_TRUE(ReadWorkbook(good, kExtrasSheetName, parsed, problem));
        // Writes the cells of the second worksheet out again as XML, row by row, so that the
        // replacement can be made in plain text before the archive is built.
        std::string data2;
        std::map<int, std::string> rows;
        for (const WorkbookCell& cell : parsed.extras.cells) {
            rows[cell.row] += Inline(CellName(cell.row, cell.column), cell.text);
        }
        for (const auto& [row, cells] : rows) {
            data2 += "<row r=\"" + std::to_string(row) + "\">" + cells + "</row>";
        }
        const size_t at = data2.find(c.from);
        // If the piece is not found, nothing would be damaged and the case would test an intact
        // workbook; the test stops here instead.
        ASSERT_NE(at, std::string::npos);
        data2.replace(at, c.from.size(), c.to);
        const std::string book = dir.File("damaged.xlsx");
        // The sheet itself is empty, so the only thing left to refuse is the second worksheet.
        WriteFileBytes(book, MakeBook({{"Budget", ""}, {std::string(kExtrasSheetName), data2}}));
        WriteFileBytes(dir.File("out.pdb"), "before");
        EXPECT_EQ(Back(book), kStatusWorkbookRefused);
        EXPECT_NE(report.failureReason.find(c.reason), std::string::npos) << report.failureReason;
        EXPECT_EQ(Out(), "before");
    }
}

// Three failures at different points: a cell that cannot be converted, an output that is the
// input, and an input that does not exist. After each, the files must be as they were.
TEST_F(XlsxToPdb, AFailureLeavesTheTargetAndTheInputIsNeverTheOutput) {
    const std::string book = dir.File("bad.xlsx");
    WriteFileBytes(book, OneSheet("<row r=\"9\">" + Inline("B9", "\xE4\xB8\xAD") + "</row>"));
    WriteFileBytes(dir.File("out.pdb"), "before");
    EXPECT_EQ(Back(book), kStatusWorkbookRefused);
    EXPECT_EQ(report.failureCell.row, 9);
    EXPECT_EQ(report.failureCell.column, 2);
    EXPECT_EQ(Out(), "before");
    // The directory holds the two files of the test and nothing else, so a failed conversion
    // leaves no temporary file behind.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bad.xlsx", "out.pdb"}));

    WriteFileBytes(book, OneSheet("<row r=\"1\">" + Inline("A1", "a") + "</row>"));
    const std::string before = ReadFileBytes(book);
    // Writing over the workbook would destroy the only copy of the input, so the call is refused
    // and the file's bytes are compared afterwards.
    EXPECT_EQ(ConvertXlsxToPdb(book.c_str(), book.c_str(), &report), kStatusPdbCannotCreate);
    EXPECT_EQ(report.failureReason, kOutputIsInput);
    EXPECT_EQ(ReadFileBytes(book), before);

    EXPECT_EQ(
        ConvertXlsxToPdb(dir.File("missing.xlsx").c_str(), dir.File("out.pdb").c_str(), &report),
        kStatusWorkbookRefused);
    EXPECT_FALSE(report.failureReason.empty());
    // Trying to read a file that is not there must not create it.
    EXPECT_FALSE(FileExists(dir.File("missing.xlsx")));
}

// ---- Workbooks as LibreOffice and Gnumeric save them (tests/data/xlsx/make-fixtures.py) ----

// What differs between two databases' cells, "A3 Food@3840 -> Groceries@3840"; "other" when
// anything else differs.
std::string CellChanges(const std::string& before, const std::string& after) {
    CheckedSheetDb a;
    CheckedSheetDb b;
    EXPECT_EQ(CheckWrittenSheetDb(before, &a), "");
    EXPECT_EQ(CheckWrittenSheetDb(after, &b), "");
    std::string out;
    // Compares everything besides the cells. The bytes 14 and 15 of the sheet's body are passed
    // over, so a difference there is not told.
    if (a.name != b.name || a.record1 != b.record1 || a.record2 != b.record2 ||
        !std::equal(a.sheetBody.begin(), a.sheetBody.begin() + 14, b.sheetBody.begin()) ||
        !std::equal(a.sheetBody.begin() + 16, a.sheetBody.end(), b.sheetBody.begin() + 16)) {
        out = "other;";
    }
    std::map<std::pair<int, int>, std::string> cells;
    for (const CheckedCell& cell : a.cells) {
        cells[{cell.row, cell.column}] = cell.text + "@" + std::to_string(cell.attribute);
    }
    std::map<std::pair<int, int>, std::string> now;
    for (const CheckedCell& cell : b.cells) {
        now[{cell.row, cell.column}] = cell.text + "@" + std::to_string(cell.attribute);
    }
    // Adds the places that only the later database has, with an empty text; emplace leaves the
    // places already there alone. The loop below then meets each place of either database once.
    for (const auto& [place, text] : now) {
        cells.emplace(place, "");
    }
    for (const auto& [place, text] : cells) {
        // A place that is gone from the later database gives an empty string. A new cell therefore
        // reads "A7  -> 1234.5@3840", with nothing before the arrow, and a cleared one ends at the
        // arrow.
        const std::string later = now.count(place) ? now[place] : "";
        if (later != text) {
            out += CellName(place.first, place.second) + " " + text + " -> " + later + ";";
        }
    }
    return out;
}

TEST_F(XlsxToPdb, WorkbooksSavedBySpreadsheetsComeBackWithOnlyTheirEdits) {
    // The database made from the CSV file is the reference: each fixture is converted and compared
    // with it, cell by cell.
    const std::string budget = dir.File("budget.pdb");
    ASSERT_EQ(ConvertCsvToPdb(TABREL_TEST_DATA_DIR "/../../examples/budget.csv", budget.c_str(),
                              Separators{',', '.'}),
              kStatusOk);
    // The row 7 typed in two different spreadsheets, which must give the same cells. Of these the
    // date, the percentage and the boolean also get a note; the plain number and the two formulas
    // get none.
    const std::string typed =
        "A7  -> 1234.5@3840;B7  -> 46381@3840;C7  -> 0.15@3840;D7  -> TRUE@3840;"
        "E7  -> =1/0@3840;F7  -> =B2*2@3840;";
    const std::string typedNotes =
        "date budget!B7 \"46381\"\npercentage budget!C7 \"0.15\"\ntruth value budget!D7 \"TRUE\"\n";
    struct Case {
        const char* fixture;
        std::string changes;
        std::string notes;
        std::vector<MovedLines> moved = {};  // the rows reported moved
    };
    // An empty string of changes means that opening and saving in another program altered nothing
    // in the database. CellChanges compares by place, so the inserted row shows as a change in
    // each cell from row 3 on. The formulas come back with the text they had before the move: D4
    // holds =B3+C3, as D3 did.
    const std::vector<Case> cases = {
        {"budget.xlsx", "", ""},
        {"gnumeric-resaved.xlsx", "", ""},
        {"lo-changed-text.xlsx", "A3 Food@3840 -> Groceries@3840;", ""},
        {"lo-rich-text.xlsx", "A1 Item@3840 -> Items here@3840;", ""},
        {"lo-typed.xlsx", typed, typedNotes},
        {"gnumeric-typed.xlsx", typed, typedNotes},
        {"lo-sheets.xlsx", "", "worksheets budget [Tabrel sheet data] 3 first\n"},
        {"lo-inserted-row.xlsx",
         "A3 Food@3840 -> Fuel@3840;B3 312.50@3840 -> ;C3 298.75@3840 -> ;D3 =B3+C3@3840 -> ;"
         "A4 Travel, local@3840 -> Food@3840;B4 45@3840 -> 312.50@3840;C4 60.5@3840 -> "
         "298.75@3840;D4 =B4+C4@3840 -> =B3+C3@3840;A5 Sum@3840 -> Travel, local@3840;B5 "
         "=SUM(B2:B4)@3840 -> 45@3840;C5 =SUM(C2:C4)@3840 -> 60.5@3840;D5 =SUM(D2:D4)@3840 -> "
         "=B4+C4@3840;A6  -> Sum@3840;B6  -> =SUM(B2:B4)@3840;C6  -> =SUM(C2:C4)@3840;D6  -> "
         "=SUM(D2:D4)@3840;",
         "",
         {{4, 6, 3, false}}},
        {"lo-sheet-before.xlsx", "", "worksheets budget [Tabrel sheet data] 3\n"},
        {"openpyxl-sheet-before.xlsx", "", "worksheets budget [Tabrel sheet data] 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ASSERT_EQ(Back(std::string(TABREL_TEST_DATA_DIR "/xlsx/") + c.fixture), kStatusOk)
            << report.failureReason;
        EXPECT_EQ(Notes(), c.notes);
        EXPECT_EQ(report.moves.rows, c.moved);
        EXPECT_EQ(CellChanges(ReadFileBytes(budget), Out()), c.changes);
    }
}

TEST_F(XlsxToPdb, ACopyOfTheSheetIsAnErrorNamingBothWorksheets) {
    // Any bytes will do, since they are only compared with themselves after the refusal.
    WriteFileBytes(dir.File("out.pdb"), "kept");
    EXPECT_EQ(Back(TABREL_TEST_DATA_DIR "/xlsx/lo-sheet-copied.xlsx"), kStatusWorkbookRefused);
    EXPECT_NE(report.failureReason.find("the worksheets \"budget\" and \"budget_2\" each hold"),
              std::string::npos)
        << report.failureReason;
    EXPECT_EQ(Out(), "kept");
}

// The cells of a kind of change, "B1 D3".
std::string CellsOfKind(const ConversionReport& report, TextRewrite kind) {
    // The report keeps one list for each kind of change, at the index that is the enum's value.
    std::string cells;
    for (const CellRef& cell : report.rewrittenTexts[static_cast<size_t>(kind)].first) {
        cells += (cells.empty() ? "" : " ") + CellName(cell.row, cell.column);
    }
    return cells;
}

// Some programs alter a text when they merely save it: they change line ends, drop control
// characters or undo escapes. Such a change is taken back and reported under its kind, while a
// text that someone typed stays. The untouched workbook gives the database that the others are
// compared with.
TEST_F(XlsxToPdb, TextsThatSpreadsheetsChangedOnTheirOwnComeBackAsTheDatabaseHeldThem) {
    const std::string fixtures = TABREL_TEST_DATA_DIR "/xlsx/";
    ASSERT_EQ(Back(fixtures + "rewrites.xlsx"), kStatusOk) << report.failureReason;
    const std::string original = Out();
    // The original already gives this note, so each of the other conversions has to give it too,
    // and nothing besides.
    const std::string bitNote = "sheet bit 234883072\n";
    EXPECT_EQ(Notes(), bitNote);
    using enum TextRewrite;
    struct Case {
        const char* fixture;
        TextRewrite kind;
        std::string cells;    // of that kind; none of another
        std::string changes;  // CellChanges: the edits kept
    };
    // In the last case B1 held one of the texts whose line ends are known to change, but something
    // else was typed there. It is therefore missing from the cells reported, D3 alone is left, and
    // the typed text is kept with the attribute 3856 that the cell had.
    const std::vector<Case> cases = {
        {"lo-rewrites.xlsx", kLineEnds, "B1 D3", ""},
        {"gnumeric-rewrites.xlsx", kControlsDropped, "D1 A3", ""},
        {"openpyxl-rewrites.xlsx", kEscapesUndone, "A2 B2 C2", ""},
        {"pandas-rewrites.xlsx", kEscapesUndone, "A2 B2 C2", ""},
        // Typed over texts: "typed" over the CR LF text of B1 and "7" over "007" are edits.
        {"lo-text-over-text.xlsx", kLineEnds, "D3",
         "B1 a\r\nb@3856 -> typed@3856;D2 007@3842 -> 7@3842;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        XlsxToPdbOptions restore;
        restore.sheet.restoreSpellings = true;
        ASSERT_EQ(Back(fixtures + c.fixture, restore), kStatusOk) << report.failureReason;
        EXPECT_EQ(CellChanges(original, Out()), c.changes);
        // Goes through the other kinds as well, so that a change reported under two kinds, or
        // under the wrong one, makes the test fail.
        for (size_t kind = 0; kind < kTextRewriteKinds; ++kind) {
            EXPECT_EQ(CellsOfKind(report, static_cast<TextRewrite>(kind)),
                      static_cast<TextRewrite>(kind) == c.kind ? c.cells : "")
                << kind;
        }
        // The 7 typed over "007" is a text and so counts as an edit, even though restoreSpellings
        // is set.
        EXPECT_EQ(report.respelled.count, 0u);
        EXPECT_EQ(Notes(), bitNote);
    }
    // With an earlier database in place of the second worksheet, the known changes alone are
    // told from edits.
    WriteFileBytes(dir.File("original.pdb"), original);
    SheetExtras keep;
    ASSERT_EQ(ReadSheetExtras(dir.File("original.pdb").c_str(), keep), kStatusOk);
    // restoreSpellings is not set here; the changed line ends are recognised without it.
    XlsxToPdbOptions keeping;
    keeping.sheet.keep = &keep;
    ASSERT_EQ(Back(fixtures + "lo-rewrites.xlsx", keeping), kStatusOk) << report.failureReason;
    EXPECT_EQ(CellsOfKind(report, kLineEnds), "B1 D3");
}

// The fixtures edited from stock.xlsx, whose cell (r, c) has the attribute 3840 + 16 r + c:
// rows and columns that a spreadsheet moved come back with each cell's attribute, as the cells
// as "A3=text<-A2" show (the cell whose attribute it took; "new" for the default).
TEST_F(XlsxToPdb, RowsAndColumnsThatASpreadsheetMovedKeepEachCellsAttribute) {
    // Takes the attribute apart again. A3 has 3840 + 16 * 3 + 1 = 3889; less the default that is
    // 49, and 49 / 16 = 3 with the remainder 1 gives row 3, column 1. This works for columns below
    // 16. A difference of 0 is the default attribute and belongs to no earlier cell, hence "new".
    auto cellsAndOrigins = [](const std::string& db) {
        CheckedSheetDb read;
        EXPECT_EQ(CheckWrittenSheetDb(db, &read), "");
        std::string out;
        for (const CheckedCell& cell : read.cells) {
            const int origin = cell.attribute - kDefaultCellAttribute;
            out += (out.empty() ? "" : " ") + CellName(cell.row, cell.column) + "=" + cell.text +
                   "<-" + (origin == 0 ? "new" : CellName(origin / 16, origin % 16));
        }
        return out;
    };
    const std::string top =
        "A1=Item<-A1 B1=Qty<-B1 C1=Price<-C1 D1=Total<-D1 A2=Nails<-A2 B2=007<-B2 C2=0.10<-C2 "
        "D2==B2*C2<-D2 ";
    // Begins at the "=" and leaves out the place, so that the cases with copied rows can put " A8"
    // in front of it.
    const std::string nails = "=Nails<-A2 B8=007<-B2 C8=0.10<-C2 D8==B2*C2<-D2";
    const std::string screws = "A3=Screws<-A3 B3=12<-B3 C3=0.05<-C3 D3==B3*C3<-D3 ";
    const std::string bolts = "A4=Bolts<-A4 B4=3<-B4 C4=0.25<-C4 D4==B4*C4<-D4 ";
    const std::string below = "A5=Glue<-A5 A6=Sum<-A6 B6==SUM(B2:B4)<-B6 D6==SUM(D2:D4)<-D6";
    struct Case {
        const char* fixture;
        std::string cells;
        std::vector<MovedLines> rows;
        std::vector<MovedLines> columns;
    };
    // The last value of a move tells a copy from a move: {8, 9, 2, true} says that the rows 8 and
    // 9 are copies of 2 and 3, which are still in place. Sorting gives two moves, since row 2 was
    // row 4 and the rows 3 and 4 were 2 and 3. A moved formula keeps the text it had, as in
    // "D3==B2*C2<-D2". In the inserted column only C2 has a text, and it takes the default
    // attribute.
    const std::vector<Case> cases = {
        {"stock.xlsx", top + screws + bolts + below, {}, {}},
        {"lo-stock-deleted-row.xlsx",
         top + "A3=Bolts<-A4 B3=3<-B4 C3=0.25<-C4 D3==B4*C4<-D4 A4=Glue<-A5 A5=Sum<-A6 "
               "B5==SUM(B2:B4)<-B6 D5==SUM(D2:D4)<-D6",
         {{3, 5, 4, false}},
         {}},
        {"lo-stock-sorted.xlsx",
         "A1=Item<-A1 B1=Qty<-B1 C1=Price<-C1 D1=Total<-D1 A2=Bolts<-A4 B2=3<-B4 C2=0.25<-C4 "
         "D2==B4*C4<-D4 A3=Nails<-A2 B3=007<-B2 C3=0.10<-C2 D3==B2*C2<-D2 A4=Screws<-A3 "
         "B4=12<-B3 C4=0.05<-C3 D4==B3*C3<-D3 " +
             below,
         {{2, 2, 4, false}, {3, 4, 2, false}},
         {}},
        // Nothing was inserted above row 8: the rows there are copies.
        {"lo-stock-copied-rows.xlsx",
         top + screws + bolts + below + " A8" + nails +
             " A9=Screws<-A3 B9=12<-B3 C9=0.05<-C3 D9==B3*C3<-D3",
         {{8, 9, 2, true}},
         {}},
        {"py-stock-copied-row.xlsx",
         top + screws + bolts + below + " A8" + nails,
         {{8, 8, 2, true}},
         {}},
        {"lo-stock-inserted-column.xlsx",
         "A1=Item<-A1 B1=Qty<-B1 D1=Price<-C1 E1=Total<-D1 A2=Nails<-A2 B2=007<-B2 C2=box<-new "
         "D2=0.10<-C2 E2==B2*C2<-D2 A3=Screws<-A3 B3=12<-B3 D3=0.05<-C3 E3==B3*C3<-D3 "
         "A4=Bolts<-A4 B4=3<-B4 D4=0.25<-C4 E4==B4*C4<-D4 A5=Glue<-A5 A6=Sum<-A6 "
         "B6==SUM(B2:B4)<-B6 E6==SUM(D2:D4)<-D6",
         {},
         {{4, 5, 3, false}}},
        {"lo-stock-deleted-column.xlsx",
         "A1=Item<-A1 B1=Price<-C1 C1=Total<-D1 A2=Nails<-A2 B2=0.10<-C2 C2==B2*C2<-D2 "
         "A3=Screws<-A3 B3=0.05<-C3 C3==B3*C3<-D3 A4=Bolts<-A4 B4=0.25<-C4 C4==B4*C4<-D4 "
         "A5=Glue<-A5 A6=Sum<-A6 C6==SUM(D2:D4)<-D6",
         {},
         {{2, 3, 3, false}}},
        // The one-cell row 5 moved down with the row below it.
        {"lo-stock-one-cell-row.xlsx",
         top + screws + bolts + "A6=Glue<-A5 A7=Sum<-A6 B7==SUM(B2:B4)<-B6 D7==SUM(D2:D4)<-D6",
         {{6, 7, 5, false}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ASSERT_EQ(Back(std::string(TABREL_TEST_DATA_DIR "/xlsx/") + c.fixture), kStatusOk)
            << report.failureReason;
        EXPECT_EQ(cellsAndOrigins(Out()), c.cells);
        EXPECT_EQ(report.moves.rows, c.rows);
        EXPECT_EQ(report.moves.columns, c.columns);
        // No row or column was left without a decision, and no formula was taken for replaced by
        // its value.
        EXPECT_EQ(report.moves.undecided.count, 0u);
        EXPECT_EQ(report.formulaValueCount, 0u);
    }
}

// openpyxl's insert_cols(3) on the budget workbook: the cells from column C on stand one
// column further right, and are compared with the cells they were.
TEST_F(XlsxToPdb, AColumnInsertedByOpenpyxlIsRecognised) {
    ASSERT_EQ(Back(TABREL_TEST_DATA_DIR "/xlsx/py-budget-inserted-column.xlsx"), kStatusOk)
        << report.failureReason;
    // The columns 4 and 5 were 3 and 4. Had the shift been missed, the cells would have been
    // compared with their new neighbours' earlier texts, and the counts below could show formulas
    // or spellings as changed that were not.
    EXPECT_EQ(report.moves.columns, (std::vector<MovedLines>{{4, 5, 3, false}}));
    EXPECT_TRUE(report.moves.rows.empty());
    EXPECT_EQ(report.formulaValueCount, 0u);
    EXPECT_EQ(report.respelled.count, 0u);
}

}  // namespace
}  // namespace tabrel

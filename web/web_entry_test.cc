// The entry layer's edits of a sheet: the CSV file of the edited cells, which to-pdb --keep-from
// turns into the edited database, and the refusals of texts and edit tables.
#include "web/web_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "tests/temp_dir.h"

namespace {

using tabrel::testing::FileExists;
using tabrel::testing::ReadFileBytes;
using tabrel::testing::TempDir;
using tabrel::testing::WriteFileBytes;

struct Edit {
    int row;
    int column;
    std::string text;  // UTF-8
};

void PutLittleEndian(std::string& out, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
}

// The edit table of web_write_edited.
std::string EditTable(const std::vector<Edit>& edits) {
    std::string table;
    PutLittleEndian(table, static_cast<uint32_t>(edits.size()), 4);
    for (const Edit& edit : edits) {
        table.push_back(static_cast<char>(edit.row));
        table.push_back(static_cast<char>(edit.column));
        PutLittleEndian(table, static_cast<uint32_t>(edit.text.size()), 4);
        table += edit.text;
    }
    return table;
}

// Runs tabrel-csv with the page's separators; returns the exit status, standard error in *err.
int Tool(std::vector<std::string> args, std::string* err = nullptr) {
    std::vector<std::string> all = {"--list-separator", ",", "--decimal-symbol", "."};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string_view> views(all.begin(), all.end());
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream errors;
    const int status = tabrel::RunTabrelCsv(views, in, out, errors);
    if (err) {
        *err = errors.str();
    }
    return status;
}

int WriteEdited(const std::string& original, const std::string& table, const std::string& csv) {
    return web_write_edited(original.c_str(), reinterpret_cast<const unsigned char*>(table.data()),
                            table.size(), csv.c_str());
}

class WebEntryEditTest : public ::testing::Test {
protected:
    // A database of a sheet with attributes, sheet numbers and records 1 and 2 of its own.
    void SetUp() override {
        WriteFileBytes(m_dir.File("old.csv"), OldSheet());
        std::string err;
        ASSERT_EQ(Tool({"to-pdb", m_dir.File("old.csv"), original()}, &err), 0) << err;
    }
    std::string original() const { return m_dir.File("Old.pdb"); }

    // The sheet: cells A1, B1, C1 and A2, then lines 255 to 262 as a handheld's CSV file has
    // them: records 2 and 1, the sheet record's numbers and attributes of their own.
    static std::string OldSheet() {
        std::string csv = "\"a\",\"b\",\"=A1*2\"\r\n\"c\"\r\n";
        for (int line = 3; line <= 254; ++line) {
            csv += "\r\n";
        }
        return csv + "=5/0,,=6/0\r\n=1/0,=2/0,=3/0\r\n=44/0\r\n\r\n=7/0,=-9/0,=11/0,\r\n=12/0,\r\n";
    }

    TempDir m_dir;
};

TEST_F(WebEntryEditTest, TheOldSheetHasTheCellsItIsMeantToHave) {
    // The fixture itself: 254 cell lines before the fixed lines, as the reader counts them.
    std::string err;
    ASSERT_EQ(Tool({"to-csv", original(), m_dir.File("back.csv")}, &err), 0) << err;
    EXPECT_EQ(ReadFileBytes(m_dir.File("back.csv")), OldSheet());
}

TEST_F(WebEntryEditTest, TheEditedCellsAreTheCsvFileOfTheCellsAlone) {
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        std::string csv;  // the cells of the edited sheet
    };
    const std::vector<Case> cases = {
        {"no edits", {}, "\"a\",\"b\",\"=A1*2\"\r\n\"c\",,\r\n"},
        {"a text replaced", {{1, 2, "B"}}, "\"a\",\"B\",\"=A1*2\"\r\n\"c\",,\r\n"},
        {"a cell cleared", {{2, 1, ""}}, "\"a\",\"b\",\"=A1*2\"\r\n"},
        {"a new cell further out",
         {{3, 5, "new"}},
         "\"a\",\"b\",\"=A1*2\",,\r\n\"c\",,,,\r\n,,,,\"new\"\r\n"},
        {"line breaks, quotation marks and commas",
         {{1, 1, "two\nlines, \"quoted\""}},
         "\"two\r\nlines, \"\"quoted\"\"\",\"b\",\"=A1*2\"\r\n\"c\",,\r\n"},
        {"UTF-8 typed, Windows-1252 written",
         {{1, 1, "Caf\xC3\xA9 \xE2\x82\xAC"}},
         "\"Caf\xE9 \x80\",\"b\",\"=A1*2\"\r\n\"c\",,\r\n"},
        {"the later edit of a cell counts",
         {{1, 2, "first"}, {1, 2, "second"}},
         "\"a\",\"second\",\"=A1*2\"\r\n\"c\",,\r\n"},
        {"every cell cleared", {{1, 1, ""}, {1, 2, ""}, {1, 3, ""}, {2, 1, ""}}, ""},
        {"the last cell of the sheet",
         {{1, 1, ""}, {1, 2, ""}, {1, 3, ""}, {2, 1, ""}, {254, 254, "end"}},
         [] {
             std::string csv;
             for (int row = 1; row <= 254; ++row) {
                 for (int column = 1; column <= 254; ++column) {
                     csv += row == 254 && column == 254 ? "\"end\"" : "";
                     csv += column < 254 ? "," : "\r\n";
                 }
             }
             return csv;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string csv = m_dir.File("edited.csv");
        ASSERT_EQ(WriteEdited(original(), EditTable(c.edits), csv), 0) << web_messages();
        EXPECT_EQ(ReadFileBytes(csv), c.csv);
    }
}

TEST_F(WebEntryEditTest, ToPdbKeepsTheAttributesNumbersAndRecordsOfTheOriginal) {
    // The edited database against the one from a CSV file of the same cells written by hand:
    // both through to-pdb --keep-from the original, so the edited cells keep their attributes
    // and a new cell gets the default one.
    const std::vector<Edit> edits = {{1, 2, "B"}, {2, 1, ""}, {4, 4, "new"}};
    ASSERT_EQ(WriteEdited(original(), EditTable(edits), m_dir.File("edited.csv")), 0)
        << web_messages();
    WriteFileBytes(m_dir.File("by-hand.csv"), "\"a\",\"B\",\"=A1*2\"\r\n\r\n\r\n,,,\"new\"\r\n");
    // Each written as Sheet.pdb, as the database's name comes from the output's.
    std::string err;
    std::string databases[2];
    const char* const names[2] = {"edited.csv", "by-hand.csv"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Tool({"--keep-from", original(), "to-pdb", m_dir.File(names[i]),
                        m_dir.File("Sheet.pdb")},
                       &err),
                  0)
            << err;
        databases[i] = ReadFileBytes(m_dir.File("Sheet.pdb"));
    }
    EXPECT_EQ(databases[0], databases[1]);
    ASSERT_EQ(Tool({"to-csv", m_dir.File("Sheet.pdb"), m_dir.File("back.csv")}, &err), 0) << err;
    const std::string back = ReadFileBytes(m_dir.File("back.csv"));
    EXPECT_TRUE(back.starts_with("\"a\",\"B\",\"=A1*2\"\r\n\r\n\r\n,,,\"new\"\r\n")) << back;
    // The attribute lines: A1 7, B1 -9 (kept), C1 11; the new D4 3840.
    EXPECT_NE(back.find("=7/0,=-9/0,=11/0,\r\n\r\n\r\n,,,=3840/0,\r\n"), std::string::npos) << back;
    EXPECT_NE(back.find("=5/0,,=6/0\r\n=1/0,=2/0,=3/0\r\n=44/0\r\n"), std::string::npos) << back;
}

TEST_F(WebEntryEditTest, RefusesWhatBreaksTheTableOrTheCell) {
    const std::string good = EditTable({{1, 1, "x"}});
    struct Case {
        const char* name;
        std::string table;
        std::string reason;  // a part of the message
    };
    const std::vector<Case> cases = {
        {"no count", std::string("\1\0", 2), "the edits: no count"},
        {"a head cut off", good.substr(0, 7), "edit 1 is cut off"},
        {"a text cut off", good.substr(0, good.size() - 1), "the text of edit 1 is cut off"},
        {"bytes after the last edit", good + "z", "1 bytes after the last edit"},
        {"a count beyond the edits", EditTable({{1, 1, "x"}}).replace(0, 1, "\2"),
         "edit 2 is cut off"},
        {"row 0", EditTable({{0, 1, "x"}}), "edit 1 is of no cell (row 0, column 1)"},
        {"column 255", EditTable({{1, 255, "x"}}), "edit 1 is of no cell (row 1, column 255)"},
        {"a length beyond the table", std::string("\1\0\0\0\1\1\xFF\xFF\xFF\xFF", 10),
         "the text of edit 1 is cut off"},
        {"a character Windows-1252 lacks", EditTable({{2, 3, "\xC5\x91"}}),
         "C2: U+0151 has no Windows-1252 form"},
        {"too long a text", EditTable({{1, 1, std::string(4096, 'x')}}),
         "A1: 4096 characters, more than the 4095 a cell holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string csv = m_dir.File("edited.csv");
        EXPECT_EQ(WriteEdited(original(), c.table, csv), 1);
        EXPECT_NE(std::string(web_messages()).find(c.reason), std::string::npos) << web_messages();
        EXPECT_FALSE(FileExists(csv));
    }
}

TEST_F(WebEntryEditTest, RefusesAnOriginalThatCannotBeReadWhole) {
    const std::string old = ReadFileBytes(original());
    // name, bytes of the original, a part of the message
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cut in its last cell", old.substr(0, old.size() - 2)},
        {"cut in its header", old.substr(0, 40)},
        {"no database", "\"a\",\"b\"\r\n"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        WriteFileBytes(m_dir.File("cut.pdb"), bytes);
        EXPECT_EQ(WriteEdited(m_dir.File("cut.pdb"), EditTable({}), m_dir.File("edited.csv")), 1);
        EXPECT_TRUE(std::string(web_messages()).starts_with(m_dir.File("cut.pdb") + ": "))
            << web_messages();
        EXPECT_FALSE(FileExists(m_dir.File("edited.csv")));
    }
    EXPECT_EQ(WriteEdited(m_dir.File("missing.pdb"), EditTable({}), m_dir.File("edited.csv")), 1);
}

TEST(WebCheckTextTest, TakesWhatACellHoldsAndSaysWhyNot) {
    struct Case {
        std::string text;
        std::string reason;  // "" or the start of the reason
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain", ""},
        {"two\nlines", ""},
        {std::string(4095, 'x'), ""},
        // 4095 characters of two bytes each in UTF-8: characters count, not bytes.
        {[] {
             std::string text;
             for (int i = 0; i < 4095; ++i) {
                 text += "\xC3\xA9";
             }
             return text;
         }(),
         ""},
        {std::string(4096, 'x'), "4096 characters, more than the 4095 a cell holds"},
        {"\xE2\x82\xAC and \xC5\x93", ""},  // the euro sign and oe are in Windows-1252
        {"x\xC5\x91", "U+0151 has no Windows-1252 form, and the database holds its texts"},
        {"\xF0\x9F\x98\x80", "U+1F600 has no Windows-1252 form"},
        {"\xEF\xBF\xBD", "U+FFFD has no Windows-1252 form: it is the replacement character"},
        {"\xC3", "invalid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        const std::string reason = web_check_text(c.text.data(), c.text.size());
        if (c.reason.empty()) {
            EXPECT_EQ(reason, "");
        } else {
            EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
        }
    }
}

// The page tells a workbook and names columns through these, as the tool does.
TEST(WebFormTest, TellsAWorkbookByItsFirstBytesAndNamesColumns) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        int workbook;
    } files[] = {
        {"book.xlsx", std::string("PK\x03\x04\x14\x00", 6), 1},
        {"short.xlsx", "PK\x03", 0},
        {"pk.csv", "PK,x\r\n", 0},
        {"empty.csv", "", 0},
    };
    for (const auto& file : files) {
        WriteFileBytes(dir.File(file.name), file.bytes);
        EXPECT_EQ(web_is_workbook(dir.File(file.name).c_str()), file.workbook) << file.name;
    }
    EXPECT_EQ(web_is_workbook(dir.File("missing.xlsx").c_str()), 0);
    EXPECT_EQ(web_is_workbook(dir.path().c_str()), 0);  // a folder

    const struct {
        int column;
        const char* name;
    } columns[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {53, "BA"}, {254, "IT"}};
    for (const auto& c : columns) {
        EXPECT_STREQ(web_column_name(c.column), c.name);
    }
}

}  // namespace

namespace {

// Runs web_run with args as the page joins them; returns the exit status.
int WebRun(const std::vector<std::string>& args) {
    std::string joined;
    for (const std::string& arg : args) {
        joined += arg;
        joined.push_back('\0');
    }
    return web_run(joined.data(), joined.size());
}

// The page gets each conversion's findings as data, with the names it gave, and words them
// itself: the tool's messages hold none of them; a failure is one finding of its kind.
TEST(WebRunFindingsTest, GivesTheFindingsOfTheRunAsData) {
    TempDir dir;
    WriteFileBytes(dir.File("stray.csv"), "a\"b,c\nd,e\n");
    WriteFileBytes(dir.File("open.csv"), "a,b\n\"c,d\n");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string input;
        int status;
        tabrel::FindingKind kind;
        uint64_t line;
    };
    const std::vector<Case> cases = {
        {"a warning", {}, "stray.csv", 0, tabrel::FindingKind::kStrayQuote, 1},
        {"a warning with --quiet", {"-q"}, "stray.csv", 0, tabrel::FindingKind::kStrayQuote, 1},
        {"a failure", {}, "open.csv", 1, tabrel::FindingKind::kUnmatchedQuote, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--list-separator", ",", "--decimal-symbol", "."};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const std::string input = dir.File(c.input);
        const std::string output = dir.File("out.pdb");
        args.insert(args.end(), {"to-pdb", input, output});
        ASSERT_EQ(WebRun(args), c.status);
        const std::vector<tabrel::ItemFindings>& items = WebRunFindings();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].input, input);
        EXPECT_EQ(items[0].output, output);
        EXPECT_EQ(items[0].context.conversion, tabrel::ConversionKind::kCsvToDatabase);
        ASSERT_EQ(items[0].findings.size(), 1u);
        const tabrel::Finding& finding = items[0].findings[0];
        EXPECT_EQ(finding.kind, c.kind);
        EXPECT_EQ(finding.at.file, tabrel::FileRole::kInput);
        EXPECT_EQ(finding.at.line, c.line);
        EXPECT_EQ(std::string(web_messages()), "");
    }
    // A file cut by another list separator: the page makes that check itself, and the findings
    // that it explains make one note.
    WriteFileBytes(dir.File("semi.csv"), "\"a\";\"b\";\"c\"\n\"d\";\"e\";\"f\"\n");
    ASSERT_EQ(WebRun({"--list-separator", ",", "--decimal-symbol", ".", "to-pdb",
                      dir.File("semi.csv"), dir.File("out.pdb")}),
              0);
    ASSERT_EQ(WebRunFindings().size(), 1u);
    const std::vector<tabrel::Finding>& findings = WebRunFindings()[0].findings;
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, tabrel::FindingKind::kLeftOutForSeparator);
    EXPECT_TRUE(WebRunFindings()[0].context.wrongSeparator);

    // A run that converts nothing has no findings, not those of the run before.
    ASSERT_EQ(WebRun({"--version"}), 0);
    EXPECT_TRUE(WebRunFindings().empty());
}

// The findings of a run as the page reads them: kinds and fixes by name, places, texts, and a
// run of the tool with none.
TEST(WebFindingsTest, GivesTheFindingsAsJson) {
    TempDir dir;
    WriteFileBytes(dir.File("stray.csv"), "a\"b,c\nd,e\n");
    std::string below;
    for (int line = 3; line <= 254; ++line) {
        below += "\n";
    }
    // A value where the sheet's numbers belong (line 256), as a spreadsheet saves one.
    WriteFileBytes(dir.File("values.csv"), "a,b\nc\n" + below + "\n\"x\"\"y\",=2/0\n");
    struct Case {
        const char* input;
        std::vector<std::string> parts;  // what the JSON holds, in this order
    };
    const std::vector<Case> cases = {
        {"stray.csv",
         {R"("conversion":"csv-to-database","keepingFrom":false,"wrongSeparator":false)",
          R"("kind":"stray-quote","severity":"warning","status":0,"statusText":)",
          R"("at":{"file":"input","line":1,"field":1,"row":0,"column":0,"record":null})",
          R"("count":1,)", R"("fixes":[])"}},
        {"values.csv",
         {R"("kind":"not-coded-numbers","severity":"warning")", R"("text":"x\"y")",
          R"("fixes":[{"kind":"save-with-formulas","count":0,"list":"","decimal":"","line":0},)"
          R"({"kind":"keep-from-earlier","count":0,"list":"","decimal":"","line":0}])"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_EQ(WebRun({"--list-separator", ",", "--decimal-symbol", ".", "to-pdb",
                          dir.File(c.input), dir.File("out.pdb")}),
                  0);
        const std::string json = web_findings();
        EXPECT_EQ(json.substr(0, 2), "[{");
        size_t at = 0;
        for (const std::string& part : c.parts) {
            const size_t found = json.find(part, at);
            ASSERT_NE(found, std::string::npos) << part << "\n" << json;
            at = found + part.size();
        }
    }
    ASSERT_EQ(WebRun({"--version"}), 0);
    EXPECT_EQ(std::string(web_findings()), "[]");
}

// The checks of a CSV file that the page words itself: its character set, another program's
// file, and the list separator that fits it better.
TEST(WebInputChecksTest, SaysWhatTheToolChecks) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::string json;
    };
    const std::vector<Case> cases = {
        {"ascii", "a,b\nc,d\n",
         R"({"utf8":"ascii","utf8Line":0,"foreign":null,"notText":false,"separator":null})"},
        {"utf8", "a,b\nc,d\n\"caf\xC3\xA9\"\n",
         R"({"utf8":"utf8","utf8Line":3,"foreign":null,"notText":false,"separator":null})"},
        {"windows-1252", "\"caf\xE9\"\n",
         R"({"utf8":"not-utf8","utf8Line":0,"foreign":null,"notText":false,"separator":null})"},
        {"semicolons", "\"a\";\"1,5\"\n\"c\";\"2,5\"\n",
         R"({"utf8":"ascii","utf8Line":0,"foreign":null,"notText":false,"separator":)"
         R"({"separator":";","fields":2,"lines":2,"evenLines":2,"inUse":",","inUseEvenLines":0,)"
         R"("decimal":",","number":"1,5"}})"},
        {"utf-16",
         std::string("\xFF\xFE"
                     "a\0,\0b\0\n\0",
                     10),
         R"({"utf8":"not-utf8","utf8Line":0,"foreign":null,"notText":true,"separator":null})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".csv");
        WriteFileBytes(path, c.bytes);
        EXPECT_EQ(std::string(web_input_checks(path.c_str(), ',', '.')), c.json);
    }
    // A PNG image is named as such.
    const std::string png = dir.File("picture.csv");
    WriteFileBytes(png, std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    const std::string json = web_input_checks(png.c_str(), ',', '.');
    EXPECT_NE(json.find(R"("foreign":{"what":"a PNG image")"), std::string::npos) << json;
}

}  // namespace

#include "cli/cli.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "cli/options.h"
#include "desktop/registry_path.h"
#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#include "engine/sheet_csv.h"
#include "tests/environment.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

TEST_F(CliTest, BadUsageExitsWithTwoAndShowsTheUsage) {
    // Each entry breaks one rule of the command line: no command or an unknown one, too few or too
    // many paths, an unknown option, an option without its value, a separator of two characters, a
    // quotation mark as decimal symbol, the same character for both separators, an option that
    // does not fit the command, a value for an option that takes none, or "-" together with
    // --output-dir. The paths are bare names that the test does not create, yet the status
    // expected is the one for usage and not kExitFailure.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"convert", "a", "b"},
        {"to-pdb", "only-input.csv"},
        {"to-csv", "a", "b", "c"},
        {"--bogus", "to-pdb", "a", "b"},
        {"--list-separator"},
        {"--list-separator", ";;", "to-pdb", "a", "b"},
        {"--decimal-symbol=\"", "to-pdb", "a", "b"},
        {"--list-separator", ",", "--decimal-symbol", ",", "to-pdb", "a", "b"},
        {"info"},
        {"info", "a.pdb", "b.pdb"},
        {"info", "a.pdb", "--output-dir", "."},
        {"--json", "to-csv", "a", "b"},
        {"--utf8=yes", "to-pdb", "a", "b"},
        {"-q", "-v", "to-pdb", "a", "b"},
        {"to-pdb", "a", "--output-dir"},
        {"to-pdb", "--output-dir", "."},
        {"to-pdb", "a", "-", "--output-dir", "."},
    };
    for (const auto& args : cases) {
        ToolRun run = RunTool(args);
        // The expectations below are the same for each argument list, so the trace is what tells
        // which list failed.
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(run.status, kExitUsage);
        // rfind with position 0 can match only at the very start, so this tests for a prefix
        // without scanning the rest of the text.
        EXPECT_EQ(run.err.rfind("tabrel-csv: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Usage: tabrel-csv"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CliTest, HelpAndVersion) {
    ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.status, kExitSuccess);
    EXPECT_NE(help.out.find("--list-separator C"), std::string::npos);
    // regex_match has to cover the whole output, so the pattern below includes the newline and
    // allows nothing after it. It accepts "tabrel-csv 1.2.3", "tabrel-csv 1.2.3+gabcdef0" and
    // "tabrel-csv 1.2.3+4.gabcdef0", but not a commit of fewer than seven hexadecimal digits.
    ToolRun version = RunTool({"--version"});
    EXPECT_EQ(version.status, kExitSuccess);
    // A release's version, and for a build after it the commits since and the commit.
    EXPECT_TRUE(std::regex_match(
        version.out, std::regex(R"(tabrel-csv \d+\.\d+\.\d+(\+(\d+\.)?g[0-9a-f]{7,})?\n)")))
        << version.out;
    EXPECT_EQ(version.err, "");
}

TEST_F(CliTest, ConvertsBothWaysWithSeparatorsFromTheOptions) {
    // The comma stands inside a quoted field here and is the decimal symbol, while the semicolon
    // parts the fields. With the two swapped, the row would split differently and the comparison
    // with the engine's result would fail.
    WriteFileBytes(File("in.csv"), "\"a\";\"1,5\"\r\n");
    // The two options use the two spellings of a value, as the next argument and after "=", and
    // stand after the command. The to-csv run further down puts them before the command with the
    // spellings exchanged, so both spellings and both positions are covered for both options.
    ToolRun toPdb = RunTool(
        {"to-pdb", "--list-separator", ";", "--decimal-symbol=,", File("in.csv"), File("out.pdb")});
    ASSERT_EQ(toPdb.status, kExitSuccess) << toPdb.err;
    EXPECT_EQ(toPdb.out + toPdb.err, "");
    ASSERT_EQ(
        ConvertCsvToPdb(File("in.csv").c_str(), File("engine.pdb").c_str(), Separators{';', ','}),
        kStatusOk);
    // The first 32 bytes hold the database name, "out" in one file and "engine" in the other, so
    // the comparison starts after them.
    EXPECT_EQ(ReadFileBytes(File("out.pdb")).substr(32),
              ReadFileBytes(File("engine.pdb")).substr(32));

    ToolRun toCsv = RunTool({"--list-separator=;", "--decimal-symbol", ",", "to-csv",
                             File("out.pdb"), File("back.csv")});
    ASSERT_EQ(toCsv.status, kExitSuccess) << toCsv.err;
    // The first row takes 11 bytes: 3 for "a" with its quotes, 1 for the semicolon, 5 for "1,5"
    // with its quotes and 2 for the line end. The check stops there because lines for the sheet's
    // other records can follow the cells.
    EXPECT_EQ(ReadFileBytes(File("back.csv")).substr(0, 11), "\"a\";\"1,5\"\r\n");
}

TEST_F(CliTest, SeparatorsDefaultToTheRegionalSettings) {
    const char* key = "HKEY_CURRENT_USER\\Control Panel\\International";
    // Both buffers start out empty, so a value that could not be read stays an empty string, which
    // the restoring step below tests for.
    char savedList[kRegReadCapacity] = "";
    char savedDecimal[kRegReadCapacity] = "";
    // As used in this test, RegPathValue fills a buffer that comes in empty with the stored value
    // and stores the text of a buffer that comes in filled. The old settings must therefore be
    // read before the two calls below put ";" and "," in their place.
    RegPathValue(key, "sList", savedList, nullptr);
    RegPathValue(key, "sDecimal", savedDecimal, nullptr);
    char list[] = ";";
    char decimal[] = ",";
    ASSERT_EQ(RegPathValue(key, "sList", list, nullptr), kRegSuccess);
    ASSERT_EQ(RegPathValue(key, "sDecimal", decimal, nullptr), kRegSuccess);

    // The quoted text holds the list separator of the settings and the number holds their decimal
    // symbol. The database stores both in a neutral form, "x,y" and "2.5", which the checks at the
    // end look for.
    WriteFileBytes(File("in.csv"), "\"x;y\";\"2,5\"\r\n");
    ToolRun run = RunTool({"to-pdb", File("in.csv"), File("out.pdb")});
    // Only the decimal symbol is given: the list separator still comes from the settings.
    ToolRun mixed = RunTool({"--decimal-symbol", ".", "to-csv", File("out.pdb"), File("back.csv")});

    // The settings go back before the results of the two runs are checked, because a failing
    // ASSERT leaves the function at once and would otherwise keep the changed separators for
    // whatever runs next.
    char restoreList[] = ",";
    char restoreDecimal[] = ".";
    // If no earlier value was read, the setting becomes "," for the list separator and "." for the
    // decimal symbol instead of an empty text.
    RegPathValue(key, "sList", savedList[0] ? savedList : restoreList, nullptr);
    RegPathValue(key, "sDecimal", savedDecimal[0] ? savedDecimal : restoreDecimal, nullptr);

    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    std::string db = ReadFileBytes(File("out.pdb"));
    // The explicit length 4 makes the terminating NUL part of the searched text. The match
    // therefore also proves that the cell ends there, so "x,yz" would not pass.
    EXPECT_NE(db.find(std::string("x,y\0", 4)), std::string::npos);
    EXPECT_NE(db.find(std::string("2.5\0", 4)), std::string::npos);
    ASSERT_EQ(mixed.status, kExitSuccess) << mixed.err;
    // With ";" from the settings and "." from the option, the stored "x,y" comes out as "x;y" and
    // "2.5" stays as it is. That row is 13 bytes long: 5 + 1 + 5 + 2.
    EXPECT_EQ(ReadFileBytes(File("back.csv")).substr(0, 13), "\"x;y\";\"2.5\"\r\n");
}

TEST_F(CliTest, ConversionFailureNamesTheInputAndTheStatusMessage) {
    ToolRun missing = RunTool({"to-pdb", File("missing.csv"), File("out.pdb")});
    EXPECT_EQ(missing.status, kExitFailure);
    // The text is compared up to the opening parenthesis, since what follows is the system's own
    // reason and differs between platforms.
    EXPECT_TRUE(missing.err.starts_with(File("missing.csv") + ": CSV input file: can not open ("))
        << missing.err;

    // 78 bytes is the length of a PDB header, so there is enough to read one in full, and the run
    // fails on its content rather than on a short file.
    WriteFileBytes(File("bad.pdb"), std::string(78, 'x'));
    WriteFileBytes(File("out.csv"), "kept");
    ToolRun bad = RunTool({"to-csv", File("bad.pdb"), File("out.csv")});
    EXPECT_EQ(bad.status, kExitFailure);
    EXPECT_EQ(bad.err, File("bad.pdb") +
                           ": PDB input file: not a TbRl file (this looks like a CSV "
                           "file: convert it with to-pdb)\n");
    // A conversion that fails must leave an output file that was there before untouched. The next
    // check covers the other case: the first run, which failed on its missing input, must not have
    // created an output.
    EXPECT_EQ(ReadFileBytes(File("out.csv")), "kept");
    EXPECT_FALSE(FileExists(File("out.pdb")));
}

#ifdef __linux__
TEST_F(CliTest, ReadErrorNamesTheFileAndTheSystemsReason) {
    // Reading the start of a process's own memory file fails with an I/O error.
    ToolRun run = RunTool({"to-pdb", "/proc/self/mem", File("out.pdb")});
    // Opening this file works and reading it fails, unlike the missing file of the test above. The
    // message therefore consists of the path and the system's reason alone, without the "CSV input
    // file" wording.
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_EQ(run.err, "/proc/self/mem: Input/output error\n");
    EXPECT_FALSE(FileExists(File("out.pdb")));
}
#endif

}  // namespace
}  // namespace tabrel

namespace tabrel {
namespace {

// Every option of the table is in the manual page's OPTIONS section, and the reverse; --help
// lists each of them from the same table.
TEST_F(CliTest, HelpListsTheOptionsOfTheManualPage) {
    // The names that head the entries (".TP" and the line after it) of the OPTIONS section,
    // with roff's "\-" for each hyphen: ".BI \-\-list-separator " C"", ".BR \-q ", " \-\-quiet".
    std::set<std::string> inManual;
    // The path comes from a macro that is not defined in this source. The assertion after it stops
    // the test when the file cannot be opened, as the loop would otherwise run zero times and
    // leave an empty set.
    std::ifstream manPage(TABREL_MAN_PAGE);
    ASSERT_TRUE(manPage.good()) << TABREL_MAN_PAGE;
    // Two flags drive the scan: inOptions holds from the OPTIONS heading to the next ".SH"
    // heading, and entryNext holds for the single line after a ".TP" in that section.
    bool inOptions = false;
    bool entryNext = false;
    for (std::string line; std::getline(manPage, line);) {
        if (line.starts_with(".SH")) {
            // The assignment handles entering and leaving alike: each section heading other than
            // OPTIONS sets the flag to false.
            inOptions = line == ".SH OPTIONS";
        } else if (line == ".TP") {
            // Copying inOptions rather than storing true keeps entries of other sections, which
            // may also begin with ".TP", out of the set.
            entryNext = inOptions;
        } else if (entryNext) {
            // The flag is dropped at once so that only the heading line of an entry is parsed.
            // Options mentioned in the description below it must not count as documented.
            entryNext = false;
            std::istringstream words(line);
            for (std::string word; words >> word;) {
                // Splitting at white space also yields the macro name, stray quotation marks and
                // argument names. Only words that begin with roff's "\-" are option names.
                if (word.starts_with("\\-")) {
                    std::string name;
                    // Dropping backslashes, quotation marks and commas turns "\-q" into "-q" and
                    // "\-\-quiet" into "--quiet", the spelling the option table uses.
                    for (size_t i = 0; i < word.size(); ++i) {
                        if (word[i] != '\\' && word[i] != '"' && word[i] != ',') {
                            name += word[i];
                        }
                    }
                    inManual.insert(name);
                }
            }
        }
    }
    std::set<std::string> inTable;
    const std::string help = RunTool({"--help"}).out;
    for (const OptionSpec& option : OptionTable()) {
        for (std::string_view name : {option.longName, option.shortName}) {
            // An option may lack one of its two names, which the table shows as an empty one.
            // Without this test the empty string would enter the set and could match nothing in
            // the manual.
            if (!name.empty()) {
                inTable.insert(std::string(name));
                EXPECT_NE(help.find(std::string(name)), std::string::npos) << name;
            }
        }
    }
    // Comparing the sets as a whole finds differences in both directions, an option without a
    // manual entry as well as an entry without an option, and a failure prints both sets.
    EXPECT_EQ(inManual, inTable);
    // Two empty sets would be equal too. Asking for one long and one short name that must be there
    // shows that the table was really walked.
    EXPECT_TRUE(inTable.contains("--output-dir") && inTable.contains("-q"));
}

// The README's table of options names every option of the table, and no other: the names in
// backquotes in the first cell of each row of its "## Options" section ("| `-j N`, `--jobs N` |").
TEST_F(CliTest, ReadmeTablesEveryOption) {
    std::set<std::string> inReadme;
    std::ifstream readme(TABREL_README);
    ASSERT_TRUE(readme.good()) << TABREL_README;
    bool inOptions = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("## ")) {
            inOptions = line == "## Options";
        } else if (inOptions && line.starts_with("| `")) {
            // The view points into line, so it is valid only until the next getline. The names are
            // copied into strings before they go into the set for that reason.
            std::string_view first(line);
            // Takes the text between the first two bars. For "| `-j N`, `--jobs N` | ..." the
            // second bar is at index 21, so 20 characters from index 1 on are kept. Without a
            // second bar the count becomes huge and substr keeps the rest of the line.
            first = first.substr(1, first.find('|', 1) - 1);
            // The loop has no step of its own: the last statement of the body moves open to the
            // next pair of backquotes, or to npos when the cell has no more.
            for (size_t open = first.find('`'); open != std::string_view::npos;) {
                size_t close = first.find('`', open + 1);
                // A backquote without a partner means a malformed row. Stopping here also keeps
                // npos out of the length computed on the next line.
                ASSERT_NE(close, std::string_view::npos) << line;
                std::string_view name = first.substr(open + 1, close - open - 1);
                // Cuts the name at its first space, so "-j N" becomes "-j". For an option without
                // an argument find returns npos, and substr then keeps the whole name.
                inReadme.insert(std::string(name.substr(0, name.find(' '))));
                open = first.find('`', close + 1);
            }
        }
    }
    std::set<std::string> inTable;
    for (const OptionSpec& option : OptionTable()) {
        for (std::string_view name : {option.longName, option.shortName}) {
            if (!name.empty()) {
                inTable.insert(std::string(name));
            }
        }
    }
    EXPECT_EQ(inReadme, inTable);
}

// A database with cells (1, 1), (1, 2) and (3, 2), entries in records 1 and 2, numbers in the
// sheet record and one attribute other than the default.
std::string InfoFixtureCsv() {
    return CsvLines(259, [](int line) -> std::string {
        switch (line) {
            case 1:
                return "a,b";
            case 3:
                return ",c";
            case 255:
                return ",,=5/0";
            case 256:
                return "=7/0,=2048/0,=9/0,=4/0";
            case 257:
                return "=300/0";
            case 259:
                return "=1/0";
            default:
                return "";
        }
    });
}

// The two expected reports follow from the fixture. Six records are the sheet record, records 1
// and 2 and three cells. The 3 rows are the highest row in use and not a count of filled rows, as
// row 2 is empty. One cell has attribute 1 and the other two share the default 3840.
TEST_F(CliTest, InfoShowsWhatTheDatabaseHolds) {
    WriteFileBytes(File("in.csv"), InfoFixtureCsv());
    ASSERT_EQ(RunTool({"to-pdb", File("in.csv"), File("Budget.pdb")}).status, kExitSuccess);
    std::string db = File("Budget.pdb");
    // The size is taken from the file rather than written out, and both the text and the JSON
    // report have to show this same number.
    std::string size = std::to_string(ReadFileBytes(db).size());

    ToolRun text = RunTool({"info", db});
    EXPECT_EQ(text.status, kExitSuccess) << text.err;
    EXPECT_EQ(text.out, "file        " + db + "\n" + "size        " + size +
                            " bytes\n"
                            "name        Budget\n"
                            "type        Data\n"
                            "creator     TbRl\n"
                            "records     6\n"
                            "version     30\n"
                            "sheet       7 0 9\n"
                            "sheet extra 4 0 0 0 0 0 0 0\n"
                            "record 1    1 entry: 1=44\n"
                            "record 2    1 entry: 3=5\n"
                            "cells       3\n"
                            "rows        3\n"
                            "columns     2\n"
                            "attributes  1 (1 cell), 3840 (2 cells)\n"
                            "problem     none\n");

    // Here the database comes through standard input, so the report calls the file "standard
    // input" while the name is still "Budget": it is read from the database and not from a path.
    // The JSON report writes null where the text has "none" or leaves the line out.
    ToolRun json = RunTool({"info", "--json", "-"}, ReadFileBytes(db));
    EXPECT_EQ(json.status, kExitSuccess) << json.err;
    EXPECT_EQ(json.out,
              "{\n"
              "  \"file\": \"standard input\",\n"
              "  \"size\": " +
                  size + ",\n" +
                  "  \"name\": \"Budget\",\n"
                  "  \"type\": \"Data\",\n"
                  "  \"creator\": \"TbRl\",\n"
                  "  \"records\": 6,\n"
                  "  \"version\": 30,\n"
                  "  \"looks_like\": null,\n"
                  "  \"sheet\": [7, 0, 9],\n"
                  "  \"sheet_extra\": [4, 0, 0, 0, 0, 0, 0, 0],\n"
                  "  \"record1\": [{\"index\": 1, \"value\": 44}],\n"
                  "  \"record2\": [{\"index\": 3, \"value\": 5}],\n"
                  "  \"cells\": 3,\n"
                  "  \"rows\": 3,\n"
                  "  \"columns\": 2,\n"
                  "  \"attributes\": [{\"value\": 1, \"cells\": 1}, "
                  "{\"value\": 3840, \"cells\": 2}],\n"
                  "  \"out_of_order\": null,\n"
                  "  \"problem\": null\n"
                  "}\n");
}

// Cell records out of the sheet's order are written as they stand, with a warning naming them;
// info reports them.
TEST_F(CliTest, CellRecordsOutOfOrderAreNamed) {
    // The three cells become records 3, 4 and 5, as records 0 to 2 hold the sheet's own data. The
    // warnings below use this numbering.
    WriteFileBytes(File("in.csv"), "a,b,c\r\n");
    ASSERT_EQ(RunTool({"to-pdb", File("in.csv"), File("good.pdb")}).status, kExitSuccess);
    const std::string good = ReadFileBytes(File("good.pdb"));
    // A record's address (row, column) stands 16 bytes before its text.
    auto addressOf = [&good](char text) { return good.find(std::string{text, '\0'}) - 16; };
    // The second byte of an address is the column, counted from 1, so exchanging these two bytes
    // exchanges A1 and B1. The offsets are searched in good but hold for the copies too, because a
    // changed column byte moves nothing.
    std::string swapped = good;  // A1 "a" and B1 "b" hold each other's cells
    std::swap(swapped[addressOf('a') + 1], swapped[addressOf('b') + 1]);
    std::string repeated = good;  // C1 "c" is A1 again
    repeated[addressOf('c') + 1] = 1;
    WriteFileBytes(File("swapped.pdb"), swapped);
    WriteFileBytes(File("repeated.pdb"), repeated);
    struct Case {
        const char* file;
        std::string csvLine;
        std::string warning;
        std::string order;
    };
    // In swapped.pdb record 3 puts "a" into B1 and record 4 then puts "b" into A1. The row
    // therefore starts with an empty field, and "b" follows "a" without a separator, giving
    // ,"a""b","c". In repeated.pdb "c" follows "b" in the same way. A CSV reader takes the doubled
    // quotation mark for part of one text, so such a file does not give the same sheet again.
    const Case cases[] = {
        {"good.pdb", "\"a\",\"b\",\"c\"", "", ""},
        {"swapped.pdb", ",\"a\"\"b\",\"c\"",
         ": warning: record 4 holds cell A1, which comes before cell B1 of the record before it\n",
         "order       1 cell record out of order, the first record 4 (A1 after B1)\n"},
        {"repeated.pdb", "\"a\",\"b\"\"c\"",
         ": warning: record 5 holds cell A1, which comes before cell B1 of the record before it\n",
         "order       1 cell record out of order, the first record 5 (A1 after B1)\n"},
    };
    for (const Case& c : cases) {
        ToolRun run = RunTool({"to-csv", "--cells-only", File(c.file), "-"});
        EXPECT_EQ(run.status, kExitSuccess) << c.file;
        // Only the first line is compared. Cutting at the first carriage return works because none
        // of the texts contains a line break.
        EXPECT_EQ(run.out.substr(0, run.out.find('\r')), c.csvLine) << c.file;
        if (c.warning.empty()) {
            EXPECT_EQ(run.err, "") << c.file;
        } else {
            EXPECT_TRUE(run.err.starts_with(File(c.file) + c.warning)) << run.err;
            EXPECT_NE(run.err.find("does not convert back to the same sheet"), std::string::npos);
        }
        ToolRun info = RunTool({"info", File(c.file)});
        EXPECT_EQ(info.status, kExitSuccess) << c.file;
        // Compares two truth values, so the test fails when the order line is missing for a
        // damaged file and also when it appears for the good one.
        EXPECT_EQ(info.out.find("order  ") != std::string::npos, !c.order.empty()) << info.out;
        if (!c.order.empty()) {
            EXPECT_NE(info.out.find(c.order), std::string::npos) << info.out;
            ToolRun json = RunTool({"info", "--json", File(c.file)});
            EXPECT_NE(json.out.find("\"out_of_order\": {\"records\": 1, \"first_record\": "),
                      std::string::npos)
                << json.out;
        }
    }
}

TEST_F(CliTest, InfoShowsTheFirstProblemAndExitsWithOne) {
    WriteFileBytes(File("in.csv"), InfoFixtureCsv());
    ASSERT_EQ(RunTool({"to-pdb", File("in.csv"), File("good.pdb")}).status, kExitSuccess);
    std::string good = ReadFileBytes(File("good.pdb"));

    std::string otherCreator = good;
    // In a PDB header the four bytes from offset 64 on are the creator. One of them becomes the
    // control character 1, which the report must show as \x01 instead of sending it to the
    // terminal as it is.
    otherCreator.replace(64, 4, "Tb\x01l");
    std::string name = std::string("Caf\xE9\x81", 5);
    std::string oddName = good;
    oddName.replace(0, name.size(), name);
    WriteFileBytes(File("creator.pdb"), otherCreator);
    WriteFileBytes(File("name.pdb"), oddName);
    // Cut inside the last cell record: the first two cells are read.
    WriteFileBytes(File("cut.pdb"), good.substr(0, good.size() - 3));

    // With a foreign creator the report ends after the header fields: there must be no version
    // line, since the records of another program's database say nothing about a sheet. The problem
    // line and the exit status tell why.
    ToolRun creator = RunTool({"info", File("creator.pdb")});
    EXPECT_EQ(creator.status, kExitFailure);
    EXPECT_NE(creator.out.find("creator     Tb\\x01l\n"), std::string::npos) << creator.out;
    EXPECT_EQ(creator.out.find("version"), std::string::npos) << creator.out;
    EXPECT_NE(creator.out.find("problem     PDB input file: not a TbRl file (status 12)\n"),
              std::string::npos);

    // The two whole cell records are still counted and the damaged one is named by its number 5.
    // The status 18 and the record number appear in the text and in the JSON form, where they are
    // separate fields.
    ToolRun cut = RunTool({"info", File("cut.pdb")});
    EXPECT_EQ(cut.status, kExitFailure);
    EXPECT_NE(cut.out.find("cells       2\n"), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("problem     PDB input file: currupted rec5 (status 18, record 5)\n"),
              std::string::npos);
    ToolRun cutJson = RunTool({"--json", "info", File("cut.pdb")});
    EXPECT_NE(cutJson.out.find("\"problem\": {\"status\": 18, \"message\": \"PDB input file: "
                               "currupted rec5\", \"record\": 5}\n"),
              std::string::npos)
        << cutJson.out;

    // A name in the handheld's Windows-1252: bytes as they stand, or in UTF-8 with --utf8;
    // JSON is always UTF-8.
    EXPECT_NE(RunTool({"info", File("name.pdb")}).out.find("name        Caf\xE9\x81\n"),
              std::string::npos);
    EXPECT_NE(RunTool({"info", "--utf8", File("name.pdb")}).out.find("Caf\xC3\xA9\\x81\n"),
              std::string::npos);
    EXPECT_NE(
        RunTool({"info", "--json", File("name.pdb")}).out.find("\"name\": \"Caf\xC3\xA9\\u0081\""),
        std::string::npos);

    // A file that cannot be opened at all gives an error on standard error and no report, unlike
    // the damaged files above, whose reports are printed with a problem line.
    ToolRun missing = RunTool({"info", File("missing.pdb")});
    EXPECT_EQ(missing.status, kExitFailure);
    EXPECT_EQ(missing.out, "");
    // With the system's own words for a missing file.
    EXPECT_TRUE(missing.err.starts_with(File("missing.pdb") + ": PDB input file: can not open (") &&
                missing.err.ends_with(")\n"))
        << missing.err;
}

TEST_F(CliTest, SeveralInputsGoToTheOutputFolderAndEachFailureIsReported) {
    std::filesystem::create_directories(File("out"));
    std::filesystem::create_directories(File("sub"));
    WriteFileBytes(File("a.csv"), "a\r\n");
    WriteFileBytes(File("b.data.csv"), "b\r\n");
    WriteFileBytes(File("bad.csv"), "\"open\r\n");
    WriteFileBytes(File("sub/a.csv"), "other\r\n");
    // The inputs mix good files with three failures: an unmatched quotation mark, a missing file
    // and a second a.csv from another folder, whose output name is taken already. The good
    // b.data.csv comes after two failures, so it shows that the run goes on.
    ToolRun run = RunTool({"to-pdb", File("a.csv"), File("bad.csv"), File("missing.csv"),
                           File("b.data.csv"), File("sub/a.csv"), "--output-dir", File("out")});
    EXPECT_EQ(run.status, kExitFailure);
    const std::string badLine = File("bad.csv") + ":1: CSV input file: unmatched quotation mark (";
    const std::string missingLine = File("missing.csv") + ": CSV input file: can not open (";
    const std::string sameName = File("sub/a.csv") + ": " + File("out") +
                                 "/a.pdb is already the output of " + File("a.csv") + "\n";
    // Together these checks fix the order of the messages: bad.csv first, missing.csv on a later
    // line and the name clash last, which is the order of the inputs. The count of three line ends
    // below rules out any further message.
    EXPECT_TRUE(run.err.starts_with(badLine)) << run.err;
    EXPECT_NE(run.err.find("\n" + missingLine), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with(")\n" + sameName)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3);
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(File("out"))) {
        written.insert(entry.path().filename().string());
    }
    // b.data.csv becomes b.data.pdb, so just the last extension is exchanged. The failed inputs
    // leave nothing behind in the folder.
    EXPECT_EQ(written, (std::set<std::string>{"a.pdb", "b.data.pdb"}));
    ASSERT_EQ(ConvertCsvToPdb(File("a.csv").c_str(), File("a.pdb").c_str(), Separators{}),
              kStatusOk);
    // Both files are called a.pdb and so hold the same name, which allows a comparison of all
    // bytes. It also proves that sub/a.csv, with its different text, did not overwrite the first
    // output.
    EXPECT_EQ(ReadFileBytes(File("out/a.pdb")), ReadFileBytes(File("a.pdb")));

    // The folder is given with a trailing slash here, which must not change the outputs, and the
    // option stands before the paths instead of after them.
    ToolRun back = RunTool(
        {"to-csv", "--output-dir", File("out") + "/", File("out/a.pdb"), File("out/b.data.pdb")});
    EXPECT_EQ(back.status, kExitSuccess) << back.err;
    EXPECT_EQ(ReadFileBytes(File("out/b.data.csv")).substr(0, 5), "\"b\"\r\n");
    EXPECT_TRUE(FileExists(File("out/a.csv")));

    // An existing file given as the output folder is an error found at run time, so it ends with
    // kExitFailure and not with the usage status.
    ToolRun noFolder = RunTool({"to-pdb", File("a.csv"), "--output-dir", File("a.csv")});
    EXPECT_EQ(noFolder.status, kExitFailure);
    EXPECT_EQ(noFolder.err, File("a.csv") + ": is not a folder\n");
}

// A file named ".csv" or ".pdb" is a hidden file without an extension: with --output-dir its
// whole name is kept and the other extension added, so its output is hidden too, in the folder.
TEST_F(CliTest, AnInputNamedOnlyByAnExtensionKeepsItsWholeNameInTheOutputFolder) {
    WriteFileBytes(File(".csv"), "\"a\"\r\n");
    // The expected files are made by the engine, which gets full output paths and so does not
    // depend on how the tool derives them. This first call makes the .pdb input that the to-csv
    // case needs.
    ASSERT_EQ(ConvertCsvToPdb(File(".csv").c_str(), File(".pdb").c_str(), Separators{}), kStatusOk);
    std::filesystem::create_directories(File("expected"));
    ASSERT_EQ(
        ConvertCsvToPdb(File(".csv").c_str(), File("expected/.csv.pdb").c_str(), Separators{}),
        kStatusOk);
    ASSERT_EQ(
        ConvertPdbToCsv(File(".pdb").c_str(), File("expected/.pdb.csv").c_str(), Separators{}),
        kStatusOk);
    // Named after its file, less the ".pdb" added to it.
    EXPECT_EQ(ReadFileBytes(File("expected/.csv.pdb")).substr(0, 5), std::string(".csv\0", 5));

    struct Case {
        const char* command;
        const char* input;
        const char* output;
    } cases[] = {{"to-pdb", ".csv", ".csv.pdb"}, {"to-csv", ".pdb", ".pdb.csv"}};
    for (const Case& c : cases) {
        // Each command gets an output folder of its own, so that the listing below shows the
        // result of one run alone.
        const std::string folder = File(std::string("out-") + c.command);
        std::filesystem::create_directories(folder);
        ToolRun run = RunTool({c.command, File(c.input), "--output-dir", folder});
        EXPECT_EQ(run.status, kExitSuccess) << c.input << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.input;
        std::set<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            written.insert(entry.path().filename().string());
        }
        EXPECT_EQ(written, std::set<std::string>{c.output}) << c.input;
        // The file names are the same on both sides, so the databases inside carry the same name
        // and can be compared byte for byte.
        EXPECT_EQ(ReadFileBytes(folder + "/" + c.output),
                  ReadFileBytes(File(std::string("expected/") + c.output)))
            << c.input;
    }
    // Nothing was written beside the output folders.
    std::set<std::string> inTestFolder;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
        inTestFolder.insert(entry.path().filename().string());
    }
    // An output placed next to its input, or one named like the bare extension, would show up here
    // as an extra entry. in.csv belongs to the expected set although no line of this test writes
    // it.
    EXPECT_EQ(inTestFolder, (std::set<std::string>{".csv", ".pdb", "expected", "in.csv",
                                                   "out-to-csv", "out-to-pdb"}));
}

TEST_F(CliTest, DashReadsStandardInputAndWritesStandardOutput) {
#ifndef _WIN32
    // The scratch folder lives in the temporary folder; it must be gone afterwards.
    std::filesystem::create_directories(File("tmp"));
    std::optional<testing::ScopedVariable> tmpdir{std::in_place, "TMPDIR", File("tmp")};
#endif
    // The same content is converted by the engine under two names because a database holds its
    // name. Budget.pdb is the reference for the named input and sheet.pdb for standard input, so
    // both can be compared in full.
    std::string csv = InfoFixtureCsv();
    WriteFileBytes(File("Budget.csv"), csv);
    ASSERT_EQ(ConvertCsvToPdb(File("Budget.csv").c_str(), File("Budget.pdb").c_str(), Separators{}),
              kStatusOk);
    ASSERT_EQ(ConvertCsvToPdb(File("Budget.csv").c_str(), File("sheet.pdb").c_str(), Separators{}),
              kStatusOk);
    ASSERT_EQ(ConvertPdbToCsv(File("Budget.pdb").c_str(), File("back.csv").c_str(), Separators{}),
              kStatusOk);

    // The database is named after the input file, or "sheet" for standard input.
    ToolRun named = RunTool({"to-pdb", File("Budget.csv"), "-"});
    EXPECT_EQ(named.status, kExitSuccess) << named.err;
    EXPECT_EQ(named.out, ReadFileBytes(File("Budget.pdb")));
    ToolRun piped = RunTool({"to-pdb", "-", "-"}, csv);
    EXPECT_EQ(piped.out, ReadFileBytes(File("sheet.pdb")));
    // The database arrives on standard input while the result goes to a file, so standard output
    // has to stay empty: text there would mix with the data in a pipe.
    ToolRun toCsv = RunTool({"to-csv", "-", File("out.csv")}, ReadFileBytes(File("Budget.pdb")));
    EXPECT_EQ(toCsv.status, kExitSuccess) << toCsv.err;
    EXPECT_EQ(toCsv.out, "");
    EXPECT_EQ(ReadFileBytes(File("out.csv")), ReadFileBytes(File("back.csv")));

    // 100 bytes are more than a PDB header needs, so the input is refused for what it holds. The
    // message says "standard input" and must not show the path of a scratch file.
    ToolRun bad = RunTool({"to-csv", "-", "-"}, std::string(100, 'x'));
    EXPECT_EQ(bad.status, kExitFailure);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err,
              "standard input: PDB input file: not a TbRl file (this looks like a CSV file: "
              "convert it with to-pdb)\n");
#ifndef _WIN32
    // Destroys the ScopedVariable before the end of the test, then checks the folder that served
    // as temporary folder. Being empty after all the runs above, the failed one included, it shows
    // that the scratch files are removed on failure too.
    tmpdir.reset();
    EXPECT_TRUE(std::filesystem::is_empty(File("tmp")));
#endif
}

// "Café" and "€5": UTF-8 in the CSV file, Windows-1252 in the database.
class Utf8Test : public CliTest {
protected:
    // Converts the two cells with --utf8 into out.pdb, whose bytes it keeps in m_db.
    void ConvertCafe() {
        // The literal is split before the "5" because a hexadecimal escape takes all the
        // hexadecimal digits that follow it: "\xAC5" would be a single escape too large for a
        // char. The same split appears wherever "€5" is spelled in these tests.
        WriteFileBytes(File("in.csv"),
                       "Caf\xC3\xA9,\xE2\x82\xAC"
                       "5\r\n");
        // A failing ASSERT returns from this helper but not from the test that called it. The
        // tests therefore wrap the call in ASSERT_NO_FATAL_FAILURE, without which they would go on
        // with an empty m_db.
        ASSERT_EQ(RunTool({"--utf8", "to-pdb", File("in.csv"), File("out.pdb")}).status,
                  kExitSuccess);
        m_db = ReadFileBytes(File("out.pdb"));
    }

    // Holds the bytes of out.pdb as first converted, so that a test can overwrite that file and
    // still compare with them.
    std::string m_db;
};

TEST_F(Utf8Test, ToPdbStoresTheCellsInWindows1252) {
    ASSERT_NO_FATAL_FAILURE(ConvertCafe());
    // "é" takes two bytes in the CSV file and the single byte 0xE9 in the database, and "€"
    // shrinks from three bytes to 0x80. The NUL in the searched text makes sure that the cell ends
    // right after.
    EXPECT_NE(m_db.find(std::string("Caf\xE9\0", 5)), std::string::npos);
    EXPECT_NE(m_db.find(std::string("\x80"
                                    "5\0",
                                    3)),
              std::string::npos);
}

TEST_F(Utf8Test, ToCsvWritesTheCellsBackInUtf8) {
    ASSERT_NO_FATAL_FAILURE(ConvertCafe());
    ASSERT_EQ(RunTool({"--utf8", "to-csv", File("out.pdb"), File("back.csv")}).status,
              kExitSuccess);
    // The row is 16 bytes long: 7 for the quoted "Café" with its two-byte "é", 1 for the comma, 6
    // for the quoted "€5" with its three-byte "€" and 2 for the line end.
    EXPECT_EQ(ReadFileBytes(File("back.csv")).substr(0, 16),
              "\"Caf\xC3\xA9\",\"\xE2\x82\xAC"
              "5\"\r\n");
}

// A byte order mark, as some spreadsheets write at the start of a UTF-8 file, is dropped.
TEST_F(Utf8Test, AByteOrderMarkAtTheStartIsDropped) {
    ASSERT_NO_FATAL_FAILURE(ConvertCafe());
    WriteFileBytes(File("bom.csv"),
                   "\xEF\xBB\xBF\"Caf\xC3\xA9\",\xE2\x82\xAC"
                   "5\r\n");
    ASSERT_EQ(RunTool({"--utf8", "to-pdb", File("bom.csv"), File("out.pdb")}).status, kExitSuccess);
    // The output has the same file name as in ConvertCafe, so the names inside agree and all bytes
    // can be compared. A mark that was kept would make the first cell's text longer.
    EXPECT_EQ(ReadFileBytes(File("out.pdb")), m_db);
}

// Without the option the bytes are copied as they stand.
TEST_F(Utf8Test, WithoutTheOptionToCsvCopiesTheDatabaseBytesAsTheyStand) {
    ASSERT_NO_FATAL_FAILURE(ConvertCafe());
    // Each accented character is a single byte here, which makes the row 13 bytes long: 6 for the
    // quoted "Café", 1 for the comma, 4 for the quoted "€5" and 2 for the line end.
    ASSERT_EQ(RunTool({"to-csv", File("out.pdb"), "-"}).out.substr(0, 13),
              "\"Caf\xE9\",\"\x80"
              "5\"\r\n");
}

// A character that Windows-1252 lacks, or bytes that are no UTF-8, stop to-pdb at the line
// that holds them (as a text editor counts lines) and the field, with the cause and the fix; the
// output is left as it was.
TEST_F(Utf8Test, ToPdbRefusesWhatWindows1252LacksNamingTheLineAndKeepsTheOutput) {
    const std::string noForm =
        " has no Windows-1252 form, and the database holds its texts in Windows-1252: replace "
        "the character or remove it, then convert again";
    const std::string replaced =
        "U+FFFD has no Windows-1252 form: it is the replacement character, which the program "
        "that saved the file put in place of characters that it could not read: save the file "
        "again from the original with the right character set";
    const std::string notUtf8 = ": the file may be Windows-1252: convert without --utf8";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string csv;
        std::string error;  // after the file's name
    };
    const Case cases[] = {
        {"a character without a Windows-1252 form",
         {"--utf8"},
         "a\r\n\"x\",,\"\xC5\x91\"\r\n",
         ":2: column C: U+0151" + noForm},
        {"the same after a byte order mark",
         {"--utf8"},
         "\xEF\xBB\xBF\"\xC5\x91\"\r\n",
         ":1: column A: U+0151" + noForm},
        {"a character that Windows-1252 leaves undefined",
         {"--utf8"},
         "\"\xC2\x81\"\r\n",
         ":1: column A: U+0081" + noForm},
        {"U+FFFD, which a spreadsheet writes for what it could not read",
         {"--utf8"},
         "\"Item\",\"Price\"\r\n\"Caf\xEF\xBF\xBD\",\"3\"\r\n",
         ":2: column A: " + replaced},
        {"U+FFFD in a file read as UTF-8 for its byte order mark, without --utf8",
         {"-q"},
         "\xEF\xBB\xBF\"\xEF\xBF\xBD\"\r\n",
         ":1: column A: " + replaced},
        {"a line break inside a quoted text above: the line and the row differ",
         {"--utf8"},
         "\"two\r\nlines\"\r\n\"x\",\"\xEF\xBF\xBD\"\r\n",
         ":3: row 2, column B: " + replaced},
        {"a character after a line break inside its own text",
         {"--utf8"},
         "\"a\",\"first\r\n\xC5\x91\"\r\n",
         ":2: row 1, column B: U+0151" + noForm},
        {"bytes that are no UTF-8 below the cells",
         {"--utf8"},
         CsvLines(300, [](int line) { return line == 300 ? std::string("\xFF") : ""; }),
         ":300: field 1: invalid UTF-8 (byte 0xFF)" + notUtf8},
        {"a character cut off by the end of the file",
         {"--utf8"},
         "\"a\"\r\nb\xC3",
         ":2: column A: invalid UTF-8 (byte 0xC3)" + notUtf8},
    };
    // One target file serves all the cases and is written once, so a case that changed it would
    // also make the later ones fail.
    WriteFileBytes(File("kept.pdb"), testing::kOldTarget);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(File("bad.csv"), c.csv);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"to-pdb", File("bad.csv"), File("kept.pdb")});
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, kExitFailure);
        // The whole of standard error is compared, so one character gives one message. It names
        // the file as the user gave it, also when the text was read through a conversion first.
        EXPECT_EQ(run.err, File("bad.csv") + c.error + "\n");
        EXPECT_EQ(ReadFileBytes(File("kept.pdb")), testing::kOldTarget);
    }
}

// The output, a file or standard output, gets nothing.
TEST_F(Utf8Test, ToCsvRefusesADatabaseByteThatWindows1252LeavesUndefined) {
    // A database byte that Windows-1252 leaves undefined, in cell (2, 1).
    WriteFileBytes(File("odd.csv"), "a\r\n\x81\r\n");
    // Without --utf8 the byte 0x81 goes into the database as it stands. The failure can thus only
    // come from the to-csv run, which has to turn it into UTF-8.
    ASSERT_EQ(RunTool({"to-pdb", File("odd.csv"), File("odd.pdb")}).status, kExitSuccess);
    WriteFileBytes(File("kept.csv"), "kept");
    // Both kinds of output are tried because they fail differently: a file must keep its earlier
    // content, and standard output must not receive the row before the bad one.
    for (const std::string& output : {File("kept.csv"), std::string("-")}) {
        ToolRun odd = RunTool({"--utf8", "to-csv", File("odd.pdb"), output});
        EXPECT_EQ(odd.status, kExitFailure);
        EXPECT_EQ(odd.out, "");
        EXPECT_EQ(odd.err, File("odd.pdb") +
                               ": row 2, column A: byte 0x81 is no Windows-1252 character, so "
                               "it has no UTF-8 form: convert without --utf8, which copies the "
                               "database's bytes as they are, or change the cell\n");
    }
    EXPECT_EQ(ReadFileBytes(File("kept.csv")), "kept");
}

// The conversion works on a scratch copy, so the tool itself refuses the input as output.
TEST_F(Utf8Test, TheInputAsItsOwnOutputIsRefusedAndKept) {
    ASSERT_NO_FATAL_FAILURE(ConvertCafe());
    // Writing over the input would destroy the one copy of the database. The check afterwards
    // compares it with the bytes kept in m_db.
    ToolRun same = RunTool({"--utf8", "to-csv", File("out.pdb"), File("out.pdb")});
    EXPECT_EQ(same.err,
              File("out.pdb") + ": CSV output file: can not open (the output is the input file)\n");
    EXPECT_EQ(ReadFileBytes(File("out.pdb")), m_db);
}

TEST_F(Utf8Test, AMissingInputIsNamed) {
    // The name shown must be the path that the user gave, not that of a scratch copy.
    ToolRun missing = RunTool({"--utf8", "to-pdb", File("missing.csv"), File("x.pdb")});
    EXPECT_TRUE(missing.err.starts_with(File("missing.csv") + ": CSV input file: can not open ("))
        << missing.err;
}

// Each warning names the file and line; --quiet silences them all, and the database is the same
// either way.
TEST_F(CliTest, WarnsAboutWhatTheLinesBelowTheCellsFailToCarryUnlessQuiet) {
    struct Case {
        const char* name;
        std::string tail;                   // lines 255 and on
        std::vector<std::string> warnings;  // each line's start after "in.csv"
    };
    auto tail = [](std::vector<std::pair<int, std::string>> lines) {
        return CsvLines(lines.back().first - 254, [&lines](int n) {
            for (const auto& [line, text] : lines) {
                if (line == n + 254) {
                    return text;
                }
            }
            return std::string();
        });
    };
    const Case cases[] = {
        {"a plain table longer than a sheet",
         CsvLines(46, [](int) { return std::string("x,y"); }),
         {":255: warning: 92 fields on lines 255 to 300 skipped: a sheet has 254 rows"}},
        {"a plain table that ends on line 258",
         CsvLines(4, [](int) { return std::string("x,y"); }),
         {":255: warning: 8 fields on lines 255 to 258 skipped: a sheet has 254 rows"}},
        {"coded numbers beyond 32 bits",
         tail({{256, "=2147483648/0,=-2147483649/0,=2147483647/0,=-2147483648/0"},
               {259, "=1/0,=99999999999999999999/0"},
               {600, "=99999999999/0"}}),
         {":256: warning: field 1: the coded number lies beyond the range of 32-bit numbers",
          ":256: warning: field 2: the coded number lies beyond the range of 32-bit numbers",
          ":259: warning: field 2: the coded number lies beyond the range of 32-bit numbers",
          ": warning: 1 text skipped (line 600)"}},
        {"a spreadsheet saved values",
         tail({{255, "#DIV/0!"}, {256, "#DIV/0!,#DIV/0!,#DIV/0!"}, {259, "#DIV/0!,,#DIV/0!"}}),
         {":255: warning: 6 fields on lines 255 to 259 are no coded number (=N/0), the first "
          "\"#DIV/0!\" in field 1: a desktop spreadsheet saved values instead of formulas. "
          "Record 2 (line 255), the sheet's numbers (line 256) and the cell attributes (lines 259 "
          "to 512) took their defaults there. Save the CSV file with formulas"}},
        {"texts among coded numbers",
         tail({{255, "=1/0,t"}, {257, "x"}}),
         {":255: warning: 2 fields on lines 255 to 257 are no coded number (=N/0), the first "
          "\"t\" in field 2: a desktop spreadsheet may have saved values"}},
        {"line 258 and the lines after 512",
         tail({{256, "=1/0"}, {258, "=1/0"}, {600, "=2/0"}}),
         {":258: warning: line 258 is not empty",
          ": warning: 1 text skipped (line 600): they carry nothing into a sheet"}},
        {"what the writer writes", tail({{255, "=1/0"}, {257, ",=2/0"}, {512, "=3/0"}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(File("in.csv"),
                       CsvLines(254, [](int) { return std::string("a"); }) + c.tail);
        ToolRun run = RunTool({"to-pdb", File("in.csv"), File("out.pdb")});
        EXPECT_EQ(run.status, kExitSuccess);
        std::istringstream lines(run.err);
        std::vector<std::string> got;
        for (std::string line; std::getline(lines, line);) {
            got.push_back(line);
        }
        // The number of warnings is asserted before the loop, which uses one index for both lists
        // and would read past the end of the shorter one.
        ASSERT_EQ(got.size(), c.warnings.size()) << run.err;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(got[i].starts_with(File("in.csv") + c.warnings[i])) << got[i];
        }
        ToolRun quiet = RunTool({"--quiet", "to-pdb", File("in.csv"), File("quiet.pdb")});
        EXPECT_EQ(quiet.status, kExitSuccess);
        EXPECT_EQ(quiet.err, "");
        // The two outputs differ in their names, "quiet" and "out", which fill the first 32 bytes.
        // From there on the files must be equal, so silencing the warnings changes nothing in the
        // conversion.
        EXPECT_EQ(ReadFileBytes(File("quiet.pdb")).substr(32),
                  ReadFileBytes(File("out.pdb")).substr(32));
    }
}

// A row inserted or deleted among the cells in a desktop spreadsheet moves the lines below them:
// one warning says so and what to do, in place of the warnings about line 258 and about fields
// that are no coded numbers, which would blame a quotation mark or saved values.
TEST_F(CliTest, WarnsAboutARowInsertedOrDeletedAmongTheCells) {
    // Rows 1 and 2 hold cells and the rest up to 254 are empty. The six lines after them are 255
    // to 260, with 258 empty, so each kind of coded number occurs and can be found on a wrong
    // line.
    WriteFileBytes(File("source.csv"),
                   CsvLines(254, [](int n) {
                       return n == 1   ? std::string("\"Item\",\"Total\"")
                              : n == 2 ? std::string("\"Rent\",\"800\"")
                                       : std::string();
                   }) + ",=5/0\r\n=1/0,=2/0,=3/0\r\n=4/0\r\n\r\n=7/0,=8/0,\r\n=9/0,=10/0,\r\n");
    ASSERT_EQ(RunTool({"to-pdb", File("source.csv"), File("X.pdb")}).status, kExitSuccess);
    // The sheet goes through a database and back so that the edits below start from a CSV file as
    // the tool itself writes it.
    ASSERT_EQ(RunTool({"to-csv", File("X.pdb"), File("x.csv")}).status, kExitSuccess);
    const std::string written = ReadFileBytes(File("x.csv"));
    const size_t line3 = written.find("\r\n", written.find("\r\n") + 2) + 2;
    const std::string inserted = written.substr(0, line3) + "\r\n" + written.substr(line3);
    const std::string deleted = written.substr(0, line3) + written.substr(line3 + 2);
    // Imitates a spreadsheet that saves results instead of formulas: each coded number =N/0 is a
    // division by zero, so its saved value is the error text.
    const std::string savedValues =
        std::regex_replace(inserted, std::regex("=-?[0-9]+/0"), "#DIV/0!");
    const std::string insertedWarning =
        ":256: warning: the lines below the cells start at line 256 instead of 255: 1 row was "
        "inserted among rows 1 to 254, so the sheet's numbers, records 1 and 2 and the cell "
        "attributes were read from the wrong lines";
    const std::string insertedFix =
        ". Delete 1 row above line 256 (the inserted one or an empty one), or convert with "
        "--keep-from OLD.pdb (the database the CSV file was made from)";
    const std::string deletedWarning =
        ":254: warning: the lines below the cells start at line 254 instead of 255: 1 row was "
        "deleted among rows 1 to 254, so line 254 became cells (1 text)";
    const std::string deletedFix = ". Insert an empty row above line 254 again";
    const std::string keptNote =
        ": note: the coded numbers of the CSV file (=N/0, from this line on) were not used: the "
        "attributes, the sheet's numbers and records 1 and 2 come from " +
        File("X.pdb") + " (--keep-from)";
    struct Case {
        const char* name;
        std::string csv;
        bool keepFrom;
        std::vector<std::string> warnings;  // each line after "in.csv"
    };
    const Case cases[] = {
        {"as written", written, false, {}},
        {"a row inserted", inserted, false, {insertedWarning + insertedFix}},
        {"a row deleted",
         deleted,
         false,
         {deletedWarning +
          " and the sheet's numbers, records 1 and 2 and the cell attributes were read from the "
          "wrong lines" +
          deletedFix}},
        {"a row inserted, values saved",
         savedValues,
         false,
         {insertedWarning + "; a desktop spreadsheet also saved values instead of formulas there" +
              insertedFix,
          ":256: warning: 8 fields on lines 256 to 261 are no coded number (=N/0), the first "
          "\"#DIV/0!\" in field 2: a desktop spreadsheet saved values instead of formulas. The "
          "sheet's numbers (line 256), record 1 (line 257) and the cell attributes (lines 259 to "
          "512) took their defaults there. Save the CSV file with "
          "formulas (see \"Editing a sheet in a desktop spreadsheet\" in the README), or convert "
          "with --keep-from OLD.pdb (the database the CSV file was made from)"}},
        // What the lines below the cells carry comes from the earlier database, which a note
        // says.
        {"a row inserted, keeping from the database", inserted, true, {":256" + keptNote}},
        {"a row deleted, keeping from the database",
         deleted,
         true,
         {deletedWarning + deletedFix, ":255" + keptNote}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(File("in.csv"), c.csv);
        std::vector<std::string> args = {"to-pdb", File("in.csv"), File("out.pdb")};
        if (c.keepFrom) {
            // Puts the option right after the command, in front of the two paths.
            args.insert(args.begin() + 1, {"--keep-from", File("X.pdb")});
        }
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, kExitSuccess);
        std::string expected;
        for (const std::string& warning : c.warnings) {
            expected += File("in.csv") + warning + "\n";
        }
        // The output is out.pdb and the earlier database is X, so each run with --keep-from also
        // gets the note about the differing name, after the messages about the CSV file.
        if (c.keepFrom) {
            expected += File("out.pdb") + ": note: the database is named \"out\" after " +
                        File("out.pdb") + ", and " + File("X.pdb") +
                        " is named \"X\": the handheld will take it for another sheet than "
                        "\"X\"; to keep the old name, name the output " +
                        File("X.pdb") + "\n";
        }
        EXPECT_EQ(run.err, expected);
    }
}

// With a decimal symbol other than ".", one note names the cells whose texts are no numbers but
// hold it, as the handheld shows "." there.
TEST_F(CliTest, NotesTextsWhoseDecimalSymbolTheHandheldShowsAsAFullStop) {
    struct Case {
        std::vector<std::string> separators;
        std::string csv;
        std::string err;  // after "in.csv"
    };
    // A text counts only if it holds the decimal symbol and is neither a number nor a formula, so
    // 1,5 and =A1*0,5 give no note. In the second case A1, B1 and B2 to E2 make six texts, of
    // which five are named and the last is counted as "1 more". The line in front is that of the
    // first such text. With "." as the symbol nothing changes in the texts, so there is nothing to
    // note.
    const Case cases[] = {
        {{"--list-separator", ";", "--decimal-symbol", ","},
         "\"Total\";1,5\r\n\"M\xFC"
         "ller, Hans\";\"1,5\"\r\n",
         ":2: note: the decimal symbol \",\" becomes \".\" in every text, so the handheld will "
         "show \".\" in 1 text that is no number: A2\n"},
        {{"--list-separator", ";", "--decimal-symbol", ","},
         "a,b;c,d\r\n;e,f;g,h;i,j;k,l\r\n",
         ":1: note: the decimal symbol \",\" becomes \".\" in every text, so the handheld will "
         "show \".\" in 6 texts that are no numbers: A1, B1, B2, C2, D2 and 1 more\n"},
        {{"--list-separator", ";", "--decimal-symbol", ","}, "1,5;-2,5;\"=A1*0,5\"\r\n", ""},
        {{"--list-separator", ",", "--decimal-symbol", "."},
         "\"M\xFC"
         "ller. Hans\",1.5\r\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv);
        WriteFileBytes(File("in.csv"), c.csv);
        std::vector<std::string> args = c.separators;
        args.insert(args.end(), {"to-pdb", File("in.csv"), File("out.pdb")});
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, kExitSuccess);
        EXPECT_EQ(run.err, c.err.empty() ? "" : File("in.csv") + c.err);
        // Put in front of the same arguments, --quiet silences notes as well as warnings.
        args.insert(args.begin(), "--quiet");
        EXPECT_EQ(RunTool(args).err, "");
    }
}

TEST_F(CliTest, FailuresOfTheCsvInputNameTheLine) {
    struct Case {
        std::string csv;
        std::string error;  // after the file's name
    };
    const Case cases[] = {
        {"\"a\",\"b\"\r\n\"c\",\"d\r\n\"e\",\"f\"\r\n",
         ":2: CSV input file: unmatched quotation mark (the quoted field that begins on this line"},
        {"a\r\n" + std::string(254, ',') + "x\r\n",
         ":2: CSV input file: Too many columns (field 255; a sheet has 254 columns)"},
        {"a\r\n\r\n\"x\",\"" + std::string(5000, 'y') + "\"\r\n",
         ":3: CSV input file: line too long (column B holds more than 4095 characters"},
        {"a\r\n\"p\r\nq\",\"" + std::string(kCsvMaxLineLength, 'y') + "\"\r\n",
         ":2: CSV input file: line too long (more than 2081021 characters; the quoted field that "
         "begins on line 3 is still open there: if its closing quotation mark is missing, add "
         "it)\n"},
        {"\"p\r\nq\",\"" + std::string(5000, 'y') + "\"\r\n",
         ":2: CSV input file: line too long (column B holds more than 4095 characters"},
    };
    for (const Case& c : cases) {
        WriteFileBytes(File("in.csv"), c.csv);
        // The target is written anew for each case, so each one shows for itself that a failed
        // conversion leaves the earlier output alone.
        WriteFileBytes(File("out.pdb"), testing::kOldTarget);
        ToolRun run = RunTool({"to-pdb", File("in.csv"), File("out.pdb")});
        EXPECT_EQ(run.status, kExitFailure);
        EXPECT_TRUE(run.err.starts_with(File("in.csv") + c.error)) << run.err;
        EXPECT_EQ(ReadFileBytes(File("out.pdb")), testing::kOldTarget);
    }
    // An output that cannot be created is named itself, with the reason.
    WriteFileBytes(File("in.csv"), "a\r\n");
    // The folder nodir does not exist. The message must start with the output's path, as blaming
    // the input would send the user to the wrong file.
    ToolRun noFolder = RunTool({"to-pdb", File("in.csv"), File("nodir/x.pdb")});
    EXPECT_EQ(noFolder.status, kExitFailure);
    EXPECT_TRUE(noFolder.err.starts_with(File("nodir/x.pdb") + ": PDB output file: can not open ("))
        << noFolder.err;
    ToolRun over = RunTool({"to-pdb", File("in.csv"), File("in.csv")});
    EXPECT_EQ(over.err,
              File("in.csv") + ": PDB output file: can not open (the output is the input file)\n");
}

// What a NUL byte does to a line is said, and an input that is a database or UTF-16 text, which
// NUL bytes would cut to nothing of use, is refused with the command or the fix.
TEST_F(CliTest, NulBytesAreNamedAndInputsThatAreNoCsvTextAreRefused) {
    WriteFileBytes(File("zero.csv"), std::string("x,e\0f,g\r\nh\r\n", 12));
    ToolRun cut = RunTool({"to-pdb", File("zero.csv"), File("zero.pdb")});
    EXPECT_EQ(cut.status, kExitSuccess) << cut.err;
    EXPECT_EQ(cut.err, File("zero.csv") +
                           ":1: warning: field 2: a NUL byte cuts the line there: the rest of the "
                           "line is left out (a CSV file holds no NUL bytes: remove it to keep the "
                           "rest)\n");
    ASSERT_EQ(RunTool({"-q", "to-csv", File("zero.pdb"), File("back.csv")}).status, kExitSuccess);
    EXPECT_TRUE(ReadFileBytes(File("back.csv")).starts_with("\"x\",\"e\"\r\n\"h\"\r\n"));

    WriteFileBytes(File("B.csv"), "Budget,2027\r\n");
    ASSERT_EQ(RunTool({"to-pdb", File("B.csv"), File("B.pdb")}).status, kExitSuccess);
    WriteFileBytes(File("Oops.pdb"), testing::kOldTarget);
    // The suggested command is built from the input: B.pdb gives B.csv as the output. For standard
    // input, further down, it uses "-" and the name sheet.csv.
    ToolRun database = RunTool({"to-pdb", File("B.pdb"), File("Oops.pdb")});
    EXPECT_EQ(database.status, kExitFailure);
    EXPECT_EQ(database.err, File("B.pdb") +
                                ": this is a sheet database, not a CSV file: convert it with "
                                "to-csv (tabrel-csv to-csv " +
                                File("B.pdb") + " " + File("B.csv") + ")\n");
    EXPECT_EQ(ReadFileBytes(File("Oops.pdb")), testing::kOldTarget);

    // Also on standard input, and with --utf8.
    ToolRun piped = RunTool({"to-pdb", "-", File("Oops.pdb")}, ReadFileBytes(File("B.pdb")));
    EXPECT_EQ(piped.status, kExitFailure);
    EXPECT_EQ(piped.err,
              "standard input: this is a sheet database, not a CSV file: convert it "
              "with to-csv (tabrel-csv to-csv - sheet.csv)\n");
    // Builds UTF-16 text with the low byte first: the mark FF FE, then each character followed by
    // a NUL. This works because the text is plain ASCII.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Name,Town\r\n")) {
        utf16 += std::string{c, '\0'};
    }
    WriteFileBytes(File("unicode.txt"), utf16);
    // The refusal must not depend on the options: --quiet silences warnings but not this error,
    // and --utf8 must not lead to a message about invalid UTF-8 instead.
    for (const char* option : {"--quiet", "--utf8"}) {
        ToolRun wide = RunTool({option, "to-pdb", File("unicode.txt"), File("Oops.pdb")});
        EXPECT_EQ(wide.status, kExitFailure);
        EXPECT_EQ(wide.err, File("unicode.txt") +
                                ": the file is UTF-16 text (it starts with the byte order mark of "
                                "UTF-16), which the conversion does not read: save it as CSV in "
                                "UTF-8 or Windows-1252 (for UTF-8 convert with --utf8)\n");
    }
    EXPECT_EQ(ReadFileBytes(File("Oops.pdb")), testing::kOldTarget);
}

// A database cell text that fills the whole text buffer is cut to what a cell holds, naming the
// record, so that the CSV file converts back.
TEST_F(CliTest, DatabaseTextWithoutRoomForItsNulIsCutWithAWarning) {
    // The longest text that a cell takes: 4095 characters, which with the NUL fill the 4096 of the
    // stored length.
    WriteFileBytes(File("in.csv"), "\"" + std::string(kMaxCellTextLength, 'x') + "\"\r\n");
    ASSERT_EQ(RunTool({"to-pdb", File("in.csv"), File("full.pdb")}).status, kExitSuccess);
    std::string database = ReadFileBytes(File("full.pdb"));
    // The cell record's text length 4096 (it holds its NUL) stays; its NUL becomes "y".
    ASSERT_EQ(database.back(), '\0');
    // The single cell is the last record and its NUL is the last byte of the file, so the change
    // makes the text run through to its stored length without an end.
    database.back() = 'y';
    WriteFileBytes(File("full.pdb"), database);
    ToolRun run = RunTool({"to-csv", File("full.pdb"), File("out.csv")});
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    EXPECT_EQ(run.err, File("full.pdb") +
                           ": warning: record 3 (cell A1) holds a text of 4096 characters without "
                           "its NUL, one more than a cell holds: the CSV file has its first 4095 "
                           "(the last, \"y\", is left out)\n");
    // Converting the result again shows that the cut was enough: a text of 4096 characters in the
    // CSV file would be refused as too long.
    EXPECT_EQ(RunTool({"to-pdb", File("out.csv"), File("back.pdb")}).status, kExitSuccess);
}

// A sheet edited in a spreadsheet that saved values comes back with what the earlier database
// held, and each formula that became a value is named.
TEST_F(CliTest, KeepFromTakesWhatTheCsvLostFromTheEarlierDatabase) {
    const std::string original =
        CsvLines(254,
                 [](int n) {
                     return n == 1   ? std::string("\"Rent\",\"800\"")
                            : n == 2 ? std::string("\"Sum\",\"=SUM(B1:B1)\"")
                                     : std::string();
                 }) +
        "=3/0\r\n=1/0,=2/0,=3/0\r\n=4/0\r\n\r\n=7/0,=8/0,\r\n=9/0,=10/0,\r\n";
    WriteFileBytes(File("budget.csv"), original);
    ASSERT_EQ(RunTool({"to-pdb", File("budget.csv"), File("Budget.pdb")}).status, kExitSuccess);
    const std::string db = ReadFileBytes(File("Budget.pdb"));

    // The same sheet after a spreadsheet saved its values: the formula in B2 has become 800, and
    // each coded number has become an error text. The cells' quotation marks are gone too, which
    // must not count as a change.
    const std::string values =
        CsvLines(254,
                 [](int n) {
                     return n == 1   ? std::string("Rent,800")
                            : n == 2 ? std::string("Sum,800")
                                     : std::string();
                 }) +
        "#DIV/0!\r\n#DIV/0!,#DIV/0!,#DIV/0!\r\n#DIV/0!\r\n\r\n#DIV/0!,#DIV/0!\r\n";
    WriteFileBytes(File("edited.csv"), values);
    // Without --keep-from the loss is warned about, which proves that the edited file really lacks
    // what the next run has to restore.
    ToolRun plain = RunTool({"to-pdb", File("edited.csv"), File("plain.pdb")});
    EXPECT_NE(plain.err.find("saved values instead of formulas"), std::string::npos) << plain.err;

    // The earlier database is also the output here, so what is kept has to be read before the file
    // is replaced. Having the same name, it gives no note about a changed one.
    ToolRun kept = RunTool(
        {"to-pdb", "--keep-from", File("Budget.pdb"), File("edited.csv"), File("Budget.pdb")});
    EXPECT_EQ(kept.status, kExitSuccess);
    // B1 holds 800 in both versions and is not mentioned. Only B2 is, where a formula had stood.
    EXPECT_EQ(kept.err, File("edited.csv") +
                            ": warning: row 2, column B: the spreadsheet saved the value \"800\" "
                            "of the formula \"=SUM(B1:B1)\"\n" +
                            File("edited.csv") +
                            ": warning: to keep the formulas, save the CSV file with formulas "
                            "instead of values and convert again\n");
    // All but the one cell's text is the earlier database's; that cell is the last record, so
    // no offset moves.
    std::string expected = db;
    const size_t formula = expected.find("=SUM(B1:B1)");
    ASSERT_NE(formula, std::string::npos);
    expected.replace(formula, 11, "800");
    // The byte in front of the text is its length. "=SUM(B1:B1)" has 11 characters and a NUL, so
    // it held 12; "800" with its NUL makes 4.
    expected[formula - 1] = 4;  // the text length with its NUL
    EXPECT_EQ(ReadFileBytes(File("Budget.pdb")), expected);

    // --keep-from has a meaning for to-pdb alone, so with to-csv it is a usage error. A missing
    // earlier database, in contrast, is a failure at run time, and no output may be created
    // without it.
    ToolRun usage =
        RunTool({"to-csv", "--keep-from", File("Budget.pdb"), File("Budget.pdb"), File("x.csv")});
    EXPECT_EQ(usage.status, kExitUsage);
    ToolRun missing =
        RunTool({"to-pdb", "--keep-from", File("none.pdb"), File("edited.csv"), File("x.pdb")});
    EXPECT_EQ(missing.status, kExitFailure);
    EXPECT_TRUE(missing.err.starts_with(File("none.pdb") + ": PDB input file: can not open ("));
    EXPECT_FALSE(FileExists(File("x.pdb")));
}

// The database is named after the output also with --keep-from, and a note says when that is
// not the name of the earlier database, which the handheld knows the sheet by, and how to keep it.
TEST_F(CliTest, KeepFromNotesADatabaseNameThatIsNotTheEarlierOne) {
    WriteFileBytes(File("budget.csv"), "\"Rent\",\"800\"\r\n");
    ASSERT_EQ(RunTool({"to-pdb", File("budget.csv"), File("Budget.pdb")}).status, kExitSuccess);
    // A HotSync backup of the sheet "Budget" under a file name of its own.
    std::filesystem::create_directories(File("Backup"));
    std::filesystem::create_directories(File("Install"));
    // Copying the file keeps the name stored inside. Hot.pdb therefore holds a database called
    // "Budget", and the note has to come from that stored name and not from the file's.
    std::filesystem::copy_file(File("Budget.pdb"), File("Backup/Hot.pdb"));
    WriteFileBytes(File("e.csv"), "\"Rent\",\"950\"\r\n");
    // The text that follows the output's path in the message. It proposes the folder of the output
    // with the earlier name, Install/Budget.pdb, which the second case below then uses and gets no
    // note.
    const std::string note = ": note: the database is named \"Hot\" after " +
                             File("Install/Hot.pdb") + ", and " + File("Backup/Hot.pdb") +
                             " is named \"Budget\": the handheld will take it for another sheet "
                             "than \"Budget\"; to keep the old name, name the output " +
                             File("Install/Budget.pdb") + "\n";
    struct Case {
        std::vector<std::string> options;
        std::string output;
        std::string err;   // what the tool says
        std::string name;  // the database name written
    };
    // The name written follows the output file in each case, and --quiet drops the note but not
    // the renaming. With -v the summary line comes after the note.
    const Case cases[] = {
        {{}, "Install/Hot.pdb", File("Install/Hot.pdb") + note, "Hot"},
        // As the note says: the old name kept, nothing to note.
        {{}, "Install/Budget.pdb", "", "Budget"},
        {{"-q"}, "Install/Hot.pdb", "", "Hot"},
        {{"-v"},
         "Install/Hot.pdb",
         File("Install/Hot.pdb") + note + File("e.csv") + " -> " + File("Install/Hot.pdb") +
             ": 2 cells, 1 row, 2 columns, 219 bytes\n",
         "Hot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--keep-from", File("Backup/Hot.pdb"), "to-pdb", File("e.csv"),
                                 File(c.output)});
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, kExitSuccess);
        EXPECT_EQ(run.err, c.err);
        const std::string header = ReadFileBytes(File(c.output)).substr(0, 32);
        // The name ends at the first NUL of its 32-byte field, so the rest of the field is cut off
        // before the comparison.
        EXPECT_EQ(header.substr(0, header.find('\0')), c.name);
    }
    // To standard output the database is named after the input.
    ToolRun piped = RunTool({"--keep-from", File("Backup/Hot.pdb"), "to-pdb", File("e.csv"), "-"});
    EXPECT_EQ(piped.status, kExitSuccess);
    // Standard output has no folder to build a path from, so the note proposes a file called
    // Budget.pdb instead. The name "e" is that of the input e.csv without its extension.
    EXPECT_EQ(piped.err, "standard output: note: the database is named \"e\" after " +
                             File("e.csv") + ", and " + File("Backup/Hot.pdb") +
                             " is named \"Budget\": the handheld will take it for another sheet "
                             "than \"Budget\"; to keep the old name, convert into a file named "
                             "Budget.pdb\n");
    EXPECT_EQ(piped.out.substr(0, 2), std::string("e\0", 2));
}

// With --keep-from the cells are compared with the earlier sheet's: texts that a spreadsheet
// saved in its own spelling, and rows or columns that moved.
TEST_F(CliTest, KeepFromNamesRespelledCellsAndMovedRows) {
    // Holds spellings that a spreadsheet changes on saving: leading zeros, a percentage, a date, a
    // currency amount, an exponent and a negative zero. The empty row 3 lets a later case drop a
    // row.
    WriteFileBytes(
        File("old.csv"),
        "\"Item\",\"Qty\",\"Share\",\"Due\"\r\n\"Nails\",\"007\",\"15%\",\"2026-12-25\"\r\n"
        "\r\n\"Screws\",\"12\",\"$5.00\",\"1e5\"\r\n\"Bolts\",\"3\",\"-0\",\"x\"\r\n");
    ASSERT_EQ(RunTool({"to-pdb", File("old.csv"), File("Old.pdb")}).status, kExitSuccess);
    const std::string old = ReadFileBytes(File("Old.pdb"));
    // The same values in a spreadsheet's spelling. The date becomes a count of days: 2026-01-01 is
    // 46023 and December 25 comes 358 days later, which gives 46381. Six cells differ, B2, C2, D2,
    // C4, D4 and C5, while 12, 3 and x stay as they are.
    const std::string respelled =
        "Item,Qty,Share,Due\r\nNails,7,0.15,46381\r\n\r\nScrews,12,5,100000\r\nBolts,3,0,x\r\n";
    struct Case {
        const char* name;
        std::string csv;
        std::vector<std::string> options;
        std::vector<std::string> said;  // parts of standard error, in order
        bool sameAsOld;
    };
    // Moved rows are reported as ranges, new place first. With a row inserted after the headings,
    // the old rows 2 to 5 stand at 3 to 6. With the empty row 3 dropped, old rows 4 and 5 stand at
    // 3 and 4, and row 2 has not moved. An added first column shifts A to D to B to E. In these
    // cases the texts themselves are unchanged, so they are not reported as respelled.
    const Case cases[] = {
        {"respelled",
         respelled,
         {},
         {":2: warning: cell B2: \"7\" is \"007\" of ", ":2: warning: cell C2",
          ":2: warning: cell D2", ":4: warning: cell C4: \"5\" is \"$5.00\"",
          ":4: warning: cell D4", ":5: warning: cell C5: \"0\" is \"-0\"",
          "convert again with --keep-spelling\n"},
         false},
        {"respelled, given back",
         respelled,
         {"--keep-spelling"},
         {":2: note: cell B2: \"7\" is \"007\" of ", "the cell keeps \"007\"\n"},
         true},
        {"a row inserted",
         "Item,Qty,Share,Due\r\nNew,1\r\nNails,007,15%,2026-12-25\r\n\r\nScrews,12,$5.00,1e5\r\n"
         "Bolts,3,-0,x\r\n",
         {},
         {":3: note: rows stand elsewhere than in ", "rows 3 to 6 were rows 2 to 5\n"},
         false},
        {"the empty row dropped",
         "Item,Qty,Share,Due\r\nNails,007,15%,2026-12-25\r\nScrews,12,$5.00,1e5\r\nBolts,3,-0,"
         "x\r\n",
         {},
         {":3: note: rows stand elsewhere than in ", "rows 3 to 4 were rows 4 to 5\n"},
         false},
        {"an index column",
         "0,Item,Qty,Share,Due\r\n1,Nails,007,15%,2026-12-25\r\n\r\n3,Screws,12,$5.00,1e5\r\n"
         "4,Bolts,3,-0,x\r\n",
         {},
         {":1: note: columns stand elsewhere than in ", "columns B to E were columns A to D",
          "index=False"},
         false},
        {"quiet", respelled, {"-q"}, {}, false},
    };
    for (const Case& c : cases) {
        WriteFileBytes(File("edited.csv"), c.csv);
        std::vector<std::string> args = c.options;
        for (const char* arg : {"to-pdb", "--keep-from"}) {
            args.emplace_back(arg);
        }
        args.push_back(File("Old.pdb"));
        args.push_back(File("edited.csv"));
        // The file name equals that of the earlier database, in another folder. This avoids the
        // note about a changed name and lets the two files be compared byte for byte.
        args.push_back(File("New/Old.pdb"));
        std::filesystem::create_directories(File("New"));
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, kExitSuccess) << c.name;
        // Each search starts where the last part was found, so the parts have to appear in the
        // order listed, with any text between them. Once a part is missing, at is npos and the
        // parts after it fail as well.
        size_t at = 0;
        for (const std::string& part : c.said) {
            at = run.err.find(part, at);
            EXPECT_NE(at, std::string::npos) << c.name << ": " << part << "\n" << run.err;
        }
        if (c.said.empty()) {
            EXPECT_EQ(run.err, "") << c.name;
        }
        // Only --keep-spelling gives the old database back exactly. The other cases must differ
        // from it, so a run that simply copied the earlier file would be noticed.
        EXPECT_EQ(ReadFileBytes(File("New/Old.pdb")) == old, c.sameAsOld) << c.name;
    }
    // There is nothing to take the spelling from without --keep-from, so the option alone is a
    // usage error.
    EXPECT_EQ(RunTool({"to-pdb", "--keep-spelling", File("old.csv"), File("x.pdb")}).status,
              kExitUsage);
}

TEST_F(CliTest, CellsOnlyWritesAPlainTableThatConvertsBack) {
    WriteFileBytes(File("in.csv"), "\"a\",\"b\"\r\n\r\n\"c\"\r\n");
    ASSERT_EQ(RunTool({"to-pdb", File("in.csv"), File("in.pdb")}).status, kExitSuccess);
    ToolRun run = RunTool({"to-csv", "--cells-only", File("in.pdb"), "-"});
    EXPECT_EQ(run.status, kExitSuccess);
    // Each row is filled up to the width of the sheet, two columns here: the empty row becomes a
    // single comma and "c" gets an empty second field. No lines follow for the sheet's other
    // records.
    EXPECT_EQ(run.out, "\"a\",\"b\"\r\n,\r\n\"c\",\r\n");
    EXPECT_EQ(RunTool({"to-pdb", "--cells-only", File("in.csv"), File("x.pdb")}).status,
              kExitUsage);
}

TEST_F(CliTest, VerbosePrintsOneSummaryLinePerFile) {
    WriteFileBytes(File("in.csv"), InfoFixtureCsv());
    WriteFileBytes(File("two.csv"), "x\r\n");
    std::filesystem::create_directories(File("out"));
    ToolRun run =
        RunTool({"-v", "to-pdb", File("in.csv"), File("two.csv"), "--output-dir", File("out")});
    EXPECT_EQ(run.status, kExitSuccess);
    // The second file checks the singular forms "1 cell, 1 row, 1 column". For the first, 3 rows
    // is again the highest row in use, as row 2 is empty. The sizes are those of the databases
    // written.
    EXPECT_EQ(run.err,
              File("in.csv") + " -> " + File("out") + "/in.pdb: 3 cells, 3 rows, 2 columns, " +
                  std::to_string(ReadFileBytes(File("out/in.pdb")).size()) + " bytes\n" +
                  File("two.csv") + " -> " + File("out") + "/two.pdb: 1 cell, 1 row, 1 column, " +
                  std::to_string(ReadFileBytes(File("out/two.pdb")).size()) + " bytes\n");
    ToolRun toCsv = RunTool({"--verbose", "to-csv", File("out/in.pdb"), "-"});
    // In this direction the size is that of the CSV text sent to standard output. The summary goes
    // to standard error and so does not mix with the data.
    EXPECT_EQ(toCsv.err, File("out/in.pdb") + " -> standard output: 3 cells, 3 rows, 2 columns, " +
                             std::to_string(toCsv.out.size()) + " bytes\n");
}

}  // namespace
}  // namespace tabrel

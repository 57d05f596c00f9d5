// Messages that tell a user what is wrong and what to do: files that info cannot read or that
// are no database, failures of a batch named by their input, the folder of --output-dir, an
// option that took the command for its value, the regional settings file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "cli/cli_test_support.h"
#include "platform/file_faults.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Options put before the command, so that the expected texts don't hang on the regional settings
// of the machine. The test of the regional settings file runs without them.
const std::vector<std::string> kSeparators = {"--list-separator", ",", "--decimal-symbol", "."};

// The options go in front of the whole list: {"to-csv", x} becomes {"--list-separator", ",",
// "--decimal-symbol", ".", "to-csv", x}. The parameter is a copy, so the caller's list stays as it
// was.
std::vector<std::string> WithSeparators(std::vector<std::string> args) {
    args.insert(args.begin(), kSeparators.begin(), kSeparators.end());
    return args;
}

// The search goes on one character after the last hit, so overlapping hits count: "aa" is found
// twice in "aaa". An empty part is found at each position and at the end, which gives text.size()
// + 1.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(CliTest, InfoSaysWhyItCannotReadAFileAndWhatAFileThatIsNoDatabaseLooksLike) {
    WriteFileBytes(File("budget.csv"), "\"Item\",\"Jan\"\r\n\"Rent\",\"800\"\r\n");
    WriteFileBytes(File("empty.pdb"), "");
    struct Case {
        std::string file;
        std::string out;  // the text output, after the file and size lines
    };
    const Case cases[] = {
        {"budget.csv",
         "problem     this looks like a CSV file: convert it with to-pdb: PDB input file: not a "
         "TbRl file (status 12)\n"},
        {"empty.pdb", "problem     an empty file: PDB input file: not a TbRl file (status 12)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // For a file it can open but not accept, info still writes its report to standard output,
        // with the problem as the last line, and tells a script of the failure by the exit status
        // alone.
        ToolRun run = RunTool({"info", File(c.file)});
        EXPECT_EQ(run.status, kExitFailure);
        // Taken from the disk instead of written into the table: budget.csv has two lines of 14
        // bytes each, CR and LF included, so 28 is expected, and 0 for empty.pdb.
        const std::string size = std::to_string(std::filesystem::file_size(File(c.file)));
        EXPECT_EQ(run.out,
                  "file        " + File(c.file) + "\nsize        " + size + " bytes\n" + c.out);
    }
    // A conversion gives the same hint in another form: on standard error, behind the file name,
    // in parentheses after the error and without the status number.
    ToolRun toCsv = RunTool(WithSeparators({"to-csv", File("budget.csv"), File("out.csv")}));
    EXPECT_EQ(toCsv.err, File("budget.csv") +
                             ": PDB input file: not a TbRl file (this looks "
                             "like a CSV file: convert it with to-pdb)\n");

    // A file that cannot be opened: the system's reason, and with --json an object that says
    // so.
    ToolRun missing = RunTool({"info", File("missing.pdb")});
    EXPECT_EQ(missing.status, kExitFailure);
    EXPECT_EQ(missing.out, "");
    // The system's own words for a missing file ("No such file or directory", "File not
    // found").
    const std::string opening = File("missing.pdb") + ": PDB input file: can not open (";
    // An ASSERT, because the next statement cuts the reason out by the lengths of these two ends.
    // With other text there, the subtraction could wrap around or the cut could take the wrong
    // part.
    ASSERT_TRUE(missing.err.starts_with(opening) && missing.err.ends_with(")\n")) << missing.err;
    // The 2 is the length of ")\n". What is left is the system's wording, which differs between
    // platforms, so the test only asks that it isn't empty and reuses it for the JSON output.
    const std::string reason =
        missing.err.substr(opening.size(), missing.err.size() - opening.size() - 2);
    EXPECT_NE(reason, "");
    ToolRun json = RunTool({"info", "--json", File("missing.pdb")});
    EXPECT_EQ(json.status, kExitFailure);
    EXPECT_EQ(json.err, missing.err);
    std::string jsonFile;  // the file name as a JSON string holds it
    // Doubling the backslash is what a Windows path needs in a JSON string. Other characters are
    // copied as they are, so the test folder's path must hold no quotes or control characters.
    for (char c : File("missing.pdb")) {
        jsonFile += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    // With --json the error goes to both streams: the object to standard output, the usual message
    // to standard error. The reason is put in without escaping, so this comparison expects one
    // that needs none.
    EXPECT_EQ(json.out, "{\n  \"file\": \"" + jsonFile +
                            "\",\n  \"error\": {\"status\": 10, \"message\": \"PDB input file: "
                            "can not open\", \"reason\": \"" +
                            reason + "\"}\n}\n");

#ifndef _WIN32
    // A line feed in the file name (which Windows allows in none) is escaped as the other
    // control bytes are.
    const std::string odd = File("a\nb.pdb");
    // The conversion creates the oddly named file that info then reads, hence the ASSERT.
    ASSERT_EQ(RunTool(WithSeparators({"to-pdb", File("budget.csv"), odd})).status, kExitSuccess);
    ToolRun named = RunTool({"info", odd});
    EXPECT_EQ(named.status, kExitSuccess) << named.err;
    // The doubled backslash makes this the four characters \x0A in the output, not a line feed, so
    // the report keeps one line for the file name.
    EXPECT_TRUE(named.out.starts_with("file        " + File("a\\x0Ab.pdb") + "\n")) << named.out;
#endif
}

TEST_F(CliTest, AFailureOfABatchOutputNamesTheInputFirst) {
    std::filesystem::create_directories(File("out"));
    WriteFileBytes(File("a.csv"), "\"a\"\r\n");
    FileFaultPlan plan;
    plan.writeBudget = 10;  // the disk fills up during the first output
    // Declared outside the block so that the result outlives the faults, which are in force only
    // while the scoped object exists.
    ToolRun run;
    {
        ScopedFileFaults faults(plan);
        // One job keeps the run in a fixed order, and the single input makes a.pdb the output that
        // meets the write limit.
        run = RunTool(
            WithSeparators({"-j", "1", "to-pdb", "--output-dir", File("out"), File("a.csv")}));
    }
    EXPECT_EQ(run.status, kExitFailure);
    // The order is input, then output, then the reason. The output path is the folder as given, a
    // slash, and the input's name with .pdb in place of .csv.
    EXPECT_TRUE(run.err.starts_with(File("a.csv") + ": " + File("out") + "/a.pdb: ")) << run.err;
    // One line feed means one message: the failure isn't reported a second time, for instance by a
    // summary of the batch.
    EXPECT_EQ(Count(run.err, "\n"), 1u) << run.err;
}

TEST_F(CliTest, OutputDirMakesItsLastFolderOnly) {
    WriteFileBytes(File("a.csv"), "\"a\"\r\n");
    ToolRun made = RunTool(WithSeparators({"to-pdb", "--output-dir", File("csv"), File("a.csv")}));
    EXPECT_EQ(made.status, kExitSuccess) << made.err;
    EXPECT_TRUE(FileExists(File("csv/a.pdb")));

    // Here the parent folder "no" is missing as well, so two levels would have to be made. The
    // message names both the folder asked for and the parent that isn't there.
    ToolRun deeper =
        RunTool(WithSeparators({"to-pdb", "--output-dir", File("no/csv"), File("a.csv")}));
    EXPECT_EQ(deeper.status, kExitFailure);
    EXPECT_TRUE(deeper.err.starts_with(File("no/csv") + ": no such folder (nor " + File("no")))
        << deeper.err;
    // The refusal must leave nothing behind, not even the upper folder.
    EXPECT_FALSE(FileExists(File("no")));

    // The same plain file serves as input and as the folder, so the path exists but is of the
    // wrong kind.
    ToolRun plain =
        RunTool(WithSeparators({"to-pdb", "--output-dir", File("a.csv"), File("a.csv")}));
    EXPECT_EQ(plain.err, File("a.csv") + ": is not a folder\n");
}

TEST_F(CliTest, KeepFromThatTookTheCommandForItsFileSaysSo) {
    // The option takes the next argument whatever it is: "to-pdb" becomes the old database, which
    // leaves "budget.csv" in the place of the command. The files needn't exist, since the run ends
    // with a usage error.
    ToolRun run = RunTool({"--keep-from", "to-pdb", "budget.csv", "Budget.pdb"});
    EXPECT_EQ(run.status, kExitUsage);
    EXPECT_TRUE(
        run.err.starts_with("tabrel-csv: --keep-from takes the old database first "
                            "(--keep-from OLD.pdb), and took 'to-pdb' for it\n"))
        << run.err;
    // Without --keep-from the same wrong command gets the plain message, so the special one
    // depends on the option having been given.
    EXPECT_TRUE(
        RunTool({"budget.csv"}).err.starts_with("tabrel-csv: unknown command 'budget.csv'"));
}

TEST_F(CliTest, KeepFromNotesOnceThatTheCsvFilesCodedNumbersWereNotUsed) {
    WriteFileBytes(File("in.csv"),
                   CsvLines(258, [](int line) -> std::string {
                       return line == 1 ? "a" : line == 256 ? "=1/0,=2/0" : line == 258 ? "" : "";
                   }) + "=5/0,=6/0\r\n");
    ASSERT_EQ(RunTool(WithSeparators({"to-pdb", File("in.csv"), File("old.pdb")})).status,
              kExitSuccess);
    // old.pdb is both the database to keep from and the output, so its contents must be read
    // before the new file takes its place.
    ToolRun run = RunTool(WithSeparators(
        {"to-pdb", "--keep-from", File("old.pdb"), File("in.csv"), File("old.pdb")}));
    EXPECT_EQ(run.status, kExitSuccess);
    EXPECT_EQ(run.err, File("in.csv") +
                           ":256: note: the coded numbers of the CSV file (=N/0, from "
                           "this line on) were not used: the attributes, the sheet's "
                           "numbers and records 1 and 2 come from " +
                           File("old.pdb") + " (--keep-from)\n");
    // A CSV file without coded numbers gets no note.
    WriteFileBytes(File("cells.csv"), "a\r\n");
    EXPECT_EQ(RunTool(WithSeparators({"to-pdb", "--keep-from", File("old.pdb"), File("cells.csv"),
                                      File("old.pdb")}))
                  .err,
              "");
}

// The in.csv used here isn't written by the test: it has to come from the fixture. The same holds
// for other tests that convert it without creating it.
TEST_F(CliTest, ADatabaseIsNamedAfterItsOutputLessPdbInAnyCase) {
    for (const char* output : {"out.pdb", "out.PDB", "out.Pdb"}) {
        SCOPED_TRACE(output);
        ASSERT_EQ(RunTool(WithSeparators({"to-pdb", File("in.csv"), File(output)})).status,
                  kExitSuccess);
        // The file starts with the database name, ended by a zero byte. The explicit length 4 is
        // needed because a string built from the literal alone would stop before that zero and
        // leave the end of the name unchecked.
        EXPECT_EQ(ReadFileBytes(File(output)).substr(0, 4), std::string("out\0", 4));
    }
    // Only an ending .pdb is dropped. Here it stands in the middle, so the name stays whole: 11
    // characters and the zero byte make 12.
    ASSERT_EQ(RunTool(WithSeparators({"to-pdb", File("in.csv"), File("out.pdb.bak")})).status,
              kExitSuccess);
    EXPECT_EQ(ReadFileBytes(File("out.pdb.bak")).substr(0, 12), std::string("out.pdb.bak\0", 12));
}

TEST_F(CliTest, HelpSaysThatQuietAndVerboseExcludeEachOther) {
    const std::string help = RunTool({"--help"}).out;
    EXPECT_NE(help.find("not with -v"), std::string::npos) << help;
    // The second phrase is broken over two lines in the help, so the search holds the line feed
    // and the indent. Wrapping the help text differently makes this fail though the words are the
    // same.
    EXPECT_NE(help.find("not\n                       with -q"), std::string::npos) << help;
}

#ifndef _WIN32
// Built for systems other than Windows only, since it makes a FIFO with mkfifo.
TEST_F(CliTest, ARegistryFileThatCannotBeReadIsNamedInAWarning) {
    const std::string registry = m_registry.path();
    struct Case {
        const char* what;
        std::string bytes;  // the file's bytes; "/" for a folder, "|" for a FIFO
        std::string problem;
    };
    // The length is given because the text is full of zero bytes: 2 for the byte order mark, 16
    // for the eight characters of REGEDIT4 and 4 for CR and LF make 22. The literal is split
    // before the 4 because "\04" would be read as one octal escape instead of a zero byte and a
    // digit.
    const std::string utf16(
        "\xFF\xFER\0E\0G\0E\0D\0I\0T\0"
        "4\0\r\0\n\0",
        22);
    const Case cases[] = {
        {"a folder", "/", "it is a folder"},
        {"a FIFO that no program writes", "|", "it is not a regular file"},
        {"UTF-16", utf16, "it is UTF-16 text, as the Windows registry editor exports it"},
        {"no header", "\"sList\"=\";\"\r\n", "it does not start with the line REGEDIT4"},
        {"a bad line", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\International]\r\nx\r\n",
         "its line 4 is no key, value or comment line of a REGEDIT4 file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // The case before left a folder, a FIFO or a file at this path, and the next one needs it
        // free. The error code keeps a failure from throwing.
        std::filesystem::remove_all(registry, ignored);
        if (c.bytes == "/") {
            std::filesystem::create_directory(registry);
        } else if (c.bytes == "|") {
            // Opening a FIFO for reading normally blocks until something opens it for writing. A
            // tool that opened this one without looking at its kind first would hang the test.
            ASSERT_EQ(::mkfifo(registry.c_str(), 0600), 0);
        } else {
            WriteFileBytes(registry, c.bytes);
        }
        // No separators are given, so the tool turns to the settings file. An unreadable one costs
        // a warning only: the conversion still succeeds.
        ToolRun run = RunTool({"to-pdb", File("in.csv"), File("out.pdb")});
        EXPECT_EQ(run.status, kExitSuccess);
        EXPECT_TRUE(
            run.err.starts_with("tabrel-csv: warning: the regional settings are not read "
                                "from " +
                                registry + ": " + c.problem))
            << run.err;
        EXPECT_EQ(RunTool({"-q", "to-pdb", File("in.csv"), File("out.pdb")}).err, "");
    }
    std::filesystem::remove_all(registry);
    // A missing file is the ordinary case, unlike one that is there but can't be read, so it gets
    // no warning even without -q.
    EXPECT_EQ(RunTool({"to-pdb", File("in.csv"), File("out.pdb")}).err, "");  // missing: no word
}
#endif

}  // namespace
}  // namespace tabrel

namespace tabrel {
namespace {

// A name a little off gets the one it most likely misspells.
TEST_F(CliTest, AMisspelledOptionOrCommandGetsTheNameItMostLikelyMeant) {
    struct Case {
        std::vector<std::string> args;
        const char* err;  // its first line
    };
    // The suggestions bridge case, hyphens against underscores, and a few missing or extra
    // letters; names too far off, such as "convert", get none. With "--output_dir=out" the message
    // quotes the whole argument but suggests only the name. In "-vj0" the v is a flag and the 0 is
    // the value of j, while "-vj" ends before a value.
    const Case cases[] = {
        {{"--utf-8", "to-pdb", "a.csv", "a.pdb"},
         "unknown option '--utf-8' (did you mean '--utf8'?)"},
        {{"--output_dir", "out", "to-pdb", "a.csv"},
         "unknown option '--output_dir' (did you mean '--output-dir'?)"},
        {{"--output_dir=out", "to-pdb", "a.csv"},
         "unknown option '--output_dir=out' (did you mean '--output-dir'?)"},
        {{"--Keep-From", "a.pdb", "to-pdb", "a.csv", "b.pdb"},
         "unknown option '--Keep-From' (did you mean '--keep-from'?)"},
        {{"--verbos", "to-pdb", "a.csv", "a.pdb"},
         "unknown option '--verbos' (did you mean '--verbose'?)"},
        {{"--frobnicate", "to-pdb", "a.csv", "a.pdb"}, "unknown option '--frobnicate'"},
        {{"-x", "to-pdb", "a.csv", "a.pdb"}, "unknown option '-x'"},
        {{"-vx", "to-pdb", "a.csv", "a.pdb"}, "unknown option '-vx'"},
        {{"to-pdf", "a.csv", "a.pdb"}, "unknown command 'to-pdf' (did you mean 'to-pdb'?)"},
        {{"topdb", "a.csv", "a.pdb"}, "unknown command 'topdb' (did you mean 'to-pdb'?)"},
        {{"TO_CSV", "a.pdb", "a.csv"}, "unknown command 'TO_CSV' (did you mean 'to-csv'?)"},
        {{"toxls", "a.pdb", "a.xlsx"}, "unknown command 'toxls' (did you mean 'to-xlsx'?)"},
        {{"infos", "a.pdb"}, "unknown command 'infos' (did you mean 'info'?)"},
        {{"convert", "a.csv", "a.pdb"}, "unknown command 'convert'"},
        // Short options together, as one each.
        {{"-qv", "to-pdb", "a.csv", "a.pdb"}, "--quiet and --verbose exclude each other"},
        {{"-vj"}, "option '-j' needs a number"},
        {{"-vj0", "to-pdb"}, "option '-j' takes a positive whole number"},
        {{"--version", "extra"}, "--version takes no command or file ('extra' given)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, kExitUsage);
        // The line feed belongs to the comparison: without it, "unknown option '-x'" would also
        // match a message that goes on with an unwanted suggestion.
        EXPECT_TRUE(run.err.starts_with("tabrel-csv: " + std::string(c.err) + "\n")) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Flags together with an option that takes a value, attached or the next argument.
    std::filesystem::create_directories(File("out"));
    // Only the first element spells out its type, which sets the type of the list for the others.
    // "-vj4" carries the value of j attached, while "-vj" takes it from the next argument.
    for (const std::vector<std::string>& jobs :
         {std::vector<std::string>{"-vj4"}, {"-vj", "4"}, {"-hv"}}) {
        SCOPED_TRACE(::testing::PrintToString(jobs));
        std::vector<std::string> args = WithSeparators(jobs);
        args.insert(args.end(), {"to-pdb", "--output-dir", File("out"), File("in.csv")});
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, kExitSuccess) << run.err;
        // Help wins over the rest of the command line: the usage text is printed and the run
        // succeeds, though a command and files follow.
        if (jobs.front() == "-hv") {
            EXPECT_TRUE(run.out.starts_with("Usage: ")) << run.out;
        } else {
            EXPECT_EQ(run.err, File("in.csv") + " -> " + File("out") +
                                   "/in.pdb: 2 cells, 1 row, 2 columns, 216 bytes\n");
        }
    }
}

// Each option given where its row of the option table says it does not apply: to a command
// that does not take it, with or without --output-dir as it needs, to a workbook that has no
// use for it. Of two such options, the first in the table (the order of --help) is named.
TEST_F(CliTest, AnOptionWhereItDoesNotApplyIsRefusedAsItsRowSays) {
    struct Case {
        std::vector<std::string> args;
        const char* err;  // its first line
    };
    // Some rows hold two options that don't apply. For to-xlsx with --color=never and then --utf8,
    // the message names --utf8, so the order on the command line doesn't decide. "-j" is reported
    // under its long name.
    const Case cases[] = {
        {{"info", "--output-dir", "d", "a.pdb"}, "--output-dir is for to-pdb, to-csv and to-xlsx"},
        {{"info", "--replace", "a.pdb"}, "--replace is for a conversion of INPUT to OUTPUT"},
        {{"to-csv", "--replace", "--output-dir", "d", "a.pdb"},
         "--replace is for a conversion of INPUT to OUTPUT"},
        {{"info", "-j", "2", "a.pdb"}, "--jobs is for --output-dir"},
        {{"to-pdb", "--keep-from", "k.pdb", "--output-dir", "d", "a.csv", "b.csv"},
         "--keep-from is for one input"},
        {{"to-csv", "--keep-from", "k.pdb", "a.pdb", "a.csv"}, "--keep-from is for to-pdb"},
        {{"to-csv", "--keep-spelling", "a.pdb", "b.csv"}, "--keep-spelling is for --keep-from"},
        {{"info", "--cells-only", "a.pdb"}, "--cells-only is for to-csv"},
        {{"to-pdb", "--cells-only", "a.csv", "b.pdb"}, "--cells-only is for to-csv"},
        {{"to-csv", "--json", "a.pdb", "b.csv"}, "--json is for info"},
        {{"info", "--color=always", "a.pdb"}, "--color is for diff"},
        {{"to-xlsx", "--decimal-symbol", ",", "a.pdb", "b.xlsx"},
         "--decimal-symbol means nothing for a workbook, which holds the database's texts as "
         "they are, with no separators (to-xlsx writes no CSV file)"},
        {{"to-xlsx", "--color=never", "--utf8", "a.pdb", "b.xlsx"},
         "--utf8 means nothing for a workbook, which holds its texts in Unicode (to-xlsx writes "
         "no CSV file)"},
        {{"to-xlsx", "--cells-only", "--keep-from", "k.pdb", "a.pdb", "b.xlsx"},
         "--keep-from is for to-pdb"},
        {{"to-pdb", "--jobs", "2", "--replace", "--output-dir", "d", "a.csv"},
         "--replace is for a conversion of INPUT to OUTPUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolRun run = RunTool(c.args);
        // The + 1 keeps the line feed in the first line. If there is none, npos + 1 wraps to 0,
        // the text is empty and the case fails. One tuple shows status, output and message
        // together on a mismatch.
        EXPECT_EQ(std::tuple(run.status, run.out, run.err.substr(0, run.err.find('\n') + 1)),
                  std::tuple(kExitUsage, "", "tabrel-csv: " + std::string(c.err) + "\n"));
    }
    // Where they apply, the same options pass the check: the run goes on to the files.
    for (const std::vector<std::string>& fits :
         {std::vector<std::string>{"info", "--json", File("none.pdb")},
          {"to-pdb", "--keep-from", File("none.pdb"), "--keep-spelling", File("in.csv"),
           File("b.pdb")},
          {"to-csv", "--cells-only", "--utf8", File("none.pdb"), File("b.csv")},
          {"to-pdb", "-j", "2", "--output-dir", File("d"), File("none.csv")}}) {
        SCOPED_TRACE(::testing::PrintToString(fits));
        // The status tells the two apart: kExitUsage would mean that the options were refused,
        // kExitFailure that the run got as far as the files.
        EXPECT_EQ(RunTool(WithSeparators(fits)).status, kExitFailure);
    }
}

TEST_F(CliTest, AnEmptyCsvFileIsNotedAndTheDirectionHintOfABatchKeepsItsFolder) {
    WriteFileBytes(File("empty.csv"), "");
    ToolRun empty = RunTool(WithSeparators({"to-pdb", File("empty.csv"), File("empty.pdb")}));
    EXPECT_EQ(empty.status, kExitSuccess);
    EXPECT_EQ(empty.err, File("empty.csv") +
                             ": note: the file is empty: the database holds no "
                             "cells\n");
    // The note is no error, so -q silences it.
    EXPECT_EQ(RunTool(WithSeparators({"-q", "to-pdb", File("empty.csv"), File("q.pdb")})).err, "");
    // The second argument is the text given to standard input, here none. The input "-" is called
    // "standard input" in the note, as it has no file name.
    EXPECT_EQ(RunTool(WithSeparators({"to-pdb", "-", File("piped.pdb")}), "").err,
              "standard input: note: the file is empty: the database holds no cells\n");

    // A real database is made first, because the hint depends on what the input holds.
    ASSERT_EQ(RunTool(WithSeparators({"to-pdb", File("in.csv"), File("in.pdb")})).status,
              kExitSuccess);
    ToolRun batch =
        RunTool(WithSeparators({"to-pdb", "--output-dir", File("out"), File("in.pdb")}));
    EXPECT_EQ(batch.status, kExitFailure);
    // The suggested command repeats --output-dir with its folder, so that it can be run as a batch
    // again. The separators given to this run aren't part of it.
    EXPECT_EQ(batch.err, File("in.pdb") +
                             ": this is a sheet database, not a CSV file: convert it with to-csv "
                             "(tabrel-csv to-csv --output-dir " +
                             File("out") + " " + File("in.pdb") + ")\n");
}

}  // namespace
}  // namespace tabrel

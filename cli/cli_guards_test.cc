// The tool's checks of the separators and its warnings about the common mistakes of an input.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli/cli_test_support.h"
#include "desktop/registry_path.h"
#include "engine/csv_to_db.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Runs the tool on inputs that invite mistakes and checks what it refuses, what it merely remarks
// on and what it writes. SeparatorTest sets separators through options and regional settings; the
// CliTest cases feed CSV files with a wrong separator or character set, byte order marks, a pipe
// and files of other programs. A refusal must leave an existing target as it was and make no new
// file. A warning must not change the conversion, which is checked by comparing the database with
// that of ConvertCsvToPdb.
const std::string kTabrel = "tabrel-csv: ";

// Lets a test choose the regional list separator and decimal symbol. Outside Windows they live in
// the file at m_registry; on Windows the calls below pass no values, so SetRegional writes nothing
// there.
class SeparatorTest : public CliTest {
protected:
    // Makes the regional settings hold the given values only; a missing one is left out.
    void SetRegional(const std::optional<std::string>& list,
                     const std::optional<std::string>& decimal) {
#ifndef _WIN32
        // Starting from no file is what makes a missing value truly absent; otherwise a value of
        // the case before would still be in force. Removing a file that does not exist is no
        // error.
        std::filesystem::remove(m_registry.path());
#endif
        const char* key = "HKEY_CURRENT_USER\\Control Panel\\International";
        for (const auto& [name, value] :
             {std::pair{"sList", list}, std::pair{"sDecimal", decimal}}) {
            if (value) {
                std::string text = *value;
                // RegPathValue takes a pointer to writable text, hence the copy. A failing ASSERT
                // leaves just this method, and the calling test goes on with incomplete settings.
                ASSERT_EQ(RegPathValue(key, name, text.data(), nullptr), kRegSuccess);
            }
        }
    }
};

// The status tells who must act: kExitUsage where an option takes part in the conflict,
// kExitFailure where the regional settings and defaults alone are at fault, or where the bad
// symbol is a regional one that the options leave in force. The list separator proposed as the
// remedy is ';' when the decimal symbol is ',' and ',' otherwise, so the advice does not lead into
// the next conflict.
TEST_F(SeparatorTest, BadPairsStopTheToolBeforeItReadsOrWrites) {
    struct Case {
        std::vector<std::string> options;
        std::optional<std::string> sList;  // the regional settings
        std::optional<std::string> sDecimal;
        int status;
        // The first line of standard error without the leading program name.
        std::string message;
    };
    // Built by count, because a string made from the literal "\0" would end at the NUL and be
    // empty.
    const std::string nul(1, '\0');
    std::vector<Case> cases = {
        {{"--list-separator", ",", "--decimal-symbol", ","},
         {},
         {},
         kExitUsage,
         "the list separator \",\" of --list-separator equals the decimal symbol \",\" of "
         "--decimal-symbol: give another one, e.g. --list-separator ';'"},
        {{"--list-separator", "tab", "--decimal-symbol", "\\t"},
         {},
         {},
         kExitUsage,
         "the list separator tab of --list-separator equals the decimal symbol tab of "
         "--decimal-symbol: give another one, e.g. --list-separator ','"},
        {{"--list-separator", "\"", "--decimal-symbol", "."},
         {},
         {},
         kExitUsage,
         "the list separator '\"' of --list-separator cannot be a quotation mark: give another "
         "one, e.g. --list-separator ','"},
        {{"--list-separator=;", "--decimal-symbol=\r"},
         {},
         {},
         kExitUsage,
         "the decimal symbol CR of --decimal-symbol cannot be a line end: give another one, e.g. "
         "--decimal-symbol '.'"},
        {{"--list-separator", "\n", "--decimal-symbol", ","},
         {},
         {},
         kExitUsage,
         "the list separator LF of --list-separator cannot be a line end: give another one, e.g. "
         "--list-separator ';'"},
        {{"--list-separator", nul, "--decimal-symbol", "."},
         {},
         {},
         kExitUsage,
         "the list separator NUL of --list-separator cannot be NUL: give another one, e.g. "
         "--list-separator ','"},
    };
#ifndef _WIN32
    // Outside Windows the regional settings are the test's own; the Windows registry keeps
    // what the system put there.
    const std::vector<Case> regional = {
        {{"--decimal-symbol", ","},
         {},
         {},
         kExitUsage,
         "the list separator \",\" of the defaults equals the decimal symbol \",\" of "
         "--decimal-symbol: give --list-separator ';' too"},
        {{"--list-separator", "."},
         {},
         {},
         kExitUsage,
         "the list separator \".\" of --list-separator equals the decimal symbol \".\" of the "
         "defaults: give --decimal-symbol ',' too"},
        {{"--decimal-symbol", ","},
         ",",
         ".",
         kExitUsage,
         "the list separator \",\" of the regional settings (\"sList\") equals the decimal "
         "symbol \",\" of --decimal-symbol: give --list-separator ';' too"},
        {{"--list-separator", "\""},
         ";",
         ",",
         kExitUsage,
         "the list separator '\"' of --list-separator cannot be a quotation mark: give another "
         "one, e.g. --list-separator ';'"},
        {{},
         {},
         ",",
         kExitFailure,
         "the list separator \",\" of the defaults equals the decimal symbol \",\" of the "
         "regional settings (\"sDecimal\"): give --list-separator ';' or change the regional "
         "settings"},
        {{},
         ";",
         ";",
         kExitFailure,
         "the list separator \";\" of the regional settings (\"sList\") equals the decimal symbol "
         "\";\" of the regional settings (\"sDecimal\"): give --list-separator ',' or change the "
         "regional settings"},
        {{},
         "\"",
         ",",
         kExitFailure,
         "the list separator '\"' of the regional settings (\"sList\") cannot be a quotation "
         "mark: give --list-separator ';' or change the regional settings"},
        // The option is sound; the regional list separator it leaves in place is not.
        {{"--decimal-symbol", "."},
         "\n",
         ",",
         kExitFailure,
         "the list separator LF of the regional settings (\"sList\") cannot be a line end: give "
         "--list-separator ',' or change the regional settings"},
        {{"--list-separator", ";"},
         ";",
         "\r\n",
         kExitFailure,
         "the decimal symbol CR of the regional settings (\"sDecimal\") cannot be a line end: "
         "give --decimal-symbol '.' or change the regional settings"},
    };
    // These cases need settings that a test may rewrite at will. A regional value of several
    // characters is judged by its first one here: "\r\n" as sDecimal is reported as CR.
    cases.insert(cases.end(), regional.begin(), regional.end());
#endif
    // No database at all: a tool that opened it before checking the separators would complain
    // about the file, and the message below would not match.
    WriteFileBytes(File("in.pdb"), "not read");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Set anew in each turn, even to nothing, so that no case inherits the settings of
        // another.
        SetRegional(c.sList, c.sDecimal);
        // Both targets are written afresh for each case, so a changed one is blamed on the case
        // that changed it.
        WriteFileBytes(File("kept.pdb"), testing::kOldTarget);
        WriteFileBytes(File("kept.csv"), "kept");
        struct Run {
            std::vector<std::string> files;
            std::string target;
        };
        // An existing target, a new one, and a missing input: the separators come first.
        const Run runs[] = {
            {{"to-pdb", File("in.csv"), File("kept.pdb")}, File("kept.pdb")},
            {{"to-pdb", File("in.csv"), File("new.pdb")}, File("new.pdb")},
            {{"to-pdb", File("missing.csv"), File("new.pdb")}, File("new.pdb")},
            {{"to-csv", File("in.pdb"), File("kept.csv")}, File("kept.csv")},
            {{"to-pdb", "-", "-"}, ""},
        };
        for (const Run& run : runs) {
            std::vector<std::string> args = c.options;
            args.insert(args.end(), run.files.begin(), run.files.end());
            // The last argument is standard input, which the run with "-" would convert if the
            // separators were accepted. The other runs name files.
            ToolRun result = RunTool(args, "\"a\"\r\n");
            EXPECT_EQ(result.status, c.status) << run.files[0];
            // Takes the first line with its line end. If there is none, find gives npos, npos + 1
            // wraps to 0 and the empty string fails the comparison.
            EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), kTabrel + c.message + "\n");
            // Bad options show the usage as every usage error does.
            EXPECT_EQ(result.err.find("Usage: tabrel-csv") != std::string::npos,
                      c.status == kExitUsage);
            // Matters most for the run from "-" to "-", where a started conversion would put
            // database bytes here.
            EXPECT_EQ(result.out, "");
        }
        // Checked once after the five runs: both old targets are intact, and neither of the two
        // runs that name new.pdb has created it.
        EXPECT_EQ(ReadFileBytes(File("kept.pdb")), testing::kOldTarget);
        EXPECT_EQ(ReadFileBytes(File("kept.csv")), "kept");
        EXPECT_FALSE(FileExists(File("new.pdb")));
    }
    // info uses no separators.
    SetRegional(std::nullopt, std::nullopt);
    // Without options or regional values the defaults are in force, and the same input now
    // converts. The database is needed for info, which must accept even a quotation mark as list
    // separator.
    ASSERT_EQ(RunTool({"to-pdb", File("in.csv"), File("good.pdb")}).status, kExitSuccess);
    EXPECT_EQ(RunTool({"--list-separator", "\"", "info", File("good.pdb")}).status, kExitSuccess);
}

TEST_F(SeparatorTest, TabIsSpelledTabOrBackslashT) {
    // Three fields cut by real tabs: a, "b c" and 1.5. With "," as separator the line would be one
    // field.
    WriteFileBytes(File("in.csv"), "a\t\"b c\"\t1.5\r\n");
    ASSERT_EQ(
        ConvertCsvToPdb(File("in.csv").c_str(), File("engine.pdb").c_str(), Separators{'\t', '.'}),
        kStatusOk);
    // The word, backslash and t as two characters, and the tab itself. A shell user can type the
    // first two without effort.
    for (std::string spelling : {"tab", "\\t", "\t"}) {
        SCOPED_TRACE(spelling);
        ToolRun run = RunTool({"--list-separator", spelling, "--decimal-symbol=.", "to-pdb",
                               File("in.csv"), File("engine.pdb")});
        ASSERT_EQ(run.status, kExitSuccess) << run.err;
        EXPECT_EQ(run.err, "");
        // The joined form --list-separator=X must take the same spellings as the two separate
        // arguments above.
        ToolRun back = RunTool({"--list-separator=" + spelling, "to-csv", File("engine.pdb"), "-"});
        ASSERT_EQ(back.status, kExitSuccess) << back.err;
        // The first CSV line is 17 bytes long: "a" is 3, "b c" and "1.5" are 5 each, with two tabs
        // and the line end of 2. Lines after it are not compared.
        EXPECT_EQ(back.out.substr(0, 17), "\"a\"\t\"b c\"\t\"1.5\"\r\n");
    }
    ToolRun decimal = RunTool({"--decimal-symbol", "tab", "to-pdb", File("in.csv"), "-"});
    EXPECT_EQ(decimal.status, kExitSuccess) << decimal.err;
    // Near misses: "\\n" is a backslash and an n, so it fails as two characters, while the real LF
    // of the test above passes this check and is refused later as a line end. The empty text is
    // refused in the same words.
    for (std::string bad : {"ta", "\\n", "tabs", "\\\\t", ""}) {
        ToolRun run = RunTool({"--list-separator", bad, "to-pdb", File("in.csv"), "-"});
        EXPECT_EQ(run.status, kExitUsage) << bad;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                  kTabrel + "option '--list-separator' takes one character, or tab")
            << bad;
    }
}

// A separator is one character of Windows-1252, where the CSV files are cut: the regional
// settings give it in their own characters (UTF-8 in a registry file, or the bytes of one
// saved in Windows-1252), the options in those of the command line (UTF-8 here); a character
// that Windows-1252 lacks is refused by name, and messages name characters, not bytes.
TEST_F(SeparatorTest, SeparatorsAreCharactersOfWindows1252NamedAsCharacters) {
#ifdef _WIN32
    GTEST_SKIP() << "the regional settings and the command line of Windows: the dialog's tests";
#else
    // The euro sign takes three bytes in UTF-8 but the single byte 0x80 in Windows-1252; the
    // Cyrillic letter U+0416 has no place there. So a length in bytes cannot tell whether a
    // separator is one character.
    const std::string euro = "\xE2\x82\xAC";
    const std::string zhe = "\xD0\x96";
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::optional<std::string> sList;
        std::optional<std::string> sDecimal;
        int status;
        std::string message;                   // the first line; empty for a conversion
        // Given as Windows-1252 bytes, the form in which the engine cuts the file: the euro sign
        // is '\x80' here however the case spells it.
        Separators separators = {'\0', '\0'};  // of that conversion
    };
    // Shared by the cases where a regional value is at fault; it ends in a colon because the
    // advice follows. The option's own message has the same reason but a different opening and no
    // advice.
    const std::string lacks =
        " has no Windows-1252 form, and CSV files are cut into fields in Windows-1252, the "
        "handheld's character set (with --utf8 too): ";
    // The byte 0x80 alone shows the two ways of reading: in the regional settings it is no UTF-8
    // and is taken as the Windows-1252 euro sign, while in an option it is an error. Equality is
    // judged after that conversion, so the euro sign in UTF-8 as sList clashes with 0x80 as
    // sDecimal. The byte 0x81 has no character in Windows-1252 and is named by number, U+0081.
    const Case cases[] = {
        {"sList Zhe",
         {},
         zhe,
         ".",
         kExitFailure,
         "the list separator \"" + zhe + "\" (U+0416) of the regional settings (\"sList\")" +
             lacks + "give --list-separator ',' or change the regional settings"},
        {"sDecimal Zhe",
         {},
         ";",
         zhe,
         kExitFailure,
         "the decimal symbol \"" + zhe + "\" (U+0416) of the regional settings (\"sDecimal\")" +
             lacks + "give --decimal-symbol '.' or change the regional settings"},
        {"sList an emoji",
         {"--decimal-symbol", ","},
         "\xF0\x9F\x98\x80",
         {},
         kExitFailure,
         "the list separator \"\xF0\x9F\x98\x80\" (U+1F600) of the regional settings (\"sList\")" +
             lacks + "give --list-separator ';' or change the regional settings"},
        {"sList the undefined byte 0x81",
         {},
         "\x81",
         ".",
         kExitFailure,
         "the list separator U+0081 of the regional settings (\"sList\")" + lacks +
             "give --list-separator ',' or change the regional settings"},
        {"sList and sDecimal the euro sign",
         {},
         euro,
         "\x80",
         kExitFailure,
         "the list separator \"" + euro +
             "\" of the regional settings (\"sList\") equals the decimal symbol \"" + euro +
             "\" of the regional settings (\"sDecimal\"): give --list-separator ',' or change "
             "the regional settings"},
        {"--list-separator Zhe",
         {"--list-separator", zhe},
         {},
         {},
         kExitUsage,
         "option '--list-separator' takes one character, or tab: \"" + zhe +
             "\": U+0416 has no Windows-1252 form, and CSV files are cut into fields in "
             "Windows-1252, the handheld's character set (with --utf8 too)"},
        {"--decimal-symbol a byte that is no UTF-8",
         {"--decimal-symbol", "\x80"},
         {},
         {},
         kExitUsage,
         "option '--decimal-symbol' takes one character, or tab: \"\x80\": invalid UTF-8 (byte "
         "0x80)"},
        {"--list-separator and --decimal-symbol the euro sign",
         {"--list-separator", euro, "--decimal-symbol", euro},
         {},
         {},
         kExitUsage,
         "the list separator \"" + euro + "\" of --list-separator equals the decimal symbol \"" +
             euro + "\" of --decimal-symbol: give another one, e.g. --list-separator ','"},
        {"sList the euro sign in UTF-8", {}, euro, ",", kExitSuccess, "", {'\x80', ','}},
        {"sList the euro sign of a Windows-1252 file",
         {},
         "\x80",
         ",",
         kExitSuccess,
         "",
         {'\x80', ','}},
        {"sList the section sign, sDecimal the middle dot",
         {},
         "\xC2\xA7",
         "\xB7",
         kExitSuccess,
         "",
         {'\xA7', '\xB7'}},
        {"--list-separator the euro sign",
         {"--list-separator", euro},
         {},
         ",",
         kExitSuccess,
         "",
         {'\x80', ','}},
    };
    // Cut at the euro sign, or at the section sign with the middle dot for decimals.
    WriteFileBytes(File("euro.csv"),
                   "\"a\"\x80"
                   "1,5\x80\"b,c\"\r\n\"\xA7\"\xA7"
                   "2\xB7"
                   "5\r\n");
    WriteFileBytes(File("in.pdb"), "not read");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRegional(c.sList, c.sDecimal);
        std::vector<std::string> toPdb = c.options;
        // The options stand first and the command after them, in the order that the tool is given
        // in the other tests too.
        for (const std::string& arg : {std::string("to-pdb"), File("euro.csv"), File("out.pdb")}) {
            toPdb.push_back(arg);
        }
        ToolRun run = RunTool(toPdb);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status != kExitSuccess) {
            // Just the first line is compared, since a usage error prints the usage after it.
            EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), kTabrel + c.message + "\n");
            EXPECT_FALSE(FileExists(File("out.pdb")));
            std::vector<std::string> toCsv = c.options;
            for (const std::string& arg : {std::string("to-csv"), File("in.pdb"), File("o.csv")}) {
                toCsv.push_back(arg);
            }
            // The other direction must refuse the same separators with the same status, and also
            // before it creates its output.
            EXPECT_EQ(RunTool(toCsv).status, c.status);
            EXPECT_FALSE(FileExists(File("o.csv")));
            continue;
        }
        // The reference is the engine called directly with the expected bytes. If the tool passed
        // on another separator, the fields would be cut elsewhere and the databases would differ.
        ASSERT_EQ(
            ConvertCsvToPdb(File("euro.csv").c_str(), File("engine.pdb").c_str(), c.separators),
            kStatusOk);
        // The same but for the database's name, which is its file's.
        EXPECT_EQ(ReadFileBytes(File("out.pdb")).substr(32),
                  ReadFileBytes(File("engine.pdb")).substr(32));
        // A leftover database would make a refused case after this one fail its check that no file
        // was written.
        std::filesystem::remove(File("out.pdb"));
    }
#endif
}

// With separators other than "," and ".", a text that holds a regional character itself comes
// back from the CSV file with "," or "." in its place: to-csv names such texts.
TEST_F(SeparatorTest, ToCsvNamesTheTextsThatComeBackOtherwise) {
    // Cells A1 to F1 hold ";", B2 a tab, C2 a "'", D2 "," and "." only.
    WriteFileBytes(
        File("in.csv"),
        "\"a;b\",\"c;d\",\"e;f\",\"g;h\",\"i;j\",\"k;l\"\r\n,\"m\tn\",\"o'p\",\"q,r.s\"\r\n");
    // With "," and "." a text goes into the database unchanged, so the cells hold exactly the
    // characters listed above. Other separators would have replaced some of them on the way in.
    ASSERT_EQ(RunTool({"--list-separator", ",", "--decimal-symbol", ".", "to-pdb", File("in.csv"),
                       File("in.pdb")})
                  .status,
              kExitSuccess);
    const std::string pdb = File("in.pdb");
    // The note counts six texts but lists five cells, A1 to E1, and sums up the rest as "and 1
    // more".
    const std::string semicolons =
        pdb +
        ": note: 6 texts hold the list separator \";\" (A1, B1, C1, D1, E1 and 1 more), which "
        "comes back from the CSV file as \",\": to-pdb reads every \";\" of a text as \",\", the "
        "database's form of the list separator; a workbook keeps these texts as they are "
        "(to-xlsx)\n";
    struct Case {
        std::vector<std::string> options;
        std::optional<std::string> sList;
        std::optional<std::string> sDecimal;
        std::string err;
    };
    // D2, "q,r.s", is in no expected note, even where ";" and "," are in force: its characters are
    // already the database's own forms of the two symbols. The case with "'" as decimal symbol
    // expects two notes, the one on the list separator first. With -q the notes go, though the
    // same texts are affected.
    std::vector<Case> cases = {
        {{"--list-separator", ",", "--decimal-symbol", "."}, {}, {}, ""},
        {{"--list-separator", ";", "--decimal-symbol", ","}, {}, {}, semicolons},
        {{"--list-separator", ";", "--decimal-symbol", "."}, {}, {}, semicolons},
        {{"--list-separator", "tab", "--decimal-symbol", ","},
         {},
         {},
         pdb + ": note: 1 text holds the list separator tab (B2), which comes back from the CSV "
               "file as \",\": to-pdb reads every tab of a text as \",\", the database's form of "
               "the list separator; a workbook keeps this text as it is (to-xlsx)\n"},
        {{"--list-separator", ";", "--decimal-symbol", "'"},
         {},
         {},
         semicolons + pdb +
             ": note: 1 text holds the decimal symbol \"'\" (C2), which comes back from the CSV "
             "file as \".\": to-pdb reads every \"'\" of a text as \".\", the database's form of "
             "the decimal symbol; a workbook keeps this text as it is (to-xlsx)\n"},
        {{"-q", "--list-separator", ";", "--decimal-symbol", ","}, {}, {}, ""},
    };
#ifndef _WIN32
    // The same pair as in the second case, this time from the regional settings: the note depends
    // on the separators in force and not on where they come from.
    cases.push_back({{}, ";", ",", semicolons});
#endif
    for (const Case& c : cases) {
        // The test for empty options must come first, since options[1] and back() may not be used
        // on an empty vector.
        SCOPED_TRACE(c.options.empty() ? "regional" : c.options[1] + " " + c.options.back());
        SetRegional(c.sList, c.sDecimal);
        std::vector<std::string> args = c.options;
        for (const std::string& arg : {std::string("to-csv"), pdb, File("out.csv")}) {
            args.push_back(arg);
        }
        ToolRun run = RunTool(args);
        ASSERT_EQ(run.status, kExitSuccess) << run.err;
        // The whole of standard error is compared, so an extra note fails the test as much as a
        // missing one.
        EXPECT_EQ(run.err, c.err);
    }
    // Each input of a batch has its own notes.
    ToolRun batch = RunTool({"--list-separator", ";", "--decimal-symbol", ",", "to-csv", pdb,
                             "--output-dir", File("out")});
    // The options outrank the regional settings that the last turn of the loop left behind. The
    // text must equal that of the single conversion, with the input's path in front.
    ASSERT_EQ(batch.status, kExitSuccess) << batch.err;
    EXPECT_EQ(batch.err, semicolons);
}

// The fixtures of the guards: a CSV file each, and what to-pdb says of it.
struct Guard {
    // Shown by SCOPED_TRACE when a case fails; it is not part of the input.
    std::string name;
    std::string csv;
    // Either empty or ";" with ",": the test below derives the engine's separators from this
    // alone.
    std::vector<std::string> options;
    std::string remark;  // after "FILE: "; empty for none
    std::string note;    // a note of the conversion after it, after "FILE"; empty for none
};

std::vector<Guard> Guards() {
    // The "decimal commas" case shows the weighing of separators. ";" cuts all 3 lines into 3
    // fields, while "," leaves two lines whole and cuts "Food;312,5;298,75" into "Food;312",
    // "5;298" and "75": 1 line of 3, so ";" wins. In "semicolons in a few texts" the "," cuts each
    // line into 2 fields and ";" fits no common number, so nothing is said. The UTF-8 entry must
    // stay first, because the test below fetches it by index.
    return {
        {"UTF-8",
         "Name,Town\r\nAnna,K\xC3\xB6ln\r\n",
         {},
         "warning: the file looks like UTF-8 (line 2 is the first with a character beyond "
         "ASCII), but it is read as Windows-1252: convert with --utf8",
         ""},
        {"Windows-1252", "Name,Town\r\nAnna,K\xF6ln\r\n\"Caf\xE9\"\r\n", {}, "", ""},
        {"ASCII", "a,b\r\n", {}, "", ""},
        {"semicolons",
         "Name;Town;Age\r\nAnna;Paris;30\r\nBob;Rome;\r\n",
         {},
         "warning: lines 1 to 3 are one field each under the list separator \",\", while \";\" "
         "cuts each into 3 fields: convert with --list-separator ';'",
         ""},
        {"tabs",
         "Name\tTown\r\nAnna\tParis\r\n",
         {},
         "warning: lines 1 to 2 are one field each under the list separator \",\", while tab "
         "cuts each into 2 fields: convert with --list-separator tab",
         ""},
        // A title line, commas inside quoted texts, semicolons in a text.
        {"commas", "Budget\r\n\"x, y\",2;3\r\nz,\"a;b\"\r\n", {}, "", ""},
        {"one column", "Paris\r\nRome\r\n", {}, "", ""},
        {"bars",
         "Name|Town\r\nAnna|Paris\r\n",
         {},
         "warning: lines 1 to 2 are one field each under the list separator \",\", while \"|\" "
         "cuts each into 2 fields: convert with --list-separator '|'",
         ""},
        // One comma in a number is enough to defeat a rule of one field per line.
        {"decimal commas",
         "Item;Jan;Feb\r\nRent;800;800\r\nFood;312,5;298,75\r\n",
         {},
         "warning: the list separator seems to be \";\", not \",\": \";\" cuts 3 of the 3 cell "
         "lines that hold anything into 3 fields each, \",\" only 1 of them into one number of "
         "two or more fields: convert with --list-separator ';' --decimal-symbol ',' (its fields "
         "hold numbers such as \"312,5\")",
         ""},
        {"decimal commas read with ;",
         "Item;Jan;Feb\r\nRent;800;800\r\nFood;312,5;298,75\r\n",
         {"--list-separator", ";", "--decimal-symbol", ","},
         "",
         ""},
        {"semicolons in a few texts",
         "Name,Note\r\nBob,see a; b\r\nAnn,x;y;z\r\nCid,w\r\n",
         {},
         "",
         ""},
        // Commas read with ";", whose decimal symbol "," must then change as well.
        {"commas read with ;",
         "a,b\r\n1,2\r\n",
         {"--list-separator", ";", "--decimal-symbol", ","},
         "warning: lines 1 to 2 are one field each under the list separator \";\", while \",\" "
         "cuts each into 2 fields: convert with --list-separator ',' --decimal-symbol '.'",
         // The decimal symbol's note waits for the right list separator.
         ""},
    };
}

TEST_F(CliTest, GuardsWarnAndLeaveTheConversionAsItIs) {
    for (const Guard& guard : Guards()) {
        SCOPED_TRACE(guard.name);
        WriteFileBytes(File("in.csv"), guard.csv);
        std::vector<std::string> args = guard.options;
        for (const std::string& arg : {std::string("to-pdb"), File("in.csv"), File("out.pdb")}) {
            args.push_back(arg);
        }
        ToolRun run = RunTool(args);
        ASSERT_EQ(run.status, kExitSuccess) << run.err;
        // An empty remark and note give an empty string, so the sound files are checked for
        // silence by the same comparison.
        EXPECT_EQ(run.err,
                  (guard.remark.empty() ? "" : File("in.csv") + ": " + guard.remark + "\n") +
                      (guard.note.empty() ? "" : File("in.csv") + guard.note + "\n"));
        Separators separators;
        // Stands for the one pair of options used in Guards(). An entry with other options needs
        // its own separators here, or the comparison with the engine would fail.
        if (!guard.options.empty()) {
            separators = Separators{';', ','};
        }
        ASSERT_EQ(ConvertCsvToPdb(File("in.csv").c_str(), File("engine.pdb").c_str(), separators),
                  kStatusOk);
        // The advice is not acted upon: the database equals that of the engine with the separators
        // as given, even where the warning calls them wrong.
        EXPECT_EQ(ReadFileBytes(File("out.pdb")).substr(32),
                  ReadFileBytes(File("engine.pdb")).substr(32));

        // Options may stand before the command, so the flag goes to the front. It must silence the
        // remarks and leave the bytes of the conversion alone; out.pdb is written anew by this
        // run.
        args.insert(args.begin(), "--quiet");
        ToolRun quiet = RunTool(args);
        EXPECT_EQ(quiet.status, kExitSuccess);
        EXPECT_EQ(quiet.err, "");
        EXPECT_EQ(ReadFileBytes(File("out.pdb")).substr(32),
                  ReadFileBytes(File("engine.pdb")).substr(32));
    }
    // With --utf8 the UTF-8 file is what the option expects.
    WriteFileBytes(File("in.csv"), Guards()[0].csv);
    ToolRun utf8 = RunTool({"--utf8", "to-pdb", File("in.csv"), File("out.pdb")});
    EXPECT_EQ(utf8.status, kExitSuccess);
    EXPECT_EQ(utf8.err, "");
    // to-csv reads a database: no guard applies.
    ToolRun toCsv = RunTool({"to-csv", File("out.pdb"), File("back.csv")});
    EXPECT_EQ(toCsv.status, kExitSuccess);
    EXPECT_EQ(toCsv.err, "");
}

TEST_F(CliTest, WrongSeparatorWarningLeavesOutTheWarningsItExplains) {
    // A spreadsheet saved with ";" and decimal commas, whose quotation marks and coded numbers
    // look wrong as well when it is cut at ",".
    WriteFileBytes(File("in.csv"), SemicolonSpreadsheetCsv());
    ToolRun run = RunTool({"to-pdb", File("in.csv"), File("out.pdb")});
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    // One cause, one warning: the messages that would follow from the wrong cut are counted in a
    // note, 4 fields and 6 fields, and not printed one by one. The user is thus told that
    // something was left out.
    EXPECT_EQ(run.err,
              File("in.csv") +
                  ": warning: the list separator seems to be \";\", not \",\": \";\" cuts 254 of "
                  "the 254 cell lines that hold anything into 5 fields each, \",\" none of them "
                  "into two or more fields with the quotation marks in place: convert with "
                  "--list-separator ';' --decimal-symbol ',' (its fields hold numbers such as "
                  "\"312,5\")\n" +
                  File("in.csv") +
                  ": note: the warnings about 4 fields with quotation marks out of place and 6 "
                  "fields below the cells that are no coded numbers (=N/0) are left out: the list "
                  "separator is their likely cause (see above)\n");

    // The fix it names: no warning, and the cells as the spreadsheet showed them (a "," in a
    // text is the decimal symbol too, and comes back as ".", which a note names).
    ToolRun fixed = RunTool({"--list-separator", ";", "--decimal-symbol", ",", "to-pdb",
                             File("in.csv"), File("fixed.pdb")});
    ASSERT_EQ(fixed.status, kExitSuccess) << fixed.err;
    EXPECT_EQ(fixed.err, File("in.csv") +
                             ":2: note: the decimal symbol \",\" becomes \".\" in every text, so "
                             "the handheld will show \".\" in 1 text that is no number: D2\n");
    // Reading back with "," and "." shows the database's own form, with no replacement on the way
    // out. So "312,5" appears as "312.5", and the comma of the text in D2 has become a point too.
    ToolRun back = RunTool({"--list-separator", ",", "--decimal-symbol", ".", "--cells-only",
                            "to-csv", File("fixed.pdb"), "-"});
    ASSERT_EQ(back.status, kExitSuccess) << back.err;
    EXPECT_EQ(back.out,
              "\"Name\",\"Jan\",\"Feb\",\"Note\"\r\n\"Rent\",\"800\",\"800\",\"flat. 2 "
              "rooms\"\r\n\"Food\",\"312.5\",\"298.75\",\r\n");

    // Where the separator is right, the quotation marks are what is wrong: warned as ever.
    WriteFileBytes(File("quotes.csv"), "\"a\"b,c\r\nd,e\"f\r\n");
    // The comma cuts both lines into 2 fields, so no other separator is suspected and the warnings
    // are printed with line and field.
    ToolRun quotes = RunTool({"to-pdb", File("quotes.csv"), File("quotes.pdb")});
    ASSERT_EQ(quotes.status, kExitSuccess) << quotes.err;
    EXPECT_NE(quotes.err.find(":1: warning: field 1: text after the closing quotation mark"),
              std::string::npos)
        << quotes.err;
    EXPECT_NE(quotes.err.find(":2: warning: field 2: a quotation mark inside an unquoted text"),
              std::string::npos)
        << quotes.err;
    EXPECT_EQ(quotes.err.find("list separator"), std::string::npos) << quotes.err;
}

TEST_F(CliTest, OutputOfToCsvGetsNoSeparatorWarning) {
    // Texts that hold every list separator the check tries, rows of any length, a line end
    // inside a text.
    WriteFileBytes(File("in.csv"),
                   "\"a;b\",\"c\td\",\"e|f\",\"g,h\"\r\n\"x;y\"\r\n,\"p;q|r\"\r\n\r\n"
                   "\"1;2\",\"3\t4\",\"5|6\"\r\n\"s\r\nt;u\",\"v|w\"\r\n");
    // Converted with the defaults, the texts keep their ";", tab and "|". They must not be
    // mistaken for field limits once to-csv has written them out.
    ASSERT_EQ(RunTool({"to-pdb", File("in.csv"), File("in.pdb")}).status, kExitSuccess);
    // Each list separator in turn is used for writing and for reading back, while the others
    // remain inside the texts as bait. The decimal symbol stays "." throughout, so that the list
    // separator alone varies.
    for (const std::string list : {",", ";", "tab", "|"}) {
        SCOPED_TRACE(list);
        const std::vector<std::string> separators = {"--list-separator", list, "--decimal-symbol",
                                                     "."};
        std::vector<std::string> args = separators;
        for (const std::string& arg : {std::string("to-csv"), File("in.pdb"), File("out.csv")}) {
            args.push_back(arg);
        }
        ToolRun toCsv = RunTool(args);
        ASSERT_EQ(toCsv.status, kExitSuccess) << toCsv.err;
        // Starts again from the separators, since args still holds the to-csv command and its
        // files.
        args = separators;
        for (const std::string& arg : {std::string("to-pdb"), File("out.csv"), File("out.pdb")}) {
            args.push_back(arg);
        }
        ToolRun toPdb = RunTool(args);
        ASSERT_EQ(toPdb.status, kExitSuccess) << toPdb.err;
        // Asks for complete silence on the way back. Notes of to-csv are allowed above, where just
        // the status is checked.
        EXPECT_EQ(toPdb.err, "");
    }
}

TEST_F(CliTest, ByteOrderMarkReadsTheFileAsUtf8) {
    // The literal is cut before the 5, which as a hex digit would otherwise belong to the escape
    // \xAC. The cells are Café and the euro sign with 5.
    const std::string text =
        "\"Caf\xC3\xA9\",\xE2\x82\xAC"
        "5\r\n";
    WriteFileBytes(File("plain.csv"), text);
    ASSERT_EQ(RunTool({"--utf8", "to-pdb", File("plain.csv"), File("utf8.pdb")}).status,
              kExitSuccess);
    // The result for the same text without the mark. Equality with it also shows that the mark
    // itself does not end up in cell A1.
    const std::string expected = ReadFileBytes(File("utf8.pdb")).substr(32);
    WriteFileBytes(File("bom.csv"), "\xEF\xBB\xBF" + text);
    const std::string note =
        ": note: the file starts with a UTF-8 byte order mark: read as UTF-8, as with --utf8\n";

    ToolRun file = RunTool({"to-pdb", File("bom.csv"), File("out.pdb")});
    ASSERT_EQ(file.status, kExitSuccess) << file.err;
    EXPECT_EQ(file.err, File("bom.csv") + note);
    EXPECT_EQ(ReadFileBytes(File("out.pdb")).substr(32), expected);
    // Standard input has no file name, so the note calls it "standard input"; the database comes
    // out on standard output.
    ToolRun piped = RunTool({"to-pdb", "-", "-"}, ReadFileBytes(File("bom.csv")));
    ASSERT_EQ(piped.status, kExitSuccess) << piped.err;
    EXPECT_EQ(piped.err, "standard input" + note);
    EXPECT_EQ(piped.out.substr(32), expected);
    // The flag drops the note but not the effect: the file is still read as UTF-8, or the bytes
    // would differ.
    ToolRun quiet = RunTool({"-q", "to-pdb", File("bom.csv"), File("quiet.pdb")});
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(ReadFileBytes(File("quiet.pdb")).substr(32), expected);
    // With --utf8 the mark is expected: no note.
    ToolRun given = RunTool({"--utf8", "to-pdb", File("bom.csv"), File("out.pdb")});
    EXPECT_EQ(given.err, "");

    // Invalid UTF-8 after the mark: an error like that of --utf8, with the other fix.
    WriteFileBytes(File("bad.csv"), "\xEF\xBB\xBF\"Caf\xE9\"\r\n");
    WriteFileBytes(File("kept.pdb"), testing::kOldTarget);
    ToolRun bad = RunTool({"to-pdb", File("bad.csv"), File("kept.pdb")});
    EXPECT_EQ(bad.status, kExitFailure);
    // The note comes first and the error after it, each with the file's name. The advice is to
    // remove the mark, since dropping --utf8 is no remedy where it was not given.
    EXPECT_EQ(bad.err, File("bad.csv") + note + File("bad.csv") +
                           ":1: column A: invalid UTF-8 (byte 0xE9), though the file starts "
                           "with a UTF-8 byte order mark: the file may be Windows-1252: remove "
                           "the mark\n");
    EXPECT_EQ(ReadFileBytes(File("kept.pdb")), testing::kOldTarget);
    // A character that Windows-1252 lacks keeps its error as it is.
    WriteFileBytes(File("bad.csv"), "\xEF\xBB\xBF\"\xC5\x91\"\r\n");
    ToolRun lacking = RunTool({"-q", "to-pdb", File("bad.csv"), File("kept.pdb")});
    EXPECT_EQ(lacking.err, File("bad.csv") +
                               ":1: column A: U+0151 has no Windows-1252 form, and the database "
                               "holds its texts in Windows-1252: replace the character or remove "
                               "it, then convert again\n");
}

#ifndef _WIN32
// A pipe gives its bytes once: it is copied first, as standard input is, and the checks read the
// copy, with the same warnings as for the file, and the refusals.
TEST_F(CliTest, GuardsCheckAPipeThroughItsCopy) {
    // Two mistakes at once, a UTF-8 letter and ";" between the fields, so that there is something
    // to warn about.
    const std::string csv = "Name;Town\r\nAnna;K\xC3\xB6ln\r\n";
    WriteFileBytes(File("in.csv"), csv);
    ASSERT_EQ(ConvertCsvToPdb(File("in.csv").c_str(), File("file.pdb").c_str(), Separators{}),
              kStatusOk);
    ASSERT_EQ(mkfifo(File("pipe").c_str(), 0600), 0);
    // Opening a pipe for writing waits until a reader opens it, and RunTool returns only when the
    // tool is done. Both in one thread would wait for ever, hence the second one.
    std::thread writer([&] {
        int fd = open(File("pipe").c_str(), O_WRONLY);
        if (fd >= 0) {
            EXPECT_EQ(write(fd, csv.data(), csv.size()), static_cast<ssize_t>(csv.size()));
            // Closing gives the tool the end of its input; without it the tool would go on waiting
            // for more.
            close(fd);
        }
    });
    ToolRun run = RunTool({"to-pdb", File("pipe"), File("pipe.pdb")});
    // Joined before the first ASSERT that could leave the test: destroying a thread that is still
    // joinable ends the whole program.
    writer.join();
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    ToolRun fromFile = RunTool({"to-pdb", File("in.csv"), File("in.pdb")});
    // With no warning for the file, the comparison below would pass on two empty texts and prove
    // nothing.
    ASSERT_NE(fromFile.err, "");
    std::string expected = fromFile.err;
    // Puts the pipe's path where the file's path stood, so the messages must name what the user
    // gave and not the copy. The search goes on from the replaced place.
    for (size_t at = expected.find(File("in.csv")); at != std::string::npos;
         at = expected.find(File("in.csv"), at)) {
        expected.replace(at, File("in.csv").size(), File("pipe"));
    }
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(ReadFileBytes(File("pipe.pdb")).substr(32),
              ReadFileBytes(File("file.pdb")).substr(32));

    // A database through the pipe is refused as the file would be.
    const std::string database = ReadFileBytes(File("file.pdb"));
    // The pipe is used again and needs a new writer, since the first one has closed its end.
    std::thread databaseWriter([&] {
        int fd = open(File("pipe").c_str(), O_WRONLY);
        if (fd >= 0) {
            EXPECT_EQ(write(fd, database.data(), database.size()),
                      static_cast<ssize_t>(database.size()));
            close(fd);
        }
    });
    run = RunTool({"to-pdb", File("pipe"), File("again.pdb")});
    databaseWriter.join();
    EXPECT_EQ(run.status, kExitFailure);
    // The content decides, not the way it arrived, and the message again names the pipe.
    EXPECT_NE(run.err.find("pipe: this is a sheet database"), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(File("again.pdb")));
}
#endif

}  // namespace
}  // namespace tabrel

namespace tabrel {
namespace {

// Files of other programs given to the tool: refused by their content, naming what they are and
// the fix, before anything is written; info says the same in both forms.
TEST_F(CliTest, FilesOfOtherProgramsAreRefusedNamingWhatTheyAre) {
    struct Case {
        const char* file;
        std::string bytes;
        const char* what;
    };
    // Signature and zeros make 512 bytes. The strings with a NUL inside are built with their
    // length, since a string made from the bare literal would stop at the first NUL: the PNG one
    // has 16 bytes, 8 of signature, 4 of length and the 4 of IHDR.
    const std::string compound =
        std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
    const Case cases[] = {
        {"q1.xls", compound, "an Excel 97-2003 workbook (.xls)"},
        {"q1.csv.gz", std::string("\x1F\x8B\x08\x00\0\0\0\0", 8) + "\x01,\"a\"\r\n", "a gzip file"},
        {"scan.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n", "a PDF document"},
        {"photo.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "a PNG image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFileBytes(File(c.file), c.bytes);
        WriteFileBytes(File("kept.pdb"), testing::kOldTarget);
        // Three ways in: a named target, the same with -q, which must not silence an error, and a
        // batch into a folder, where the tool makes up the name of the output.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"to-pdb", File(c.file), File("kept.pdb")},
              {"-q", "to-pdb", File(c.file), File("kept.pdb")},
              {"to-pdb", "--output-dir", File("out"), File(c.file)}}) {
            ToolRun run = RunTool(args);
            EXPECT_EQ(run.status, kExitFailure);
            EXPECT_TRUE(run.err.starts_with(File(c.file) + ": this is " + c.what)) << run.err;
            EXPECT_EQ(ReadFileBytes(File("kept.pdb")), testing::kOldTarget);
        }
        // Through standard input there is no file name or extension to go by, so the kind can come
        // from the bytes alone.
        ToolRun piped = RunTool({"to-pdb", "-", File("kept.pdb")}, c.bytes);
        EXPECT_TRUE(piped.err.starts_with(std::string("standard input: this is ") + c.what))
            << piped.err;
        EXPECT_EQ(ReadFileBytes(File("kept.pdb")), testing::kOldTarget);
        // The batch would name its output after the input without the last extension: q1.csv.gz
        // would give out/q1.csv.pdb.
        EXPECT_FALSE(
            FileExists(File("out/") + std::filesystem::path(c.file).stem().string() + ".pdb"));

        ToolRun toCsv = RunTool({"to-csv", File(c.file), File("new.csv")});
        EXPECT_EQ(toCsv.status, kExitFailure);
        // to-csv expected a database, so the kind of file stands in brackets inside its message
        // and is searched for, not expected at the start.
        EXPECT_NE(toCsv.err.find("(this is " + std::string(c.what)), std::string::npos)
            << toCsv.err;
        EXPECT_FALSE(FileExists(File("new.csv")));
        ToolRun info = RunTool({"info", File(c.file)});
        EXPECT_EQ(info.status, kExitFailure);
        // info reports the problem on standard output, as part of its answer, and still fails by
        // its status.
        EXPECT_NE(info.out.find("problem     this is " + std::string(c.what)), std::string::npos)
            << info.out;
        // Bytes of a foreign file must not be shown as a database's creator: the text form leaves
        // the line out, while the JSON form keeps the key and gives null.
        EXPECT_EQ(info.out.find("creator"), std::string::npos) << info.out;
        ToolRun json = RunTool({"info", "--json", File(c.file)});
        EXPECT_NE(json.out.find("\"looks_like\": \"this is " + std::string(c.what)),
                  std::string::npos)
            << json.out;
        EXPECT_NE(json.out.find("\"creator\": null,"), std::string::npos) << json.out;
    }
}

}  // namespace
}  // namespace tabrel

// A conversion of two names whose second looks like another input: refused before anything is
// read or written, unless --replace says that it is meant.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

class TwoNamesTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        WriteFileBytes(File("a.csv"), "\"a\",\"1.5\"\r\n");
        WriteFileBytes(File("b.csv"), "\"b\"\r\n");
        ASSERT_EQ(RunTool({"to-pdb", File("a.csv"), File("a.pdb")}).status, kExitSuccess);
        ASSERT_EQ(RunTool({"to-pdb", File("b.csv"), File("b.pdb")}).status, kExitSuccess);
        // What the check reads of a workbook is the zip archive's signature.
        WriteFileBytes(File("b.xlsx"), std::string("PK\x03\x04", 4) + std::string(40, '\0'));
    }
};

TEST_F(TwoNamesTest, ASecondInputIsRefusedAndEveryFileKept) {
    struct Case {
        const char* command;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        // The output already holds a form that the command does not write.
        {"to-csv", "a.pdb", "b.pdb"},
        {"to-csv", "a.pdb", "b.xlsx"},
        {"to-xlsx", "a.pdb", "b.pdb"},
        {"to-xlsx", "a.pdb", "b.csv"},
        {"to-pdb", "a.csv", "b.csv"},
        {"to-pdb", "a.csv", "b.xlsx"},
        {"to-pdb", "-", "b.csv"},
        // Its name has the input's extension, whether it is there or not.
        {"to-pdb", "a.csv", "new.csv"},
        {"to-pdb", "a.CSV", "new.csv"},
        {"to-csv", "a.pdb", "new.PDB"},
        {"to-xlsx", "a.pdb", "new.pdb"},
    };
    WriteFileBytes(File("a.CSV"), ReadFileBytes(File("a.csv")));
    std::vector<std::string> names = {"a.csv", "b.csv", "a.pdb", "b.pdb", "b.xlsx"};
    std::vector<std::string> before;
    for (const std::string& name : names) {
        before.push_back(ReadFileBytes(File(name)));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.input + " " + c.output);
        const std::string input = c.input == std::string("-") ? "-" : File(c.input);
        ToolRun run = RunTool({c.command, input, File(c.output)}, ReadFileBytes(File("a.csv")));
        EXPECT_EQ(run.status, kExitUsage);
        EXPECT_TRUE(run.err.starts_with("tabrel-csv: " + File(c.output) + " "));
        EXPECT_NE(run.err.find(": two inputs need --output-dir DIR (to write the output there all "
                               "the same, give --replace)\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(ReadFileBytes(File(names[i])), before[i]) << names[i];
        }
        EXPECT_FALSE(FileExists(File("new.csv")));
        EXPECT_FALSE(FileExists(File("new.PDB")));
        EXPECT_FALSE(FileExists(File("new.pdb")));
    }
    // The reason names what the output holds.
    EXPECT_TRUE(
        RunTool({"to-csv", File("a.pdb"), File("b.pdb")})
            .err.starts_with("tabrel-csv: " + File("b.pdb") +
                             " is a sheet database, which would be replaced by CSV text: "));
    EXPECT_TRUE(RunTool({"to-pdb", File("a.csv"), File("new.csv")})
                    .err.starts_with("tabrel-csv: " + File("new.csv") +
                                     " has the extension of the input " + File("a.csv") + ": "));
}

TEST_F(TwoNamesTest, AnOutputThatFitsIsWrittenAndReplaceWritesOneThatLooksLikeAnInput) {
    // An old database is what to-pdb replaces; an empty file or one of no form the tool takes
    // is no second input; a new name with the written form's extension fits.
    WriteFileBytes(File("empty.csv"), "");
    WriteFileBytes(File("other.csv"), testing::kOldTarget);
    const std::vector<std::vector<std::string>> fits = {
        {"to-pdb", File("a.csv"), File("b.pdb")},     {"to-csv", File("a.pdb"), File("b.csv")},
        {"to-csv", File("a.pdb"), File("empty.csv")}, {"to-csv", File("a.pdb"), File("other.csv")},
        {"to-pdb", File("a.csv"), File("new.pdb")},
    };
    for (const std::vector<std::string>& args : fits) {
        SCOPED_TRACE(args[2]);
        EXPECT_EQ(RunTool(args).status, kExitSuccess) << RunTool(args).err;
    }
    EXPECT_EQ(ReadFileBytes(File("b.pdb")).substr(32), ReadFileBytes(File("a.pdb")).substr(32));

    // The wrong direction is refused by the conversion, which names the command that fits.
    ToolRun wrong = RunTool({"to-pdb", File("b.pdb"), File("c.pdb")});
    EXPECT_EQ(wrong.status, kExitFailure);
    EXPECT_NE(wrong.err.find("convert it with to-csv"), std::string::npos) << wrong.err;

    ToolRun replaced = RunTool({"--replace", "to-pdb", File("a.csv"), File("b.csv")});
    EXPECT_EQ(replaced.status, kExitSuccess) << replaced.err;
    EXPECT_EQ(ReadFileBytes(File("b.csv")).substr(32), ReadFileBytes(File("a.pdb")).substr(32));

    ToolRun batch = RunTool({"--replace", "to-csv", File("a.pdb"), "--output-dir", File("out")});
    EXPECT_EQ(batch.status, kExitUsage);
    EXPECT_TRUE(
        batch.err.starts_with("tabrel-csv: --replace is for a conversion of INPUT to OUTPUT\n"));
}

}  // namespace
}  // namespace tabrel

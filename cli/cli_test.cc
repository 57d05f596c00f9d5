#include "cli/cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/registry_path.h"
#include "engine/csv_to_db.h"
#include "engine/sheet_csv.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun RunTool(const std::vector<std::string>& args) {
    std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out;
    std::ostringstream err;
    int status = RunTabrelCsv(views, out, err);
    return ToolRun{status, out.str(), err.str()};
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        // The regional settings come from a registry file of the test's own.
        setenv("TABREL_REGISTRY", m_dir.File("registry.reg").c_str(), 1);
#endif
        WriteFileBytes(m_dir.File("in.csv"), "\"a\",\"1.5\"\r\n");
    }
    void TearDown() override {
#ifndef _WIN32
        unsetenv("TABREL_REGISTRY");
#endif
    }
    std::string File(const std::string& name) const {
        return m_dir.File(name);
    }

    TempDir m_dir;
};

TEST_F(CliTest, BadUsageExitsWithTwoAndShowsTheUsage) {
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
    };
    for (const auto& args : cases) {
        ToolRun run = RunTool(args);
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(run.status, kExitUsage);
        EXPECT_EQ(run.err.rfind("tabrel-csv: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Usage: tabrel-csv"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CliTest, HelpAndVersion) {
    ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.status, kExitSuccess);
    EXPECT_NE(help.out.find("--list-separator C"), std::string::npos);
    ToolRun version = RunTool({"--version"});
    EXPECT_EQ(version.status, kExitSuccess);
    EXPECT_EQ(version.out.rfind("tabrel-csv ", 0), 0u);
    EXPECT_EQ(version.err, "");
}

TEST_F(CliTest, ConvertsBothWaysWithSeparatorsFromTheOptions) {
    WriteFileBytes(File("in.csv"), "\"a\";\"1,5\"\r\n");
    ToolRun toPdb = RunTool(
        {"to-pdb", "--list-separator", ";", "--decimal-symbol=,", File("in.csv"), File("out.pdb")});
    ASSERT_EQ(toPdb.status, kExitSuccess) << toPdb.err;
    EXPECT_EQ(toPdb.out + toPdb.err, "");
    ASSERT_EQ(
        ConvertCsvToPdb(File("in.csv").c_str(), File("engine.pdb").c_str(), Separators{';', ','}),
        kStatusOk);
    EXPECT_EQ(ReadFileBytes(File("out.pdb")).substr(32),
              ReadFileBytes(File("engine.pdb")).substr(32));

    ToolRun toCsv = RunTool({"--list-separator=;", "--decimal-symbol", ",", "to-csv",
                             File("out.pdb"), File("back.csv")});
    ASSERT_EQ(toCsv.status, kExitSuccess) << toCsv.err;
    EXPECT_EQ(ReadFileBytes(File("back.csv")).substr(0, 11), "\"a\";\"1,5\"\r\n");
}

TEST_F(CliTest, SeparatorsDefaultToTheRegionalSettings) {
    const char* key = "HKEY_CURRENT_USER\\Control Panel\\International";
    char savedList[kRegReadCapacity] = "";
    char savedDecimal[kRegReadCapacity] = "";
    RegPathValue(key, "sList", savedList, nullptr);
    RegPathValue(key, "sDecimal", savedDecimal, nullptr);
    char list[] = ";";
    char decimal[] = ",";
    ASSERT_EQ(RegPathValue(key, "sList", list, nullptr), kRegSuccess);
    ASSERT_EQ(RegPathValue(key, "sDecimal", decimal, nullptr), kRegSuccess);

    WriteFileBytes(File("in.csv"), "\"x;y\";\"2,5\"\r\n");
    ToolRun run = RunTool({"to-pdb", File("in.csv"), File("out.pdb")});
    // Only the decimal symbol is given: the list separator still comes from the settings.
    ToolRun mixed = RunTool({"--decimal-symbol", ".", "to-csv", File("out.pdb"), File("back.csv")});

    char restoreList[] = ",";
    char restoreDecimal[] = ".";
    RegPathValue(key, "sList", savedList[0] ? savedList : restoreList, nullptr);
    RegPathValue(key, "sDecimal", savedDecimal[0] ? savedDecimal : restoreDecimal, nullptr);

    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    std::string db = ReadFileBytes(File("out.pdb"));
    EXPECT_NE(db.find(std::string("x,y\0", 4)), std::string::npos);
    EXPECT_NE(db.find(std::string("2.5\0", 4)), std::string::npos);
    ASSERT_EQ(mixed.status, kExitSuccess) << mixed.err;
    EXPECT_EQ(ReadFileBytes(File("back.csv")).substr(0, 13), "\"x;y\";\"2.5\"\r\n");
}

TEST_F(CliTest, ConversionFailureNamesTheInputAndTheStatusMessage) {
    ToolRun missing = RunTool({"to-pdb", File("missing.csv"), File("out.pdb")});
    EXPECT_EQ(missing.status, kExitFailure);
    EXPECT_EQ(missing.err, File("missing.csv") + ": CSV input file: can not open\n");

    WriteFileBytes(File("bad.pdb"), std::string(78, 'x'));
    WriteFileBytes(File("out.csv"), "kept");
    ToolRun bad = RunTool({"to-csv", File("bad.pdb"), File("out.csv")});
    EXPECT_EQ(bad.status, kExitFailure);
    EXPECT_EQ(bad.err, File("bad.pdb") + ": PDB input file: not a TbRl file\n");
    EXPECT_EQ(ReadFileBytes(File("out.csv")), "kept");
    EXPECT_FALSE(FileExists(File("out.pdb")));
}

#ifdef __linux__
TEST_F(CliTest, ReadErrorNamesTheFileAndTheSystemsReason) {
    // Reading the start of a process's own memory file fails with an I/O error.
    ToolRun run = RunTool({"to-pdb", "/proc/self/mem", File("out.pdb")});
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_EQ(run.err, "/proc/self/mem: Input/output error\n");
    EXPECT_FALSE(FileExists(File("out.pdb")));
}
#endif

}  // namespace
}  // namespace tabrel

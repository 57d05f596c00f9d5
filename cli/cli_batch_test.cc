// --output-dir on several threads (--jobs): whatever the number of threads, a batch gives the
// output files, messages and exit status of one conversion after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli_test_support.h"
#include "tests/sheets.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

// What a run leaves: its status, its messages and the files of the output folder, read
// through symbolic links, a link also by where it leads.
struct BatchResult {
    ToolRun run;
    std::map<std::string, std::string> files;

    bool operator==(const BatchResult& other) const {
        return run.status == other.run.status && run.out == other.run.out &&
               run.err == other.run.err && files == other.files;
    }
};

void PrintTo(const BatchResult& result, std::ostream* os) {
    *os << "status " << result.run.status << ", err:\n" << result.run.err << "files:";
    for (const auto& [name, bytes] : result.files) {
        *os << " " << name << " (" << bytes.size() << " bytes)";
    }
}

std::map<std::string, std::string> FolderFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            files[name + " ->"] = std::filesystem::read_symlink(entry.path()).string();
        }
        files[name] = entry.exists() ? ReadFileBytes(entry.path().string()) : "(dangling)";
    }
    return files;
}

class BatchTest : public CliTest {
protected:
    // Runs args with "-j jobs" (none when jobs is empty) after setup has laid out the files
    // anew, and returns what it left in the folder out.
    template <typename Setup>
    BatchResult Run(const std::vector<std::string>& args, const std::string& jobs, Setup setup) {
        std::error_code ignored;
        std::filesystem::remove_all(File("out"), ignored);
        std::filesystem::create_directories(File("out"));
        setup();
        std::vector<std::string> withJobs;
        if (!jobs.empty()) {
            withJobs = {"-j", jobs};
        }
        withJobs.insert(withJobs.end(), args.begin(), args.end());
        BatchResult result;
        result.run = RunTool(withJobs);
        result.files = FolderFiles(File("out"));
        return result;
    }
};

TEST_F(BatchTest, AnyNumberOfJobsGivesWhatOneAfterTheOtherGives) {
    // Inputs of very different sizes, the largest first, so that later ones finish first;
    // between them each kind of failure, a warning and a name that an earlier output has.
    std::vector<std::string> csvInputs;
    std::vector<std::string> dbInputs;
    for (int rows : {254, 3, 120, 1, 40, 200, 7}) {
        std::string name = "sheet" + std::to_string(rows);
        WriteFileBytes(File(name + ".csv"), testing::FilledSheetCsv(rows, rows / 2 + 1, 20));
        ToolRun made = RunTool({"--list-separator", ",", "--decimal-symbol", ".", "to-pdb",
                                File(name + ".csv"), File(name + ".pdb")});
        ASSERT_EQ(made.status, kExitSuccess) << made.err;
        csvInputs.push_back(File(name + ".csv"));
        dbInputs.push_back(File(name + ".pdb"));
    }
    WriteFileBytes(File("bad.csv"), "a,b\r\nc,\"open\r\nd\r\n");
    WriteFileBytes(File("stray.csv"), "a\"b,c\r\n");
    std::string corrupt = ReadFileBytes(File("sheet40.pdb"));
    corrupt.resize(corrupt.size() / 2);
    WriteFileBytes(File("corrupt.pdb"), corrupt);
    WriteFileBytes(File("alien.pdb"), std::string(100, 'x'));
    std::filesystem::create_directories(File("again"));
    WriteFileBytes(File("again/sheet3.csv"), "x\r\n");
    std::filesystem::copy_file(File("sheet3.pdb"), File("again/sheet3.pdb"));

    auto insert = [](std::vector<std::string> inputs, size_t at,
                     const std::vector<std::string>& more) {
        inputs.insert(inputs.begin() + static_cast<ptrdiff_t>(at), more.begin(), more.end());
        return inputs;
    };
    const std::vector<std::string> toPdb =
        insert(csvInputs, 2,
               {File("bad.csv"), File("missing.csv"), File("stray.csv"), File("again/sheet3.csv")});
    const std::vector<std::string> toCsv = insert(
        dbInputs, 1,
        {File("corrupt.pdb"), File("missing.pdb"), File("alien.pdb"), File("again/sheet3.pdb")});
    // Outputs of failing inputs that exist beforehand, which must stay as they are.
    auto setup = [&] {
        WriteFileBytes(File("out/bad.pdb"), "old bad");
        WriteFileBytes(File("out/corrupt.csv"), "old corrupt");
    };

    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* command;
        const std::vector<std::string>& inputs;
    };
    const Case cases[] = {
        {"to-pdb", {}, "to-pdb", toPdb},
        {"to-pdb verbose", {"-v"}, "to-pdb", toPdb},
        {"to-pdb quiet utf8", {"-q", "--utf8"}, "to-pdb", toPdb},
        {"to-csv verbose", {"-v"}, "to-csv", toCsv},
        {"to-csv utf8 cells only", {"--utf8", "--cells-only"}, "to-csv", toCsv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--list-separator", ",", "--decimal-symbol", "."};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.command);
        args.push_back("--output-dir");
        args.push_back(File("out"));
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());

        const BatchResult inTurn = Run(args, "1", setup);
        EXPECT_EQ(inTurn.run.status, kExitFailure);
        EXPECT_NE(inTurn.run.err.find("is already the output of"), std::string::npos)
            << inTurn.run.err;
        EXPECT_EQ(inTurn.files.at(c.command == std::string("to-pdb") ? "bad.pdb" : "corrupt.csv"),
                  c.command == std::string("to-pdb") ? "old bad" : "old corrupt");
        for (std::string jobs : {"2", "4", "16", ""}) {
            SCOPED_TRACE("-j " + jobs);
            EXPECT_EQ(Run(args, jobs, setup), inTurn);
        }
    }
}

// An output may lead, through a symbolic link already in the output folder, to the file of
// another output or to another input: those conversions must meet the files as one after the
// other leaves them.
TEST_F(BatchTest, InputsThatShareAFileThroughALinkConvertInTheirOrder) {
    std::vector<std::string> inputs;
    for (const char* name : {"a", "b", "c", "d"}) {
        WriteFileBytes(File(std::string(name) + ".csv"),
                       testing::FilledSheetCsv(name[0] == 'a' ? 254 : 30, 20, 10));
        ASSERT_EQ(RunTool({"--list-separator", ",", "--decimal-symbol", ".", "to-pdb",
                           File(std::string(name) + ".csv"), File(std::string(name) + ".pdb")})
                      .status,
                  kExitSuccess);
        inputs.push_back(File(std::string(name) + ".pdb"));
    }
    std::vector<std::string> args = {
        "--list-separator", ",",        "--decimal-symbol", ".", "-v", "to-csv",
        "--output-dir",     File("out")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const std::string dPdb = ReadFileBytes(File("d.pdb"));
    bool linked = true;
    // out/a.csv leads to out/b.csv: a's CSV first, then b's would replace it. out/c.csv leads
    // to the input d.pdb, which c would replace before d is read.
    auto setup = [&] {
        WriteFileBytes(File("d.pdb"), dPdb);
        std::error_code error;
        std::filesystem::create_symlink("b.csv", File("out/a.csv"), error);
        std::filesystem::create_symlink(File("d.pdb"), File("out/c.csv"), error);
        linked = linked && !error;
    };
    const BatchResult inTurn = Run(args, "1", setup);
    if (!linked) {
        GTEST_SKIP() << "no symbolic links here";
    }
    // b is refused, as it would meet a's output, and c, as it would write over d.
    EXPECT_EQ(inTurn.run.status, kExitFailure);
    EXPECT_NE(
        inTurn.run.err.find(File("b.pdb") + ": " + File("out") + "/b.csv leads to the file of " +
                            File("out") + "/a.csv, the output of " + File("a.pdb") + "\n"),
        std::string::npos)
        << inTurn.run.err;
    EXPECT_NE(inTurn.run.err.find(File("c.pdb") + ": " + File("out") + "/c.csv leads to " +
                                  File("d.pdb") + ", an input of this batch\n"),
              std::string::npos)
        << inTurn.run.err;
    EXPECT_EQ(ReadFileBytes(File("d.pdb")), dPdb);
    // Threads that start the conversions at about the same moment meet the files in any
    // order; tried several times.
    for (int attempt = 0; attempt < 10; ++attempt) {
        EXPECT_EQ(Run(args, "8", setup), inTurn);
    }
}

// An output that a symbolic link in the output folder sends to another input of the batch,
// earlier or later, is refused, the item that would write there being at fault; of two outputs
// that lead to one file, the later. All before anything is written, whatever the number of
// threads, and every input keeps its bytes.
TEST_F(BatchTest, ItemThatWouldWriteThroughALinkOntoAnotherInputIsRefused) {
    std::filesystem::create_directories(File("in"));
    const std::string a = File("in/a.csv");
    const std::string b = File("in/b.csv");
    const std::string c = File("in/c.csv");
    const std::string out = File("out");
    const std::string aCsv = "a,b\r\n";
    const std::string bCsv = "c,d\r\n";
    struct Case {
        const char* name;
        const char* link;    // in the output folder
        const char* target;  // where it leads
        std::string refused;
    };
    const Case cases[] = {
        // a's output is b's input, which a would replace before b is read.
        {"output to a later input", "a.pdb", "../in/b.csv",
         a + ": " + out + "/a.pdb leads to " + b + ", an input of this batch\n"},
        {"output to an earlier input", "b.pdb", "../in/a.csv",
         b + ": " + out + "/b.pdb leads to " + a + ", an input of this batch\n"},
        // c's output is b's output, a file that does not exist yet.
        {"two outputs, one file", "c.pdb", "b.pdb",
         c + ": " + out + "/c.pdb leads to the file of " + out + "/b.pdb, the output of " + b +
             "\n"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const std::vector<std::string> args = {"--list-separator",
                                               ",",
                                               "--decimal-symbol",
                                               ".",
                                               "-v",
                                               "to-pdb",
                                               "--output-dir",
                                               out,
                                               a,
                                               b,
                                               c};
        bool linked = true;
        auto setup = [&] {
            WriteFileBytes(a, aCsv);
            WriteFileBytes(b, bCsv);
            WriteFileBytes(c, "e\r\n");
            std::error_code error;
            std::filesystem::create_symlink(t.target, out + "/" + t.link, error);
            linked = !error;
        };
        const BatchResult inTurn = Run(args, "1", setup);
        if (!linked) {
            GTEST_SKIP() << "no symbolic links here";
        }
        EXPECT_EQ(inTurn.run.status, kExitFailure);
        EXPECT_NE(inTurn.run.err.find(t.refused), std::string::npos) << inTurn.run.err;
        // One refusal; the other two are converted.
        EXPECT_EQ(std::count(inTurn.run.err.begin(), inTurn.run.err.end(), '\n'), 3)
            << inTurn.run.err;
        EXPECT_EQ(ReadFileBytes(a), aCsv);
        EXPECT_EQ(ReadFileBytes(b), bCsv);
        EXPECT_EQ(ReadFileBytes(c), "e\r\n");
        for (const char* jobs : {"2", "8"}) {
            SCOPED_TRACE(std::string("-j ") + jobs);
            EXPECT_EQ(Run(args, jobs, setup), inTurn);
            EXPECT_EQ(ReadFileBytes(a), aCsv);
            EXPECT_EQ(ReadFileBytes(b), bCsv);
            EXPECT_EQ(ReadFileBytes(c), "e\r\n");
        }
    }
}

TEST_F(BatchTest, JobsIsAPositiveWholeNumberForOutputDir) {
    WriteFileBytes(File("a.csv"), "a\r\n");
    const std::vector<std::string> bad[] = {
        {"-j", "0"},   {"-j", "x"}, {"--jobs=-1"}, {"-j"},
        {"--jobs=4x"}, {"-j", ""},  {"-j+2"},      {"-j", "99999999999999999999x"},
    };
    for (const auto& jobs : bad) {
        SCOPED_TRACE(::testing::PrintToString(jobs));
        std::vector<std::string> args = {"to-pdb", "--output-dir", File("."), File("a.csv")};
        args.insert(args.begin() + 1, jobs.begin(), jobs.end());
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, kExitUsage);
        EXPECT_TRUE(run.err.starts_with("tabrel-csv: option '")) << run.err;
        EXPECT_NE(run.err.find("Usage: tabrel-csv"), std::string::npos) << run.err;
    }
    ToolRun single = RunTool({"-j", "2", "to-pdb", File("a.csv"), File("a.pdb")});
    EXPECT_EQ(single.status, kExitUsage);
    EXPECT_TRUE(single.err.starts_with("tabrel-csv: --jobs is for --output-dir\n")) << single.err;
    std::filesystem::create_directories(File("out"));
    for (const std::vector<std::string>& jobs : {std::vector<std::string>{"-j3"},
                                                 {"-j=3"},
                                                 {"--jobs=3"},
                                                 {"--jobs", "1000"},
                                                 {"-j", "99999999999999"},
                                                 {"-j", "99999999999999999999"}}) {
        // Any positive number: more than the most at once run as that many.
        SCOPED_TRACE(::testing::PrintToString(jobs));
        std::vector<std::string> args = {"--list-separator", ",", "--decimal-symbol", "."};
        args.insert(args.end(), jobs.begin(), jobs.end());
        args.insert(args.end(), {"to-pdb", "--output-dir", File("out"), File("a.csv")});
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, kExitSuccess) << run.err;
    }
    EXPECT_TRUE(testing::FileExists(File("out/a.pdb")));
}

}  // namespace
}  // namespace tabrel

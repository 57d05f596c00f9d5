// What tabrel-csv writes to standard output, what it names the files it writes, and how it
// tells outputs apart.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "cli/work_files.h"
#include "platform/file.h"
#include "platform/file_faults.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// A stream buffer that refuses every byte, as a full disk or a closed pipe does.
class RefusingBuffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

ToolRun RunToolIntoRefusingOutput(const std::vector<std::string>& args) {
    std::vector<std::string_view> views(args.begin(), args.end());
    std::istringstream in;
    RefusingBuffer refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    int status = RunTabrelCsv(views, in, out, err);
    return ToolRun{status, "", err.str()};
}

TEST_F(CliTest, AnOutputThatCannotBeWrittenIsAnError) {
    WriteFileBytes(File("sheet.csv"), "\"a\"\r\n");
    ASSERT_EQ(RunTool({"to-pdb", File("sheet.csv"), File("sheet.pdb")}).status, kExitSuccess);
    const std::vector<std::vector<std::string>> runs = {
        {"--help"},
        {"--version"},
        {"info", File("sheet.pdb")},
        {"info", "--json", File("sheet.pdb")},
        {"to-csv", File("sheet.pdb"), "-"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        ToolRun run = RunToolIntoRefusingOutput(args);
        EXPECT_EQ(run.status, kExitFailure);
        EXPECT_NE(run.err.find("standard output: write error"), std::string::npos) << run.err;
    }
}

#ifndef _WIN32
// Byte by byte, whether JSON text keeps to what its strings may hold: no control characters
// but the line ends between members, and every byte from 0x80 on in a UTF-8 sequence.
bool ValidJsonBytes(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\') {
            ++i;
            if (i < text.size() && text[i] == 'u') {
                i += 4;
            }
        } else if (byte < 0x20 && byte != '\n') {
            return false;
        } else if (byte >= 0x80) {
            size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
            if (length == 0 || i + length > text.size()) {
                return false;
            }
            for (size_t k = 1; k < length; ++k) {
                if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                    return false;
                }
            }
            i += length - 1;
        }
    }
    return true;
}

TEST_F(CliTest, InfoJsonEscapesFileNamesThatAreNotUtf8) {
    WriteFileBytes(File("sheet.csv"), "\"a\"\r\n");
    const std::string odd = File("caf\xE9-\xFF\xC3.pdb");  // Windows-1252 bytes, a stray lead
    ASSERT_EQ(RunTool({"to-pdb", File("sheet.csv"), odd}).status, kExitSuccess);
    ToolRun json = RunTool({"info", "--json", odd});
    ASSERT_EQ(json.status, kExitSuccess) << json.err;
    EXPECT_NE(json.out.find("caf\\uDCE9-\\uDCFF\\uDCC3.pdb\""), std::string::npos) << json.out;
    EXPECT_TRUE(ValidJsonBytes(json.out));
    // Valid UTF-8 stays as it is.
    const std::string utf8 = File("caf\xC3\xA9.pdb");
    ASSERT_EQ(RunTool({"to-pdb", File("sheet.csv"), utf8}).status, kExitSuccess);
    EXPECT_NE(RunTool({"info", "--json", utf8}).out.find("caf\xC3\xA9.pdb\""), std::string::npos);
}
#endif

// With --utf8 the database name is text like the cells: Windows-1252 in the database, cut to
// 31 bytes, which then splits no character.
TEST_F(CliTest, Utf8NamesTheDatabaseInWindows1252) {
    WriteFileBytes(File("sheet.csv"), "\"a\"\r\n");
    // The path of name in the test's folder, its bytes as they are (File goes through
    // std::filesystem, which gives other bytes for names beyond ASCII on Windows).
    auto at = [this](const std::string& name) { return m_dir.path() + "/" + name; };
    auto nameOf = [&at](const std::string& pdb) {
        std::string db = ReadFileBytes(at(pdb));
        std::string name = db.substr(0, 32);
        return name.substr(0, name.find('\0'));
    };
    // The command line in UTF-8 (on Windows as the tool makes it of its UTF-16 one).
    const std::string cafe = "Caf\xC3\xA9";
    ASSERT_EQ(RunTool({"--utf8", "to-pdb", File("sheet.csv"), at(cafe + ".pdb")}).status,
              kExitSuccess);
    EXPECT_EQ(nameOf(cafe + ".pdb"), "Caf\xE9");
    // 35 characters: the cut keeps 31 of them, whatever their UTF-8 length.
    const std::string longName = cafe + "-" + std::string(26, 'x') + cafe + ".pdb";
    ASSERT_EQ(RunTool({"--utf8", "to-pdb", File("sheet.csv"), at(longName)}).status, kExitSuccess);
    EXPECT_EQ(nameOf(longName), "Caf\xE9-" + std::string(26, 'x'));
    // Without --utf8 the name's bytes are copied as they are, as the Windows program does; on
    // Windows, which names files in characters, the name is converted all the same.
    ASSERT_EQ(RunTool({"to-pdb", File("sheet.csv"), at(cafe + ".pdb")}).status, kExitSuccess);
#ifdef _WIN32
    EXPECT_EQ(nameOf(cafe + ".pdb"), "Caf\xE9");
#else
    EXPECT_EQ(nameOf(cafe + ".pdb"), cafe);
#endif
    // A character that Windows-1252 lacks is an error naming it; nothing is written.
    ToolRun lacking = RunTool({"--utf8", "to-pdb", File("sheet.csv"), at("Gy\xC5\x91r.pdb")});
    EXPECT_EQ(lacking.status, kExitFailure);
    EXPECT_EQ(lacking.err, at("Gy\xC5\x91r.pdb") +
                               ": the database name: U+0151 has no Windows-1252 form, and the "
                               "database holds its name in Windows-1252: give the output file a "
                               "name without that character (the database is named after it)\n");
    EXPECT_FALSE(FileExists(at("Gy\xC5\x91r.pdb")));
}

// On Windows, whose file systems ignore case, two inputs whose names differ only in case
// would give one output; elsewhere they give two.
TEST_F(CliTest, OutputNamesAreComparedAsTheFileSystemComparesThem) {
    std::filesystem::create_directories(File("out"));
    std::filesystem::create_directories(File("a"));
    std::filesystem::create_directories(File("b"));
    WriteFileBytes(File("a/Report.csv"), "\"first\"\r\n");
    WriteFileBytes(File("b/REPORT.csv"), "\"second\"\r\n");
    ToolRun run = RunTool(
        {"to-pdb", File("a/Report.csv"), File("b/REPORT.csv"), "--output-dir", File("out")});
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(File("out"))) {
        written.insert(entry.path().filename().string());
    }
#ifdef _WIN32
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_EQ(run.err, File("b/REPORT.csv") + ": " + File("out") + "/REPORT.pdb is already the " +
                           "output of " + File("a/Report.csv") + "\n");
    ASSERT_EQ(written, std::set<std::string>{"Report.pdb"});
    EXPECT_NE(ReadFileBytes(File("out/Report.pdb")).find("first"), std::string::npos);
#else
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    EXPECT_EQ(written, (std::set<std::string>{"REPORT.pdb", "Report.pdb"}));
#endif
}

// A stream buffer that serves a pattern over and over, up to a limit, and counts what it gave:
// an endless input (/dev/zero, yes) that a test can still end.
class RepeatingBuffer : public std::streambuf {
public:
    RepeatingBuffer(std::string pattern, uint64_t limit) : m_limit(limit) {
        while (m_chunk.size() < 64 * 1024) {
            m_chunk += pattern;
        }
    }
    uint64_t given() const { return m_given; }

protected:
    int_type underflow() override {
        if (m_given >= m_limit) {
            return traits_type::eof();
        }
        size_t n = static_cast<size_t>(std::min<uint64_t>(m_chunk.size(), m_limit - m_given));
        m_given += n;
        setg(m_chunk.data(), m_chunk.data(), m_chunk.data() + n);
        return traits_type::to_int_type(m_chunk[0]);
    }

private:
    std::string m_chunk;
    uint64_t m_limit;
    uint64_t m_given = 0;
};

ToolRun RunToolOn(std::istream& in, const std::vector<std::string>& args) {
    std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out;
    std::ostringstream err;
    int status = RunTabrelCsv(views, in, out, err);
    return ToolRun{status, out.str(), err.str()};
}

// An endless line on standard input stops the copy a little past the longest line the reader
// takes; the conversion of the copy gives the reader's own status, naming the line.
TEST_F(CliTest, AnEndlessLineStopsTheCopyOfStandardInput) {
    for (const char* option : {"--quiet", "--utf8"}) {
        SCOPED_TRACE(option);
        RepeatingBuffer endless("x", uint64_t{1} << 30);
        std::istream in(&endless);
        ToolRun run = RunToolOn(in, {option, "to-pdb", "-", File("out.pdb")});
        EXPECT_EQ(run.status, kExitFailure);
        EXPECT_EQ(run.err, "standard input:1: CSV input file: line too long (more than " +
                               std::to_string(kCsvMaxLineLength) + " characters)\n");
        EXPECT_LT(endless.given(), uint64_t{16} << 20);  // 16 MiB, not the whole GiB
        EXPECT_FALSE(FileExists(File("out.pdb")));
    }
    // Lines of any number are copied whole, up to the most a copy takes.
    RepeatingBuffer lines("\"y\"\r\n", 4000);
    std::istream in(&lines);
    ToolRun run = RunToolOn(in, {"--quiet", "to-pdb", "-", File("out.pdb")});
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    EXPECT_EQ(lines.given(), 4000u);
}

// An endless input whose lines are short, or a database whose header already fails, stops the
// copy of standard input where the reader stops: the conversion then gives the status the
// whole input would give, at once. (The endless input here is 256 MiB: a copy of all of it
// converts, with warnings.)
TEST_F(CliTest, AnEndlessInputStopsTheCopyOfStandardInputWhereTheReaderStops) {
    const std::string tooManyRows =
        ": CSV input file: Too many rows (the file goes on after 1048576 lines, and a sheet's "
        "CSV file has 512: no more is read)\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string pattern;
        std::string err;
    };
    const Case cases[] = {
        {"yes",
         {"--quiet", "to-pdb", "-", File("out.pdb")},
         "y\n",
         "standard input:1048577" + tooManyRows},
        {"yes a,b with --utf8",
         {"--utf8", "to-pdb", "-", File("out.pdb")},
         "a,b\r\n",
         "standard input:1048577" + tooManyRows},
        {"CR line ends",
         {"to-pdb", "-", File("out.pdb")},
         "\r",
         "standard input:1048577" + tooManyRows},
        // Quoted texts, as to-csv writes every text: yes '"a"'.
        {"yes quoted",
         {"--quiet", "to-pdb", "-", File("out.pdb")},
         "\"a\"\n",
         "standard input:1048577" + tooManyRows},
        {"the tool's own lines with --utf8",
         {"--utf8", "to-pdb", "-", File("out.pdb")},
         "\"a\",\"b\"\r\n",
         "standard input:1048577" + tooManyRows},
        // A quoted text across two lines: a line of the reader is two of the file.
        {"texts across lines",
         {"--quiet", "to-pdb", "-", File("out.pdb")},
         "\"p\r\nq\"\r\n",
         "standard input:2097153" + tooManyRows},
        {"a database of zeros",
         {"to-csv", "-", File("out.csv")},
         std::string(1, '\0'),
         "standard input: PDB input file: not a TbRl file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepeatingBuffer endless(c.pattern, uint64_t{256} << 20);
        std::istream in(&endless);
        std::vector<std::string> args = {"--list-separator", ",", "--decimal-symbol", "."};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun run = RunToolOn(in, args);
        EXPECT_EQ(run.status, kExitFailure);
        EXPECT_EQ(run.err, c.err);
        EXPECT_LT(endless.given(), uint64_t{16} << 20);
        EXPECT_FALSE(FileExists(args.back()));
    }
}

TEST_F(CliTest, ACopyLargerThanAnySheetIsRefusedNamingTheInput) {
    for (InputKind kind : {InputKind::kCsv, InputKind::kWholeFile}) {
        RepeatingBuffer lines("y\r\n", 100000);
        std::istream in(&lines);
        try {
            CopyStreamToFile(in, "standard input", File("copy"), kind, CopyRules{1000, 1000, {}});
            ADD_FAILURE() << "a copy past its most";
        } catch (const FileError& error) {
            EXPECT_EQ(error.path(), "standard input");
            EXPECT_EQ(error.reason(),
                      "more than 1000 bytes, more than any sheet file holds; the copy stopped "
                      "there");
        }
        EXPECT_FALSE(FileExists(File("copy")));
        EXPECT_LT(lines.given(), 100000u);
    }
}

// A full temporary folder is not the user's file: the message names the scratch file and
// what it stands for.
TEST_F(CliTest, AScratchCopyThatCannotBeWrittenIsNamedItself) {
    FileFaultPlan plan;
    plan.writeBudget = 3;
    ToolRun run;
    {
        ScopedFileFaults faults(plan);
        run = RunTool({"to-pdb", "-", File("out.pdb")}, "\"a\",\"b\"\r\n");
    }
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_NE(run.err.find("input.csv (the scratch copy of standard input): "), std::string::npos)
        << run.err;
    EXPECT_FALSE(FileExists(File("out.pdb")));
}

#ifndef _WIN32
// A target that its owner may not write is marked read-only: every conversion refuses it,
// leaves its bytes and its mode, and makes no temporary file, also when the process could
// write it anyway (root). The owner's bit alone decides: a file that only its group or others
// may not write is replaced.
TEST_F(CliTest, ATargetWithoutWritePermissionForItsOwnerIsRefused) {
    WriteFileBytes(File("sheet.csv"), "\"a\",\"1.5\"\r\n");
    ASSERT_EQ(RunTool({"to-pdb", File("sheet.csv"), File("sheet.pdb")}).status, kExitSuccess);
    // The targets' old versions: files of the form each command writes, with other cells.
    WriteFileBytes(File("old.csv"), "\"old\"\r\n");
    ASSERT_EQ(RunTool({"to-pdb", File("old.csv"), File("old.pdb")}).status, kExitSuccess);
    struct Case {
        const char* command;
        const char* input;
        const char* target;
        const char* old;
    };
    const Case commands[] = {
        {"to-pdb", "sheet.csv", "out.pdb", "old.pdb"},
        {"to-csv", "sheet.pdb", "out.csv", "old.csv"},
    };
    struct Mode {
        mode_t mode;
        bool refused;
    };
    const Mode modes[] = {{0444, true},  {0400, true},  {0555, true}, {0066, true},
                          {0644, false}, {0600, false}, {0200, false}};
    for (const Case& c : commands) {
        const std::string old = ReadFileBytes(File(c.old));
        for (const Mode& m : modes) {
            SCOPED_TRACE(std::string(c.command) + " over mode " + std::to_string(m.mode));
            const std::string target = File(c.target);
            std::filesystem::remove(target);
            WriteFileBytes(target, old);
            ASSERT_EQ(::chmod(target.c_str(), m.mode), 0);
            ToolRun run = RunTool({c.command, File(c.input), target});
            struct stat after {};
            ASSERT_EQ(::stat(target.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & 07777, m.mode);
            if (m.refused) {
                EXPECT_EQ(run.status, kExitFailure);
                EXPECT_NE(run.err.find(target + ": "), std::string::npos) << run.err;
                EXPECT_NE(run.err.find("is marked read-only and is left as it is: choose another "
                                       "file, or make this one writable first"),
                          std::string::npos)
                    << run.err;
                ::chmod(target.c_str(), 0600);
                EXPECT_EQ(ReadFileBytes(target), old);
            } else {
                EXPECT_EQ(run.status, kExitSuccess) << run.err;
                ::chmod(target.c_str(), 0600);
                EXPECT_NE(ReadFileBytes(target), old);
            }
            std::vector<std::string> left;
            for (const auto& entry : std::filesystem::directory_iterator(File(""))) {
                if (entry.path().filename().string().starts_with(".tabrel-")) {
                    left.push_back(entry.path().filename().string());
                }
            }
            EXPECT_EQ(left, std::vector<std::string>{});
        }
    }
    // A link leads to the file it names: a read-only file behind it is refused the same.
    const std::string old = ReadFileBytes(File("old.pdb"));
    WriteFileBytes(File("kept.pdb"), old);
    ASSERT_EQ(::chmod(File("kept.pdb").c_str(), 0444), 0);
    ASSERT_EQ(::symlink("kept.pdb", File("link.pdb").c_str()), 0);
    ToolRun run = RunTool({"to-pdb", File("sheet.csv"), File("link.pdb")});
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_NE(run.err.find("is marked read-only"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(File("kept.pdb")), old);
}
#endif

}  // namespace
}  // namespace tabrel

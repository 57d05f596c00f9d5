// The scratch folder of tabrel-csv and the copy of standard input into it: the folder and its
// files are the owner's only, a folder that cannot be made is an error after a bounded number
// of attempts, and a read error of the input stream is reported with its reason.
#include "cli/work_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/environment.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::TempDir;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A stream buffer that gives some bytes, then fails as a read error of the system would.
class FailingBuffer : public std::streambuf {
protected:
    int_type underflow() override {
        if (m_given) {
            throw FileError("standard input", "Bad file descriptor");
        }
        m_given = true;
        setg(m_bytes, m_bytes, m_bytes + 3);
        return traits_type::to_int_type(m_bytes[0]);
    }

private:
    char m_bytes[3] = {'a', ',', 'b'};
    bool m_given = false;
};

TEST(ScratchDirTest, FolderAndFilesAreTheOwnersOnly) {
    TempDir dir;
    testing::ScopedVariable tmpdir("TMPDIR", dir.path());
    ::umask(022);
    std::string folder;
    {
        ScratchDir scratch;
        const std::string file = scratch.File("input.csv");
        std::istringstream in("a,b\r\n");
        CopyStreamToFile(in, "standard input", file, InputKind::kCsv);
        folder = file.substr(0, file.rfind('/'));
        EXPECT_EQ(ModeOf(folder), 0700u);
        EXPECT_EQ(ModeOf(file), 0600u);
        EXPECT_EQ(ReadFileBytes(file), "a,b\r\n");
    }
    EXPECT_FALSE(FileExists(folder));
}

TEST(ScratchDirTest, TemporaryFolderThatIsNoneIsAnErrorNamingIt) {
    TempDir dir;
    testing::WriteFileBytes(dir.File("plain"), "not a folder");
    for (const std::string& tmp : {dir.File("missing"), dir.File("plain")}) {
        SCOPED_TRACE(tmp);
        testing::ScopedVariable tmpdir("TMPDIR", tmp);
        ScratchDir scratch;
        try {
            scratch.File("input.csv");
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.path(), tmp);
            EXPECT_FALSE(error.reason().empty());
            // The path alone does not tell which folder it is.
            EXPECT_TRUE(error.reason().ends_with(" (the temporary folder, from TMPDIR)"))
                << error.reason();
        }
    }
}

// TMPDIR set to nothing counts as unset: the next variable of the convention names the folder.
TEST(ScratchDirTest, AnEmptyTmpdirIsTakenAsUnset) {
    TempDir dir;
    testing::ScopedVariable tmpdir("TMPDIR", "");
    testing::ScopedVariable tmp("TMP", dir.path());
    ScratchDir scratch;
    const std::string file = scratch.File("input.csv");
    EXPECT_TRUE(file.starts_with(dir.path() + "/tabrel-csv-")) << file;
    std::istringstream in("a,b\r\n");
    CopyStreamToFile(in, "standard input", file, InputKind::kCsv);
    EXPECT_EQ(ReadFileBytes(file), "a,b\r\n");
}

TEST(CopyStreamTest, ReadErrorIsReportedWithItsReasonAndNoFileIsLeft) {
    TempDir dir;
    FailingBuffer buffer;
    std::istream in(&buffer);
    try {
        CopyStreamToFile(in, "standard input", dir.File("copy"), InputKind::kCsv);
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.path(), "standard input");
        EXPECT_EQ(error.reason(), "Bad file descriptor");
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
    EXPECT_EQ(in.exceptions(), std::ios::goodbit);  // the stream's own setting is back
}

}  // namespace
}  // namespace tabrel

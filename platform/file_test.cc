#include "platform/file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

TEST(InputFileTest, ReadsPeeksAndSkipsAcrossBufferRefills) {
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 200000; ++i) {
        bytes.push_back(static_cast<char>(i * 7));
    }
    WriteFileBytes(dir.File("in"), bytes);
    InputFile in;
    ASSERT_TRUE(in.Open(dir.File("in").c_str()));
    EXPECT_EQ(in.Size(), bytes.size());
    EXPECT_EQ(in.Skip(70000), 70000u);
    EXPECT_EQ(in.PeekByte(), static_cast<uint8_t>(bytes[70000]));
    std::string chunk(100000, '\0');
    EXPECT_EQ(in.Read(chunk.data(), chunk.size()), chunk.size());
    EXPECT_EQ(chunk, bytes.substr(70000, 100000));
    EXPECT_EQ(in.Position(), 170000u);
    EXPECT_EQ(in.Skip(1000000), 30000u);
    uint8_t b = 0;
    EXPECT_FALSE(in.ReadByte(b));
    EXPECT_EQ(in.PeekByte(), -1);
}

TEST(InputFileTest, RefusesMissingFilesAndFolders) {
    TempDir dir;
    InputFile in;
    EXPECT_FALSE(in.Open(dir.File("missing").c_str()));
    EXPECT_FALSE(in.Open(dir.path().c_str()));
}

TEST(InputFileTest, SameFileIsRecognisedThroughAnotherPath) {
    TempDir dir;
    WriteFileBytes(dir.File("a"), "x");
    WriteFileBytes(dir.File("b"), "x");
    InputFile in;
    ASSERT_TRUE(in.Open(dir.File("a").c_str()));
    EXPECT_TRUE(in.Identity().SameFileAs(IdentifyPath((dir.path() + "/./a").c_str())));
    EXPECT_FALSE(in.Identity().SameFileAs(IdentifyPath(dir.File("b").c_str())));
    EXPECT_FALSE(in.Identity().SameFileAs(IdentifyPath(dir.File("missing").c_str())));
}

TEST(ReplacementFileTest, CommitReplacesTheTargetAndLeavesNothingElse) {
    TempDir dir;
    WriteFileBytes(dir.File("out"), "old contents");
    {
        ReplacementFile out;
        ASSERT_TRUE(out.Create(dir.File("out").c_str()));
        out.Write(std::string(100000, 'n'));
        out.WriteByte('!');
        EXPECT_EQ(ReadFileBytes(dir.File("out")), "old contents");
        out.Commit();
    }
    EXPECT_EQ(ReadFileBytes(dir.File("out")), std::string(100000, 'n') + "!");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
}

TEST(ReplacementFileTest, WithoutCommitTheTargetStaysAsItWas) {
    TempDir dir;
    WriteFileBytes(dir.File("out"), "old contents");
    {
        ReplacementFile out;
        ASSERT_TRUE(out.Create(dir.File("out").c_str()));
        out.Write(std::string(300000, 'n'));
    }
    EXPECT_EQ(ReadFileBytes(dir.File("out")), "old contents");
    {
        ReplacementFile fresh;
        ASSERT_TRUE(fresh.Create(dir.File("new").c_str()));
        fresh.Write("abc");
    }
    EXPECT_FALSE(FileExists(dir.File("new")));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
}

TEST(ReplacementFileTest, RefusesTargetsThatCannotBeReplaced) {
    TempDir dir;
    ReplacementFile out;
    EXPECT_FALSE(out.Create(dir.path().c_str()));                      // a folder
    EXPECT_FALSE(out.Create(dir.File("no-such-folder/out").c_str()));  // no folder
    EXPECT_FALSE(out.Create(""));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tabrel

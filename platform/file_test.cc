#include "platform/file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/batch_commit.h"
#include "platform/file_faults.h"
#include "platform/removal.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// n bytes whose pattern repeats only every 64 KiB, so that a byte lost or read twice shows.
std::string Varied(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        // A plain i * 13 would repeat every 256 bytes. The second term shifts each further block
        // of 256 by one, so byte 0 is 0 and byte 256 is 1, and a slip of a whole block is noticed
        // too.
        bytes.push_back(static_cast<char>(i * 13 + i / 256));
    }
    return bytes;
}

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
    // 70000 lies beyond the first 65536 bytes, so the skip cannot be served from one filled
    // buffer.
    EXPECT_EQ(in.Skip(70000), 70000u);
    // PeekByte gives 0 to 255, or -1 at the end. The cast keeps a char above 127 from being
    // compared as a negative number.
    EXPECT_EQ(in.PeekByte(), static_cast<uint8_t>(bytes[70000]));
    std::string chunk(100000, '\0');
    EXPECT_EQ(in.Read(chunk.data(), chunk.size()), chunk.size());
    EXPECT_EQ(chunk, bytes.substr(70000, 100000));
    // 70000 skipped and 100000 read; the peek in between does not move the position.
    EXPECT_EQ(in.Position(), 170000u);
    // Only 200000 - 170000 = 30000 bytes are left, and Skip reports those instead of the million
    // asked for.
    EXPECT_EQ(in.Skip(1000000), 30000u);
    uint8_t b = 0;
    EXPECT_FALSE(in.ReadByte(b));
    EXPECT_EQ(in.PeekByte(), -1);
}

// ReadAvailable gives the bytes the buffer still holds first and then takes the rest from the
// system into the caller's memory, in order and without a byte lost or repeated, whatever the
// mix with the buffered reads.
TEST(InputFileTest, ReadAvailableContinuesWhereTheBufferStops) {
    TempDir dir;
    const std::string bytes = Varied(300000);
    WriteFileBytes(dir.File("in"), bytes);
    InputFile in;
    ASSERT_TRUE(in.Open(dir.File("in").c_str()));
    std::string got;
    uint8_t b = 0;
    ASSERT_TRUE(in.ReadByte(b));  // fills the buffer
    got.push_back(static_cast<char>(b));
    // Larger than the buffer, so the short count below can only mean that the call stops at the
    // buffer's end and does not read on to fill the piece.
    std::string piece(200000, '\0');
    size_t n = in.ReadAvailable(piece.data(), piece.size());
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, piece.size());  // what the buffer held, no more
    got.append(piece, 0, n);
    // The peek fills the buffer again, so the next ReadAvailable has to start with the very byte
    // seen here, neither dropping it nor giving it twice.
    EXPECT_EQ(in.PeekByte(), static_cast<uint8_t>(bytes[got.size()]));
    // A count below the size asked for is normal; only 0 means the end of the file.
    while ((n = in.ReadAvailable(piece.data(), piece.size())) != 0) {
        got.append(piece, 0, n);
        EXPECT_EQ(in.Position(), got.size());
    }
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(in.ReadAvailable(piece.data(), piece.size()), 0u);
    in.Close();
    // A closed file must not look like one at its end, so the call throws instead of returning 0.
    EXPECT_THROW(in.ReadAvailable(piece.data(), 1), FileError);
}

// A reader that parses in place sees the buffered bytes without a system call, consumes them as
// a Read would, and reads on with Read where the buffer ends.
TEST(InputFileTest, BufferedBytesAreThoseReadWouldReturnWithoutAReadCall) {
    TempDir dir;
    const std::string bytes = Varied(150000);
    WriteFileBytes(dir.File("in"), bytes);
    InputFile in;
    ASSERT_TRUE(in.Open(dir.File("in").c_str()));
    EXPECT_EQ(in.bufferedSize(), 0u);  // nothing is read before the first request
    // Set up after Open and before the first read, so plan.reads counts the reads of the file's
    // contents from the first one on.
    FileFaultPlan plan;
    ScopedFileFaults faults(plan);
    uint8_t first = 0;
    ASSERT_TRUE(in.ReadByte(first));
    const uint64_t reads = plan.reads;
    size_t taken = 1;
    while (in.bufferedSize() > 0) {
        // Pieces of at most 1000 bytes, so that Consume is also tried with bytes still left behind
        // the piece, and the last piece may be smaller.
        size_t n = std::min<size_t>(in.bufferedSize(), 1000);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(in.buffered()), n),
                  bytes.substr(taken, n));
        in.Consume(n);
        taken += n;
        EXPECT_EQ(in.Position(), taken);
    }
    EXPECT_EQ(plan.reads, reads);  // all of that came from the buffer
    // Without this the loop might not have run at all, and the unchanged read count would prove
    // nothing.
    EXPECT_GT(taken, 1u);
    std::string rest(bytes.size() - taken, '\0');
    EXPECT_EQ(in.Read(rest.data(), rest.size()), rest.size());
    EXPECT_EQ(rest, bytes.substr(taken));
    // Shows that the counter does move once the buffer is used up, which gives the equality above
    // its meaning.
    EXPECT_GT(plan.reads, reads);
}

TEST(InputFileTest, RefusesMissingFilesAndFolders) {
    TempDir dir;
    InputFile in;
    EXPECT_FALSE(in.Open(dir.File("missing").c_str()));
    // A copy, because the same object is opened again below and then holds the reason of that
    // second failure.
    const std::string missing = in.openFailure();
    EXPECT_FALSE(missing.empty());
    // On POSIX a folder can be opened for reading and fails only at the first read, so refusing it
    // here takes a look at its kind.
    EXPECT_FALSE(in.Open(dir.path().c_str()));
    EXPECT_FALSE(in.openFailure().empty());
    EXPECT_NE(in.openFailure(), missing);  // the reason tells a folder from a missing file
}

TEST(InputFileTest, SameFileIsRecognisedThroughAnotherPath) {
    TempDir dir;
    WriteFileBytes(dir.File("a"), "x");
    // The same contents as "a", so equal bytes cannot be what makes two files the same.
    WriteFileBytes(dir.File("b"), "x");
    InputFile in;
    ASSERT_TRUE(in.Open(dir.File("a").c_str()));
    EXPECT_TRUE(in.Identity().SameFileAs(IdentifyPath((dir.path() + "/./a").c_str())));
    EXPECT_FALSE(in.Identity().SameFileAs(IdentifyPath(dir.File("b").c_str())));
    // What IdentifyPath gives for a missing path must not match a file that exists.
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
        // 100001 bytes are more than one buffer, so part of them has already been written out; the
        // target must not show any of it before Commit.
        EXPECT_EQ(ReadFileBytes(dir.File("out")), "old contents");
        out.Commit();
    }
    EXPECT_EQ(ReadFileBytes(dir.File("out")), std::string(100000, 'n') + "!");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
}

// Room given by the file and filled by the caller lands in order with what Write and WriteByte
// put around it, also where the room asked for is more than the buffer has left, and as much as
// the buffer holds.
TEST(ReplacementFileTest, RoomFilledByTheCallerIsWrittenInOrder) {
    TempDir dir;
    const std::string target = dir.File("out");
    std::string expected;
    {
        ReplacementFile out;
        ASSERT_TRUE(out.Create(target.c_str()));
        for (size_t round = 0; round < 40; ++round) {
            // The sizes run from 1 to 20000 in uneven steps: round 1 asks for 3002, round 10 for 1
            // + 30010 % 20000 = 10011. Round 7 asks for the most that Room gives.
            size_t asked = round == 7 ? ReplacementFile::kMaxRoom : 1 + round * 3001 % 20000;
            uint8_t* room = out.Room(asked);
            // About two thirds of the room, never none: 1 gives 1, and 3002 gives 3002 - 1000 =
            // 2002.
            size_t filled = asked - asked / 3;  // less than was asked for
            for (size_t i = 0; i < filled; ++i) {
                room[i] = static_cast<uint8_t>('a' + (round + i) % 26);
                expected.push_back(static_cast<char>('a' + (round + i) % 26));
            }
            // Only the bytes reported here count as written. The call has to come before the next
            // Write, which would otherwise not know where the filled part ends.
            out.Produced(filled);
            out.Write("|", 1);
            out.WriteByte('#');
            expected += "|#";
        }
        out.Commit();
    }
    EXPECT_EQ(ReadFileBytes(target), expected);
}

TEST(ReplacementFileTest, WithoutCommitTheTargetStaysAsItWas) {
    TempDir dir;
    WriteFileBytes(dir.File("out"), "old contents");
    {
        ReplacementFile out;
        ASSERT_TRUE(out.Create(dir.File("out").c_str()));
        // More than the buffer holds, so the temporary file has real contents when the object goes
        // out of scope without a Commit.
        out.Write(std::string(300000, 'n'));
    }
    EXPECT_EQ(ReadFileBytes(dir.File("out")), "old contents");
    {
        ReplacementFile fresh;
        ASSERT_TRUE(fresh.Create(dir.File("new").c_str()));
        fresh.Write("abc");
    }
    // With no earlier file to keep, leaving things as they were means that the name does not
    // exist.
    EXPECT_FALSE(FileExists(dir.File("new")));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
}

TEST(ReplacementFileTest, RefusesTargetsThatCannotBeReplaced) {
    TempDir dir;
    // One object for all three attempts: a refused Create has to leave it fit for the next one.
    ReplacementFile out;
    EXPECT_FALSE(out.Create(dir.path().c_str()));                      // a folder
    EXPECT_FALSE(out.Create(dir.File("no-such-folder/out").c_str()));  // no folder
    EXPECT_FALSE(out.Create(""));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

TEST(ReplacementFileTest, TellsWhyATargetCannotBeCreated) {
    TempDir dir;
    ReplacementFile out;
    ASSERT_FALSE(out.Create(dir.File("no-such-folder/out").c_str()));
    // Copied before the next Create, which puts its own reason in its place.
    const std::string missing = out.createFailure();
    EXPECT_FALSE(missing.empty());
    ASSERT_FALSE(out.Create(dir.path().c_str()));
    EXPECT_FALSE(out.createFailure().empty());
    EXPECT_NE(out.createFailure(), missing);  // a folder is not a missing folder
    ASSERT_TRUE(out.Create(dir.File("out").c_str()));
    // A Create that succeeds clears the reason of the failure before it.
    EXPECT_EQ(out.createFailure(), "");
}

// Faults injected through the test seam: every failure names the file and the system's reason,
// and a replacement that fails leaves the target as it was and no temporary file.

std::string DiskFullText() {
    // The expected words come from the native layer itself, so the tests hold no message text that
    // differs between systems.
    return native::ErrorText(native::DiskFullError());
}
std::string DeviceErrorText() {
    return native::ErrorText(native::DeviceError());
}

TEST(FileFaultTest, CommitFlushesTheNewFileBeforeTheRenameAndTheFolderAfterIt) {
    TempDir dir;
    WriteFileBytes(dir.File("out"), "old");
    FileFaultPlan plan;
    {
        ScopedFileFaults faults(plan);
        ReplacementFile out;
        ASSERT_TRUE(out.Create(dir.File("out").c_str()));
        out.Write(std::string(200000, 'n'));
        EXPECT_EQ(ReadFileBytes(dir.File("out")), "old");
        out.Commit();
    }
    EXPECT_EQ(ReadFileBytes(dir.File("out")), std::string(200000, 'n'));
    std::vector<FileStep> steps = plan.steps;
    // How many writes there are depends on the buffer size, so they are dropped before the order
    // of the other steps is compared.
    steps.erase(std::remove(steps.begin(), steps.end(), FileStep::kWrite), steps.end());
    // The flush has to come before the rename, or a crash could leave the target's name on a file
    // whose contents never reached the disk. The folder's flush comes last because it is what
    // makes the rename itself lasting.
    EXPECT_EQ(steps,
              (std::vector<FileStep>{FileStep::kCreateTemporary, FileStep::kSync, FileStep::kClose,
                                     FileStep::kRename, FileStep::kSyncFolder}));
    // The temporary file is created, then written, then flushed.
    EXPECT_EQ(plan.steps[plan.writes + 1], FileStep::kSync);
    EXPECT_EQ(plan.bytesWritten, 200000u);
}

TEST(FileFaultTest, DeferredFolderSyncsComeOncePerFolderAfterEveryRename) {
    TempDir dir;
    const std::string other = dir.File("other");
    ASSERT_TRUE(std::filesystem::create_directory(other));
    FileFaultPlan plan;
    std::vector<FileStep> committed;
    {
        ScopedFileFaults faults(plan);
        FolderSyncs syncs;
        {
            // No pending list and only the folder syncs are given: each Commit still flushes and
            // renames its file at once, and just the flush of the folder waits for SyncAll.
            const CommitPolicy deferred{nullptr, &syncs};
            for (const std::string& target : {dir.File("a"), dir.File("b"), other + "/c"}) {
                ReplacementFile out;
                ASSERT_TRUE(out.Create(target.c_str()));
                out.Write("new");
                out.Commit(deferred);
                // In place at once, as without the deferral.
                EXPECT_EQ(ReadFileBytes(target), "new");
            }
        }
        ReplacementFile after;  // the deferral has ended: synced at once again
        ASSERT_TRUE(after.Create(dir.File("d").c_str()));
        after.Commit();
        // A copy taken before SyncAll, so that the steps of the commits can be told from those it
        // adds.
        committed = plan.steps;
        syncs.SyncAll();
    }
    auto count = [](const std::vector<FileStep>& steps, FileStep step) {
        return std::count(steps.begin(), steps.end(), step);
    };
    // Renames for a, b, c and d. The one folder flush so far belongs to d, which was committed
    // without the policy and therefore ends the list.
    EXPECT_EQ(count(committed, FileStep::kRename), 4);
    EXPECT_EQ(count(committed, FileStep::kSyncFolder), 1);
    EXPECT_EQ(committed.back(), FileStep::kSyncFolder);
    // Then one for each of the two folders, and none when the syncs go.
    EXPECT_EQ(plan.steps.size(), committed.size() + 2);
    // One for d, one for the folder that a and b share, and one for "other", which holds c.
    EXPECT_EQ(count(plan.steps, FileStep::kSyncFolder), 3);
}

// Pairs a label with a pointer to the switch in FileFaultPlan that it turns on, so that one test
// body serves all three failures.
struct CommitFault {
    const char* name;
    bool FileFaultPlan::*fault;
};

TEST(FileFaultTest, FailedFlushCloseOrRenameLeavesTheTargetAndNoTemporaryFile) {
    for (const CommitFault& c : {CommitFault{"sync", &FileFaultPlan::failSync},
                                 CommitFault{"close", &FileFaultPlan::failClose},
                                 CommitFault{"rename", &FileFaultPlan::failRename}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.File("out"), "old");
        FileFaultPlan plan;
        // c.fault binds first, so this sets the plan's member that the case points to.
        plan.*c.fault = true;
        {
            ScopedFileFaults faults(plan);
            ReplacementFile out;
            ASSERT_TRUE(out.Create(dir.File("out").c_str()));
            out.Write("new");
            try {
                out.Commit();
                ADD_FAILURE() << "no error";
            } catch (const FileError& error) {
                // The error names the target the caller asked for, not the temporary file on which
                // the step failed.
                EXPECT_EQ(error.path(), dir.File("out"));
                EXPECT_EQ(error.reason(), DeviceErrorText());
            }
        }
        EXPECT_EQ(ReadFileBytes(dir.File("out")), "old");
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
    }
}

// Replacements put off (CommitPolicy::pending) and finished by CommitTogether.

// Replaces target with bytes, leaving the flush and the rename to pending.
void PutOff(PendingReplacements& pending, const std::string& target, const std::string& bytes) {
    // Destroyed when this function returns, while the temporary file has to stay: from the Commit
    // on, it is in the care of pending.
    ReplacementFile out;
    ASSERT_TRUE(out.Create(target.c_str())) << out.createFailure();
    out.Write(bytes);
    out.Commit(CommitPolicy{&pending, nullptr});
}

// Takes its argument by value, so the plan's own record keeps its writes.
std::vector<FileStep> WithoutWrites(std::vector<FileStep> steps) {
    steps.erase(std::remove(steps.begin(), steps.end(), FileStep::kWrite), steps.end());
    return steps;
}

TEST(FileFaultTest, PutOffReplacementsAreAllFlushedBeforeAnyIsRenamed) {
    TempDir dir;
    WriteFileBytes(dir.File("a"), "old a");
    // In name order, because the list is compared with the folder's entries at the end.
    const std::vector<std::string> names = {"a", "b", "c"};
    FileFaultPlan plan;
    PendingReplacements pending[3];
    std::vector<FileStep> handedOver;
    {
        ScopedFileFaults faults(plan);
        for (size_t i = 0; i < names.size(); ++i) {
            PutOff(pending[i], dir.File(names[i]), "new " + names[i]);
            EXPECT_FALSE(pending[i].empty());
        }
        // Written and closed beside the targets, which are still as they were.
        EXPECT_EQ(ReadFileBytes(dir.File("a")), "old a");
        EXPECT_FALSE(FileExists(dir.File("b")));
        // The old "a" and three temporary files; "b" and "c" do not exist yet.
        EXPECT_EQ(dir.Entries().size(), 4u);
        handedOver = WithoutWrites(plan.steps);
        PendingReplacements* all[] = {&pending[0], &pending[1], &pending[2]};
        CommitTogether(all);
    }
    using enum FileStep;
    // No kSync here: putting a replacement off closes its file unflushed, and the flush is left to
    // CommitTogether.
    EXPECT_EQ(handedOver, (std::vector<FileStep>{kCreateTemporary, kClose, kCreateTemporary, kClose,
                                                 kCreateTemporary, kClose}));
    std::vector<FileStep> finished = WithoutWrites(plan.steps);
    // Cuts off the six steps of the three PutOff calls, which leaves what CommitTogether did.
    finished.erase(finished.begin(), finished.begin() + static_cast<ptrdiff_t>(handedOver.size()));
    // All flushes come before the first rename, so no target is changed while another's contents
    // may still fail to reach the disk. The three targets share a folder, which is flushed once.
    EXPECT_EQ(finished,
              (std::vector<FileStep>{kSync, kSync, kSync, kRename, kRename, kRename, kSyncFolder}));
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(ReadFileBytes(dir.File(names[i])), "new " + names[i]);
        EXPECT_EQ(pending[i].failure(), nullptr);
        EXPECT_TRUE(pending[i].empty());
    }
    EXPECT_EQ(dir.Entries(), names);
}

TEST(FileFaultTest, PutOffReplacementThatFailsKeepsItsTargetAndTheOthersGoOn) {
    struct Case {
        const char* name;
        // Counted from 1 in the order of the flushes; 0 lets all of them succeed.
        uint64_t failingSync;   // the flush of b, the second
        bool folderOverTarget;  // b becomes a folder with a file in it: its rename fails
    };
    for (const Case& c : {Case{"flush", 2, false}, Case{"rename", 0, true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const char* name : {"a", "b", "c"}) {
            WriteFileBytes(dir.File(name), std::string("old ") + name);
        }
        FileFaultPlan plan;
        plan.failingSync = c.failingSync;
        PendingReplacements pending[3];
        {
            ScopedFileFaults faults(plan);
            for (const char* name : {"a", "b", "c"}) {
                // The letter picks the list: "b" gives 'b' - 'a' = 1, the one in which the failure
                // is expected below.
                PutOff(pending[name[0] - 'a'], dir.File(name), std::string("new ") + name);
            }
            // Has to come between PutOff and CommitTogether: a folder standing there earlier would
            // be refused by Create, and the rename would never be tried.
            if (c.folderOverTarget) {
                std::filesystem::remove(dir.File("b"));
                std::filesystem::create_directories(dir.File("b/inside"));
            }
            PendingReplacements* all[] = {&pending[0], &pending[1], &pending[2]};
            CommitTogether(all);
        }
        EXPECT_EQ(ReadFileBytes(dir.File("a")), "new a");
        EXPECT_EQ(ReadFileBytes(dir.File("c")), "new c");
        EXPECT_EQ(pending[0].failure(), nullptr);
        EXPECT_EQ(pending[2].failure(), nullptr);
        ASSERT_NE(pending[1].failure(), nullptr);
        EXPECT_EQ(pending[1].failure()->path(), dir.File("b"));
        if (c.folderOverTarget) {
            EXPECT_TRUE(std::filesystem::is_directory(dir.File("b/inside")));
            EXPECT_FALSE(pending[1].failure()->reason().empty());
        } else {
            EXPECT_EQ(ReadFileBytes(dir.File("b")), "old b");
            // Only the injected fault has a text known beforehand. The failed rename gets its
            // reason from the system, so above it is only required not to be empty.
            EXPECT_EQ(pending[1].failure()->reason(), DeviceErrorText());
        }
        // In both cases "b" is still there, as the old file or as the folder, and the temporary
        // file of the failed replacement is gone.
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a", "b", "c"}));
    }
}

TEST(ReplacementFileTest, ScratchFilesAreCommittedAtOnceAndUnfinishedOnesLeaveTheirTargets) {
    TempDir dir;
    const std::string scratch = dir.File("scratch");
    ASSERT_TRUE(std::filesystem::create_directory(scratch));
    // Being on the removal list is what marks the folder as scratch, so it has to be listed before
    // files are put into it.
    const int listed = ListForRemoval(scratch, true);
    ASSERT_GE(listed, 0);
    WriteFileBytes(dir.File("out"), "old");
    {
        // Goes out of scope with "out" still put off and CommitTogether never called, so its end
        // has to remove the temporary file and leave the target alone.
        PendingReplacements pending;
        // A scratch folder goes before a batch ends: its files are in place at once.
        PutOff(pending, scratch + "/file", "scratch");
        EXPECT_TRUE(pending.empty());
        EXPECT_EQ(ReadFileBytes(scratch + "/file"), "scratch");
        PutOff(pending, dir.File("out"), "new");
        EXPECT_FALSE(pending.empty());
        EXPECT_EQ(dir.Entries().size(), 3u);  // out, scratch and the temporary file
    }
    UnlistForRemoval(listed);
    EXPECT_EQ(ReadFileBytes(dir.File("out")), "old");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"out", "scratch"}));
}

TEST(FileFaultTest, FolderThatCannotBeFlushedAfterTheRenameKeepsTheNewFile) {
    TempDir dir;
    WriteFileBytes(dir.File("out"), "old");
    FileFaultPlan plan;
    plan.failSyncFolder = true;
    {
        ScopedFileFaults faults(plan);
        ReplacementFile out;
        ASSERT_TRUE(out.Create(dir.File("out").c_str()));
        out.Write("new");
        // Must return normally, since an exception would end the test. The rename has been done
        // and the old contents cannot be brought back, so an error here would wrongly suggest that
        // the target was left as it was.
        out.Commit();
    }
    EXPECT_EQ(ReadFileBytes(dir.File("out")), "new");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
}

TEST(FileFaultTest, TemporaryFileThatCannotBeCreatedRefusesTheTarget) {
    TempDir dir;
    FileFaultPlan plan;
    plan.failCreateTemporary = true;
    ScopedFileFaults faults(plan);
    ReplacementFile out;
    // The fault is reported as a refusal by Create, not thrown as a FileError like failures after
    // it.
    EXPECT_FALSE(out.Create(dir.File("out").c_str()));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

TEST(FileFaultTest, FullDiskTakesWhatFitsAndFailsTheWrite) {
    // Budgets inside the first buffer, at its end and beyond it.
    for (uint64_t budget : {0u, 1u, 65535u, 65536u, 65537u, 199999u}) {
        SCOPED_TRACE(budget);
        TempDir dir;
        WriteFileBytes(dir.File("out"), "old");
        FileFaultPlan plan;
        plan.writeBudget = budget;
        {
            ScopedFileFaults faults(plan);
            ReplacementFile out;
            ASSERT_TRUE(out.Create(dir.File("out").c_str()));
            // The error may come from a Write, when the buffer is passed on, or only from Commit,
            // when the rest of it is.
            try {
                // 200 times 1000 bytes is 200000, more than each budget; with 199999 just the last
                // byte does not fit.
                for (int i = 0; i < 200; ++i) {
                    out.Write(std::string(1000, 'n'));
                }
                out.Commit();
                ADD_FAILURE() << "no error";
            } catch (const FileError& error) {
                EXPECT_EQ(error.path(), dir.File("out"));
                EXPECT_EQ(error.reason(), DiskFullText());
            }
        }
        // The part that still fits is written before the error, so the count ends exactly at the
        // budget, not at the last whole buffer.
        EXPECT_EQ(plan.bytesWritten, budget);
        EXPECT_EQ(ReadFileBytes(dir.File("out")), "old");
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
    }
}

TEST(FileFaultTest, ReadErrorNamesTheInput) {
    TempDir dir;
    WriteFileBytes(dir.File("in"), std::string(100000, 'x'));
    for (uint64_t failing : {1u, 2u, 3u}) {
        SCOPED_TRACE(failing);
        FileFaultPlan plan;
        plan.failingRead = failing;
        ScopedFileFaults faults(plan);
        InputFile in;
        ASSERT_TRUE(in.Open(dir.File("in").c_str()));
        try {
            // Twice what the file holds, so Read has to go on asking the system until it meets the
            // end; that is how a third read comes about for a file of 100000 bytes.
            std::string all(200000, '\0');
            in.Read(all.data(), all.size());
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.path(), dir.File("in"));
            EXPECT_EQ(error.reason(), DeviceErrorText());
        }
        // The failing read is the last one: it is not tried again, and no other follows it.
        EXPECT_EQ(plan.reads, failing);
    }
}

// A read error of a read straight into the caller's memory names the input too.
TEST(FileFaultTest, ReadErrorOfAReadAvailableNamesTheInput) {
    TempDir dir;
    WriteFileBytes(dir.File("in"), std::string(100000, 'x'));
    for (uint64_t failing : {1u, 2u}) {
        SCOPED_TRACE(failing);
        FileFaultPlan plan;
        plan.failingRead = failing;
        ScopedFileFaults faults(plan);
        InputFile in;
        ASSERT_TRUE(in.Open(dir.File("in").c_str()));
        std::string piece(70000, '\0');
        try {
            while (in.ReadAvailable(piece.data(), piece.size()) != 0) {
            }
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.path(), dir.File("in"));
            EXPECT_EQ(error.reason(), DeviceErrorText());
        }
        EXPECT_EQ(plan.reads, failing);
    }
}

#ifdef _WIN32
// Windows' own rules, which Wine does not all keep by itself: a file marked read-only is
// refused (Wine would let a privileged user replace it and drop the mark), and so is one that
// another program holds open, which the rename cannot replace whatever that program shares
// (the rename says only "Access denied"), named as in use; either keeps its bytes and makes no
// temporary file. Once the other program lets go, the file is replaced.
TEST(ReplacementFileTest, ReadOnlyAndHeldTargetsAreRefusedAsWindowsRefusesThem) {
    struct Case {
        const char* what;
        DWORD access;  // 0: not held but marked read-only
        DWORD share;
        const char* refusal;
    } cases[] = {
        {"read-only", 0, 0, "is marked read-only and is left as it is"},
        {"held, sharing reading and writing", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
         "is in use by another program: close the file in the other program"},
        {"held for writing", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
         "is in use by another program: close the file in the other program"},
        {"held, sharing everything", GENERIC_READ,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
         "is in use by another program: close the file in the other program"},
        {"let go", GENERIC_READ, FILE_SHARE_READ, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string target = dir.File("out.pdb");
        WriteFileBytes(target, "old");
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.access == 0) {
            ASSERT_TRUE(::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
        } else {
            held = ::CreateFileA(target.c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
            if (*c.refusal == '\0') {
                ::CloseHandle(held);
                held = INVALID_HANDLE_VALUE;
            }
        }
        const std::string refusal = TargetRefusal(target.c_str());
        EXPECT_EQ(refusal.substr(0, std::strlen(c.refusal)), c.refusal) << refusal;
        ReplacementFile out;
        bool created = out.Create(target.c_str());
        EXPECT_EQ(created, *c.refusal == '\0') << out.createFailure();
        EXPECT_EQ(out.createFailure(), refusal);
        if (created) {
            out.Write("new");
            out.Commit();
        }
        if (held != INVALID_HANDLE_VALUE) {
            ::CloseHandle(held);
        }
        EXPECT_EQ((::GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY) != 0,
                  c.access == 0);
        ::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(ReadFileBytes(target), created ? "new" : "old");
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.pdb"});
    }
}

// Only the names that the Windows file layer makes, lower-case letters and digits, are taken
// for its temporary files.
TEST(ReplacementFileTest, TemporaryNamesAreLowerCaseOnWindows) {
    for (const char* name : {".tabrel-abc123", ".tabrel-000000", ".tabrel-zzzzzz"}) {
        EXPECT_TRUE(IsTemporaryFileName(name)) << name;
    }
    for (const char* name : {".tabrel-ABCDEF", ".tabrel-abC123", ".TABREL-abc123"}) {
        EXPECT_FALSE(IsTemporaryFileName(name)) << name;
    }
    TempDir dir;
    ReplacementFile out;
    ASSERT_TRUE(out.Create(dir.File("t.pdb").c_str()));
    const std::string made = std::filesystem::path(out.temporaryPath()).filename().string();
    EXPECT_TRUE(IsTemporaryFileName(made)) << made;
}
#endif

}  // namespace
}  // namespace tabrel

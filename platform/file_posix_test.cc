// What the file layer does with outputs and inputs that are not plain regular files, on POSIX
// systems: symbolic links, device files, FIFOs, sockets, owners, long names; and the removal of
// temporary files when the process is interrupted. Device nodes are made with mknod in the
// test's folder, which needs root; those cases are skipped otherwise.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/batch_commit.h"
#include "platform/file.h"
#include "platform/removal.h"
#include "tests/fifo.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// How a replacement is finished: by its own Commit, or put off (CommitPolicy) and finished
// with others by CommitTogether.
enum class Finish { kAtOnce, kPutOff };

// Works in two stages: the ReplacementFile lives and dies in the inner block, then CommitTogether
// finishes whatever was left in pending. At kAtOnce nothing is put there, so the second stage has
// nothing to do and both ways share one path. A failed ASSERT leaves this function, not the test
// that called it.
void Replace(const std::string& target, const std::string& bytes, Finish finish = Finish::kAtOnce) {
    // Declared outside the block because it must outlive the ReplacementFile that hands its work
    // over to it.
    PendingReplacements pending;
    {
        CommitPolicy deferred;
        if (finish == Finish::kPutOff) {
            deferred.pending = &pending;
        }
        ReplacementFile out;
        ASSERT_TRUE(out.Create(target.c_str())) << target << ": " << out.createFailure();
        out.Write(bytes);
        out.Commit(deferred);
    }
    PendingReplacements* all[] = {&pending};
    CommitTogether(all);
    // A put-off replacement that fails does not throw from CommitTogether; its error is kept in
    // its list and has to be asked for.
    EXPECT_EQ(pending.failure(), nullptr);
}

// The descriptors open in the process.
int OpenDescriptors() {
    int open = 0;
    // F_GETFD changes nothing and fails on a number that is not open. Descriptors from 4096 up are
    // not counted, which does not matter to a caller that compares two counts of low numbers.
    for (int fd = 0; fd < 4096; ++fd) {
        open += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    }
    return open;
}

// Uses lstat, so a symbolic link is described itself and not what it points to. On failure the
// check is recorded and a zeroed struct comes back, whose mode matches none of the S_IS tests.
struct stat Lstat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// readlink adds no terminator, so the string is built from the returned length. A path that is no
// link, or cannot be read, gives an empty string; a text over 4095 bytes is cut.
std::string LinkText(const std::string& path) {
    char text[4096] = {};
    ssize_t length = ::readlink(path.c_str(), text, sizeof text - 1);
    return length < 0 ? std::string() : std::string(text, static_cast<size_t>(length));
}

// Eight characters of prefix and six more make 14. The last six are not looked at, so this accepts
// more than IsTemporaryFileName does, which suits a check that no temporary file is left.
bool IsTemporaryName(const std::string& name) {
    return name.size() == 14 && name.starts_with(".tabrel-");
}

// Each case builds its links in a new folder, replaces through "out" and then checks three things:
// the bytes arrived at the end of the chain, every link still has its own text, and no temporary
// file remains.
TEST(OutputLinkTest, LinksAreFollowedAndStayLinks) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link -> its text
        std::string file;                                        // where the chain ends
        bool fileExists;
    };
    const Case cases[] = {
        {"one link", {{"out", "real"}}, "real", true},
        {"a chain", {{"out", "mid"}, {"mid", "sub/real"}}, "sub/real", true},
        {"into another folder", {{"out", "@/other/real"}}, "other/real", true},
        {"dangling", {{"out", "sub/new"}}, "sub/new", false},
        {"a dangling chain", {{"out", "mid"}, {"mid", "other/new"}}, "other/new", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Both folders exist in every case, so a dangling link lacks the file at its end but never
        // the folder to make it in.
        ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir.File("other").c_str(), 0755), 0);
        if (c.fileExists) {
            WriteFileBytes(dir.File(c.file), "old");
        }
        for (const auto& [link, text] : c.links) {
            // A leading '@' stands for the test's folder and makes the link absolute:
            // "@/other/real" becomes the folder's path followed by "/other/real". Other texts stay
            // relative and are resolved from the folder that holds the link.
            std::string to = text[0] == '@' ? dir.path() + text.substr(1) : text;
            ASSERT_EQ(::symlink(to.c_str(), dir.File(link).c_str()), 0);
        }
        Replace(dir.File("out"), "new contents");
        EXPECT_EQ(ReadFileBytes(dir.File(c.file)), "new contents");
        for (const auto& [link, text] : c.links) {
            // Had the new file been renamed over the link itself, the contents read through "out"
            // would still be right; this check tells the two apart.
            EXPECT_TRUE(S_ISLNK(Lstat(dir.File(link)).st_mode)) << link;
            std::string to = text[0] == '@' ? dir.path() + text.substr(1) : text;
            EXPECT_EQ(LinkText(dir.File(link)), to);
        }
        // The empty name is the test's folder itself. All three are searched because a temporary
        // file could lie beside the link or beside the file it leads to.
        for (const char* folder : {"", "sub", "other"}) {
            for (const auto& entry :
                 std::filesystem::directory_iterator(dir.File(folder).c_str())) {
                EXPECT_FALSE(IsTemporaryName(entry.path().filename().string())) << entry.path();
            }
        }
    }
}

// a leads to b and b back to a, so following the links never reaches a file. Create has to give a
// reason and leave no temporary file beside the links.
TEST(OutputLinkTest, LinkLoopIsRefused) {
    TempDir dir;
    ASSERT_EQ(::symlink("b", dir.File("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.File("b").c_str()), 0);
    ReplacementFile out;
    EXPECT_FALSE(out.Create(dir.File("a").c_str()));
    EXPECT_FALSE(out.createFailure().empty());
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a", "b"}));
}

TEST(OutputKindTest, CharacterDeviceIsWrittenInPlace) {
    if (!testing::CanMakeDevices()) {
        GTEST_SKIP() << "making a device node needs root";
    }
    TempDir dir;
    const std::string device = dir.File("null");
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // as /dev/null
    // The same device is reached by its own name and through a link; both must be written in
    // place, and the node must still be a character device afterwards.
    ASSERT_EQ(::symlink("null", dir.File("link").c_str()), 0);
    for (const char* name : {"null", "link"}) {
        SCOPED_TRACE(name);
        ReplacementFile out;
        ASSERT_TRUE(out.Create(dir.File(name).c_str())) << out.createFailure();
        EXPECT_TRUE(out.inPlace());
        // Writing in place makes no temporary file, so there is no path to tell.
        EXPECT_EQ(out.temporaryPath(), "");
        out.Write(std::string(100000, 'x'));
        out.Commit();
        EXPECT_TRUE(S_ISCHR(Lstat(device).st_mode));
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link", "null"}));
    }

    // A device that refuses the bytes (as /dev/full) fails the write with the system's reason.
    const std::string full = dir.File("full");
    ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    ReplacementFile out;
    ASSERT_TRUE(out.Create(full.c_str()));
    // Write and Commit are both inside the try because written bytes may wait in a buffer: the
    // device's refusal can come out of either call.
    try {
        out.Write(std::string(100000, 'x'));
        out.Commit();
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.path(), full);
        EXPECT_EQ(error.reason(), std::strerror(ENOSPC));
    }
    EXPECT_TRUE(S_ISCHR(Lstat(full).st_mode));
}

TEST(OutputKindTest, FifoIsWrittenInPlaceToItsReader) {
    // Put off or not: in place, its bytes with the reader once Commit returns.
    for (Finish finish : {Finish::kAtOnce, Finish::kPutOff}) {
        SCOPED_TRACE(finish == Finish::kPutOff ? "put off" : "at once");
        TempDir dir;
        const std::string fifo = dir.File("fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // With more bytes than the pipe takes at once, the writer can finish only while somebody
        // reads, hence the thread.
        const std::string bytes(300000, 'f');  // more than a pipe holds
        std::string received;
        std::thread reader([&] {
            int fd = ::open(fifo.c_str(), O_RDONLY);
            char chunk[4096];
            // read returns 0 once no writer has the FIFO open, so the loop ends, and the join
            // below returns, only after the replacement has closed it.
            for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) {
                received.append(chunk, static_cast<size_t>(got));
            }
            ::close(fd);
        });
        Replace(fifo, bytes, finish);
        // received belongs to the thread until it is joined; comparing it earlier would be a data
        // race.
        reader.join();
        EXPECT_EQ(received, bytes);
        EXPECT_TRUE(S_ISFIFO(Lstat(fifo).st_mode));
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"fifo"});
    }
}

// TargetRefusal tells beforehand what Create refuses for the target itself, in the same words,
// and makes nothing: a file marked read-only by its owner's permission (whoever runs), a
// folder; a missing or writable target gives nothing, and Create then succeeds.
TEST(OutputKindTest, TargetRefusalTellsBeforehandWhatCreateRefuses) {
    TempDir dir;
    struct Case {
        const char* name;
        mode_t mode;  // 0: nothing there; S_IFDIR: a folder
        const char* refusal;
    };
    // The owner's write bit alone decides: 0200 has it and is accepted though nobody may read the
    // file, while 0466 lacks it and is refused though group and others may write.
    const Case cases[] = {
        {"missing.pdb", 0, ""},
        {"writable.pdb", 0644, ""},
        {"owner-only.pdb", 0200, ""},
        {"read-only.pdb", 0444, "is marked read-only and is left as it is"},
        {"others-write.pdb", 0466, "is marked read-only and is left as it is"},
        {"folder", S_IFDIR, "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        if (c.mode == S_IFDIR) {
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        } else if (c.mode != 0) {
            WriteFileBytes(path, "old");
            // The mode is set after the contents are written, since a file without the owner's
            // write bit could not be opened for writing by an ordinary user.
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        }
        const std::vector<std::string> before = dir.Entries();
        const std::string refusal = TargetRefusal(path.c_str());
        // Only the beginning is compared, so a refusal may go on after these words. For an
        // expected "" this compares two empty strings and proves nothing; the next check catches
        // an unexpected refusal.
        EXPECT_EQ(refusal.substr(0, std::strlen(c.refusal)), c.refusal);
        EXPECT_EQ(refusal.empty(), *c.refusal == '\0') << refusal;
        EXPECT_EQ(dir.Entries(), before);
        ReplacementFile out;
        // Where Create succeeds, the replacement is dropped without Commit at the end of the
        // round, which takes its temporary file away before the next case lists the folder.
        EXPECT_EQ(out.Create(path.c_str()), refusal.empty());
        EXPECT_EQ(out.createFailure(), refusal);
    }
}

// Collects one path of each kind in refused, then asks the same of all: Create fails with a
// reason, and the node keeps its type and permissions.
TEST(OutputKindTest, FoldersBlockDevicesAndSocketsAreRefused) {
    TempDir dir;
    std::vector<std::string> refused = {dir.File("folder"), dir.File("socket")};
    ASSERT_EQ(::mkdir(refused[0].c_str(), 0755), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The strict comparison leaves room for the terminating zero,
    // which the copy below includes.
    ASSERT_LT(refused[1].size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, refused[1].c_str(), refused[1].size() + 1);
    // Binding is what makes the socket's entry in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (testing::CanMakeDevices()) {
        refused.push_back(dir.File("block"));
        ASSERT_EQ(::mknod(refused[2].c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);  // a loop
    } else {
        std::printf("[ skipped  ] block device: making a device node needs root\n");
    }
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        const mode_t before = Lstat(path).st_mode;
        ReplacementFile out;
        EXPECT_FALSE(out.Create(path.c_str()));
        EXPECT_NE(out.createFailure().find("is a"), std::string::npos) << out.createFailure();
        EXPECT_EQ(Lstat(path).st_mode, before);
    }
    ::close(sock);
    // One entry for each refused path means that no temporary file was left.
    EXPECT_EQ(dir.Entries().size(), refused.size());
}

TEST(OutputOwnerTest, ReplacedFileKeepsItsOwnerGroupAndMode) {
    if (!testing::CanMakeDevices()) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    for (Finish finish : {Finish::kAtOnce, Finish::kPutOff}) {
        SCOPED_TRACE(finish == Finish::kPutOff ? "put off" : "at once");
        TempDir dir;
        const std::string target = dir.File("out");
        WriteFileBytes(target, "old");
        // Neither number is root's 0 and they differ from each other, so a new file left with the
        // runner's ids, or with user and group swapped, would show.
        ASSERT_EQ(::chown(target.c_str(), 65534, 65533), 0);
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        Replace(target, "new", finish);
        struct stat st = Lstat(target);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65533u);
        // The mask drops the file type and keeps the permission bits with set-user-ID,
        // set-group-ID and sticky.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(ReadFileBytes(target), "new");
    }
}

TEST(OutputOwnerTest, PutOffReplacementsHoldNoFileOpen) {
    // A batch may put off more replacements than the process may have files open.
    TempDir dir;
    constexpr int kCount = 200;
    // Sized once and never grown, because the addresses of its elements are handed to Commit and
    // later to CommitTogether.
    std::vector<PendingReplacements> pending(kCount);
    const int before = OpenDescriptors();
    for (int i = 0; i < kCount; ++i) {
        ReplacementFile out;
        ASSERT_TRUE(out.Create(dir.File(std::to_string(i)).c_str())) << out.createFailure();
        out.Write("new " + std::to_string(i));
        out.Commit(CommitPolicy{&pending[static_cast<size_t>(i)], nullptr});
    }
    EXPECT_EQ(OpenDescriptors(), before);
    // No target exists yet, so the 200 entries are all temporary. The count is the same at the
    // end, when each has been renamed to its target.
    EXPECT_EQ(dir.Entries().size(), static_cast<size_t>(kCount));  // the temporary files
    std::vector<PendingReplacements*> all;
    for (PendingReplacements& list : pending) {
        all.push_back(&list);
    }
    CommitTogether(all);
    EXPECT_EQ(OpenDescriptors(), before);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(ReadFileBytes(dir.File(std::to_string(i))), "new " + std::to_string(i));
    }
    EXPECT_EQ(dir.Entries().size(), static_cast<size_t>(kCount));
}

TEST(OutputOwnerTest, HardLinksKeepTheOldContents) {
    // The replacement is a new file under the target's name: other names of the old file
    // keep what it held, as the README says.
    TempDir dir;
    WriteFileBytes(dir.File("out"), "old");
    ASSERT_EQ(::link(dir.File("out").c_str(), dir.File("other").c_str()), 0);
    Replace(dir.File("out"), "new");
    EXPECT_EQ(ReadFileBytes(dir.File("out")), "new");
    EXPECT_EQ(ReadFileBytes(dir.File("other")), "old");
}

TEST(TemporaryFileTest, NameIsShortAndItsOwnSoTheLongestNamesWork) {
    TempDir dir;
    // Any temporary name made by adding to this one would be too long for the folder, so Create
    // succeeds only if the name does not build on the target's.
    const std::string longest = dir.File(std::string(255, 'n'));  // NAME_MAX
    WriteFileBytes(longest, "old");
    ReplacementFile out;
    ASSERT_TRUE(out.Create(longest.c_str())) << out.createFailure();
    out.Write("new");
    std::vector<std::string> entries = dir.Entries();
    ASSERT_EQ(entries.size(), 2u);
    // Relies on Entries giving the names in order: '.' comes before 'n', so the temporary file is
    // first.
    EXPECT_TRUE(IsTemporaryName(entries[0])) << entries[0];
    EXPECT_EQ(dir.File(entries[0]), out.temporaryPath());
    out.Commit();
    EXPECT_EQ(ReadFileBytes(longest), "new");
    EXPECT_EQ(dir.Entries().size(), 1u);
}

// Sets the time of the last write of path to seconds ago.
void MakeOld(const std::string& path, int seconds) {
    struct timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    // lutimes does not follow links: for a symbolic link it sets the link's own time and leaves
    // that of the file behind it.
    ASSERT_EQ(::lutimes(path.c_str(), times), 0) << path;
}

TEST(TemporaryFileTest, StaleTemporaryFilesOfTheUserAloneAreRemoved) {
    TempDir dir;
    constexpr int kHour = 3600;
    const std::string target = dir.File("budget.pdb");
    WriteFileBytes(target, "old");
    // The target is as old as the files to be removed, so it must be its name that saves it.
    MakeOld(target, kHour);
    struct Case {
        std::string name;
        int age;
        bool removed;
    };
    // Ages lie on both sides of the 600 seconds used below: 601 goes, 599 stays. The names that
    // stay are each wrong in one way: too short, too long, an underscore, a character before the
    // prefix, a prefix in capitals. "x.tabrel-abc12" has the right length of 14, so length alone
    // does not decide.
    const Case files[] = {
        {".tabrel-abc123", kHour, true},    // left by a killed replacement
        {".tabrel-XYZ789", 601, true},      // mkostemp's letters of both cases
        {".tabrel-abc124", 0, false},       // may belong to one still under way
        {".tabrel-abc125", 599, false},     //
        {".tabrel-ab12", kHour, false},     // other names
        {".tabrel-abc1234", kHour, false},  //
        {".tabrel-abc_12", kHour, false},   //
        {"x.tabrel-abc12", kHour, false},   //
        {".TABREL-abc123", kHour, false},   //
    };
    for (const Case& c : files) {
        WriteFileBytes(dir.File(c.name), "scrap");
        MakeOld(dir.File(c.name), c.age);
    }
    // What is no regular file of the user stays, whatever its name.
    ASSERT_EQ(::mkdir(dir.File(".tabrel-dir123").c_str(), 0700), 0);
    MakeOld(dir.File(".tabrel-dir123"), kHour);
    ASSERT_EQ(::symlink("budget.pdb", dir.File(".tabrel-lnk123").c_str()), 0);
    MakeOld(dir.File(".tabrel-lnk123"), kHour);
    WriteFileBytes(dir.File(".tabrel-not123"), "another user's");
    MakeOld(dir.File(".tabrel-not123"), kHour);
    // Giving the file away needs root. Without it the file stays the user's own, matches by name
    // and age, and is expected to be removed like the others.
    const bool otherOwner =
        ::geteuid() == 0 && ::chown(dir.File(".tabrel-not123").c_str(), 4242, 4242) == 0;

    // Two files of the table are due, .tabrel-abc123 and .tabrel-XYZ789; .tabrel-not123 is the
    // third when it could not be given to another user.
    EXPECT_EQ(RemoveStaleTemporaryFiles(target, 600), otherOwner ? 2u : 3u);
    for (const Case& c : files) {
        EXPECT_EQ(FileExists(dir.File(c.name)), !c.removed) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.File(".tabrel-dir123")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File(".tabrel-lnk123")));
    EXPECT_EQ(FileExists(dir.File(".tabrel-not123")), otherOwner);
    EXPECT_EQ(ReadFileBytes(target), "old");

    // A replacement's own temporary file has the name, and a fresh one is kept.
    ReplacementFile out;
    ASSERT_TRUE(out.Create(target.c_str())) << out.createFailure();
    std::string name = std::filesystem::path(out.temporaryPath()).filename().string();
    EXPECT_TRUE(IsTemporaryFileName(name)) << name;
    EXPECT_EQ(RemoveStaleTemporaryFiles(target, 600), 0u);
    out.Write("new");
    out.Commit();
    EXPECT_EQ(ReadFileBytes(target), "new");
    // A folder that cannot be listed gives nothing.
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir.File("missing/x.pdb"), 0), 0u);
}

// Sets up a listed folder holding a finished file and an unfinished one, and beside it a
// replacement under way that the test did not list itself. One call must clear all of these and
// leave the target "out" with its old bytes.
TEST(TemporaryFileTest, InterruptionRemovesListedFilesAndFolders) {
    TempDir dir;
    const std::string scratch = dir.File("scratch");
    ASSERT_EQ(::mkdir(scratch.c_str(), 0700), 0);
    int folder = ListForRemoval(scratch, true);
    ASSERT_GE(folder, 0);
    const std::string done = scratch + "/done";
    // Listed before the file is made, so there is no moment at which it exists unlisted.
    int doneEntry = ListForRemoval(done, false);
    Replace(done, "a finished scratch file");
    // A new file in a listed folder is the owner's only, whatever the umask.
    EXPECT_EQ(Lstat(done).st_mode & 07777, 0600u);

    WriteFileBytes(dir.File("out"), "old");
    ReplacementFile inside;
    ASSERT_TRUE(inside.Create((scratch + "/more").c_str()));
    ReplacementFile beside;
    ASSERT_TRUE(beside.Create(dir.File("out").c_str()));
    beside.Write("half");
    const std::string temporary = beside.temporaryPath();
    ASSERT_TRUE(FileExists(temporary));
    EXPECT_EQ(Lstat(inside.temporaryPath()).st_mode & 07777, 0600u);

    RemoveListedNow();  // what the signal handler does
    EXPECT_FALSE(FileExists(temporary));
    // The folder is gone although it still held "done" and the temporary file of inside.
    EXPECT_FALSE(FileExists(scratch));
    EXPECT_EQ(ReadFileBytes(dir.File("out")), "old");
    // The entries are given back even though their paths no longer exist. inside and beside are
    // destroyed after this, uncommitted and with their temporary files already gone.
    UnlistForRemoval(folder);
    UnlistForRemoval(doneEntry);
}

// Reads 1000 bytes, measures, then reads on, to show that measuring loses nothing: what it had to
// take from the FIFO to find the end is either kept for later reads or counted.
TEST(PipeInputTest, FifoHasNoSizeUntilMeasured) {
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 200000; ++i) {
        bytes.push_back(static_cast<char>(i * 13));
    }
    testing::FifoFeeder feeder(dir.File("fifo"), bytes);
    InputFile in;
    ASSERT_TRUE(in.Open(feeder.path().c_str()));
    EXPECT_FALSE(in.SizeKnown());
    std::string head(1000, '\0');
    ASSERT_EQ(in.Read(head.data(), head.size()), head.size());
    // Keeps 70000 bytes (more than one buffer) and counts the rest.
    ASSERT_TRUE(in.MeasureToEnd(70000, UINT32_MAX));
    EXPECT_TRUE(in.SizeKnown());
    // The size covers the whole input, including the 1000 bytes read before measuring, while the
    // position stays where the reads left it.
    EXPECT_EQ(in.Size(), bytes.size());
    EXPECT_EQ(in.Position(), 1000u);
    std::string kept(70000, '\0');
    ASSERT_EQ(in.Read(kept.data(), kept.size()), kept.size());
    EXPECT_EQ(kept, bytes.substr(1000, 70000));
    // Past the kept bytes only the count is left: 200000 - 1000 - 70000 = 129000. Skip gives that
    // number though far more was asked for.
    EXPECT_EQ(in.Skip(1000000), bytes.size() - 71000);
    EXPECT_EQ(in.Position(), bytes.size());
}

TEST(PipeInputTest, MeasuringStopsAtTheLimit) {
    TempDir dir;
    testing::FifoFeeder feeder(dir.File("fifo"), std::string(100000, 'p'));
    InputFile in;
    ASSERT_TRUE(in.Open(feeder.path().c_str()));
    // The limit itself is allowed: 100000 bytes are refused at 99999 and accepted at 100000 below.
    EXPECT_FALSE(in.MeasureToEnd(10, 99999));
    InputFile exact;
    // A second FIFO is needed because bytes taken from the first cannot be read again.
    testing::FifoFeeder second(dir.File("fifo2"), std::string(100000, 'p'));
    ASSERT_TRUE(exact.Open(second.path().c_str()));
    EXPECT_TRUE(exact.MeasureToEnd(10, 100000));
    EXPECT_EQ(exact.Size(), 100000u);
}

}  // namespace
}  // namespace tabrel

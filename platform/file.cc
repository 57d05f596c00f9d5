#include "platform/file.h"

#include "platform/batch_commit.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/file_faults.h"
#include "platform/removal.h"

namespace tabrel {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
// The threads that CommitTogether starts to flush beside its own.
constexpr size_t kSyncHelpers = 3;
static_assert(ReplacementFile::kMaxRoom == kBufferSize);

// The plan of the test that runs; null otherwise. A batch converts on several threads, so
// the plan's counts and steps are kept under g_faultsLock.
FileFaultPlan* g_faults = nullptr;
std::mutex g_faultsLock;

// Notes step in plan and returns the error the plan makes it fail with, or 0. The caller holds
// g_faultsLock.
int NoteStep(FileFaultPlan& plan, FileStep step) {
    plan.steps.push_back(step);
    bool fail = false;
    switch (step) {
        case FileStep::kCreateTemporary:
            return plan.failCreateTemporary ? native::DiskFullError() : 0;
        case FileStep::kRead:
            fail = ++plan.reads == plan.failingRead;
            break;
        case FileStep::kWrite:
            return ++plan.writes == plan.failingWrite ? native::DiskFullError() : 0;
        case FileStep::kSync:
            fail = ++plan.syncs == plan.failingSync || plan.failSync;
            break;
        case FileStep::kClose:
            fail = plan.failClose;
            break;
        case FileStep::kRename:
            fail = plan.failRename;
            break;
        case FileStep::kSyncFolder:
            fail = plan.failSyncFolder;
            break;
    }
    return fail ? native::DeviceError() : 0;
}

// Notes step in the installed plan and returns the error the plan makes it fail with, or 0.
int InjectedFault(FileStep step) {
    if (g_faults == nullptr) {
        return 0;
    }
    std::lock_guard lock(g_faultsLock);
    return NoteStep(*g_faults, step);
}

// The system calls of the file layer that a plan can fail.
int ReadSome(NativeHandle handle, void* dst, size_t n, size_t* got) {
    if (int error = InjectedFault(FileStep::kRead); error != 0) {
        return error;
    }
    return native::ReadSome(handle, dst, n, got);
}

int ReadSomeAt(NativeHandle handle, uint64_t offset, void* dst, size_t n, size_t* got) {
    if (int error = InjectedFault(FileStep::kRead); error != 0) {
        return error;
    }
    return native::ReadSomeAt(handle, offset, dst, n, got);
}

int WriteAll(NativeHandle handle, const void* data, size_t n) {
    if (g_faults == nullptr) {
        return native::WriteAll(handle, data, n);
    }
    std::lock_guard lock(g_faultsLock);
    FileFaultPlan& plan = *g_faults;
    plan.writeSizes.push_back(n);
    if (int error = NoteStep(plan, FileStep::kWrite); error != 0) {
        return error;
    }
    if (n > plan.writeBudget) {
        // A full disk takes what fits and refuses the rest.
        auto fits = static_cast<size_t>(plan.writeBudget);
        plan.writeBudget = 0;
        plan.bytesWritten += fits;
        int error = native::WriteAll(handle, data, fits);
        return error != 0 ? error : native::DiskFullError();
    }
    int error = native::WriteAll(handle, data, n);
    if (error == 0) {
        if (plan.writeBudget != FileFaultPlan::kUnlimited) {
            plan.writeBudget -= n;
        }
        plan.bytesWritten += n;
    }
    return error;
}

int CreateTemporaryBeside(const std::string& target, bool privateFile, NativeHandle* handle,
                          std::string* path) {
    if (int error = InjectedFault(FileStep::kCreateTemporary); error != 0) {
        return error;
    }
    return native::CreateTemporaryBeside(target, privateFile, handle, path);
}

// Why a target of this kind is refused; empty for the kinds that can be written.
std::string Refusal(native::TargetKind kind) {
    switch (kind) {
        case native::TargetKind::kFolder:
            return "is a folder";
        case native::TargetKind::kBlockDevice:
            return "is a block device, which is never written";
        case native::TargetKind::kSocket:
            return "is a socket, which cannot be written";
        case native::TargetKind::kUnsupported:
            return "is a link or a special file that cannot be replaced here";
        default:
            return {};
    }
}

int Sync(NativeHandle handle) {
    if (int error = InjectedFault(FileStep::kSync); error != 0) {
        return error;
    }
    return native::Sync(handle);
}

int SyncClosed(const std::string& path) {
    if (int error = InjectedFault(FileStep::kSync); error != 0) {
        return error;
    }
    return native::SyncClosed(path);
}

// Closes a written file. A close that the plan fails still releases the handle, as the system's
// close does.
int CloseWritten(NativeHandle handle) {
    int injected = InjectedFault(FileStep::kClose);
    int error = native::Close(handle);
    return injected != 0 ? injected : error;
}

int Rename(const std::string& from, const std::string& to) {
    if (int error = InjectedFault(FileStep::kRename); error != 0) {
        return error;
    }
    return native::Rename(from, to);
}

int SyncFolderOf(const std::string& path) {
    if (int error = InjectedFault(FileStep::kSyncFolder); error != 0) {
        return error;
    }
    return native::SyncFolderOf(path);
}

// The reason for a failed open or replacement of the target final: the file in use where
// another program holds it (the probe that Create makes tells, also after a failed rename),
// else the system's words.
std::string TargetFailure(const std::string& final, int error) {
    if (native::IsInUse(error) ||
        (native::IsRefused(error) && native::IsInUse(native::ProbeWritable(final.c_str())))) {
        return kTargetInUse;
    }
    return native::ErrorText(error);
}

// The reason for a step beside the target final that failed with error. A target in use is
// named so; a writable target in a folder that refuses the step (a read-only folder, where no
// file may be made; a sticky one, where another user's file may not be replaced) is not at
// fault: the folder is named.
std::string BesideTargetFailure(const std::string& final, int error, const char* step) {
    std::string reason = TargetFailure(final, error);
    if (!native::IsRefused(error) || reason == kTargetInUse) {
        return reason;
    }
    size_t slash = final.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? final.substr(0, 1)
                                                    : final.substr(0, slash);
    return "the folder " + folder + " does not allow " + step + ": " + reason;
}
constexpr const char* kCreateStep = "a temporary file to be made in it";
constexpr const char* kRenameStep = "the old file to be replaced by the temporary file";

// Renames a durable temporary file over final and takes it off the removal list.
int RenameIntoPlace(std::string& temporary, const std::string& final, int& removalEntry) {
    // The final name may be listed too (a scratch file): a removal on another thread must
    // not run between the rename and the unlisting.
    RemovalHold hold;
    if (int error = Rename(temporary, final); error != 0) {
        return error;
    }
    temporary.clear();
    UnlistForRemoval(removalEntry);
    removalEntry = -1;
    return 0;
}

// Then the rename itself, once it is done. Best effort: the target has been replaced by now, so
// a failure here cannot be reported as a failed conversion, and some file systems cannot flush
// a folder at all; nor can memory that runs out now (for the folder's name), which leaves the
// flush out. Left to syncs when given, but a scratch folder (a listed one) goes before the end
// of a batch: synced at once, as ever.
void SyncFolderAfterRename(const std::string& final, FolderSyncs* syncs) noexcept {
    try {
        if (syncs != nullptr && !InListedFolder(final)) {
            syncs->Add(final);
        } else {
            SyncFolderOf(final);
        }
    } catch (const std::bad_alloc&) {
        // The conversion has succeeded: nothing to tell.
    }
}

}  // namespace

ScopedFileFaults::ScopedFileFaults(FileFaultPlan& plan) {
    g_faults = &plan;
}

ScopedFileFaults::~ScopedFileFaults() {
    g_faults = nullptr;
}

FileError::FileError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason),
      m_path(std::move(path)),
      m_reason(std::move(reason)) {}

bool IsTemporaryFileName(std::string_view name) {
    constexpr std::string_view kPrefix = ".tabrel-";
    constexpr size_t kRandomLength = 6;
    if (name.size() != kPrefix.size() + kRandomLength || !name.starts_with(kPrefix)) {
        return false;
    }
    for (char c : name.substr(kPrefix.size())) {
        if (!native::IsTemporaryNameCharacter(c)) {
            return false;
        }
    }
    return true;
}

size_t RemoveStaleTemporaryFiles(const std::string& target, uint64_t minAgeSeconds) {
    std::vector<native::FolderFile> files;
    if (native::ListFilesBeside(target, ".tabrel-", &files) != 0) {
        return 0;
    }
    size_t removed = 0;
    for (const native::FolderFile& file : files) {
        if (file.ours && file.ageSeconds >= minAgeSeconds && IsTemporaryFileName(file.name)) {
            native::Remove(file.path);
            ++removed;
        }
    }
    return removed;
}

FileIdentity IdentifyPath(const char* path) {
    FileIdentity identity;
    if (native::IdentifyPath(path, &identity) != 0) {
        return FileIdentity{};
    }
    return identity;
}

InputFile::~InputFile() {
    Close();
}

bool InputFile::Open(const char* path) {
    Close();
    NativeHandle handle = kInvalidNativeHandle;
    if (int error = native::OpenForReading(path, &handle); error != 0) {
        m_openFailure = native::ErrorText(error);
        return false;
    }
    m_openFailure.clear();
    m_handle = handle;
    m_path = path;
    m_buffer.resize(kBufferSize);
    m_next = m_end = 0;
    m_position = 0;
    m_counted = 0;
    m_atEnd = false;
    if (int error = native::FileSize(m_handle, &m_size, &m_sizeKnown); error != 0) {
        throw FileError(m_path, native::ErrorText(error));
    }
    if (int error = native::Identify(m_handle, &m_identity); error != 0) {
        throw FileError(m_path, native::ErrorText(error));
    }
    return true;
}

bool InputFile::Refill() {
    if (m_handle == kInvalidNativeHandle) {
        throw FileError(m_path, "read after close");
    }
    if (m_atEnd) {
        m_next = m_end = 0;
        return false;
    }
    size_t got = 0;
    if (int error = ReadSome(m_handle, m_buffer.data(), m_buffer.size(), &got); error != 0) {
        throw FileError(m_path, native::ErrorText(error));
    }
    m_next = 0;
    m_end = got;
    m_position += got;
    return got != 0;
}

size_t InputFile::Read(void* dst, size_t n) {
    auto* out = static_cast<uint8_t*>(dst);
    size_t done = 0;
    while (done < n) {
        if (m_next == m_end && !Refill()) {
            break;
        }
        size_t take = std::min(n - done, m_end - m_next);
        std::memcpy(out + done, m_buffer.data() + m_next, take);
        m_next += take;
        done += take;
    }
    return done;
}

size_t InputFile::ReadAvailable(void* dst, size_t n) {
    if (n == 0) {
        return 0;
    }
    if (m_next != m_end) {
        size_t take = std::min(n, m_end - m_next);
        std::memcpy(dst, m_buffer.data() + m_next, take);
        m_next += take;
        return take;
    }
    if (m_handle == kInvalidNativeHandle) {
        throw FileError(m_path, "read after close");
    }
    if (m_atEnd) {
        return 0;
    }
    size_t got = 0;
    if (int error = ReadSome(m_handle, dst, n, &got); error != 0) {
        throw FileError(m_path, native::ErrorText(error));
    }
    m_position += got;
    return got;
}

size_t InputFile::ReadAt(uint64_t offset, void* dst, size_t n) {
    if (m_handle == kInvalidNativeHandle) {
        throw FileError(m_path, "read after close");
    }
    auto* out = static_cast<uint8_t*>(dst);
    size_t done = 0;
    while (done < n && offset + done < m_size) {
        size_t got = 0;
        if (int error = ReadSomeAt(m_handle, offset + done, out + done, n - done, &got);
            error != 0) {
            throw FileError(m_path, native::ErrorText(error));
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

bool InputFile::MeasureToEnd(size_t keep, uint64_t maxSize) {
    if (m_sizeKnown) {
        return true;
    }
    if (m_handle == kInvalidNativeHandle) {
        throw FileError(m_path, "read after close");
    }
    // The bytes not yet consumed move to the front; the buffer grows to hold keep of them.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(m_next));
    m_end -= m_next;
    m_next = 0;
    m_buffer.resize(std::max(m_buffer.size(), keep));
    std::vector<uint8_t> spill;
    for (;;) {
        if (m_position > maxSize) {
            return false;
        }
        bool keeping = m_end < keep;
        if (!keeping && spill.empty()) {
            spill.resize(kBufferSize);
        }
        uint8_t* dst = keeping ? m_buffer.data() + m_end : spill.data();
        size_t room = keeping ? keep - m_end : spill.size();
        // One byte past maxSize is enough to tell that the input goes on.
        uint64_t allowed = maxSize - m_position;
        if (allowed < room) {
            room = static_cast<size_t>(allowed) + 1;
        }
        size_t got = 0;
        if (int error = ReadSome(m_handle, dst, room, &got); error != 0) {
            throw FileError(m_path, native::ErrorText(error));
        }
        if (got == 0) {
            break;
        }
        m_position += got;
        if (keeping) {
            m_end += got;
        } else {
            m_counted += got;
        }
    }
    m_atEnd = true;
    m_size = m_position;
    m_sizeKnown = true;
    return true;
}

uint64_t InputFile::Skip(uint64_t n) {
    uint64_t done = 0;
    while (done < n) {
        if (m_next == m_end && m_counted > 0) {
            uint64_t take = std::min(n - done, m_counted);
            m_counted -= take;
            done += take;
            continue;
        }
        if (m_next == m_end && !Refill()) {
            break;
        }
        size_t take = static_cast<size_t>(std::min<uint64_t>(n - done, m_end - m_next));
        m_next += take;
        done += take;
    }
    return done;
}

void InputFile::Close() {
    if (m_handle != kInvalidNativeHandle) {
        native::Close(m_handle);
        m_handle = kInvalidNativeHandle;
    }
    m_next = m_end = 0;
    m_counted = 0;
}

ReplacementFile::~ReplacementFile() {
    Discard();
}

namespace {

// What Create finds at target before it makes anything: the kind and the file to write
// (native::InspectTarget), or why the target itself is refused (what it names, a read-only
// mark, a file that cannot be opened for writing or is in use).
std::string InspectAndCheck(const std::string& target, native::TargetKind* kind,
                            std::string* final) {
    if (target.empty()) {
        return native::ErrorText(native::NotFoundError());
    }
    if (int error = native::InspectTarget(target, kind, final); error != 0) {
        return native::ErrorText(error);
    }
    if (std::string refusal = Refusal(*kind); !refusal.empty()) {
        return refusal;
    }
    if (*kind == native::TargetKind::kInPlace) {
        return {};  // opened as it is: its opening tells
    }
    bool readOnly = false;
    int error = native::IsMarkedReadOnly(*final, &readOnly);
    if (error == 0 && readOnly) {
        return kTargetReadOnly;
    }
    if (error == 0) {
        error = native::ProbeWritable(final->c_str());
    }
    return error != 0 ? TargetFailure(*final, error) : std::string();
}

}  // namespace

std::string TargetRefusal(const char* targetPath) {
    native::TargetKind kind = native::TargetKind::kMissing;
    std::string final;
    return InspectAndCheck(targetPath, &kind, &final);
}

bool ReplacementFile::Create(const char* targetPath) {
    Discard();
    std::string target = targetPath;
    native::TargetKind kind = native::TargetKind::kMissing;
    std::string final;
    if (std::string refusal = InspectAndCheck(target, &kind, &final); !refusal.empty()) {
        m_createFailure = std::move(refusal);
        return false;
    }
    NativeHandle handle = kInvalidNativeHandle;
    std::string temporary;
    if (kind == native::TargetKind::kInPlace) {
        if (int error = native::OpenInPlace(final, &handle); error != 0) {
            m_createFailure = native::ErrorText(error);
            return false;
        }
    } else {
        int error = 0;
        {
            RemovalHold hold;
            error = CreateTemporaryBeside(final, InListedFolder(final), &handle, &temporary);
            if (error == 0) {
                m_removalEntry = ListForRemoval(temporary, false);
            }
        }
        if (error != 0) {
            m_createFailure = BesideTargetFailure(final, error, kCreateStep);
            return false;
        }
    }
    m_createFailure.clear();
    m_handle = handle;
    m_inPlace = kind == native::TargetKind::kInPlace;
    m_target = std::move(target);
    m_final = std::move(final);
    m_temporary = std::move(temporary);
    if (!m_buffer) {
        m_buffer.reset(new uint8_t[kMaxRoom]);  // left unfilled, as writes fill it
        m_size = kMaxRoom;
    }
    m_used = 0;
    return true;
}

void ReplacementFile::Write(const void* data, size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m_used + n > m_size) {
        Flush();
        if (n >= m_size) {
            if (int error = WriteAll(m_handle, bytes, n); error != 0) {
                throw FileError(m_target, native::ErrorText(error));
            }
            return;
        }
    }
    if (n != 0) {
        std::memcpy(m_buffer.get() + m_used, bytes, n);
        m_used += n;
    }
}

void ReplacementFile::Flush() {
    if (m_handle == kInvalidNativeHandle) {
        throw FileError(m_target, "write to a closed file");
    }
    if (m_used == 0) {
        return;
    }
    if (int error = WriteAll(m_handle, m_buffer.get(), m_used); error != 0) {
        throw FileError(m_target, native::ErrorText(error));
    }
    m_used = 0;
}

void ReplacementFile::Commit() {
    Commit(CommitPolicy{});
}

void ReplacementFile::Commit(const CommitPolicy& policy) {
    // The new contents reach the disk before they take the target's name, so that after a
    // crash the target is the old file or the complete new one, never a part of the new one.
    Flush();
    if (m_inPlace) {
        // A device or a FIFO: nothing to flush to a disk and nothing to rename.
        CloseAfterWriting();
        return;
    }
    if (policy.pending != nullptr && !InListedFolder(m_final) &&
        native::StartWriteBack(m_handle, m_temporary) == 0) {
        // CommitTogether flushes and renames it; the temporary file stays listed till then.
        CloseAfterWriting();
        policy.pending->m_entries.push_back({m_target, m_final, m_temporary, m_removalEntry});
        m_temporary.clear();
        m_removalEntry = -1;
        return;
    }
    if (int error = Sync(m_handle); error != 0) {
        throw FileError(m_target, native::ErrorText(error));
    }
    CloseAfterWriting();
    if (int error = RenameIntoPlace(m_temporary, m_final, m_removalEntry); error != 0) {
        throw FileError(m_target, BesideTargetFailure(m_final, error, kRenameStep));
    }
    SyncFolderAfterRename(m_final, policy.folderSyncs);
}

void ReplacementFile::CloseAfterWriting() {
    int error = CloseWritten(m_handle);
    m_handle = kInvalidNativeHandle;
    if (error != 0) {
        throw FileError(m_target, native::ErrorText(error));
    }
}

void ReplacementFile::Discard() noexcept {
    if (m_handle != kInvalidNativeHandle) {
        native::Close(m_handle);
        m_handle = kInvalidNativeHandle;
    }
    if (!m_temporary.empty()) {
        native::Remove(m_temporary);
        m_temporary.clear();
    }
    UnlistForRemoval(m_removalEntry);
    m_removalEntry = -1;
    m_inPlace = false;
    m_used = 0;
}

FolderSyncs::~FolderSyncs() {
    SyncAll();
}

void FolderSyncs::Add(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folders.emplace(std::move(folder), path);
}

void FolderSyncs::SyncAll() {
    std::map<std::string, std::string> folders;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        folders.swap(m_folders);
    }
    for (const auto& [folder, path] : folders) {
        SyncFolderOf(path);
    }
}

PendingReplacements::~PendingReplacements() {
    Discard();
}

void PendingReplacements::Discard() noexcept {
    for (Entry& entry : m_entries) {
        if (!entry.temporary.empty()) {
            native::Remove(entry.temporary);
        }
        UnlistForRemoval(entry.removalEntry);
    }
    m_entries.clear();
}

void PendingReplacements::SyncShare(std::span<PendingReplacements* const> lists,
                                    std::atomic<size_t>& next) {
    for (size_t i = next++; i < lists.size(); i = next++) {
        for (Entry& entry : lists[i]->m_entries) {
            entry.syncError = SyncClosed(entry.temporary);
            if (entry.syncError != 0) {
                break;  // the rest of the list is not renamed
            }
        }
    }
}

void CommitTogether(std::span<PendingReplacements* const> lists, FolderSyncs* syncs) {
    // Every flush before any rename, so that the renames follow in one go; the write-back that
    // began as each file was closed has done most of the flushes' work by now. What is left is
    // mostly waiting for the disk, and flushes that wait at once share the disk's cache flushes:
    // a few threads flush together (one while a fault plan is installed, as it is one thread's).
    std::atomic<size_t> next{0};
    std::vector<std::thread> helpers;
    size_t wanted = g_faults != nullptr ? 0 : std::min<size_t>(kSyncHelpers, lists.size() / 16);
    for (size_t i = 0; i < wanted; ++i) {
        try {
            helpers.emplace_back(PendingReplacements::SyncShare, lists, std::ref(next));
        } catch (const std::exception&) {
            // The system gives no more threads, or no memory for one: those started do the
            // work (and are joined below, as the list of them must be).
            break;
        }
    }
    PendingReplacements::SyncShare(lists, next);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    FolderSyncs folders;
    FolderSyncs& folderSyncs = syncs != nullptr ? *syncs : folders;
    for (PendingReplacements* list : lists) {
        for (PendingReplacements::Entry& entry : list->m_entries) {
            int error = entry.syncError;
            const char* step = kRenameStep;
            if (error == 0) {
                error = RenameIntoPlace(entry.temporary, entry.final, entry.removalEntry);
            } else {
                step = nullptr;  // the flush failed
            }
            if (error != 0) {
                list->m_failure.emplace(
                    entry.target, step != nullptr ? BesideTargetFailure(entry.final, error, step)
                                                  : native::ErrorText(error));
                break;
            }
            folderSyncs.Add(entry.final);
        }
        list->Discard();
    }
}

}  // namespace tabrel

// How a replacement (file.h) is committed: at once, or as part of a batch. A batch of many
// conversions shares what Commit does for each output one by one: the folder syncs after the
// renames (FolderSyncs), and the flushes and renames themselves (PendingReplacements,
// CommitTogether). Whoever runs a conversion passes the policy in with its options; the
// conversion hands it to each Commit.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file.h"

namespace tabrel {

// The folder syncs of many replacements, done once per folder. A replacement's Commit syncs the
// folder after its rename so that the rename survives a crash; until then, a crash leaves the
// target as the old file, so that putting the sync off never leaves anything but the old or the
// complete new file. The replacements committed with a CommitPolicy that names one leave their
// folder to it, which syncs each folder once when SyncAll is called or it goes; a folder listed
// for removal (removal.h) is synced at once as before. Several threads may share one.
class FolderSyncs {
public:
    FolderSyncs() = default;
    ~FolderSyncs();
    FolderSyncs(const FolderSyncs&) = delete;
    FolderSyncs& operator=(const FolderSyncs&) = delete;

    // Takes the folder of path, to be synced later.
    void Add(const std::string& path);
    // Syncs every folder taken so far, each once. Best effort, as in Commit.
    void SyncAll();

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_folders;  // a folder -> a path in it
};

// Replacements committed with a CommitPolicy that names this list: written out and closed, but
// neither flushed to the disk nor renamed yet, so that their targets are still the old files.
// CommitTogether finishes those of many at once, all the flushes before any rename: one wait for
// the disk serves them all, and holding no file open, any number may wait. Their temporary
// files stay listed for removal until renamed. Destroyed unfinished, it removes them and leaves
// the targets as they were. Filled on one thread, then finished or destroyed on any one thread.
class PendingReplacements {
public:
    PendingReplacements() = default;
    ~PendingReplacements();
    PendingReplacements(const PendingReplacements&) = delete;
    PendingReplacements& operator=(const PendingReplacements&) = delete;

    bool empty() const { return m_entries.empty(); }
    // Why CommitTogether could not finish the replacements; null when it finished every one,
    // or has not run.
    const FileError* failure() const { return m_failure ? &*m_failure : nullptr; }

private:
    friend class ReplacementFile;
    friend void CommitTogether(std::span<PendingReplacements* const> lists, FolderSyncs* syncs);

    struct Entry {
        std::string target;
        std::string final;
        std::string temporary;
        int removalEntry = -1;
        int syncError = 0;
    };
    // Flushes the temporary files of the lists that next hands out, each list's up to the
    // first that fails; several threads may share the lists.
    static void SyncShare(std::span<PendingReplacements* const> lists, std::atomic<size_t>& next);
    void Discard() noexcept;

    std::vector<Entry> m_entries;
    std::optional<FileError> m_failure;
};

// Where the replacements that a conversion commits go. The default commits each at once: flushed,
// renamed and its folder synced.
struct CommitPolicy {
    // Where they are handed over rather than flushed and renamed; null: at once. Those written
    // in place, those in a folder listed for removal (a scratch folder, which goes before a
    // batch ends) and those that the process could not open again once closed are committed at
    // once all the same.
    PendingReplacements* pending = nullptr;
    // Where they leave the sync of their folder after the rename; null: synced at once.
    FolderSyncs* folderSyncs = nullptr;
};

// Finishes what every one of lists holds, as each Commit would have: flushes all their temporary
// files to the disk, then renames each over its target, the lists in order, then syncs each
// folder once, or leaves that to syncs when given. In a list, the first replacement that fails
// and those after it are not renamed and their targets stay as they were, as after a Commit that
// throws; the list's failure() names its target and the reason. The other lists go on.
void CommitTogether(std::span<PendingReplacements* const> lists, FolderSyncs* syncs = nullptr);

}  // namespace tabrel

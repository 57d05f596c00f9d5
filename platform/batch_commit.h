// How the replacements of a conversion are committed: each at once, or handed over to be
// finished with those of other conversions of a batch.
#pragma once

#include <optional>

#include "platform/file.h"

namespace tabrel {

// Where the replacements that a conversion commits go.
struct CommitPolicy {
    // Where they are handed over, written and closed, to be flushed and renamed later by
    // CommitTogether; null: flushed and renamed at once.
    PendingReplacements* pending = nullptr;
    // Where they leave the sync of their folder after the rename; null: synced at once.
    FolderSyncs* folderSyncs = nullptr;
};

// Puts a policy in force on the calling thread while it lives.
class CommitPolicyInForce {
public:
    explicit CommitPolicyInForce(const CommitPolicy& policy) {
        if (policy.folderSyncs != nullptr) {
            m_syncs.emplace(*policy.folderSyncs);
        }
        if (policy.pending != nullptr) {
            m_renames.emplace(*policy.pending);
        }
    }

private:
    std::optional<DeferFolderSyncs> m_syncs;
    std::optional<DeferRenames> m_renames;
};

}  // namespace tabrel

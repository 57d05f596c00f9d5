#include "platform/removal.h"

#include <atomic>
#include <cstring>

#include "platform/native_file.h"

namespace tabrel {
namespace {

constexpr int kEntries = 64;
constexpr size_t kMaxPath = 4096;

enum State : int { kFree, kTaking, kFile, kFolder };

struct Entry {
    std::atomic<int> state{kFree};
    char path[kMaxPath];
};

Entry g_entries[kEntries];

}  // namespace

int ListForRemoval(const std::string& path, bool folder) {
    if (path.empty() || path.size() >= kMaxPath) {
        return -1;
    }
    for (int i = 0; i < kEntries; ++i) {
        int expected = kFree;
        if (g_entries[i].state.compare_exchange_strong(expected, kTaking)) {
            std::memcpy(g_entries[i].path, path.c_str(), path.size() + 1);
            g_entries[i].state.store(folder ? kFolder : kFile);
            return i;
        }
    }
    return -1;
}

void UnlistForRemoval(int entry) {
    if (entry >= 0 && entry < kEntries) {
        g_entries[entry].state.store(kFree);
    }
}

bool InListedFolder(const std::string& path) {
    for (const Entry& entry : g_entries) {
        if (entry.state.load() != kFolder) {
            continue;
        }
        size_t length = std::strlen(entry.path);
        if (path.size() > length + 1 && path.compare(0, length, entry.path) == 0 &&
            (path[length] == '/' || path[length] == '\\')) {
            return true;
        }
    }
    return false;
}

void RemoveListedNow() {
    for (int pass : {kFile, kFolder}) {
        for (Entry& entry : g_entries) {
            if (entry.state.load() != pass) {
                continue;
            }
            if (pass == kFile) {
                native::RemoveFileNow(entry.path);
            } else {
                native::RemoveFolderNow(entry.path);
            }
        }
    }
}

void RemoveListedOnInterruption() {
    native::CallOnInterruption(RemoveListedNow);
}

}  // namespace tabrel

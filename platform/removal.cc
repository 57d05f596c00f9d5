#include "platform/removal.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/native_file.h"

namespace tabrel {
namespace {

constexpr size_t kMaxPath = 4096;

enum State : int { kFree, kTaking, kFile, kFolder };

// The states apart from the paths: the removal and the search for a free entry read every
// state, and only the paths in use are ever touched.
std::atomic<int> g_states[kRemovalEntries];
char g_paths[kRemovalEntries][kMaxPath];
// Keeps a path from being written while InListedFolder reads it (its entry freed and taken
// again meanwhile, on another thread). The removal on interruption reads the paths without it:
// it waits for the holds under way instead (EndAndRemoveListed).
std::mutex g_pathsInUse;

// Set once the process is ending: from then on no hold begins, and no path is written but by
// a hold under way, which the removal waits for.
std::atomic<bool> g_ending{false};
// How many threads are within a RemovalHold, and whether the calling thread is.
std::atomic<int> g_holding{0};
thread_local bool t_holding = false;
// How long the removal waits for the holds under way. They take a few system calls; one
// that takes longer waits for something the interrupted thread holds (a lock of the memory
// allocator), and the removal then goes on without it.
constexpr auto kHoldWait = std::chrono::seconds(1);

// What a thread does once the process is ending: it waits for the end, making nothing more.
[[noreturn]] void AwaitTheEnd() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// The removal on interruption: no thread may make or move a listed file while it runs.
void EndAndRemoveListed() {
    g_ending.store(true);
    // steady_clock reads clock_gettime, which a signal handler may call.
    const auto deadline = std::chrono::steady_clock::now() + kHoldWait;
    while (g_holding.load() != 0 && std::chrono::steady_clock::now() < deadline) {
    }
    RemoveListedNow();
}

}  // namespace

int ListForRemoval(const std::string& path, bool folder) {
    if (path.empty() || path.size() >= kMaxPath) {
        return -1;
    }
    for (int i = 0; i < kRemovalEntries; ++i) {
        int expected = kFree;
        if (g_states[i].compare_exchange_strong(expected, kTaking)) {
            if (g_ending.load() && !t_holding) {
                // The removal may be reading the path this entry held before. Within a hold
                // it is still waiting for the hold to end.
                AwaitTheEnd();
            }
            std::lock_guard<std::mutex> lock(g_pathsInUse);
            std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
            g_states[i].store(folder ? kFolder : kFile);
            return i;
        }
    }
    return -1;
}

void UnlistForRemoval(int entry) {
    if (entry >= 0 && entry < kRemovalEntries) {
        g_states[entry].store(kFree);
    }
}

bool InListedFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_pathsInUse);
    for (int i = 0; i < kRemovalEntries; ++i) {
        if (g_states[i].load() != kFolder) {
            continue;
        }
        const char* folder = g_paths[i];
        size_t length = std::strlen(folder);
        if (path.size() > length + 1 && path.compare(0, length, folder) == 0 &&
            (path[length] == '/' || path[length] == '\\')) {
            return true;
        }
    }
    return false;
}

void RemoveListedNow() {
    for (int pass : {kFile, kFolder}) {
        for (int i = 0; i < kRemovalEntries; ++i) {
            if (g_states[i].load() != pass) {
                continue;
            }
            if (pass == kFile) {
                native::RemoveFileNow(g_paths[i]);
            } else {
                native::RemoveFolderNow(g_paths[i]);
            }
        }
    }
}

void RemoveListedOnInterruption() {
    native::CallOnInterruption(EndAndRemoveListed);
}

RemovalHold::RemovalHold() {
    native::HoldInterruptions();
    g_holding.fetch_add(1);
    if (g_ending.load()) {
        g_holding.fetch_sub(1);
        AwaitTheEnd();
    }
    t_holding = true;
}

RemovalHold::~RemovalHold() {
    t_holding = false;
    g_holding.fetch_sub(1);
    native::ReleaseInterruptions();
}

}  // namespace tabrel

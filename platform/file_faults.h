// Faults that a test can make the file layer report, as a full disk, a failing device or a
// refused rename would, so that every way the system can fail a conversion half-way can be
// tried. The file layer consults the installed plan at each system call that can fail once a
// file is being read or written; with no plan installed, which is always the case outside
// tests, that costs one pointer test per call. The plan is process-wide and not locked: install
// it only while one thread uses files.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace tabrel {

// The file layer's calls that a plan sees, named by what they do.
enum class FileStep {
    kCreateTemporary,  // the replacement's temporary file is created beside the target
    kRead,             // one read call of an input file
    kWrite,            // one write call of a replacement
    kSync,             // the temporary file is flushed to the disk
    kClose,            // the temporary file is closed
    kRename,           // the temporary file replaces the target
    kSyncFolder,       // the rename is flushed to the disk (best effort)
};

struct FileFaultPlan {
    static constexpr uint64_t kUnlimited = std::numeric_limits<uint64_t>::max();

    // Bytes that writes may still put out, over all files: the write that would go beyond puts
    // out what fits, as a full disk does, and fails with the system's disk-full error.
    uint64_t writeBudget = kUnlimited;
    // The write or read call, counted from 1 over all files, that fails before it transfers
    // anything: a write with the disk-full error, a read with the device error. 0: none.
    uint64_t failingWrite = 0;
    uint64_t failingRead = 0;
    // These steps fail: creating the temporary file with the disk-full error, the others with
    // the device error.
    bool failCreateTemporary = false;
    bool failSync = false;
    bool failClose = false;
    bool failRename = false;
    bool failSyncFolder = false;
    // The flush of a temporary file, counted from 1 over all files, that fails with the device
    // error. 0: none (unless failSync).
    uint64_t failingSync = 0;

    // What the file layer did while the plan was installed, failed calls included.
    uint64_t writes = 0;
    uint64_t reads = 0;
    uint64_t syncs = 0;
    uint64_t bytesWritten = 0;
    std::vector<FileStep> steps;
    std::vector<uint64_t> writeSizes;  // the bytes each write call was given
};

// Installs plan for the file layer's calls while it lives; the plan must outlive it. Scopes do
// not nest. The calls of several threads (a batch's) note their steps in turn, under one lock;
// read the plan after the scope ends.
class ScopedFileFaults {
public:
    explicit ScopedFileFaults(FileFaultPlan& plan);
    ~ScopedFileFaults();
    ScopedFileFaults(const ScopedFileFaults&) = delete;
    ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;
};

}  // namespace tabrel

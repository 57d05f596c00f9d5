// A FIFO in a test's folder fed by a thread of its own, as a shell's pipe or process
// substitution feeds a program that reads a path. POSIX only.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace tabrel::testing {

class FifoFeeder {
public:
    // Makes the FIFO at path and starts writing bytes to it, which blocks until a reader opens
    // it. A reader that stops early ends the writing (the write fails; SIGPIPE is ignored).
    FifoFeeder(std::string path, std::string bytes);
    // Ends the writing, opening the FIFO for reading once when nobody did, so the thread ends.
    ~FifoFeeder();
    FifoFeeder(const FifoFeeder&) = delete;
    FifoFeeder& operator=(const FifoFeeder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::shared_ptr<std::atomic<bool>> m_done = std::make_shared<std::atomic<bool>>(false);
    std::thread m_writer;
};

// Whether the tests run with the rights to make device nodes (root).
bool CanMakeDevices();

}  // namespace tabrel::testing

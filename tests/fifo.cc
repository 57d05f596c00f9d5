#include "tests/fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

namespace tabrel::testing {

FifoFeeder::FifoFeeder(std::string path, std::string bytes) : m_path(std::move(path)) {
    std::signal(SIGPIPE, SIG_IGN);
    if (::mkfifo(m_path.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make the FIFO " + m_path);
    }
    m_writer = std::thread([path = m_path, bytes = std::move(bytes), done = m_done] {
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            done->store(true);
            return;
        }
        for (size_t at = 0; at < bytes.size();) {
            ssize_t wrote = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (wrote <= 0) {
                break;
            }
            at += static_cast<size_t>(wrote);
        }
        ::close(fd);
        done->store(true);
    });
}

FifoFeeder::~FifoFeeder() {
    // A writer still waiting for a reader, or blocked on a full pipe, is released: a reader
    // that opens and closes at once makes its open return and its writes fail.
    // Repeated until the thread is done, in case it had not reached its open yet.
    while (!m_done->load()) {
        int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_writer.join();
}

bool CanMakeDevices() {
    return ::geteuid() == 0;
}

}  // namespace tabrel::testing

#include "tests/child_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tabrel::testing {

pid_t StartChild(std::vector<std::string> argv, const ChildOptions& options) {
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    // What the child writes and nobody reads goes to an unnamed temporary file, gone once the
    // last descriptor of it is closed, rather than to a device of the system.
    std::FILE* discard = std::tmpfile();
    const int discardFd = discard != nullptr ? ::fileno(discard) : -1;
    std::fflush(nullptr);  // the child must not write our buffered output again
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(discardFd, 1);
        ::dup2(options.errorsPath.empty()
                   ? discardFd
                   : ::open(options.errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
               2);
        if (!options.registry.empty()) {
            ::setenv("TABREL_REGISTRY", options.registry.c_str(), 1);
        }
        if (!options.tmpdir.empty()) {
            ::setenv("TMPDIR", options.tmpdir.c_str(), 1);
        }
        if (options.setup) {
            options.setup();
        }
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    if (discard != nullptr) {
        std::fclose(discard);
    }
    return pid;
}

}  // namespace tabrel::testing

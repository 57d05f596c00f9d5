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
    const std::string errors = options.errorsPath.empty() ? "/dev/null" : options.errorsPath;
    std::fflush(nullptr);  // the child must not write our buffered output again
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        ::dup2(::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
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
    return pid;
}

}  // namespace tabrel::testing

// Starts a program in a child process as the tests of the built tool need it. POSIX only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace tabrel::testing {

struct ChildOptions {
    std::string registry;         // TABREL_REGISTRY, when not empty
    std::string tmpdir;           // TMPDIR, when not empty
    std::string errorsPath;       // the file that gets standard error; discarded when empty
    std::function<void()> setup;  // runs in the child just before the program starts
};

// Starts argv[0] with argv, standard output discarded (into an unnamed temporary file);
// returns the child's id.
pid_t StartChild(std::vector<std::string> argv, const ChildOptions& options);

}  // namespace tabrel::testing

// The command line as the system gives it: the bytes that name files.
#include <string_view>
#include <vector>

#include "cli/main.h"

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return tabrel::StartTabrelCsv(args);
}

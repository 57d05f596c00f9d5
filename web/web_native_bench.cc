// The native side of the page's benchmark (web/bench.sh): the page's conversion run natively
// through the same entry layer, with the same command line, so that the browser's time can be
// set against it. Each run writes the input file, runs tabrel-csv in the process and reads the
// output back into memory, as the page does with its file system in memory.
//
//   web_native_bench INPUT.csv RUNS
//
// Prints one line per direction: "to-pdb median_ms=... min_ms=... bytes=...".
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/temp_dir.h"
#include "web/web_entry.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The page's command line for a conversion (web/page/app.js), UTF-8 and "," and ".".
std::string CommandLine(const char* command, const char* input, const char* output) {
    std::string args;
    for (const char* arg : {"-v", "--list-separator", ",", "--decimal-symbol", ".", "--utf8", "--",
                            command, input, output}) {
        args += arg;
        args += '\0';
    }
    return args;
}

// Runs one conversion runs times; returns the output and prints the times.
std::string Measure(const char* command, const char* input, const std::string& inputBytes,
                    const char* output, int runs) {
    const std::string args = CommandLine(command, input, output);
    std::vector<double> times;
    std::string result;
    for (int i = 0; i < runs; ++i) {
        unlink(input);
        unlink(output);
        auto start = std::chrono::steady_clock::now();
        WriteAll(input, inputBytes);
        if (web_run(args.data(), args.size()) != 0) {
            std::fprintf(stderr, "web_native_bench: %s failed: %s", command, web_messages());
            std::exit(1);
        }
        result = ReadAll(output);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%s median_ms=%.2f min_ms=%.2f bytes=%zu\n", command, times[times.size() / 2],
                times.front(), result.size());
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fputs("Usage: web_native_bench INPUT.csv RUNS\n", stderr);
        return 2;
    }
    const std::string csv = ReadAll(argv[1]);
    const int runs = std::atoi(argv[2]);
    tabrel::testing::TempDir work({}, "tabrel-web-bench");
    if (chdir(work.path().c_str()) != 0) {
        std::perror("web_native_bench: chdir");
        return 1;
    }
    const std::string pdb = Measure("to-pdb", "full.csv", csv, "full.pdb", runs);
    Measure("to-csv", "full.pdb", pdb, "full-back.csv", runs);
    return 0;
}

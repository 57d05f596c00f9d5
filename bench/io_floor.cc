#include "bench/io_floor.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/file.h"

namespace tabrel::bench {
namespace {

// The file layer's own buffer size: reads and writes of this size pass straight through.
constexpr size_t kChunkSize = 64 * 1024;

}  // namespace

uint64_t CopyThroughFileLayer(const char* inputPath, const char* outputPath, uint64_t outputSize,
                              double* commitSeconds) {
    InputFile in;
    if (!in.Open(inputPath)) {
        throw FileError(inputPath, "cannot open");
    }
    ReplacementFile out;
    if (!out.Create(outputPath)) {
        throw FileError(outputPath, "cannot create");
    }
    std::vector<char> chunk(kChunkSize);
    uint64_t read = 0;
    uint64_t written = 0;
    for (;;) {
        size_t got = in.Read(chunk.data(), chunk.size());
        if (got == 0) {
            break;
        }
        read += got;
        size_t take = static_cast<size_t>(std::min<uint64_t>(got, outputSize - written));
        out.Write(chunk.data(), take);
        written += take;
    }
    in.Close();
    // An output larger than the input goes on with whatever the buffer holds.
    while (written < outputSize && read > 0) {
        size_t take = static_cast<size_t>(std::min<uint64_t>(chunk.size(), outputSize - written));
        out.Write(chunk.data(), take);
        written += take;
    }
    auto start = std::chrono::steady_clock::now();
    out.Commit();
    if (commitSeconds != nullptr) {
        *commitSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return read;
}

}  // namespace tabrel::bench

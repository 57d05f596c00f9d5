// layer-copy: the durable-write floor of a whole conversion. It reads the input through the
// converter's file layer and writes an output through it with the same durability as a
// conversion's output (ReplacementFile: written beside the target, synced, renamed over it,
// folder synced). The whole-process benchmark sets it beside the conversions and cp, which
// does not sync.
//
//   layer-copy INPUT OUTPUT [--size N]
//
// Without --size the output is a copy of the input; with it, the output is N bytes: the input
// cut to N, or the input followed by its last piece (up to 64 KiB) repeated up to N, so that
// the floor writes as much as the conversion writes (give the size of the conversion's output).
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bench/io_floor.h"
#include "platform/file.h"

namespace {

constexpr const char* kUsage = "Usage: layer-copy INPUT OUTPUT [--size N]\n";

}  // namespace

int main(int argc, char** argv) {
    const char* paths[2] = {};
    int count = 0;
    bool sized = false;
    uint64_t size = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            char* end = nullptr;
            const char* text = argv[++i];
            unsigned long long value = std::strtoull(text, &end, 10);
            if (end == text || *end != '\0' || text[0] == '-') {
                std::fprintf(stderr, "layer-copy: bad size %s\n%s", text, kUsage);
                return 2;
            }
            sized = true;
            size = value;
        } else if (count < 2 && !arg.starts_with("--")) {
            paths[count++] = argv[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (count != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        if (!sized) {
            tabrel::InputFile probe;
            if (!probe.Open(paths[0])) {
                std::fprintf(stderr, "layer-copy: cannot open %s\n", paths[0]);
                return 1;
            }
            size = probe.Size();
            probe.Close();
        }
        tabrel::bench::CopyThroughFileLayer(paths[0], paths[1], size);
    } catch (const tabrel::FileError& error) {
        std::fprintf(stderr, "layer-copy: %s\n", error.what());
        return 1;
    }
    return 0;
}

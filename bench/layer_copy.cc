// layer-copy: copies a file through the converter's file layer, with the same durability as a
// conversion's output (synced, renamed over the target, folder synced). The whole-process
// benchmark sets it beside cp, which does not sync.
//
//   layer-copy INPUT OUTPUT
#include <cstdio>

#include "bench/io_floor.h"
#include "platform/file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: layer-copy INPUT OUTPUT\n", stderr);
        return 2;
    }
    try {
        tabrel::InputFile probe;
        if (!probe.Open(argv[1])) {
            std::fprintf(stderr, "layer-copy: cannot open %s\n", argv[1]);
            return 1;
        }
        uint64_t size = probe.Size();
        probe.Close();
        tabrel::bench::CopyThroughFileLayer(argv[1], argv[2], size);
    } catch (const tabrel::FileError& error) {
        std::fprintf(stderr, "layer-copy: %s\n", error.what());
        return 1;
    }
    return 0;
}

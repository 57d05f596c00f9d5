// The least any conversion must do with its files: read the whole input and write an output of
// a given size, through the same file layer and with the same durability (ReplacementFile's
// Commit syncs the file, renames it over the target and syncs the folder).
#pragma once

#include <cstdint>

namespace tabrel::bench {

// Reads inputPath from start to end and writes outputSize bytes (the input's bytes, then
// filler) as the new version of outputPath. Returns the number of bytes read; when
// commitSeconds is given, it receives the wall time of the Commit (the part that makes the
// output durable and puts it in place). Throws FileError on a read or write error, and when a
// file cannot be opened or created.
uint64_t CopyThroughFileLayer(const char* inputPath, const char* outputPath, uint64_t outputSize,
                              double* commitSeconds = nullptr);

}  // namespace tabrel::bench

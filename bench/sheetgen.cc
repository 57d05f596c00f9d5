// sheetgen: writes a generated sheet CSV file (see sheet_generator.h).
//
//   sheetgen [--rows N] [--columns N] [--seed N] OUTPUT.csv
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/sheet_generator.h"

namespace {

// Goes to stderr with exit status 2 for a bad command line; a sheet that cannot be written gives
// status 1 without it.
constexpr const char* kUsage = "Usage: sheetgen [--rows N] [--columns N] [--seed N] OUTPUT.csv\n";

// Accepts text only when strtoll consumes all of it and the result lies in low to high, both
// included: "12x" fails at the x, and empty text because end never moves. value is overwritten
// even on failure, so use it only after true.
bool ParseNumber(const char* text, long long low, long long high, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    tabrel::bench::SheetShape shape;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        long long value = 0;
        if ((arg == "--rows" || arg == "--columns" || arg == "--seed") && i + 1 < argc) {
            long long high = arg == "--seed" ? 0x7FFFFFFFFFFFFFFFll : 254;
            // The increment consumes the option's value, so argv[i - 1] in the message below is
            // the option's name.
            if (!ParseNumber(argv[++i], arg == "--seed" ? 0 : 1, high, value)) {
                std::fprintf(stderr, "sheetgen: bad value for %s\n%s", argv[i - 1], kUsage);
                return 2;
            }
            if (arg == "--rows") {
                shape.rows = static_cast<int>(value);
            } else if (arg == "--columns") {
                shape.columns = static_cast<int>(value);
            } else {
                shape.seed = static_cast<uint64_t>(value);
            }
        } else if (output == nullptr && !arg.starts_with("-")) {
            output = argv[i];
        } else {
            // Also reached by a second output path and by an option that comes last, with no value
            // after it.
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (output == nullptr) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!tabrel::bench::WriteSheetCsv(shape, output)) {
        std::fprintf(stderr, "sheetgen: cannot write %s\n", output);
        return 1;
    }
    return 0;
}

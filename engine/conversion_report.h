// What a conversion did, for callers that tell the user about it. The conversions that take a
// report fill it in as they go; it describes the whole input only when the conversion returns
// kStatusOk.
#pragma once

#include <cstddef>

namespace tabrel {

struct ConversionReport {
    // The cells converted, and the highest row and column that hold one (0 without cells).
    size_t cells = 0;
    int rows = 0;
    int columns = 0;
    // CSV to database: non-empty fields on the lines after 254 that carry nothing into the
    // database (texts that are not coded numbers, fields on line 258 or after line 512, and
    // fields after the eleventh of line 256), and the first and last line that held one.
    size_t skippedFields = 0;
    int firstSkippedLine = 0;
    int lastSkippedLine = 0;
};

}  // namespace tabrel

// The files of a conversion: its input opened, its output prepared, each failure with the
// conversion's own status and its reason in the report.
#pragma once

#include "engine/conversion_report.h"
#include "engine/status.h"
#include "platform/file.h"

namespace tabrel {

// Opens inPath into in and prepares out to replace outPath. Returns kStatusOk, cannotOpen for an
// input that cannot be opened, or cannotCreate for an output that cannot be created or that
// names the input itself; the reason goes to report.failureReason.
inline ConvStatus OpenConversionFiles(const char* inPath, InputFile& in, const char* outPath,
                                      ReplacementFile& out, ConvStatus cannotOpen,
                                      ConvStatus cannotCreate, ConversionReport& report) {
    if (!in.Open(inPath)) {
        report.failureReason = in.openFailure();
        return cannotOpen;
    }
    if (IdentifyPath(outPath).SameFileAs(in.Identity())) {
        report.failureReason = kOutputIsInput;
        return cannotCreate;
    }
    if (!out.Create(outPath)) {
        report.failureReason = out.createFailure();
        return cannotCreate;
    }
    return kStatusOk;
}

}  // namespace tabrel

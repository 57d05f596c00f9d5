// libFuzzer target: the workbook reader (workbook to database), with the checks of fuzz_checks.h.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error =
        tabrel::fuzz::CheckXlsxInput(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!error.empty()) {
        std::fprintf(stderr, "check failed: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}

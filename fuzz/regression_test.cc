// The fuzz targets' checks over their seed corpora (fuzz/corpus/<target>/) and over every input
// that a fuzz target once found failing (tests/data/fuzz/<target>/), in the ordinary tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

namespace fs = std::filesystem;

// The files of a target's corpus and findings, sorted by path.
std::vector<fs::path> Inputs(const char* target) {
    std::vector<fs::path> paths;
    for (fs::path folder : {fs::path(TABREL_FUZZ_CORPUS_DIR) / target,
                            fs::path(TABREL_TEST_DATA_DIR) / "fuzz" / target}) {
        if (!fs::is_directory(folder)) {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                paths.push_back(entry.path());
            }
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

void CheckAll(const char* target, std::string (*check)(std::string_view)) {
    std::vector<fs::path> inputs = Inputs(target);
    EXPECT_GE(inputs.size(), 3u) << "seed corpus of " << target << " missing";
    for (const fs::path& input : inputs) {
        EXPECT_EQ(check(testing::ReadFileBytes(input.string())), "") << input.string();
    }
}

TEST(FuzzRegressionTest, SheetDatabaseInputs) {
    CheckAll("sheet_db", fuzz::CheckSheetDbInput);
}

TEST(FuzzRegressionTest, CsvInputs) {
    CheckAll("csv", fuzz::CheckCsvInput);
}

#ifdef TABREL_FUZZ_WORKBOOK
TEST(FuzzRegressionTest, WorkbookInputs) {
    CheckAll("xlsx", fuzz::CheckXlsxInput);
}
#endif

#ifndef _WIN32
TEST(FuzzRegressionTest, RegistryFileInputs) {
    CheckAll("reg_file", fuzz::CheckRegFileInput);
}
#endif

}  // namespace
}  // namespace tabrel

// The benchmark's sheet shapes, read by the one-pass CSV scanner and by the reader it replaced
// (tests/oracle/csv_reader_oracle.h): the same status, report and database bytes, with the
// separators of the generated files and with others that read them differently.
#include <gtest/gtest.h>

#include <string>

#include "bench/sheet_generator.h"
#include "tests/oracle/csv_differential.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

TEST(SheetShapesDifferentialTest, EveryBenchmarkShapeReadsTheSame) {
    struct Shape {
        int rows, columns;
    };
    testing::TempDir dir;
    // The shapes of bench/run.sh and bench/whole_process.sh, and a few small ones.
    for (const Shape& shape :
         {Shape{64, 64}, Shape{127, 127}, Shape{254, 254}, Shape{254, 64}, Shape{254, 127},
          Shape{64, 254}, Shape{127, 254}, Shape{1, 1}, Shape{2, 254}, Shape{254, 1}}) {
        const std::string csv =
            bench::GenerateSheetCsv(bench::SheetShape{shape.rows, shape.columns, 1});
        for (const Separators& separators :
             {Separators{',', '.'}, Separators{';', ','}, Separators{'.', ','}}) {
            EXPECT_EQ(oracle::CompareCsvReading(csv, separators, dir.path()), "")
                << shape.rows << "x" << shape.columns << " with '" << separators.list << "'";
        }
    }
}

}  // namespace
}  // namespace tabrel

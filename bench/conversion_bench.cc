// In-process benchmarks of both conversions against the I/O floor: reading the same input and
// writing an output of the same size through the same file layer, Commit included.
//
// Every iteration of a conversion benchmark runs the floor and the conversion once each (in
// alternating order) and times both; the benchmark's time is the conversion's. Counters:
//   bytes_per_second  input bytes converted per second
//   floor_ratio       conversion time / floor time, over the same iterations
//   floor_ratio_before_commit
//                     the same less the floor's Commit time from both (the conversion commits
//                     an output of the same size): the ratio without the cost of durability
//   cpu_ratio         the same for the thread's CPU time (leaves out waiting for the disk)
//   ns_per_byte       conversion time per input byte; flat across shapes when the cost grows
//                     linearly with the input
//   cpu_ns_per_byte   the same for CPU time
// The floor benchmarks report bytes_per_second and the per-byte times too, and commit_share:
// the part of the floor's time spent in ReplacementFile::Commit (sync, rename, sync of the
// folder), the price of a durable output.
//
// The sheets are generated (sheet_generator.h) into a temporary folder, in $TABREL_BENCH_DIR
// when set, else in $TMPDIR or /tmp, and removed at the end.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "bench/io_floor.h"
#include "bench/sheet_generator.h"
#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#include "engine/sheet_extras.h"
#ifdef TABREL_WORKBOOK
#include "engine/workbook/db_to_xlsx.h"
#endif
#include "tests/temp_dir.h"

namespace tabrel::bench {
namespace {

constexpr Separators kSeparators{',', '.'};

// A folder for the sheets, removed when the program ends.
const testing::TempDir& Folder() {
    static const testing::TempDir folder = [] {
        const char* base = std::getenv("TABREL_BENCH_DIR");
        try {
            return testing::TempDir(base != nullptr ? base : "", "tabrel-bench");
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            std::exit(1);
        }
    }();
    return folder;
}

uint64_t FileSize(const std::string& path) {
    return static_cast<uint64_t>(std::filesystem::file_size(path));
}

// One generated sheet as CSV and as a database, with the sizes of what each direction writes.
struct Sheet {
    std::string csv;
    std::string pdb;
    uint64_t csvSize = 0;
    uint64_t pdbSize = 0;
    uint64_t csvOutputSize = 0;  // the CSV file that converting the database back writes
    bool ok = false;
};

const Sheet& SheetOf(int rows, int columns) {
    static std::map<std::pair<int, int>, Sheet> sheets;
    auto [it, added] = sheets.try_emplace({rows, columns});
    Sheet& sheet = it->second;
    if (!added) {
        return sheet;
    }
    std::string name = std::to_string(rows) + "x" + std::to_string(columns);
    sheet.csv = Folder().File(name + ".csv");
    sheet.pdb = Folder().File(name + ".pdb");
    std::string back = Folder().File(name + "-back.csv");
    sheet.ok = WriteSheetCsv(SheetShape{rows, columns, 1}, sheet.csv) &&
               ConvertCsvToPdb(sheet.csv.c_str(), sheet.pdb.c_str(), kSeparators) == kStatusOk &&
               ConvertPdbToCsv(sheet.pdb.c_str(), back.c_str(), kSeparators) == kStatusOk;
    if (sheet.ok) {
        sheet.csvSize = FileSize(sheet.csv);
        sheet.pdbSize = FileSize(sheet.pdb);
        sheet.csvOutputSize = FileSize(back);
        std::filesystem::remove(back);
    }
    return sheet;
}

// Wall and CPU time of one call.
struct Times {
    double wall = 0;
    double cpu = 0;
};

double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename F>
Times Measure(F&& f) {
    auto wall0 = std::chrono::steady_clock::now();
    double cpu0 = ThreadCpuSeconds();
    f();
    double cpu1 = ThreadCpuSeconds();
    auto wall1 = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(wall1 - wall0).count(), cpu1 - cpu0};
}

enum class Direction { kToPdb, kToCsv };

void BM_Conversion(benchmark::State& state, Direction direction) {
    const Sheet& sheet =
        SheetOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!sheet.ok) {
        state.SkipWithError("the sheet could not be generated and converted");
        return;
    }
    bool toPdb = direction == Direction::kToPdb;
    const std::string& input = toPdb ? sheet.csv : sheet.pdb;
    uint64_t inputSize = toPdb ? sheet.csvSize : sheet.pdbSize;
    uint64_t outputSize = toPdb ? sheet.pdbSize : sheet.csvOutputSize;
    std::string output = Folder().File(toPdb ? "out.pdb" : "out.csv");
    std::string floorOutput = Folder().File("floor.out");

    Times conversion;
    Times floor;
    double floorCommit = 0;
    bool floorFirst = true;
    for (auto _ : state) {
        auto runFloor = [&] {
            double commitSeconds = 0;
            Times t = Measure([&] {
                CopyThroughFileLayer(input.c_str(), floorOutput.c_str(), outputSize,
                                     &commitSeconds);
            });
            floor.wall += t.wall;
            floor.cpu += t.cpu;
            floorCommit += commitSeconds;
        };
        if (floorFirst) {
            runFloor();
        }
        ConvStatus status = kStatusOk;
        Times t = Measure([&] {
            status = toPdb ? ConvertCsvToPdb(input.c_str(), output.c_str(), kSeparators)
                           : ConvertPdbToCsv(input.c_str(), output.c_str(), kSeparators);
        });
        if (!floorFirst) {
            runFloor();
        }
        floorFirst = !floorFirst;
        if (status != kStatusOk) {
            state.SkipWithError("the conversion failed");
            return;
        }
        conversion.wall += t.wall;
        conversion.cpu += t.cpu;
        state.SetIterationTime(t.wall);
    }
    auto bytes = static_cast<double>(inputSize) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["floor_ratio"] = conversion.wall / floor.wall;
    // Both commit an output of the same size; without that part the ratio is one of the work
    // before the commit.
    state.counters["floor_ratio_before_commit"] =
        (conversion.wall - floorCommit) / (floor.wall - floorCommit);
    state.counters["cpu_ratio"] = conversion.cpu / floor.cpu;
    state.counters["ns_per_byte"] = conversion.wall * 1e9 / bytes;
    state.counters["cpu_ns_per_byte"] = conversion.cpu * 1e9 / bytes;
    state.counters["input_bytes"] = static_cast<double>(inputSize);
    state.counters["output_bytes"] = static_cast<double>(outputSize);
}

// The floor alone, for its own bytes per second and the share of its durability.
void BM_IoFloor(benchmark::State& state, Direction direction) {
    const Sheet& sheet =
        SheetOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!sheet.ok) {
        state.SkipWithError("the sheet could not be generated and converted");
        return;
    }
    bool toPdb = direction == Direction::kToPdb;
    const std::string& input = toPdb ? sheet.csv : sheet.pdb;
    uint64_t inputSize = toPdb ? sheet.csvSize : sheet.pdbSize;
    uint64_t outputSize = toPdb ? sheet.pdbSize : sheet.csvOutputSize;
    std::string output = Folder().File("floor.out");
    Times total;
    double commit = 0;
    for (auto _ : state) {
        double commitSeconds = 0;
        Times t = Measure([&] {
            CopyThroughFileLayer(input.c_str(), output.c_str(), outputSize, &commitSeconds);
        });
        total.wall += t.wall;
        total.cpu += t.cpu;
        commit += commitSeconds;
        state.SetIterationTime(t.wall);
    }
    auto bytes = static_cast<double>(inputSize) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["ns_per_byte"] = total.wall * 1e9 / bytes;
    state.counters["cpu_ns_per_byte"] = total.cpu * 1e9 / bytes;
    state.counters["commit_share"] = commit / total.wall;
}

// The three sheet sizes (about 64 KiB, 256 KiB and 1 MiB), then the full height at fewer
// columns and the full width at fewer rows.
void Shapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"rows", "columns"});
    b->Args({64, 64})->Args({127, 127})->Args({254, 254});
    b->Args({254, 64})->Args({254, 127});
    b->Args({64, 254})->Args({127, 254});
}

BENCHMARK_CAPTURE(BM_Conversion, to_pdb, Direction::kToPdb)
    ->Apply(Shapes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Conversion, to_csv, Direction::kToCsv)
    ->Apply(Shapes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IoFloor, to_pdb, Direction::kToPdb)
    ->Apply(Shapes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IoFloor, to_csv, Direction::kToCsv)
    ->Apply(Shapes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// to-pdb --keep-from the database of the same sheet: the comparison with the earlier cells
// (nothing moved), or with every row one further down (an empty line inserted at the top).
void BM_KeepFrom(benchmark::State& state, bool moved) {
    const Sheet& sheet =
        SheetOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!sheet.ok) {
        state.SkipWithError("the sheet could not be generated and converted");
        return;
    }
    SheetExtras keep;
    if (ReadSheetExtras(sheet.pdb.c_str(), keep) != kStatusOk) {
        state.SkipWithError("the database could not be read");
        return;
    }
    std::string input = sheet.csv;
    if (moved) {
        input = Folder().File("moved.csv");
        std::ifstream in(sheet.csv, std::ios::binary);
        std::ofstream out(input, std::ios::binary);
        out << "\r\n" << in.rdbuf();
    }
    const std::string output = Folder().File("kept.pdb");
    CsvToPdbOptions options;
    options.sheet.keep = &keep;
    for (auto _ : state) {
        if (ConvertCsvToPdb(input.c_str(), output.c_str(), kSeparators, nullptr, options) !=
            kStatusOk) {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(sheet.csvSize) * state.iterations());
}
BENCHMARK_CAPTURE(BM_KeepFrom, in_place, false)
    ->ArgNames({"rows", "columns"})
    ->Args({127, 127})
    ->Args({254, 254})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeepFrom, moved, true)
    ->ArgNames({"rows", "columns"})
    ->Args({127, 127})
    ->Args({253, 254})
    ->Unit(benchmark::kMillisecond);

#ifdef TABREL_WORKBOOK
// A database to a workbook (.xlsx), the sheet's texts and the rest of the database; beside
// to_csv of the same sheet.
void BM_ToXlsx(benchmark::State& state) {
    const Sheet& sheet =
        SheetOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!sheet.ok) {
        state.SkipWithError("the sheet could not be generated and converted");
        return;
    }
    const std::string output = Folder().File("out.xlsx");
    const XlsxOptions options;
    for (auto _ : state) {
        if (ConvertPdbToXlsx(sheet.pdb.c_str(), output.c_str(), nullptr, options) != kStatusOk) {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(sheet.pdbSize) * state.iterations());
    state.counters["output_bytes"] = static_cast<double>(std::filesystem::file_size(output));
}
BENCHMARK(BM_ToXlsx)->Args({254, 254})->Unit(benchmark::kMillisecond);
#endif

}  // namespace
}  // namespace tabrel::bench

BENCHMARK_MAIN();

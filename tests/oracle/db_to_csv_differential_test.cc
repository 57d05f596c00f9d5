// The database-to-CSV conversion and the inspection against the reference of
// tests/oracle/db_to_csv_oracle.h, on the same inputs: the status, the exception, the CSV bytes
// (or their absence), the report and the inspection must agree exactly, as must the number of
// reads each makes of its input. Inputs, seeded so that every run sees the same ones:
//
// - databases laid out from random raw records: format versions 10 to 40, cells in and out of
//   order and range, texts with and without their NUL, lengths beyond the body or the text
//   buffer, bytes after the text, every kind of character a text can hold;
// - databases in the writer's own form, laid out by the independent builder of the tests;
// - the seed corpus of the database fuzz target and its findings;
// - the sheets of every shape the benchmarks use, converted from the benchmark's generator;
// - each of these damaged: cut at many lengths, bytes flipped, the record count and record
//   offsets changed, bytes added at the end;
// - a sample of them read from a FIFO, where the reader learns the input's length only at its
//   end.
//
// Every input is converted with several pairs of separators (odd ones among them, such as a
// quotation mark as list separator) and as cells alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/sheet_generator.h"
#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#include "engine/sheet_db_info.h"
#include "platform/file_faults.h"
#include "tests/oracle/db_to_csv_oracle.h"
#include "tests/sheet_db_check.h"
#include "tests/temp_dir.h"
#ifndef _WIN32
#include "tests/fifo.h"
#endif

namespace tabrel {
namespace {

namespace fs = std::filesystem;
using testing::CheckedCell;
using testing::CheckedEntry;
using testing::CheckedSheetDb;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

using Rng = std::mt19937;
constexpr uint32_t kSeed = 20261222;
constexpr int kRawDatabases = 400;
constexpr int kWriterDatabases = 120;
constexpr int kDamagesPerDatabase = 5;
// Every how many inputs one is read from a FIFO as well.
constexpr size_t kFifoEvery = 5;

const std::vector<Separators> kSeparatorPairs = {{',', '.'}, {';', ','},  {'\t', '.'}, {'.', ','},
                                                 {',', ','}, {'"', '\n'}, {'x', '.'}};

int Uniform(Rng& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}
bool Chance(Rng& rng, int percent) {
    return Uniform(rng, 1, 100) <= percent;
}
int32_t AnyInt32(Rng& rng) {
    // Where the number of digits changes, and the ends of the range.
    static const int32_t kEdges[] = {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, -9, -10, -10000};
    switch (Uniform(rng, 0, 7)) {
        case 7:
            return kEdges[Uniform(rng, 0, static_cast<int>(std::size(kEdges)) - 1)];
        case 0:
            return INT32_MIN;
        case 1:
            return INT32_MAX;
        case 2:
            return -1;
        case 3:
            return kDefaultCellAttribute;
        case 4:
            return Uniform(rng, -300, 300);
        default:
            return static_cast<int32_t>(rng());
    }
}

void PutBigEndian(std::string& out, size_t at, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out[at + i] = static_cast<char>(value >> (8 * (width - 1 - i)));
    }
}
std::string BigEndian(uint32_t value, size_t width) {
    std::string bytes(width, '\0');
    PutBigEndian(bytes, 0, value, width);
    return bytes;
}
std::string LittleEndian32(int32_t value) {
    std::string bytes(4, '\0');
    for (size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    }
    return bytes;
}
std::string RandomBytes(Rng& rng, size_t n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(Uniform(rng, 0, 255));
    }
    return bytes;
}

// A cell text: mostly short, with the characters that the writer maps, doubles or breaks.
std::string RandomText(Rng& rng) {
    size_t length = 0;
    switch (Uniform(rng, 0, 19)) {
        case 0:
            length = 0;
            break;
        case 1:
            length = static_cast<size_t>(Uniform(rng, 100, 4095));
            break;
        case 2:
            return std::string(static_cast<size_t>(Uniform(rng, 1, 4095)), '"');
        default:
            length = static_cast<size_t>(Uniform(rng, 1, 30));
    }
    static const std::string kSpecial = ",.\"\n\r;\t=/0 x";
    std::string text;
    while (text.size() < length) {
        switch (Uniform(rng, 0, 9)) {
            case 0:
            case 1:
            case 2:
                text.push_back(kSpecial[static_cast<size_t>(
                    Uniform(rng, 0, static_cast<int>(kSpecial.size()) - 1))]);
                break;
            case 3:
                text.push_back(static_cast<char>(Uniform(rng, 0x80, 0xFF)));
                break;
            default:
                text.push_back(static_cast<char>(Uniform(rng, 0x20, 0x7E)));
        }
    }
    return text;
}

// Lays out a database from raw record bodies (each with its 2-byte address in front), with a
// record list that describes them as they lie.
std::string LayOut(const std::string& name, const std::vector<std::string>& records) {
    std::string header(kHeaderSize, '\0');
    std::copy(name.begin(),
              name.begin() + static_cast<ptrdiff_t>(std::min(name.size(), size_t{31})),
              header.begin());
    header.replace(kHeaderTypeOffset, 4, "Data");
    header.replace(kHeaderCreatorOffset, 4, "TbRl");
    PutBigEndian(header, kHeaderRecordCountOffset, static_cast<uint32_t>(records.size()), 2);
    std::string list;
    uint32_t offset = static_cast<uint32_t>(kHeaderSize + kRecordEntrySize * records.size() + 2);
    for (const std::string& record : records) {
        list += BigEndian(offset, 4) + std::string(4, '\0');
        offset += static_cast<uint32_t>(record.size());
    }
    std::string file = header + list + std::string(2, '\0');
    for (const std::string& record : records) {
        file += record;
    }
    return file;
}

// A database from random raw records, which the reader may accept or refuse anywhere.
std::string RandomRawDatabase(Rng& rng) {
    int version = Chance(rng, 70)   ? 30
                  : Chance(rng, 50) ? Uniform(rng, 20, 29)
                  : Chance(rng, 70) ? Uniform(rng, 10, 19)
                                    : Uniform(rng, 0, 60);
    bool attributes = version >= kVersionWithAttributes;
    std::vector<std::string> records;

    size_t sheetSize = version >= 30 ? 52 : version >= 20 ? 20 : 18;
    std::string sheet =
        BigEndian(static_cast<uint32_t>(version), 2) + RandomBytes(rng, sheetSize - 2);
    if (Chance(rng, 5)) {
        sheet.resize(static_cast<size_t>(Uniform(rng, 2, 60)), 'S');
    }
    records.push_back(std::string("\0\0", 2) + sheet);

    std::string record1;
    for (int i = 0, n = Chance(rng, 30) ? 0 : Uniform(rng, 1, Chance(rng, 90) ? 8 : 254); i < n;
         ++i) {
        record1.push_back(static_cast<char>(Uniform(rng, 0, 255)));
        record1.push_back(static_cast<char>(Uniform(rng, 0, 255)));
    }
    if (Chance(rng, 3)) {
        record1.push_back('1');  // odd
    }
    records.push_back(std::string("\0\1", 2) + record1);

    size_t entry = attributes ? kRecord2EntrySize : kRecord2EntrySizeBefore20;
    std::string record2;
    for (int i = 0, n = Chance(rng, 30) ? 0 : Uniform(rng, 1, Chance(rng, 90) ? 8 : 254); i < n;
         ++i) {
        record2 += RandomBytes(rng, entry);
        record2[record2.size() - entry] = static_cast<char>(Uniform(rng, 0, 255));
        if (attributes && Chance(rng, 50)) {
            record2.replace(record2.size() - 4, 4, LittleEndian32(AnyInt32(rng)));
        }
    }
    if (Chance(rng, 3)) {
        record2.push_back('2');
    }
    records.push_back(std::string("\1\0", 2) + record2);

    int cells = 0;
    switch (Uniform(rng, 0, 9)) {
        case 0:
            cells = 0;
            break;
        case 1:
            cells = Uniform(rng, 300, 3000);
            break;
        default:
            cells = Uniform(rng, 1, 60);
    }
    int row = 1;
    int column = 0;
    for (int i = 0; i < cells; ++i) {
        // Mostly in row-major order, now and then a repeat, a step back or a position out of
        // range.
        if (Chance(rng, 85)) {
            if (++column > 254 || Chance(rng, 10)) {
                column = Uniform(rng, 1, 20);
                row = std::min(254, row + Uniform(rng, 1, 3));
            }
        } else if (Chance(rng, 50)) {
            column = std::max(1, column - Uniform(rng, 0, 3));
            row = std::max(1, row - Uniform(rng, 0, 2));
        } else if (Chance(rng, 30)) {
            row = Uniform(rng, 0, 255);
            column = Uniform(rng, 0, 255);
        } else {
            column = Uniform(rng, 1, 254);
        }
        std::string text = RandomText(rng);
        size_t length = text.size() + 1;
        std::string stored = text + '\0';
        switch (Uniform(rng, 0, 29)) {
            case 0:  // no NUL within its length
                stored = text;
                length = text.size();
                break;
            case 1:  // a NUL inside the text
                if (!text.empty()) {
                    stored[static_cast<size_t>(
                        Uniform(rng, 0, static_cast<int>(text.size()) - 1))] = '\0';
                }
                break;
            case 2:  // a length beyond the body
                length += static_cast<size_t>(Uniform(rng, 1, 5));
                break;
            case 3:  // a length beyond the text buffer
                length = static_cast<size_t>(Uniform(rng, 4097, 65535));
                break;
            case 4:  // bytes after the text
                stored += RandomBytes(
                    rng, static_cast<size_t>(Uniform(rng, 1, Chance(rng, 80) ? 9 : 5000)));
                break;
            default:
                break;
        }
        std::string header;
        if (attributes) {
            header = LittleEndian32(AnyInt32(rng)) +
                     (Chance(rng, 90) ? std::string(8, '\0') : RandomBytes(rng, 8));
        } else {
            header = RandomBytes(rng, 6);
        }
        header += BigEndian(static_cast<uint32_t>(length), 2);
        std::string record;
        record.push_back(static_cast<char>(row));
        record.push_back(static_cast<char>(column));
        record += header + stored;
        if (Chance(rng, 1)) {
            record.resize(static_cast<size_t>(Uniform(rng, 0, static_cast<int>(record.size()))));
        }
        records.push_back(record);
    }
    return LayOut(RandomText(rng), records);
}

// A database in the writer's own form, laid out by the tests' builder.
std::string RandomWriterDatabase(Rng& rng) {
    CheckedSheetDb db;
    db.name = "Sheet";
    db.sheetBody = {0x00, 0x1E};
    for (size_t i = 2; i < db.sheetBody.size(); ++i) {
        db.sheetBody[i] = static_cast<uint8_t>(Uniform(rng, 0, 255));
    }
    db.sheetBody[3] &= static_cast<uint8_t>(~0x08);
    db.sheetBody[16] = 0;
    db.sheetBody[17] = 1;
    db.sheetBody[18] = 0;
    db.sheetBody[19] = 1;
    for (int index = 1; index <= 254; ++index) {
        if (Chance(rng, 10)) {
            db.record1.push_back(
                {static_cast<uint8_t>(index), static_cast<int8_t>(Uniform(rng, -128, 127))});
        }
        if (Chance(rng, 10)) {
            db.record2.push_back({static_cast<uint8_t>(index), AnyInt32(rng)});
        }
    }
    int rows = Uniform(rng, 0, Chance(rng, 20) ? 254 : 12);
    int columns = Uniform(rng, 1, Chance(rng, 20) ? 254 : 12);
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            if (Chance(rng, 60)) {
                std::string text = RandomText(rng);
                text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
                int32_t attribute = Chance(rng, 80) ? kDefaultCellAttribute : AnyInt32(rng);
                db.cells.push_back({static_cast<uint8_t>(row), static_cast<uint8_t>(column),
                                    attribute, text.substr(0, 200)});
            }
        }
    }
    return testing::BuildSheetDb(db);
}

// Damaged copies of a database.
std::vector<std::string> Damaged(Rng& rng, const std::string& bytes, int count) {
    std::vector<std::string> damaged;
    for (int i = 0; i < count; ++i) {
        std::string copy = bytes;
        size_t size = copy.size();
        switch (Uniform(rng, 0, 6)) {
            case 0:  // cut
                copy.resize(static_cast<size_t>(Uniform(rng, 0, static_cast<int>(size))));
                break;
            case 1:  // bytes flipped
                for (int n = Uniform(rng, 1, 4); n > 0 && size > 0; --n) {
                    copy[static_cast<size_t>(Uniform(rng, 0, static_cast<int>(size) - 1))] ^=
                        static_cast<char>(1 << Uniform(rng, 0, 7));
                }
                break;
            case 2:  // another record count
                if (size >= kHeaderSize) {
                    uint32_t recordCount = (uint32_t{static_cast<uint8_t>(copy[76])} << 8) |
                                           static_cast<uint8_t>(copy[77]);
                    uint32_t changed =
                        Chance(rng, 50) ? recordCount + static_cast<uint32_t>(Uniform(rng, -3, 3))
                                        : static_cast<uint32_t>(Uniform(rng, 0, 65535));
                    PutBigEndian(copy, 76, changed & 0xFFFF, 2);
                }
                break;
            case 3:  // another record offset
                if (size >= kHeaderSize + kRecordEntrySize) {
                    size_t entries = (size - kHeaderSize) / kRecordEntrySize;
                    size_t at =
                        kHeaderSize +
                        kRecordEntrySize *
                            static_cast<size_t>(Uniform(
                                rng, 0, static_cast<int>(std::min<size_t>(entries, 70000)) - 1));
                    uint32_t offset = 0;
                    for (size_t k = 0; k < 4; ++k) {
                        offset = (offset << 8) | static_cast<uint8_t>(copy[at + k]);
                    }
                    offset = Chance(rng, 60) ? offset + static_cast<uint32_t>(Uniform(rng, -20, 20))
                                             : static_cast<uint32_t>(rng());
                    PutBigEndian(copy, at, offset, 4);
                }
                break;
            case 4:  // bytes added at the end
                copy += RandomBytes(
                    rng, static_cast<size_t>(Uniform(rng, 1, Chance(rng, 80) ? 20 : 70000)));
                break;
            case 5:  // a byte of a cell record's length or address set anew
                if (size > 0) {
                    size_t from = std::min(size - 1, kHeaderSize + 8 * 3 + 60);
                    copy[static_cast<size_t>(
                        Uniform(rng, static_cast<int>(from), static_cast<int>(size) - 1))] =
                        static_cast<char>(Chance(rng, 50) ? 0 : Uniform(rng, 0, 255));
                }
                break;
            default:  // cut at the end of a cell's header or text: a few bytes off the end
                copy.resize(size - std::min(size, static_cast<size_t>(Uniform(rng, 1, 40))));
                break;
        }
        damaged.push_back(copy);
    }
    return damaged;
}

// What one conversion gave.
struct Conversion {
    ConvStatus status = kStatusOk;
    std::string error;  // the FileError's text, when one was thrown
    std::optional<std::string> csv;
    size_t cells = 0;
    int rows = 0;
    int columns = 0;
    std::string failureReason;
    uint64_t reads = 0;
};

using Convert = std::function<ConvStatus(const char*, const char*, const Separators&,
                                         ConversionReport*, CsvContent)>;
using Inspect = std::function<ConvStatus(const char*, SheetDbInfo&)>;

// The input at path as a file, or a FIFO fed with bytes for each reading.
class Source {
public:
    Source(const TempDir& dir, const std::string& bytes, bool fifo)
        : m_dir(dir), m_bytes(bytes), m_fifo(fifo) {
        if (!fifo) {
            WriteFileBytes(dir.File("in.pdb"), bytes);
        }
    }
    template <typename Use>
    void Read(Use use) const {
#ifndef _WIN32
        if (m_fifo) {
            const std::string path = m_dir.File("in.fifo");
            {
                testing::FifoFeeder feeder(path, m_bytes);
                use(feeder.path());
            }
            fs::remove(path);
            return;
        }
#endif
        use(m_dir.File("in.pdb"));
    }

private:
    const TempDir& m_dir;
    const std::string& m_bytes;
    bool m_fifo;
};

Conversion RunConversion(const Convert& convert, const TempDir& dir, const Source& source,
                         const Separators& separators, CsvContent content) {
    Conversion result;
    const std::string csv = dir.File("out.csv");
    std::error_code ignored;
    fs::remove(csv, ignored);
    source.Read([&](const std::string& path) {
        FileFaultPlan plan;
        ScopedFileFaults faults(plan);
        ConversionReport report;
        try {
            result.status = convert(path.c_str(), csv.c_str(), separators, &report, content);
        } catch (const FileError& error) {
            result.error = error.what();
        }
        result.cells = report.cells;
        result.rows = report.rows;
        result.columns = report.columns;
        result.failureReason = report.failureReason;
        result.reads = plan.reads;
    });
    if (fs::exists(csv, ignored)) {
        result.csv = ReadFileBytes(csv);
    }
    return result;
}

std::string Describe(const SheetDbInfo& info, ConvStatus status) {
    std::string text = "status " + std::to_string(StatusNumber(status)) + " size " +
                       std::to_string(info.fileSize) + " name " + info.name + " type " + info.type +
                       " creator " + info.creator + " records " + std::to_string(info.recordCount) +
                       " version " + (info.version ? std::to_string(*info.version) : "-") +
                       " head " + std::to_string(info.headRead) + " cells " +
                       std::to_string(info.cells) + " rows " + std::to_string(info.rows) +
                       " columns " + std::to_string(info.columns) + " problem " +
                       std::to_string(StatusNumber(info.problem)) + " at " +
                       (info.problemRecord ? std::to_string(*info.problemRecord) : "-");
    for (int32_t n : info.sheetNumbers) {
        text += " " + std::to_string(n);
    }
    for (int32_t n : info.extraValues) {
        text += " " + std::to_string(n);
    }
    for (const auto* entries : {&info.record1, &info.record2}) {
        text += " |";
        for (const SheetEntry& e : *entries) {
            text += " " + std::to_string(e.index) + ":" + std::to_string(e.value);
        }
    }
    text += " |";
    for (const auto& [attribute, count] : info.attributes) {
        text += " " + std::to_string(attribute) + "x" + std::to_string(count);
    }
    return text;
}

std::string RunInspection(const Inspect& inspect, const Source& source) {
    std::string text;
    source.Read([&](const std::string& path) {
        SheetDbInfo info;
        try {
            ConvStatus status = inspect(path.c_str(), info);
            text = Describe(info, status);
        } catch (const FileError& error) {
            text = std::string("error ") + error.what();
        }
    });
    return text;
}

class DbToCsvDifferentialTest : public ::testing::Test {
protected:
    // Converts and inspects bytes both ways and expects the same of each; separators and
    // content take turns by the input's number.
    void ExpectSame(const std::string& bytes, const std::string& what) {
        size_t n = m_inputs++;
        const Separators& whole = kSeparatorPairs[n % kSeparatorPairs.size()];
        const Separators& cells =
            kSeparatorPairs[(n / kSeparatorPairs.size() + n + 1) % kSeparatorPairs.size()];
        std::vector<bool> ways = {false};
#ifndef _WIN32
        if (n % kFifoEvery == 0) {
            ways.push_back(true);
        }
#endif
        for (bool fromFifo : ways) {
            Source source(m_dir, bytes, fromFifo);
            for (auto [separators, content] : {std::pair{whole, CsvContent::kWholeSheet},
                                               std::pair{cells, CsvContent::kCellsOnly}}) {
                Conversion reference =
                    RunConversion(oracle::ConvertPdbToCsv, m_dir, source, separators, content);
                Conversion converted =
                    RunConversion(tabrel::ConvertPdbToCsv, m_dir, source, separators, content);
                std::string context = what + (fromFifo ? " from a FIFO" : "") + " separators '" +
                                      separators.list + "' '" + separators.decimal + "'" +
                                      (content == CsvContent::kCellsOnly ? " cells only" : "");
                ASSERT_EQ(converted.status, reference.status) << context;
                ASSERT_EQ(converted.error, reference.error) << context;
                ASSERT_EQ(converted.csv.has_value(), reference.csv.has_value()) << context;
                if (reference.csv) {
                    ASSERT_TRUE(*converted.csv == *reference.csv)
                        << context << ": CSV differs at byte "
                        << std::mismatch(converted.csv->begin(), converted.csv->end(),
                                         reference.csv->begin(), reference.csv->end())
                                   .first -
                               converted.csv->begin();
                }
                ASSERT_EQ(converted.cells, reference.cells) << context;
                ASSERT_EQ(converted.rows, reference.rows) << context;
                ASSERT_EQ(converted.columns, reference.columns) << context;
                ASSERT_EQ(converted.failureReason, reference.failureReason) << context;
                ASSERT_EQ(converted.reads, reference.reads) << context;
                ++m_statuses[reference.status];
            }
            ASSERT_EQ(RunInspection(InspectSheetDb, source),
                      RunInspection(oracle::InspectSheetDb, source))
                << what << (fromFifo ? " from a FIFO" : "");
        }
    }

    // Every status both sides returned at least once, so that the inputs reach the checks.
    void ExpectStatusesSeen(std::initializer_list<ConvStatus> statuses) {
        for (ConvStatus status : statuses) {
            EXPECT_GT(m_statuses[status], 0u) << "no input gave status " << status;
        }
    }

    TempDir m_dir{fs::is_directory("/dev/shm") ? "/dev/shm" : "", "tabrel-differential"};
    size_t m_inputs = 0;
    std::map<ConvStatus, size_t> m_statuses;
};

TEST_F(DbToCsvDifferentialTest, RandomRawDatabasesAndTheirDamagedCopies) {
    Rng rng(kSeed);
    for (int i = 0; i < kRawDatabases; ++i) {
        std::string bytes = RandomRawDatabase(rng);
        std::string what = "raw database " + std::to_string(i);
        ASSERT_NO_FATAL_FAILURE(ExpectSame(bytes, what));
        int k = 0;
        for (const std::string& damaged : Damaged(rng, bytes, kDamagesPerDatabase)) {
            ASSERT_NO_FATAL_FAILURE(ExpectSame(damaged, what + " damage " + std::to_string(k++)));
        }
    }
    ExpectStatusesSeen({kStatusOk, kStatusNotTbRl, kStatusBadRecordList, kStatusBadRecord1,
                        kStatusBadRecord2, kStatusBadCellRecord, kStatusObsolete});
}

TEST_F(DbToCsvDifferentialTest, WriterFormDatabasesAndTheirDamagedCopies) {
    Rng rng(kSeed + 1);
    for (int i = 0; i < kWriterDatabases; ++i) {
        std::string bytes = RandomWriterDatabase(rng);
        std::string what = "writer-form database " + std::to_string(i);
        ASSERT_NO_FATAL_FAILURE(ExpectSame(bytes, what));
        int k = 0;
        for (const std::string& damaged : Damaged(rng, bytes, kDamagesPerDatabase)) {
            ASSERT_NO_FATAL_FAILURE(ExpectSame(damaged, what + " damage " + std::to_string(k++)));
        }
    }
    ExpectStatusesSeen({kStatusOk, kStatusBadRecordList, kStatusBadCellRecord});
}

// Records with bytes after their texts, many times the input's buffer in all, so that skipping
// them reads the input on while a text has just been taken; and a large addition after the last
// record, also from a FIFO.
TEST_F(DbToCsvDifferentialTest, BytesAfterTextsAcrossTheInputsBuffer) {
    Rng rng(kSeed + 4);
    for (int i = 0; i < 40; ++i) {
        std::vector<std::string> records = {std::string("\0\0\0\x1e", 4) + std::string(50, '\0'),
                                            std::string("\0\1", 2), std::string("\1\0", 2)};
        for (int cell = 1; cell <= 30; ++cell) {
            std::string text = RandomText(rng).substr(0, 200);
            std::string record = {static_cast<char>(1 + cell / 10),
                                  static_cast<char>(1 + cell % 10)};
            record += LittleEndian32(AnyInt32(rng)) + std::string(8, '\0') +
                      BigEndian(static_cast<uint32_t>(text.size() + 1), 2) + text + '\0';
            record += RandomBytes(
                rng, static_cast<size_t>(Uniform(rng, 0, Chance(rng, 50) ? 300 : 20000)));
            records.push_back(record);
        }
        std::string bytes = LayOut("Sheet", records);
        ASSERT_NO_FATAL_FAILURE(ExpectSame(bytes, "bytes after texts " + std::to_string(i)));
        bytes += std::string(static_cast<size_t>(Uniform(rng, 60000, 140000)), '\x01');
        ASSERT_NO_FATAL_FAILURE(
            ExpectSame(bytes, "bytes after texts and the file " + std::to_string(i)));
    }
}

// Texts of every length up to 40 with their first NUL at every place or none, between bytes
// next to zero (0x01), at the sign bit (0x7F, 0x80) and all ones, in both cell headers.
TEST_F(DbToCsvDifferentialTest, TextsEndAtTheirFirstNulWhateverTheirLength) {
    const std::string fillers =
        "\x01\x7f\x80\xff"
        "a\x01";
    for (int version : {30, 15}) {
        std::vector<std::string> records = {std::string("\0\0", 2) +
                                                BigEndian(static_cast<uint32_t>(version), 2) +
                                                std::string(version >= 30 ? 50 : 16, '\0'),
                                            std::string("\0\1", 2), std::string("\1\0", 2)};
        int cell = 0;
        for (size_t length = 0; length <= 40; ++length) {
            for (size_t nul = 0; nul <= length; ++nul) {
                std::string text;
                for (size_t i = 0; i < length; ++i) {
                    text.push_back(i == nul ? '\0' : fillers[(i + nul + length) % fillers.size()]);
                }
                std::string record = {static_cast<char>(1 + cell / 254),
                                      static_cast<char>(1 + cell % 254)};
                record += version >= 30 ? LittleEndian32(cell) + std::string(8, '\0')
                                        : std::string(6, '\0');
                record += BigEndian(static_cast<uint32_t>(length), 2) + text;
                records.push_back(record);
                ++cell;
            }
        }
        // The empty text of length 0 has nothing after its header; give its record a byte so
        // that it passes the size rule, as all others do.
        records[3] += 'x';
        ASSERT_NO_FATAL_FAILURE(
            ExpectSame(LayOut("Sheet", records), "version " + std::to_string(version)));
        ASSERT_NO_FATAL_FAILURE(
            ExpectSame(LayOut("Sheet", records), "version " + std::to_string(version)));
    }
}

// The writer driven directly, as a caller may: texts far longer than a database holds (many
// times the file's buffer, so written in pieces), separators and line ends in long runs, rows
// that go back, attributes given with the cells or in a grid, every fixed line. Both writers
// must write the same bytes.
template <typename Writer>
std::string WrittenBy(const TempDir& dir, const Separators& separators, uint32_t seed,
                      bool keptAttributes) {
    const std::string path = dir.File("writer.csv");
    Rng rng(seed);
    {
        ReplacementFile out;
        EXPECT_TRUE(out.Create(path.c_str()));
        Writer writer(out, separators);
        AttributeGrid attributes(kNoAttribute);
        int lastRow = 0;
        // Every fourth seed writes a table of cells alone, as wide as a second generator says;
        // the first one's draws stay as they are.
        Rng tableRng(seed + 1000);
        const int tableWidth = seed % 4 == 3 ? Uniform(tableRng, 1, 254) : 0;
        writer.SetTableWidth(tableWidth);
        for (int i = 0, n = Uniform(rng, 0, 300); i < n; ++i) {
            int row = Chance(rng, 80) ? std::min(254, lastRow + Uniform(rng, 0, 2))
                                      : Uniform(rng, 1, 254);
            row = std::max(row, 1);
            int column = Uniform(rng, 1, 254);
            if (tableWidth != 0) {
                column = std::min(column, tableWidth);
            }
            std::string text = RandomText(rng);
            if (Chance(rng, 3)) {
                text = std::string(static_cast<size_t>(Uniform(rng, 20000, 70000)), '"');
                text +=
                    RandomText(rng) + std::string(static_cast<size_t>(Uniform(rng, 1, 70000)), 'y');
            }
            int32_t attribute = AnyInt32(rng);
            if constexpr (std::is_same_v<Writer, SheetCsvWriter>) {
                if (keptAttributes) {
                    writer.WriteCell(row, column, text, attribute);
                } else {
                    writer.WriteCell(row, column, text);
                }
            } else {
                writer.WriteCell(row, column, text);
            }
            attributes.at(row, column) = attribute;
            lastRow = row;
        }
        if (Chance(rng, 20) || tableWidth != 0) {
            writer.EndLastCellLine();
        } else {
            std::vector<SheetEntry> entries;
            for (int k = 0, n = Uniform(rng, 0, 20); k < n; ++k) {
                entries.push_back({static_cast<uint8_t>(Uniform(rng, 0, 255)), AnyInt32(rng)});
            }
            writer.FinishCellLines();
            writer.WriteRecord2Line(entries);
            writer.WriteSheetLine(AnyInt32(rng), AnyInt32(rng), AnyInt32(rng));
            writer.WriteRecord1Line(entries);
            if constexpr (std::is_same_v<Writer, SheetCsvWriter>) {
                if (keptAttributes) {
                    writer.WriteAttributeLines(lastRow);
                } else {
                    writer.WriteAttributeLines(attributes, lastRow);
                }
            } else {
                writer.WriteAttributeLines(attributes, lastRow);
            }
        }
        out.Commit();
    }
    return ReadFileBytes(path);
}

TEST_F(DbToCsvDifferentialTest, WriterDrivenDirectly) {
    for (uint32_t seed = 0; seed < 40; ++seed) {
        const Separators& separators = kSeparatorPairs[seed % kSeparatorPairs.size()];
        std::string reference = WrittenBy<oracle::SheetCsvWriter>(m_dir, separators, seed, false);
        ASSERT_TRUE(WrittenBy<SheetCsvWriter>(m_dir, separators, seed, false) == reference)
            << "seed " << seed;
        ASSERT_TRUE(WrittenBy<SheetCsvWriter>(m_dir, separators, seed, true) == reference)
            << "seed " << seed << ", attributes kept with the cells";
    }
}

TEST_F(DbToCsvDifferentialTest, FuzzCorpusEveryCutAndDamagedCopies) {
    std::vector<fs::path> paths;
    for (fs::path folder :
         {fs::path(TABREL_FUZZ_CORPUS_DIR), fs::path(TABREL_TEST_DATA_DIR) / "fuzz" / "sheet_db"}) {
        if (fs::is_directory(folder)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                paths.push_back(entry.path());
            }
        }
    }
    std::sort(paths.begin(), paths.end());
    ASSERT_GE(paths.size(), 3u);
    Rng rng(kSeed + 2);
    for (const fs::path& path : paths) {
        std::string bytes = ReadFileBytes(path.string());
        ASSERT_NO_FATAL_FAILURE(ExpectSame(bytes, path.string()));
        // Every cut of the small seeds, so that each field in turn is where the file ends.
        for (size_t cut = 0; cut < bytes.size() && cut < 600; ++cut) {
            ASSERT_NO_FATAL_FAILURE(
                ExpectSame(bytes.substr(0, cut), path.string() + " cut " + std::to_string(cut)));
        }
        int k = 0;
        for (const std::string& damaged : Damaged(rng, bytes, 40)) {
            ASSERT_NO_FATAL_FAILURE(
                ExpectSame(damaged, path.string() + " damage " + std::to_string(k++)));
        }
    }
}

TEST_F(DbToCsvDifferentialTest, EveryBenchmarkShape) {
    const std::vector<std::pair<int, int>> shapes = {{64, 64},   {127, 127}, {254, 254}, {254, 64},
                                                     {254, 127}, {64, 254},  {127, 254}};
    Rng rng(kSeed + 3);
    for (auto [rows, columns] : shapes) {
        std::string what = std::to_string(rows) + "x" + std::to_string(columns);
        const std::string csv = m_dir.File("shape.csv");
        const std::string pdb = m_dir.File("shape.pdb");
        ASSERT_TRUE(bench::WriteSheetCsv(bench::SheetShape{rows, columns, 1}, csv));
        ASSERT_EQ(ConvertCsvToPdb(csv.c_str(), pdb.c_str(), Separators{',', '.'}), kStatusOk)
            << what;
        std::string bytes = ReadFileBytes(pdb);
        // The sheet itself with every pair of separators (and as many for the cells alone),
        // then damaged copies.
        for (size_t k = 0; k < kSeparatorPairs.size(); ++k) {
            ASSERT_NO_FATAL_FAILURE(ExpectSame(bytes, what));
        }
        int k = 0;
        for (const std::string& damaged : Damaged(rng, bytes, 3)) {
            ASSERT_NO_FATAL_FAILURE(ExpectSame(damaged, what + " damage " + std::to_string(k++)));
        }
    }
}

}  // namespace
}  // namespace tabrel

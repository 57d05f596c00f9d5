// The one-pass CSV scanner against the reader, tokenizer and conversion it replaced
// (tests/oracle/csv_reader_oracle.h): on random lines made of the bytes that matter, on filled
// sheets with quotation marks deleted and added, on the fuzz seeds and mutations of them, and
// on lines at the length limit, both must give the same status, report, database bytes and
// lines. The benchmark's sheet shapes are compared in bench/ (sheet_shapes_differential_test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/oracle/csv_differential.h"
#include "tests/sheets.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using Rng = std::mt19937;

int Uniform(Rng& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}
bool Chance(Rng& rng, int percent) {
    return Uniform(rng, 1, 100) <= percent;
}
template <class T>
const T& Pick(Rng& rng, const std::vector<T>& from) {
    return from[static_cast<size_t>(Uniform(rng, 0, static_cast<int>(from.size()) - 1))];
}

// The separators of the regional settings and of the options, and some that only the engine's
// callers could pass: a quotation mark, line ends and NUL as list separator.
const std::vector<Separators>& CommonSeparators() {
    static const std::vector<Separators> kSeparators = {{',', '.'}, {';', ','}, {'\t', '.'},
                                                        {'.', ','}, {',', ','}, {' ', '='}};
    return kSeparators;
}
const std::vector<Separators>& OddSeparators() {
    static const std::vector<Separators> kSeparators = {{'"', '.'},  {'\r', '.'}, {'\n', ','},
                                                        {'\0', '.'}, {'=', '/'},  {'0', '.'}};
    return kSeparators;
}
Separators AnySeparators(Rng& rng) {
    return Chance(rng, 85) ? Pick(rng, CommonSeparators()) : Pick(rng, OddSeparators());
}

// Pieces of lines: the bytes the reader treats apart (separators, quotation marks, line ends,
// NUL), coded numbers in their variants, and plain text.
const std::vector<std::string>& Pieces() {
    static const std::vector<std::string> kPieces = {"a",
                                                     "xyz",
                                                     ",",
                                                     ";",
                                                     "\t",
                                                     "\"",
                                                     "\"\"",
                                                     "\"q\"",
                                                     "\"a,b\"",
                                                     "\"x\"\"y\"",
                                                     "\r\n",
                                                     "\n",
                                                     "\r",
                                                     std::string(1, '\0'),
                                                     "=5/0",
                                                     "=-12/0",
                                                     " =+7/0",
                                                     "=x/0",
                                                     "=/0",
                                                     "=99999999999/0",
                                                     "1,5",
                                                     "1.5",
                                                     " ",
                                                     "\"\r\n\"",
                                                     "\"a\nb\"",
                                                     "\"a\r\nb\"c",
                                                     "\xe9\xff",
                                                     "\"\"\"\"",
                                                     "=3840/0,",
                                                     ",,,,",
                                                     "\"a\"b",
                                                     "b\"c",
                                                     "\"\n",
                                                     "\"\r",
                                                     "=",
                                                     "/0",
                                                     "0",
                                                     "\"=1/0\"",
                                                     "\"\"\"\r\n\"",
                                                     std::string(40, 'w')};
    return kPieces;
}

std::string RandomLine(Rng& rng) {
    std::string line;
    int pieces = Chance(rng, 10) ? Uniform(rng, 30, 300) : Uniform(rng, 0, 12);
    for (int i = 0; i < pieces; ++i) {
        line += Pick(rng, Pieces());
    }
    return line;
}

const std::vector<std::string>& LineEnds() {
    static const std::vector<std::string> kEnds = {"\r\n", "\r\n", "\n", "\r"};
    return kEnds;
}

// A file of random lines; some long enough to reach the fixed lines and the lines after 512,
// with coded numbers where those lines expect them.
std::string RandomCsv(Rng& rng) {
    int lines = Chance(rng, 20) ? Uniform(rng, 250, 600) : Uniform(rng, 0, 8);
    std::string csv;
    for (int number = 1; number <= lines; ++number) {
        if (number > 254 && Chance(rng, 60)) {
            for (int field = Uniform(rng, 0, 20); field > 0; --field) {
                csv += Chance(rng, 80) ? "=" + std::to_string(Uniform(rng, -300, 5000)) + "/0"
                                       : Pick(rng, Pieces());
                csv += Chance(rng, 80) ? "," : ";";
            }
        } else if (lines < 250 || Chance(rng, 15)) {
            csv += RandomLine(rng);
        }
        if (number < lines || Chance(rng, 50)) {
            csv += Pick(rng, LineEnds());
        }
    }
    return csv;
}

// Damage of the kind a hand edit or a broken program leaves: a quotation mark deleted or
// added, a line end dropped or changed, a NUL or a separator put in.
std::string Damage(Rng& rng, std::string csv) {
    for (int changes = Uniform(rng, 1, 3); changes > 0 && !csv.empty(); --changes) {
        size_t at = static_cast<size_t>(Uniform(rng, 0, static_cast<int>(csv.size()) - 1));
        switch (Uniform(rng, 0, 5)) {
            case 0:
            case 1: {
                size_t quote = csv.find('"', at);
                if (quote != std::string::npos) {
                    csv.erase(quote, 1);
                }
                break;
            }
            case 2:
                csv.insert(at, 1, '"');
                break;
            case 3: {
                size_t end = csv.find_first_of("\r\n", at);
                if (end != std::string::npos) {
                    csv.erase(end, 1);
                }
                break;
            }
            case 4:
                csv.insert(at, 1, Chance(rng, 50) ? '\0' : '\r');
                break;
            default:
                csv.insert(at, Pick(rng, Pieces()));
        }
    }
    return csv;
}

class CsvReaderDifferentialTest : public ::testing::Test {
protected:
    void ExpectSame(const std::string& bytes, const Separators& separators,
                    const std::string& name) {
        std::string difference = oracle::CompareCsvReading(bytes, separators, m_dir.path());
        ++m_inputs;
        if (!difference.empty()) {
            ADD_FAILURE() << name << " (separators '" << separators.list << "' '"
                          << separators.decimal << "', " << bytes.size()
                          << " bytes): " << difference;
            ++m_failures;
            if (const char* keep = std::getenv("TABREL_KEEP_DIFFERENCES")) {
                testing::WriteFileBytes(
                    std::string(keep) + "/difference-" + std::to_string(m_failures) + ".csv",
                    bytes);
            }
        }
    }
    // Stops a loop once inputs fail, so that a fault prints a few cases, not thousands.
    bool TooMany() const { return m_failures >= 5; }

    testing::TempDir m_dir;
    int m_inputs = 0;
    int m_failures = 0;
};

TEST_F(CsvReaderDifferentialTest, RandomLinesAndTheirDamage) {
    Rng rng(20261222);
    for (int i = 0; i < 2500 && !TooMany(); ++i) {
        std::string csv = RandomCsv(rng);
        ExpectSame(csv, AnySeparators(rng), "random " + std::to_string(i));
        ExpectSame(Damage(rng, csv), AnySeparators(rng), "damaged random " + std::to_string(i));
    }
}

// Sheets in the writer's form, with every quotation mark of the first lines deleted in turn
// and quotation marks added at random places.
TEST_F(CsvReaderDifferentialTest, FilledSheetsWithQuotationMarksDeletedAndAdded) {
    Rng rng(7);
    struct Shape {
        int rows, columns;
        size_t textLength;
    };
    for (const Shape& shape :
         {Shape{3, 5, 6}, Shape{12, 40, 10}, Shape{60, 254, 12}, Shape{254, 20, 4}}) {
        const std::string csv =
            testing::FilledSheetCsv(shape.rows, shape.columns, shape.textLength);
        const std::string name = std::to_string(shape.rows) + "x" + std::to_string(shape.columns);
        ExpectSame(csv, {',', '.'}, name);
        std::vector<size_t> quotes;
        for (size_t at = csv.find('"'); at != std::string::npos; at = csv.find('"', at + 1)) {
            quotes.push_back(at);
        }
        // Every mark of the first 60 in turn, then a sample of the rest.
        for (size_t k = 0; k < quotes.size() && !TooMany();
             k += k < 60 ? 1 : 1 + quotes.size() / 80) {
            std::string deleted = csv;
            deleted.erase(quotes[k], 1);
            ExpectSame(deleted, {',', '.'}, name + " without mark " + std::to_string(k));
        }
        for (int i = 0; i < 120 && !TooMany(); ++i) {
            std::string added = csv;
            added.insert(static_cast<size_t>(Uniform(rng, 0, static_cast<int>(csv.size()))), 1,
                         '"');
            ExpectSame(added, Chance(rng, 80) ? Separators{',', '.'} : AnySeparators(rng),
                       name + " with a mark added " + std::to_string(i));
            ExpectSame(Damage(rng, csv), {',', '.'}, name + " damaged " + std::to_string(i));
        }
    }
}

std::vector<std::string> SeedFiles() {
    namespace fs = std::filesystem;
    std::vector<std::string> seeds;
    for (const char* folder : {TABREL_CSV_CORPUS_DIR, TABREL_TEST_DATA_DIR "/fuzz/csv"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.is_regular_file()) {
                seeds.push_back(testing::ReadFileBytes(entry.path().string()));
            }
        }
    }
    return seeds;
}

TEST_F(CsvReaderDifferentialTest, FuzzSeedsAndMutationsOfThem) {
    const std::vector<std::string> seeds = SeedFiles();
    ASSERT_GE(seeds.size(), 6u);
    Rng rng(11);
    for (size_t s = 0; s < seeds.size() && !TooMany(); ++s) {
        for (const Separators& separators : CommonSeparators()) {
            ExpectSame(seeds[s], separators, "seed " + std::to_string(s));
        }
        for (int i = 0; i < 250 && !TooMany(); ++i) {
            std::string mutated = seeds[s];
            if (Chance(rng, 30) && seeds.size() > 1) {
                // Spliced with another seed.
                const std::string& other = Pick(rng, seeds);
                mutated = mutated.substr(0, mutated.size() / 2) + other.substr(other.size() / 2);
            }
            ExpectSame(Damage(rng, mutated), AnySeparators(rng),
                       "seed " + std::to_string(s) + " mutation " + std::to_string(i));
        }
    }
}

// Lines at the reader's limit, where a CR LF inside quotation marks counts one character and
// the fault depends on what the byte at the limit is and where it stands.
TEST_F(CsvReaderDifferentialTest, LinesAtTheLengthLimit) {
    const size_t max = kCsvMaxLineLength;
    const std::string x(max, 'x');
    // A quoted field of CR LF pairs: twice as many bytes as characters.
    const std::string breaks = "\"" + [&] {
        std::string b;
        for (size_t i = 0; i < max / 2 - 1; ++i) {
            b += "\r\n";
        }
        return b;
    }();
    const std::vector<std::string> cases = {
        x,
        x + "\r\nb",
        x + "x",
        x + ",",
        x + "\"",
        x + std::string(1, '\0'),
        "\"" + x,
        "\"" + x.substr(2) + "\"\r\n",
        "\"" + x.substr(2) + "\"\"",
        "\"" + x.substr(1) + "\"",
        "\"" + x.substr(1) + "\"x",
        breaks + "\"\r\nnext",
        breaks + "ab\"\r\n",
        breaks + "abc\"",
        breaks + "abc\",",
        breaks + "abc\"x",
        breaks + "abcd\"",
        breaks + std::string(max / 2, 'y') + "\"",
        breaks + std::string(max / 2 + 1, 'y') + "\"\r\n",
        breaks + std::string(max / 2 + 2, 'y') + "\",",
        breaks + std::string(max / 2, 'y') + "\"" + std::string(1, '\0'),
        std::string(1, '\0') + x,
        "a" + std::string(1, '\0') + x.substr(2) + "\r\n",
        std::string(300, '\n') + x + "\r\n" + x + "y",
        std::string(300, '\n') + "\"" + std::string(5000, 'q') + "\"\r\n",
        "\"" + std::string(kMaxCellTextLength, 'q') + "\"",
        "\"" + std::string(kMaxCellTextLength + 1, 'q') + "\"",
        "\"" + std::string(kMaxCellTextLength, 'q') + "\"\"\"",
        "a,\"" + std::string(kMaxCellTextLength, '"') + "\"",
        "\"" + x + "\"\r\n",
        "\"" + x.substr(2) + "\"\"y\"\r\n",
        "\"a" + std::string(1, '\0') + x,
        "\"p\r\nq\",\"a" + std::string(1, '\0') + x + "\"\r\n",
        "a,\"p\r\nq\",\"" + x + "\"",
    };
    for (size_t i = 0; i < cases.size() && !TooMany(); ++i) {
        ExpectSame(cases[i], {',', '.'}, "limit case " + std::to_string(i));
        ExpectSame("a\r\n" + cases[i], {';', ','}, "limit case on line 2 " + std::to_string(i));
    }
}

}  // namespace
}  // namespace tabrel

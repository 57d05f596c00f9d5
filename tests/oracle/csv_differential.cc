/*
 * Converts one CSV input twice, by the product and by the oracle, and turns each outcome into text
 * so that a plain string comparison finds any disagreement. CompareCsvReading drives it in three
 * stages: status and report, database bytes, then the line readers' output. A later stage runs
 * only when the earlier ones agree, so the text returned tells of the first stage that differs.
 */
#include "tests/oracle/csv_differential.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

#include "engine/csv_to_db.h"
#include "tests/oracle/csv_reader_oracle.h"

namespace tabrel::oracle {
namespace {

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of path, or "(none)" when there is no such file.
std::string BytesOrNone(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "(none)";
    }
    // The leading "=" keeps an empty file ("=") and a file that holds the text "(none)" apart from
    // a missing one.
    return "=" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Show(const CsvPlace& place) {
    return std::to_string(place.line) + ":" + std::to_string(place.field);
}

std::string Show(const CsvPlaces& places) {
    std::string text = std::to_string(places.count) + " [";
    for (const CsvPlace& place : places.first) {
        text += Show(place) + " ";
    }
    return text + "]";
}

// Every entry of a report, one per line, so that a difference shows which.
std::string Describe(ConvStatus status, const ConversionReport& r) {
    std::ostringstream out;
    out << "status " << status << "\ncells " << r.cells << " rows " << r.rows << " columns "
        << r.columns << "\nfailure " << Show(r.failure) << " reason '" << r.failureReason
        << "' open quote " << r.openQuoteLine << "\nstray quotes " << Show(r.strayQuotes)
        << "\ntext after quotes " << Show(r.textAfterQuotes) << "\nNUL cuts " << Show(r.nulCuts)
        << "\nspacer " << r.spacerLineUsed << "\nvalues " << r.valueFields << " '" << r.firstValue
        << "' " << Show(r.firstValuePlace) << " " << r.firstValueLine << "-" << r.lastValueLine
        << " roles " << r.valueRoles << "\ncoded " << r.codedFields << "\nskipped "
        << r.skippedFields << " " << r.firstSkippedLine << "-" << r.lastSkippedLine
        << "\nformula values " << r.formulaValueCount << "\n";
    for (const FormulaValue& value : r.formulaValues) {
        out << value.row << "," << value.column << " '" << value.value << "' '" << value.formula
            << "'\n";
    }
    return out.str();
}

// Everything a line reader gives for the file at path, one entry per line.
template <class Reader>
std::string ReadAllLines(const std::string& path, char separator) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        return "cannot open";
    }
    Reader reader(in, separator);
    std::string text;
    std::string line;
    for (;;) {
        auto result = reader.ReadLine(line);
        // The result goes in as its number, so both readers' Result enums must list their values
        // in the same order.
        text += std::to_string(static_cast<int>(result)) + "@" + std::to_string(reader.startLine());
        if (result == Reader::Result::kUnmatchedQuote) {
            return text + " quote " + std::to_string(reader.quoteLine());
        }
        if (result != Reader::Result::kLine) {
            return text;
        }
        text += " '" + line + "'\n";
    }
}

// The first line at which two descriptions differ, both ways.
std::string FirstDifference(const std::string& what, const std::string& product,
                            const std::string& oracle) {
    // When one text is the beginning of the other, the loop stops at the shorter one's length.
    size_t at = 0;
    while (at < product.size() && at < oracle.size() && product[at] == oracle[at]) {
        ++at;
    }
    // Up to 60 bytes before the difference give context, such as the label of the entry: a
    // difference at 200 shows bytes 140 to 299, one at 30 starts at 0. from never exceeds either
    // length, so substr cannot throw.
    size_t from = at > 60 ? at - 60 : 0;
    return what + " differs at byte " + std::to_string(at) + ": product '" +
           product.substr(from, 160) + "', oracle '" + oracle.substr(from, 160) + "'";
}

}  // namespace

std::string CompareCsvReading(std::string_view bytes, const Separators& separators,
                              const std::string& folder) {
    namespace fs = std::filesystem;
    const std::string input = folder + "/in.csv";
    const std::string productDir = folder + "/product";
    const std::string oracleDir = folder + "/oracle";
    std::error_code error;
    fs::create_directories(productDir, error);
    fs::create_directories(oracleDir, error);
    WriteBytes(input, bytes);
    // The same file name in two folders: the database name comes from it.
    const std::string productOut = productDir + "/Sheet.pdb";
    const std::string oracleOut = oracleDir + "/Sheet.pdb";
    // A database left by an earlier call must go first, or a conversion that fails before writing
    // would have the old file compared as its own.
    fs::remove(productOut, error);
    fs::remove(oracleOut, error);

    std::string difference;
    // Both reports start fresh on each call, because a conversion adds to the counts it finds in
    // its report.
    ConversionReport productReport;
    ConversionReport oracleReport;
    ConvStatus productStatus =
        tabrel::ConvertCsvToPdb(input.c_str(), productOut.c_str(), separators, &productReport);
    ConvStatus oracleStatus =
        oracle::ConvertCsvToPdb(input.c_str(), oracleOut.c_str(), separators, &oracleReport);
    std::string product = Describe(productStatus, productReport);
    std::string expected = Describe(oracleStatus, oracleReport);
    if (product != expected) {
        difference = FirstDifference("conversion", product, expected);
    } else if (BytesOrNone(productOut) != BytesOrNone(oracleOut)) {
        // The byte number counts the "=" in front, so byte 79 is offset 78 of the file; when just
        // one database exists, the texts differ at byte 0.
        difference = FirstDifference("database", BytesOrNone(productOut), BytesOrNone(oracleOut));
    } else {
        // Reached also when both conversions failed alike, since two missing databases compare
        // equal. The readers open the input again, so it must not be removed before this.
        std::string productLines = ReadAllLines<tabrel::CsvLineReader>(input, separators.list);
        std::string oracleLines = ReadAllLines<oracle::CsvLineReader>(input, separators.list);
        if (productLines != oracleLines) {
            difference = FirstDifference("lines", productLines, oracleLines);
        }
    }
    // The difference is kept in a variable rather than returned at once, so that these removals
    // follow every comparison.
    fs::remove(productOut, error);
    fs::remove(oracleOut, error);
    fs::remove(input, error);
    return difference;
}

}  // namespace tabrel::oracle

#include "engine/value_spelling.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tabrel {
namespace {

struct SpellingCase {
    std::string_view before;
    std::string_view now;
    bool same;
};

// What desktop spreadsheets make of texts they read as values, and edits that only look alike.
constexpr SpellingCase kCases[] = {
    // Numbers: leading zeros, exponents, signs, grouping, the 15 digits spreadsheets keep.
    {"007", "7", true},
    {"1e5", "100000", true},
    {"-0", "0", true},
    {"312.50", "312.5", true},
    {"+4", "4", true},
    {".5", "0.5", true},
    {"1,234.50", "1234.5", true},
    {"12345678901234567890", "1.23456789012346E+019", true},
    {"12345678901234567890", "1.23456789012347E+019", false},
    {"0.1", "0.10000000000000001", true},
    {"9999999999999999", "1E+016", true},  // rounded up to 15 digits with a carry
    {"123456789012345", "123456789012346", false},
    {"1e-3", "0.001", true},
    {"1.5%", "0.015", true},
    {"7", "8", false},
    {"1,23", "123", false},  // not a grouping of three
    {"1e", "1", false},
    {"", "0", false},
    // Percentages and amounts.
    {"15%", "0.15", true},
    {"15 %", "0.15", true},
    {"15%", "15", false},
    {"$5.00", "5", true},
    {"-$5.00", "-5", true},
    {"($5.00)", "-5", true},
    {"5.00 \x80", "5", true},
    {"\xA3" "3", "3", true},
    {"\xE2\x82\xAC" "3", "3", true},
    {"$5", "6", false},
    {"$$5", "5", false},
    // Dates and their serial numbers (1 is 1900-01-01; the spreadsheets' 1900-02-29 is 60).
    {"2026-12-25", "46381", true},
    {"12/25/2026", "46381", true},
    {"25.12.2026", "46381", true},
    {"25/12/26", "46381", true},
    {"1900-01-01", "1", true},
    {"1900-02-28", "59", true},
    {"1900-03-01", "61", true},
    {"2026-12-25", "12/25/26", true},
    {"2026-02-30", "46083", false},  // no such day
    {"1/2/2026", "2/1/2026", false},  // an edit: day and month swapped in the same form
    {"1/2/2026", "2026-02-01", true},  // read as day/month
    {"1/2/2026", "2026-01-02", true},  // read as month/day
    {"2026-12-25", "46382", false},
    // Texts that are no values are never another spelling, not even of themselves.
    {"7", "7", false},
    {"Rent", "rent", false},
    {"=B2+C2", "1600", false},
    {"007 Bond", "7 Bond", false},
};

TEST(ValueSpellingTest, TellsAnotherSpellingOfTheSameValueFromAnEdit) {
    for (const SpellingCase& c : kCases) {
        EXPECT_EQ(SameValueOtherSpelling(c.before, c.now), c.same)
            << '"' << c.before << "\" -> \"" << c.now << '"';
        // The relation holds both ways.
        EXPECT_EQ(SameValueOtherSpelling(c.now, c.before), c.same)
            << '"' << c.now << "\" -> \"" << c.before << '"';
    }
}

}  // namespace
}  // namespace tabrel

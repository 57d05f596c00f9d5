// Days of the proleptic Gregorian calendar, for the dates that spreadsheets store as numbers:
// a cell's serial day (1899-12-30 is day 0) and OpenDocument's dates.
#pragma once

#include <cstdint>

namespace tabrel {

// Days from 1970-01-01 to year-month-day (month 1 to 12, day 1 to 31), negative before it.
constexpr int64_t DaysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(1899, 12, 30) == -25569);
static_assert(DaysFromCivil(2000, 3, 1) == 11017);

}  // namespace tabrel

#include "engine/value_spelling.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <locale>
#include <optional>
#include <sstream>
#include <string>

namespace tabrel {
namespace {

// The values a text spells, and the form it spells them in: two texts of the same ambiguous
// form ("1/2/2026" and "2/1/2026") are compared reading by reading, so that an edit that swaps
// day and month is not taken for another spelling.
struct Values {
    enum class Form { kNone, kNumber, kDate };
    Form form = Form::kNone;
    int shape = 0;  // for dates: the separator and the digit counts of the three parts
    std::array<double, 2> value{};
    size_t count = 0;

    void Add(double v) {
        if (count < value.size()) {
            value[count++] = v;
        }
    }
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// A number as the header describes it.
std::optional<double> ParseNumber(std::string_view text) {
    text = Trim(text);
    std::string plain;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') {
            plain.push_back('-');
        }
        ++i;
    }
    // Whole part: plain digits, or one to three digits and groups of three after ",".
    const size_t wholeStart = i;
    while (i < text.size() && IsDigit(text[i])) {
        plain.push_back(text[i++]);
    }
    const size_t leading = i - wholeStart;
    if (i < text.size() && text[i] == ',') {
        if (leading == 0 || leading > 3) {
            return std::nullopt;
        }
        while (i < text.size() && text[i] == ',') {
            for (size_t k = 1; k <= 3; ++k) {
                if (i + k >= text.size() || !IsDigit(text[i + k])) {
                    return std::nullopt;
                }
                plain.push_back(text[i + k]);
            }
            i += 4;
            if (i < text.size() && IsDigit(text[i])) {
                return std::nullopt;
            }
        }
    }
    bool digits = leading != 0;
    if (i < text.size() && text[i] == '.') {
        plain.push_back('.');
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            plain.push_back(text[i++]);
            digits = true;
        }
    }
    if (!digits) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            plain.push_back(text[i++]);
        }
        if (i == text.size() || !IsDigit(text[i])) {
            return std::nullopt;
        }
        while (i < text.size() && IsDigit(text[i])) {
            plain.push_back(text[i++]);
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // Read in the classic locale, whatever the process's is (not every standard library has
    // from_chars for floating point).
    std::istringstream in(plain);
    in.imbue(std::locale::classic());
    double value = 0;
    if (!(in >> value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParsePercentage(std::string_view text) {
    text = Trim(text);
    if (!text.ends_with('%')) {
        return std::nullopt;
    }
    std::optional<double> number = ParseNumber(text.substr(0, text.size() - 1));
    if (!number) {
        return std::nullopt;
    }
    return *number / 100;
}

// Takes one currency sign off the start or the end of text.
bool StripCurrency(std::string_view& text) {
    static constexpr std::array<std::string_view, 7> kSigns = {
        "$", "\x80", "\xA3", "\xA5", "\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5"};
    for (std::string_view sign : kSigns) {
        if (text.starts_with(sign)) {
            text.remove_prefix(sign.size());
            return true;
        }
        if (text.ends_with(sign)) {
            text.remove_suffix(sign.size());
            return true;
        }
    }
    return false;
}

std::optional<double> ParseAmount(std::string_view text) {
    text = Trim(text);
    double sign = 1;
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        text = Trim(text.substr(1, text.size() - 2));
        sign = -1;
    }
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        sign = text.front() == '-' ? -sign : sign;
        text = Trim(text.substr(1));
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            return std::nullopt;
        }
    }
    if (!StripCurrency(text)) {
        return std::nullopt;
    }
    std::optional<double> number = ParseNumber(text);
    if (!number) {
        return std::nullopt;
    }
    return sign * *number;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
long DaysFromCivil(long year, long month, long day) {
    year -= month <= 2 ? 1 : 0;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool IsLeapYear(long year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The spreadsheet serial number of a valid date from 1900-01-01 on; nothing for others.
std::optional<double> Serial(long year, long month, long day) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return std::nullopt;
    }
    const int days = kDays[static_cast<size_t>(month - 1)] + (month == 2 && IsLeapYear(year));
    if (day > days) {
        return std::nullopt;
    }
    long serial = DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30);
    // Spreadsheets count a 1900-02-29 that was not: the days before it are one less.
    if (year == 1900 && month <= 2) {
        --serial;
    }
    return static_cast<double>(serial);
}

long FullYear(long year, size_t digits) {
    if (digits == 2) {
        return year < 30 ? 2000 + year : 1900 + year;
    }
    return year;
}

void ParseDate(std::string_view text, Values& out) {
    text = Trim(text);
    std::array<long, 3> part{};
    std::array<size_t, 3> digits{};
    char separator = 0;
    size_t i = 0;
    for (size_t p = 0; p < 3; ++p) {
        if (p > 0) {
            if (i == text.size() || (separator != 0 && text[i] != separator)) {
                return;
            }
            separator = text[i++];
            if (separator != '-' && separator != '/' && separator != '.') {
                return;
            }
        }
        while (i < text.size() && IsDigit(text[i]) && digits[p] < 4) {
            part[p] = part[p] * 10 + (text[i++] - '0');
            ++digits[p];
        }
        if (digits[p] == 0) {
            return;
        }
    }
    if (i != text.size()) {
        return;
    }
    out.form = Values::Form::kDate;
    out.shape = separator * 1000 + static_cast<int>(digits[0] * 100 + digits[1] * 10 + digits[2]);
    auto add = [&](long year, long month, long day) {
        if (std::optional<double> serial = Serial(year, month, day)) {
            out.Add(*serial);
        }
    };
    const bool twoOrFourYearDigits = digits[2] == 2 || digits[2] == 4;
    if (digits[0] == 4 && digits[1] <= 2 && digits[2] <= 2 && separator != '.') {
        add(part[0], part[1], part[2]);
    } else if (separator == '/' && digits[0] <= 2 && digits[1] <= 2 && twoOrFourYearDigits) {
        const long year = FullYear(part[2], digits[2]);
        add(year, part[0], part[1]);  // month/day/year
        if (part[0] != part[1]) {
            add(year, part[1], part[0]);  // day/month/year
        }
    } else if (separator == '.' && digits[0] <= 2 && digits[1] <= 2 && twoOrFourYearDigits) {
        add(FullYear(part[2], digits[2]), part[1], part[0]);
    }
    if (out.count == 0) {
        out.form = Values::Form::kNone;
    }
}

Values ValuesOf(std::string_view text) {
    Values values;
    if (std::optional<double> number = ParseNumber(text)) {
        values.form = Values::Form::kNumber;
        values.Add(*number);
    } else if (std::optional<double> share = ParsePercentage(text)) {
        values.form = Values::Form::kNumber;
        values.Add(*share);
    } else if (std::optional<double> amount = ParseAmount(text)) {
        values.form = Values::Form::kNumber;
        values.Add(*amount);
    } else {
        ParseDate(text, values);
    }
    return values;
}

// Equal, or equal to the 15 significant digits that spreadsheets keep.
bool SameNumber(double a, double b) {
    if (a == b) {
        return true;
    }
    char left[32];
    char right[32];
    std::snprintf(left, sizeof left, "%.14e", a);
    std::snprintf(right, sizeof right, "%.14e", b);
    return std::strcmp(left, right) == 0;
}

}  // namespace

bool SameValueOtherSpelling(std::string_view before, std::string_view now) {
    if (before == now) {
        return false;
    }
    const Values a = ValuesOf(before);
    const Values b = ValuesOf(now);
    if (a.count == 0 || b.count == 0) {
        return false;
    }
    if (a.form == Values::Form::kDate && b.form == Values::Form::kDate && a.shape == b.shape) {
        for (size_t i = 0; i < a.count && i < b.count; ++i) {
            if (SameNumber(a.value[i], b.value[i])) {
                return true;
            }
        }
        return false;
    }
    for (size_t i = 0; i < a.count; ++i) {
        for (size_t k = 0; k < b.count; ++k) {
            if (SameNumber(a.value[i], b.value[k])) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace tabrel

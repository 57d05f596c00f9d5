/*
 * Decides whether two different texts spell one value, by turning each into exact decimal numbers
 * and comparing those. ValuesOf tries a text as number, percentage, amount and date in that order,
 * and the first that fits supplies the values; a date supplies its serial day number, so it can
 * equal a plain number. SameValueOtherSpelling then compares the values of both texts, exactly or
 * rounded to 15 digits. Floating point is not used, so no digit of a long number is lost before
 * the rounding.
 */
#include "engine/value_spelling.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "engine/civil_date.h"

namespace tabrel {
namespace {

// A number as exact decimal digits: 0.digits times ten to the exponent, without leading or
// trailing zeros in digits (no digits: zero, whatever its sign).
struct Decimal {
    // Zero keeps the defaults of all three fields, so "-0" and "0" come out the same.
    bool negative = false;
    std::string digits;
    int exponent = 0;

    // From a run of digits with a decimal point after `whole` of them, times ten to scale.
    static Decimal Of(bool negative, std::string_view run, size_t whole, long scale) {
        Decimal d;
        size_t first = run.find_first_not_of('0');
        if (first == std::string_view::npos) {
            return d;  // zero
        }
        size_t last = run.find_last_not_of('0');
        d.negative = negative;
        d.digits = std::string(run.substr(first, last - first + 1));
        // The exponent counts from the first digit that is not zero. "0.015" arrives as run "0015"
        // with whole 1; first is 2, so the exponent is -1 and the value 0.15 times ten to the -1.
        const long exponent = static_cast<long>(whole) - static_cast<long>(first) + scale;
        // Beyond any sheet's numbers; kept within int.
        d.exponent = static_cast<int>(std::clamp(exponent, -100000L, 100000L));
        return d;
    }
    // Rounded half up to the significant digits that spreadsheets keep.
    Decimal Rounded() const {
        constexpr size_t kKept = 15;
        if (digits.size() <= kKept) {
            return *this;
        }
        Decimal d = *this;
        // Only the first dropped digit decides. Sixteen nines round up, the carry runs through all
        // 15 kept digits, and the result is the single digit 1 with the exponent raised from 16 to
        // 17, which is 1E+016.
        const bool up = digits[kKept] >= '5';
        d.digits.resize(kKept);
        if (up) {
            size_t i = kKept;
            while (i > 0 && d.digits[i - 1] == '9') {
                --i;
            }
            if (i == 0) {
                d.digits = "1";
                ++d.exponent;
            } else {
                d.digits.resize(i);
                ++d.digits[i - 1];
            }
        }
        // Cutting may leave zeros at the end, and equality compares digits as text, so the form
        // without trailing zeros has to be restored. The first digit is never zero, so something
        // always remains.
        d.digits.resize(d.digits.find_last_not_of('0') + 1);
        return d;
    }
    bool operator==(const Decimal& other) const {
        // Two zeros are equal whatever their sign and exponent, which matters when a caller has
        // flipped the sign of a zero amount.
        return digits == other.digits &&
               (digits.empty() || (negative == other.negative && exponent == other.exponent));
    }
};

// The values a text spells, and the form it spells them in: two texts of the same ambiguous
// form ("1/2/2026" and "2/1/2026") are compared reading by reading, so that an edit that swaps
// day and month is not taken for another spelling.
struct Values {
    enum class Form { kNone, kNumber, kDate };
    Form form = Form::kNone;
    int shape = 0;  // for dates: the separator and the digit counts of the three parts
    std::array<Decimal, 2> value{};
    size_t count = 0;

    // Two places are enough: only a date with "/" has two readings, and the other forms have one.
    // Further values would be dropped.
    void Add(Decimal v) {
        if (count < value.size()) {
            value[count++] = std::move(v);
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
std::optional<Decimal> ParseNumber(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The digits without grouping and point, and how many stand before the point.
    std::string run;
    // Whole part: plain digits, or one to three digits and groups of three after ",".
    const size_t wholeStart = i;
    while (i < text.size() && IsDigit(text[i])) {
        run.push_back(text[i++]);
    }
    const size_t leading = i - wholeStart;
    // Commas are accepted only after one to three digits and before groups of exactly three.
    // "1,234.5" passes, while "1,23" lacks a digit and "1,2345" has one too many after its group.
    if (i < text.size() && text[i] == ',') {
        if (leading == 0 || leading > 3) {
            return std::nullopt;
        }
        while (i < text.size() && text[i] == ',') {
            for (size_t k = 1; k <= 3; ++k) {
                if (i + k >= text.size() || !IsDigit(text[i + k])) {
                    return std::nullopt;
                }
                run.push_back(text[i + k]);
            }
            i += 4;
            if (i < text.size() && IsDigit(text[i])) {
                return std::nullopt;
            }
        }
    }
    // Taken before the fraction is appended, so that Of knows where the point stood: "1,234.50"
    // gives run "123450" and whole 4.
    const size_t whole = run.size();
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            run.push_back(text[i++]);
        }
    }
    // Refuses a text with no digit on either side of the point, such as "", "-" or ".".
    if (run.empty()) {
        return std::nullopt;
    }
    long scale = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool down = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            down = text[i++] == '-';
        }
        if (i == text.size() || !IsDigit(text[i])) {
            return std::nullopt;
        }
        while (i < text.size() && IsDigit(text[i])) {
            // Capped at each digit so that a very long exponent cannot overflow; Of narrows the
            // result further.
            scale = std::min(scale * 10 + (text[i++] - '0'), 1000000L);
        }
        scale = down ? -scale : scale;
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    return Decimal::Of(negative, run, whole, scale);
}

std::optional<Decimal> ParsePercentage(std::string_view text) {
    text = Trim(text);
    if (!text.ends_with('%')) {
        return std::nullopt;
    }
    std::optional<Decimal> number = ParseNumber(text.substr(0, text.size() - 1));
    // Dividing by 100 is a shift of the exponent, which stays exact: "15%" has digits "15" and
    // exponent 2, and becomes 0.15 with exponent 0. Zero has no digits to shift.
    if (number && !number->digits.empty()) {
        number->exponent -= 2;
    }
    return number;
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

std::optional<Decimal> ParseAmount(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        text = Trim(text.substr(1, text.size() - 2));
        negative = true;
    }
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-' ? !negative : negative;
        text = Trim(text.substr(1));
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            return std::nullopt;
        }
    }
    // Without a currency sign the text is no amount, so "(5)" is not read as -5.
    if (!StripCurrency(text)) {
        return std::nullopt;
    }
    std::optional<Decimal> number = ParseNumber(text);
    // Flips instead of setting, because a sign may also stand after the currency sign and
    // ParseNumber has then already read it: "$-5" stays -5 and "-$5" becomes -5.
    if (number && negative) {
        number->negative = !number->negative;
    }
    return number;
}

bool IsLeapYear(long year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The spreadsheet serial number of a valid date from 1900-01-01 on; nothing for others.
std::optional<Decimal> Serial(long year, long month, long day) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return std::nullopt;
    }
    // The comparison adds one day to February in a leap year, so 2024-02-29 passes and 2026-02-30
    // does not.
    const int days = kDays[static_cast<size_t>(month - 1)] + (month == 2 && IsLeapYear(year));
    if (day > days) {
        return std::nullopt;
    }
    // Counting from 1899-12-30 gives 61 for 1900-03-01, as spreadsheets do. 1900-01-01 would be 2
    // that way, and the step below makes it 1.
    long serial =
        static_cast<long>(DaysFromCivil(year, static_cast<int>(month), static_cast<int>(day)) -
                          DaysFromCivil(1899, 12, 30));
    // Spreadsheets count a 1900-02-29 that was not: the days before it are one less.
    if (year == 1900 && month <= 2) {
        --serial;
    }
    const std::string run = std::to_string(serial);
    return Decimal::Of(false, run, run.size(), 0);
}

long FullYear(long year, size_t digits) {
    // Two digits up to 29 belong to 2000 and later, the rest to the 1900s: "29" is 2029 and "30"
    // is 1930.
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
            // The second separator must equal the first, so "1/2-2026" is no date. Returning here
            // leaves out without values, which callers read as no date.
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
    // Each digit count is at most 4, so the three counts fill three decimal places below the
    // separator and different layouts get different numbers: "1/2/2026" ends in 114 and "12/25/26"
    // in 222.
    out.shape = separator * 1000 + static_cast<int>(digits[0] * 100 + digits[1] * 10 + digits[2]);
    auto add = [&](long year, long month, long day) {
        if (std::optional<Decimal> serial = Serial(year, month, day)) {
            out.Add(std::move(*serial));
        }
    };
    const bool twoOrFourYearDigits = digits[2] == 2 || digits[2] == 4;
    if (digits[0] == 4 && digits[1] <= 2 && digits[2] <= 2 && separator != '.') {
        add(part[0], part[1], part[2]);
    } else if (separator == '/' && digits[0] <= 2 && digits[1] <= 2 && twoOrFourYearDigits) {
        const long year = FullYear(part[2], digits[2]);
        // The month/day reading goes first, and Serial discards impossible ones: "25/12/26" has no
        // month 25, so only the day/month reading is added. Equal day and month would give the
        // same value twice.
        add(year, part[0], part[1]);  // month/day/year
        if (part[0] != part[1]) {
            add(year, part[1], part[0]);  // day/month/year
        }
    } else if (separator == '.' && digits[0] <= 2 && digits[1] <= 2 && twoOrFourYearDigits) {
        add(FullYear(part[2], digits[2]), part[1], part[0]);
    }
    // The layout fitted but no reading is a real day, so the form is taken back.
    if (out.count == 0) {
        out.form = Values::Form::kNone;
    }
}

Values ValuesOf(std::string_view text) {
    Values values;
    if (std::optional<Decimal> number = ParseNumber(text)) {
        values.form = Values::Form::kNumber;
        values.Add(std::move(*number));
    } else if (std::optional<Decimal> share = ParsePercentage(text)) {
        values.form = Values::Form::kNumber;
        values.Add(std::move(*share));
    } else if (std::optional<Decimal> amount = ParseAmount(text)) {
        values.form = Values::Form::kNumber;
        values.Add(std::move(*amount));
    } else {
        ParseDate(text, values);
    }
    return values;
}

// Equal, or equal to the 15 significant digits that spreadsheets keep.
bool SameNumber(const Decimal& a, const Decimal& b) {
    return a == b || a.Rounded() == b.Rounded();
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
    // For "1/2/2026" and "2/1/2026" the first readings are 2 January and 1 February, and the
    // second readings the reverse. Compared across, they would match; compared place by place,
    // they differ and count as an edit.
    if (a.form == Values::Form::kDate && b.form == Values::Form::kDate && a.shape == b.shape) {
        for (size_t i = 0; i < a.count && i < b.count; ++i) {
            if (SameNumber(a.value[i], b.value[i])) {
                return true;
            }
        }
        return false;
    }
    // In different forms any pair may match: "1/2/2026" equals "2026-02-01" through its second
    // reading.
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

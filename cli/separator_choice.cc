/*
 * Picks the list separator and decimal symbol of a conversion and explains a pair that cannot
 * work. ChooseSeparators settles each setting on its own and records its origin. CheckSeparators
 * then tests each value alone and finally the pair, using the origins to word the message and
 * choose which side to change. The suggested replacements come from small helpers that avoid the
 * other separator, so following one fix does not create a clash.
 */
#include "cli/separator_choice.h"

#include "engine/regional.h"

#include <cstdio>

namespace tabrel {
namespace {

constexpr char kDefaultList = ',';
constexpr char kDefaultDecimal = '.';

// The name of a setting and where it came from: `the list separator ";" of the regional
// settings ("sList")`.
std::string Describe(bool list, const SeparatorSetting& setting) {
    std::string text = std::string(list ? "the list separator " : "the decimal symbol ") +
                       ShowSeparator(setting.value) + " of ";
    switch (setting.origin) {
        case SeparatorOrigin::kOption:
            return text + (list ? "--list-separator" : "--decimal-symbol");
        case SeparatorOrigin::kRegionalSettings:
            return text + "the regional settings (\"" + (list ? "sList" : "sDecimal") + "\")";
        case SeparatorOrigin::kDefault:
            break;
    }
    return text + "the defaults";
}

// Why c cannot separate anything, or null when it can.
const char* Unusable(char c) {
    switch (c) {
        case '"':
            return "a quotation mark";
        case '\r':
        case '\n':
            return "a line end";
        case '\0':
            return "NUL";
        default:
            return nullptr;
    }
}

// A list separator that differs from the decimal symbol decimal, and the reverse.
char OtherList(char decimal) {
    // With decimal ',' this gives ';', and with any other symbol it gives ',', so the result never
    // equals the argument.
    return decimal == ',' ? ';' : ',';
}
char OtherDecimal(char list) {
    return list == '.' ? ',' : '.';
}

// The fix for a value that is not from an option: the option that overrides it.
std::string FixOfSettings(const std::string& option) {
    return "give " + option + " or change the regional settings";
}

// The parameter other only steers the suggested replacement; whether the two values are equal is
// left to CheckSeparators.
std::optional<SeparatorProblem> CheckOne(bool list, const SeparatorSetting& setting,
                                         const SeparatorSetting& other) {
    const char* reason = Unusable(setting.value);
    if (reason == nullptr) {
        return std::nullopt;
    }
    // A replacement that does not clash with the other separator.
    char fallback = list ? kDefaultList : kDefaultDecimal;
    // For a list separator '"' beside a decimal ',', the default ',' would clash, so the
    // suggestion becomes ';'.
    if (fallback == other.value) {
        fallback = list ? OtherList(other.value) : OtherDecimal(other.value);
    }
    bool option = setting.origin == SeparatorOrigin::kOption;
    std::string fix = option ? "give another one, e.g. " + SeparatorOption(list, fallback)
                             : FixOfSettings(SeparatorOption(list, fallback));
    return SeparatorProblem{Describe(list, setting) + " cannot be " + reason + ": " + fix,
                            option,
                            list ? SeparatorFault::kList : SeparatorFault::kDecimal,
                            reason,
                            fallback,
                            list};
}

}  // namespace

std::string ShowSeparator(char c) {
    switch (c) {
        case '\t':
            return "tab";
        case '\r':
            return "CR";
        case '\n':
            return "LF";
        case '\0':
            return "NUL";
        case '"':
            return "'\"'";
        default:
            break;
    }
    // Where char is signed, 0xA7 is negative and would print as 0xFFFFFFA7 without this cast.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) {
        char text[16];
        std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned>(byte));
        return text;
    }
    return std::string("\"") + c + "\"";
}

std::string SeparatorOption(bool list, char value) {
    // A tab is spelled as the word that ParseSeparatorOption reads back; the quotes keep a shell
    // from acting on a character such as ';'.
    return std::string(list ? "--list-separator " : "--decimal-symbol ") +
           (value == '\t' ? std::string("tab") : std::string("'") + value + "'");
}

bool ParseSeparatorOption(std::string_view text, char& value) {
    // These two spellings are longer than one character, so they must be matched before the length
    // test.
    if (text == "tab" || text == "\\t") {
        value = '\t';
        return true;
    }
    // The size counts bytes, so an empty text and a character of several UTF-8 bytes are both
    // refused, and value stays as it was. A quotation mark passes here and is refused by
    // CheckSeparators.
    if (text.size() != 1) {
        return false;
    }
    value = text[0];
    return true;
}

SeparatorChoice ChooseSeparators(std::optional<char> listOption,
                                 std::optional<char> decimalOption) {
    SeparatorChoice choice;
    choice.list = {kDefaultList, SeparatorOrigin::kDefault};
    choice.decimal = {kDefaultDecimal, SeparatorOrigin::kDefault};
    // With both options given, the regional settings are not consulted and registryProblem stays
    // empty.
    if (!listOption || !decimalOption) {
        RegionalSeparators regional = ReadRegionalSeparators();
        choice.registryProblem = regional.problem;
        if (regional.list) {
            choice.list = {*regional.list, SeparatorOrigin::kRegionalSettings};
        }
        if (regional.decimal) {
            choice.decimal = {*regional.decimal, SeparatorOrigin::kRegionalSettings};
        }
    }
    // Options are applied last so that they replace a regional value even when the other option's
    // absence caused the read.
    if (listOption) {
        choice.list = {*listOption, SeparatorOrigin::kOption};
    }
    if (decimalOption) {
        choice.decimal = {*decimalOption, SeparatorOrigin::kOption};
    }
    return choice;
}

std::optional<SeparatorProblem> CheckSeparators(const SeparatorChoice& choice) {
    // Single values come before the pair: two equal quotation marks are reported as a fault of the
    // list separator, not as kSame.
    if (auto problem = CheckOne(true, choice.list, choice.decimal)) {
        return problem;
    }
    if (auto problem = CheckOne(false, choice.decimal, choice.list)) {
        return problem;
    }
    if (choice.list.value != choice.decimal.value) {
        return std::nullopt;
    }
    const bool listOption = choice.list.origin == SeparatorOrigin::kOption;
    const bool decimalOption = choice.decimal.origin == SeparatorOrigin::kOption;
    std::string fix;
    bool replacementIsList = true;
    // The side the user did not set is the one to change: "--list-separator ." against a default
    // decimal '.' leads to "--decimal-symbol ','".
    if (listOption && !decimalOption) {
        replacementIsList = false;
        fix = "give " + SeparatorOption(false, OtherDecimal(choice.list.value)) + " too";
    } else if (decimalOption && !listOption) {
        // A decimal option ',' against a list separator ',' leads to "--list-separator ';'".
        fix = "give " + SeparatorOption(true, OtherList(choice.decimal.value)) + " too";
    } else if (listOption) {
        // Both came from options, so the list separator is the one to change: two ';' give ',' for
        // the list.
        fix = "give another one, e.g. " + SeparatorOption(true, OtherList(choice.decimal.value));
    } else {
        // Neither came from an option, so the fix also offers changing the regional settings.
        fix = FixOfSettings(SeparatorOption(true, OtherList(choice.decimal.value)));
    }
    // The replacement comes from the same helper and argument as the fix text, so the two must
    // change together.
    return SeparatorProblem{
        Describe(true, choice.list) + " equals " + Describe(false, choice.decimal) + ": " + fix,
        listOption || decimalOption,
        SeparatorFault::kSame,
        nullptr,
        replacementIsList ? OtherList(choice.decimal.value) : OtherDecimal(choice.list.value),
        replacementIsList};
}

}  // namespace tabrel

/*
 * Settles which list separator and decimal symbol a conversion uses, finds values that cannot work
 * and words the messages about them. Option text becomes one Windows-1252 byte in
 * ParseSeparatorOption, ChooseSeparators layers the options over the regional settings over the
 * defaults, and CheckSeparators returns the first problem or nothing. Choosing does not judge the
 * values, so a choice needs CheckSeparators before it is put to use. Nothing is kept between
 * calls: origin and lacking travel inside each setting, and the messages are built from them.
 */
#include "cli/separator_choice.h"

#include <algorithm>
#include <cstdio>

#include "cli/text_encoding.h"
#include "engine/regional.h"
#include "engine/windows1252.h"

namespace tabrel {
namespace {

// The two defaults must differ and be usable by themselves: the fix for a clash without options
// speaks of the regional settings.
constexpr char kDefaultList = ',';
constexpr char kDefaultDecimal = '.';

// The name of a setting and where it came from: `the list separator ";" of the regional
// settings ("sList")`.
std::string Describe(bool list, const SeparatorSetting& setting) {
    // ShowSetting is called without a form, so this text, and the problem message built on it, is
    // UTF-8.
    std::string text = std::string(list ? "the list separator " : "the decimal symbol ") +
                       ShowSetting(setting) + " of ";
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

// SeparatorProblem keeps only the pointer to a reason, so reasons must have static storage, as
// this array and the literals below do.
constexpr char kLacking[] = "a character that Windows-1252 lacks";

// Why a setting cannot separate anything, or null when it can.
const char* Unusable(const SeparatorSetting& setting) {
    // Has to come before the switch: a lacking character comes with the value NUL and would be
    // reported as "NUL".
    if (setting.lacking != 0) {
        return kLacking;
    }
    switch (setting.value) {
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
    // The result differs from the argument in each case: ',' gives ';', while ';' and '.' give
    // ','.
    return decimal == ',' ? ';' : ',';
}
char OtherDecimal(char list) {
    return list == '.' ? ',' : '.';
}

std::string Hex(const char* format, uint32_t value) {
    // Just large enough for the longest result: "byte 0x" is 7 characters, eight hex digits make
    // 15, and the NUL is the 16th. snprintf would cut short what a longer format produces.
    char text[16];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    return text;
}

// A character as messages show it: in quotation marks, in the form's encoding; by its number
// where it does not show (a control, the no-break space, the soft hyphen) or, in the dialog's
// Windows-1252, where that lacks it.
std::string ShowCharacter(uint32_t codePoint, MessageForm form) {
    const bool shows = codePoint >= 0x20 && !(codePoint >= 0x7F && codePoint <= 0x9F) &&
                       codePoint != 0xA0 && codePoint != 0xAD;
    unsigned char byte = 0;
    // The table is asked only for the dialog, so byte holds a character only in that form. U+20AC
    // becomes the byte 0x80 there and three UTF-8 bytes for the tool.
    if (!shows || (form == MessageForm::kDialog && !CodePointToWindows1252(codePoint, byte))) {
        return Hex("U+%04X", codePoint);
    }
    std::string text = "\"";
    if (form == MessageForm::kDialog) {
        text.push_back(static_cast<char>(byte));
    } else {
        AppendUtf8(codePoint, text);
    }
    return text + "\"";
}

// The fix for a value that is not from an option: the option that overrides it.
std::string FixOfSettings(const std::string& option) {
    return "give " + option + " or change the regional settings";
}

std::optional<SeparatorProblem> CheckOne(bool list, const SeparatorSetting& setting,
                                         const SeparatorSetting& other) {
    const char* reason = Unusable(setting);
    if (reason == nullptr) {
        return std::nullopt;
    }
    // A replacement that does not clash with the other separator.
    char fallback = list ? kDefaultList : kDefaultDecimal;
    // With the list separator '.' and the decimal symbol '"', the default '.' would clash, so ','
    // is proposed. A lacking character in the other setting has the value NUL and cannot clash.
    if (fallback == other.value) {
        fallback = list ? OtherList(other.value) : OtherDecimal(other.value);
    }
    bool option = setting.origin == SeparatorOrigin::kOption;
    std::string fix = option ? "give another one, e.g. " + SeparatorOption(list, fallback)
                             : FixOfSettings(SeparatorOption(list, fallback));
    const std::string verdict =
        setting.lacking != 0
            ? " has no Windows-1252 form, and CSV files are cut into fields in Windows-1252, the "
              "handheld's character set (with --utf8 too)"
            : std::string(" cannot be ") + reason;
    return SeparatorProblem{Describe(list, setting) + verdict + ": " + fix,
                            option,
                            list ? SeparatorFault::kList : SeparatorFault::kDecimal,
                            reason,
                            fallback,
                            list};
}

}  // namespace

std::string ShowSeparator(char c, MessageForm form) {
    switch (c) {
        case '\t':
            return "tab";
        case '\r':
            return "CR";
        case '\n':
            return "LF";
        case '\0':
            return "NUL";
        // In single quotes, since the double ones that ShowCharacter adds would leave three alike
        // in a row.
        case '"':
            return "'\"'";
        default:
            break;
    }
    auto byte = static_cast<unsigned char>(c);
    uint32_t codePoint = 0;
    if (!Windows1252ToCodePoint(byte, codePoint)) {
        return Hex("byte 0x%02X", byte);
    }
    return ShowCharacter(codePoint, form);
}

std::string ShowSetting(const SeparatorSetting& setting, MessageForm form) {
    if (setting.lacking == 0) {
        return ShowSeparator(setting.value, form);
    }
    // Both texts are made and compared so that a character shown by its number already does not
    // come out as "U+0416 (U+0416)".
    const std::string code = Hex("U+%04X", setting.lacking);
    const std::string shown = ShowCharacter(setting.lacking, form);
    return shown == code ? code : shown + " (" + code + ")";
}

// The value is quoted for a shell, where a bare ';' would end the command; the single quote itself
// goes into double quotes. Bytes from 0x80 up are written as UTF-8, so 0x80 reads '€' and can be
// typed back.
std::string SeparatorOption(bool list, char value) {
    std::string text = list ? "--list-separator " : "--decimal-symbol ";
    uint32_t codePoint = 0;
    if (value == '\t') {
        return text + "tab";
    }
    if (value == '\'') {
        return text + "\"'\"";
    }
    if (static_cast<unsigned char>(value) >= 0x80 &&
        Windows1252ToCodePoint(static_cast<unsigned char>(value), codePoint)) {
        text += "'";
        AppendUtf8(codePoint, text);
        return text + "'";
    }
    return text + "'" + value + "'";
}

// Writes value only on success. Passing here means just one character: a quotation mark is
// accepted and then refused by CheckSeparators.
std::string ParseSeparatorOption(std::string_view text, char& value) {
    if (text == "tab" || text == "\\t") {
        value = '\t';
        return {};
    }
    std::string converted;
    std::string bad = FileNameToWindows1252(text, converted);
    // The size is taken after the conversion, so '€', three bytes in UTF-8, counts as the one byte
    // 0x80. Empty text and "ab" convert without a fault but fail here, and get the plain message
    // below.
    if (bad.empty() && converted.size() == 1) {
        value = converted[0];
        return {};
    }
    std::string problem = "takes one character, or tab";
    if (bad.empty()) {
        return problem;
    }
    // The text as it was typed, in the terminal's own encoding, unless it would act on it.
    const bool shows = std::none_of(text.begin(), text.end(), [](char c) {
        // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as
        // control characters.
        return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
    });
    problem += ": " + (shows ? "\"" + std::string(text) + "\": " : std::string()) + bad;
    // Matches the closing words of DescribeBadCharacter; if they are reworded there, this
    // explanation silently disappears.
    if (bad.ends_with("has no Windows-1252 form")) {
        problem +=
            ", and CSV files are cut into fields in Windows-1252, the handheld's character set "
            "(with --utf8 too)";
    }
    return problem;
}

SeparatorChoice ChooseSeparators(std::optional<char> listOption,
                                 std::optional<char> decimalOption) {
    SeparatorChoice choice;
    choice.list = {kDefaultList, SeparatorOrigin::kDefault};
    choice.decimal = {kDefaultDecimal, SeparatorOrigin::kDefault};
    // One missing option is enough to read both regional settings, so registryProblem can be set
    // even when the other separator was given.
    if (!listOption || !decimalOption) {
        RegionalSeparators regional = ReadRegionalSeparators();
        choice.registryProblem = regional.problem;
        if (regional.list) {
            // The byte and lacking are taken over together, as Unusable needs lacking to tell such
            // a character from a real NUL.
            choice.list = {regional.list->byte, SeparatorOrigin::kRegionalSettings,
                           regional.list->lacking};
        }
        if (regional.decimal) {
            choice.decimal = {regional.decimal->byte, SeparatorOrigin::kRegionalSettings,
                              regional.decimal->lacking};
        }
    }
    // Options come last so that they replace what was read. The whole setting is assigned, which
    // also resets lacking to 0.
    if (listOption) {
        choice.list = {*listOption, SeparatorOrigin::kOption};
    }
    if (decimalOption) {
        choice.decimal = {*decimalOption, SeparatorOrigin::kOption};
    }
    return choice;
}

// Each single check gets the other setting too, so that the replacement it proposes does not clash
// with it.
std::optional<SeparatorProblem> CheckSeparators(const SeparatorChoice& choice) {
    if (auto problem = CheckOne(true, choice.list, choice.decimal)) {
        return problem;
    }
    if (auto problem = CheckOne(false, choice.decimal, choice.list)) {
        return problem;
    }
    // Both values are usable by now, so two lacking characters, both with the value NUL, are not
    // mistaken for an equal pair.
    if (choice.list.value != choice.decimal.value) {
        return std::nullopt;
    }
    const bool listOption = choice.list.origin == SeparatorOrigin::kOption;
    const bool decimalOption = choice.decimal.origin == SeparatorOrigin::kOption;
    std::string fix;
    bool replacementIsList = true;
    // With a single option the fix changes the other separator and leaves the given one standing:
    // --list-separator ',' against a regional decimal ',' leads to the advice to give
    // --decimal-symbol '.' too.
    if (listOption && !decimalOption) {
        replacementIsList = false;
        fix = "give " + SeparatorOption(false, OtherDecimal(choice.list.value)) + " too";
    } else if (decimalOption && !listOption) {
        fix = "give " + SeparatorOption(true, OtherList(choice.decimal.value)) + " too";
    } else if (listOption) {
        fix = "give another one, e.g. " + SeparatorOption(true, OtherList(choice.decimal.value));
    } else {
        // Reached when a regional setting is involved and no option was given, for example the
        // default list separator ',' with a regional decimal ',', where ';' is proposed.
        fix = FixOfSettings(SeparatorOption(true, OtherList(choice.decimal.value)));
    }
    // The replacement is computed by the same calls as the fix above; the two must be changed
    // together, or the message and the field would disagree.
    return SeparatorProblem{
        Describe(true, choice.list) + " equals " + Describe(false, choice.decimal) + ": " + fix,
        listOption || decimalOption,
        SeparatorFault::kSame,
        nullptr,
        replacementIsList ? OtherList(choice.decimal.value) : OtherDecimal(choice.list.value),
        replacementIsList};
}

}  // namespace tabrel

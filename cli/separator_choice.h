// The separators of a conversion and where each came from: an option, the regional settings
// ("sList" and "sDecimal"), or the defaults "," and ".". They are checked where they are used,
// before anything is read or written: the two must differ, and neither may be a quotation
// mark, a line end or NUL, since the reader and the writer could not keep a file's texts apart
// with such a pair.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/sheet_csv.h"

namespace tabrel {

enum class SeparatorOrigin { kOption, kRegionalSettings, kDefault };

struct SeparatorSetting {
    char value = '\0';
    SeparatorOrigin origin = SeparatorOrigin::kDefault;
};

struct SeparatorChoice {
    SeparatorSetting list;
    SeparatorSetting decimal;
    // When the regional settings were read: what kept their registry file from being read.
    std::string registryProblem;
    Separators separators() const { return Separators{list.value, decimal.value}; }
};

// Reads the value of --list-separator or --decimal-symbol: one character, or "tab" or the two
// characters "\t" for a tab. Returns false for anything else.
bool ParseSeparatorOption(std::string_view text, char& value);

// The separators in force: each option given, else the first character of its regional
// setting, else the default. The regional settings are read only when an option is missing.
SeparatorChoice ChooseSeparators(std::optional<char> listOption, std::optional<char> decimalOption);

// Which setting a problem lies in: one of the two, or the pair (the two are the same).
enum class SeparatorFault { kList, kDecimal, kSame };

// What is wrong with a choice: the message, which names each value, where it came from and the
// fix, and whether an option is at fault (else a regional setting). For callers with words of
// their own: where the fault lies, why a single value cannot serve (null for kSame), and a
// value that would do instead, for the list separator (replacementIsList) or the decimal
// symbol.
struct SeparatorProblem {
    std::string message;
    bool optionAtFault = false;
    SeparatorFault fault = SeparatorFault::kSame;
    const char* reason = nullptr;
    char replacement = '\0';
    bool replacementIsList = true;
};

// A separator as messages show it: printable characters in quotation marks (";"), the others
// by name (tab, LF, byte 0xA7).
std::string ShowSeparator(char c);
// The option that sets a separator, as the user would type it: --list-separator ';'.
std::string SeparatorOption(bool list, char value);

// Returns the first problem of the choice: the list separator, the decimal symbol, then the
// pair.
std::optional<SeparatorProblem> CheckSeparators(const SeparatorChoice& choice);

}  // namespace tabrel

// The separators of a conversion and where each came from: an option, the regional settings
// ("sList" and "sDecimal"), or the defaults "," and ".". They are checked where they are used,
// before anything is read or written: the two must differ, and neither may be a quotation
// mark, a line end or NUL, since the reader and the writer could not keep a file's texts apart
// with such a pair, nor a character that Windows-1252 lacks, since CSV files are cut into
// fields in Windows-1252, the handheld's character set (with --utf8 too, through a copy).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/sheet_csv.h"

namespace tabrel {

enum class SeparatorOrigin { kOption, kRegionalSettings, kDefault };

struct SeparatorSetting {
    char value = '\0';
    SeparatorOrigin origin = SeparatorOrigin::kDefault;
    // A regional setting's character that Windows-1252 lacks (U+0416), value then NUL; 0 for
    // none.
    uint32_t lacking = 0;
};

struct SeparatorChoice {
    SeparatorSetting list;
    SeparatorSetting decimal;
    // When the regional settings were read: what kept their registry file from being read.
    std::string registryProblem;
    Separators separators() const { return Separators{list.value, decimal.value}; }
};

// Reads the value of --list-separator or --decimal-symbol: one character of the command line
// (turned into Windows-1252 as file names are), or "tab" or the two characters "\t" for a tab.
// Returns an empty text, else what is wrong with it for the usage error ("takes one character,
// or tab", and for a character that Windows-1252 lacks what the text conversion says of it).
std::string ParseSeparatorOption(std::string_view text, char& value);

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

// Who reads a message, which decides how it carries characters beyond ASCII: tabrel-csv's
// messages are UTF-8, as the terminals and file names of its systems are; the dialog
// program's are Windows-1252, the ANSI code page of its message boxes.
enum class MessageForm { kTool, kDialog };

// A separator as messages show it: characters in quotation marks (";", "€"), those that do not
// show by name (tab, LF, U+00A0), a byte that Windows-1252 leaves undefined as such (byte
// 0x81).
std::string ShowSeparator(char c, MessageForm form = MessageForm::kTool);
// A setting as messages show it: ShowSeparator of its value, or the character that Windows-1252
// lacks ("Ж" (U+0416); in the dialog's Windows-1252 U+0416 alone).
std::string ShowSetting(const SeparatorSetting& setting, MessageForm form = MessageForm::kTool);
// The option that sets a separator, as the user would type it: --list-separator ';'.
std::string SeparatorOption(bool list, char value);

// Returns the first problem of the choice: the list separator, the decimal symbol, then the
// pair.
std::optional<SeparatorProblem> CheckSeparators(const SeparatorChoice& choice);

}  // namespace tabrel

// The regional separators: ReadRegionalSeparators reads "sList" and "sDecimal" under
// HKEY_CURRENT_USER\Control Panel\International, which tabrel-csv and the dialog program choose
// and check their separators from (cli/separator_choice.h). It changes no state of the process:
// every conversion takes its separators from its caller. This unit is the engine's one door to
// the registry; the core (sheet_csv, csv_to_db, db_to_csv) links no registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tabrel {

// The first character of a regional value, as the CSV files hold it: its Windows-1252 byte.
// A character that Windows-1252 lacks (U+0416) has none; lacking then holds it and byte is NUL.
// The Win32 registry gives the value's characters whole; a text of the file store is taken as
// UTF-8 where it starts with a UTF-8 character, else its first byte as Windows-1252 (a .reg
// file saved in Windows-1252), one of the five that Windows-1252 leaves undefined as the C1
// control of its number, as Windows reads them.
struct RegionalCharacter {
    char byte = '\0';
    uint32_t lacking = 0;
    friend bool operator==(const RegionalCharacter&, const RegionalCharacter&) = default;
};

// The first characters of the regional settings "sList" and "sDecimal"; nothing for a value
// that is missing or empty. Reads only: it changes no separator and writes nothing.
struct RegionalSeparators {
    std::optional<RegionalCharacter> list;
    std::optional<RegionalCharacter> decimal;
    // What keeps the registry from being read (RegistryProblem), empty when nothing does.
    std::string problem;
};
RegionalSeparators ReadRegionalSeparators();

}  // namespace tabrel

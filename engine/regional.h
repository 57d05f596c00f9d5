// The regional separators: ReadRegionalSeparators reads "sList" and "sDecimal" under
// HKEY_CURRENT_USER\Control Panel\International, which tabrel-csv and the dialog program choose
// and check their separators from (cli/separator_choice.h). Below are also the process-wide
// separators and the conversions with them, which each conversion first reloads from the
// regional settings. This unit is the engine's one door to the registry; the core (sheet_csv,
// csv_to_db, db_to_csv) takes its separators from its caller and links no registry.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#include "engine/sheet_csv.h"

namespace tabrel {

// The process-wide separators, "," and "." at start, reloaded by LoadLocaleSeparators.
extern char g_listSeparator;
extern char g_decimalSymbol;

// The first characters of the regional settings "sList" and "sDecimal"; nothing for a value
// that is missing or empty. Reads only: it changes no separator and writes nothing.
struct RegionalSeparators {
    std::optional<char> list;
    std::optional<char> decimal;
    // What keeps the registry from being read (RegistryProblem), empty when nothing does.
    std::string problem;
};
RegionalSeparators ReadRegionalSeparators();

// Sets g_listSeparator and g_decimalSymbol from the regional settings; a missing or empty
// value leaves the character as it was.
void LoadLocaleSeparators();

// Returns the process-wide separators.
Separators CurrentSeparators();

// SplitCsvLine with the process-wide separators, for a NUL-terminated line.
int SplitCsvLine(const char* line, std::vector<std::string>& fields);

// The conversions with the separators of the regional settings (LoadLocaleSeparators first).
ConvStatus ConvertCsvToPdb(const char* csvPath, const char* pdbPath);
ConvStatus ConvertPdbToCsv(const char* pdbPath, const char* csvPath);

}  // namespace tabrel

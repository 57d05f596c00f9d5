/*
 * Takes the first characters of two registry values into two process-wide characters and passes
 * those to the core's overloads that take Separators. Both conversions reload them first;
 * SplitCsvLine uses what the last load left.
 */
#include "engine/regional.h"

#include "desktop/registry_backend.h"
#include "desktop/registry_path.h"

namespace tabrel {

char g_listSeparator = ',';
char g_decimalSymbol = '.';

namespace {

constexpr const char* kInternationalKey = "HKEY_CURRENT_USER\\Control Panel\\International";

// Reads a regional value and returns its first character, nothing when it is empty.
std::optional<char> RegionalCharacter(const char* valueName) {
    char buffer[512];
    // Emptied beforehand, so that a read that leaves the buffer untouched counts as no value.
    buffer[0] = '\0';
    RegPathValue(kInternationalKey, valueName, buffer, nullptr);
    return buffer[0] != '\0' ? std::optional<char>(buffer[0]) : std::nullopt;
}

}  // namespace

RegionalSeparators ReadRegionalSeparators() {
    RegionalSeparators regional;
    regional.decimal = RegionalCharacter("sDecimal");
    regional.list = RegionalCharacter("sList");
    regional.problem = RegistryProblem();
    return regional;
}

void LoadLocaleSeparators() {
    RegionalSeparators regional = ReadRegionalSeparators();
    // The current character is the fallback: with '|' loaded and no "sList", '|' stays, even if
    // "sDecimal" changes the other.
    g_decimalSymbol = regional.decimal.value_or(g_decimalSymbol);
    g_listSeparator = regional.list.value_or(g_listSeparator);
}

Separators CurrentSeparators() {
    // List first, then decimal: both are char, so a swap would still compile.
    return Separators{g_listSeparator, g_decimalSymbol};
}

int SplitCsvLine(const char* line, std::vector<std::string>& fields) {
    return SplitCsvLine(std::string_view(line), fields, CurrentSeparators());
}

ConvStatus ConvertCsvToPdb(const char* csvPath, const char* pdbPath) {
    LoadLocaleSeparators();
    return ConvertCsvToPdb(csvPath, pdbPath, CurrentSeparators());
}

ConvStatus ConvertPdbToCsv(const char* pdbPath, const char* csvPath) {
    // Must come before CurrentSeparators, which copies the characters.
    LoadLocaleSeparators();
    return ConvertPdbToCsv(pdbPath, csvPath, CurrentSeparators());
}

}  // namespace tabrel

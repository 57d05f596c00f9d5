#include "engine/regional.h"

#include "desktop/registry_backend.h"
#include "desktop/registry_path.h"
#include "engine/windows1252.h"

namespace tabrel {

char g_listSeparator = ',';
char g_decimalSymbol = '.';

namespace {

constexpr const char* kInternationalKey = "HKEY_CURRENT_USER\\Control Panel\\International";

// Reads a regional value and returns its first character, nothing when it is empty.
std::optional<RegionalCharacter> FirstCharacter(const char* valueName) {
    char buffer[kRegReadCapacity];
    RegPathReadText(kInternationalKey, valueName, buffer);
    const std::string_view text(buffer);
    if (text.empty()) {
        return std::nullopt;
    }
    uint32_t codePoint = 0;
    if (!DecodeUtf8(text, 0, codePoint)) {
        auto byte = static_cast<unsigned char>(text[0]);
        if (!Windows1252ToCodePoint(byte, codePoint)) {
            codePoint = byte;
        }
    }
    unsigned char byte = 0;
    if (!CodePointToWindows1252(codePoint, byte)) {
        return RegionalCharacter{'\0', codePoint};
    }
    return RegionalCharacter{static_cast<char>(byte), 0};
}

// The separator of a regional character, else the one in force.
char Usable(const std::optional<RegionalCharacter>& regional, char current) {
    return regional && regional->lacking == 0 ? regional->byte : current;
}

}  // namespace

RegionalSeparators ReadRegionalSeparators() {
    RegionalSeparators regional;
    regional.decimal = FirstCharacter("sDecimal");
    regional.list = FirstCharacter("sList");
    regional.problem = RegistryProblem();
    return regional;
}

void LoadLocaleSeparators() {
    RegionalSeparators regional = ReadRegionalSeparators();
    g_decimalSymbol = Usable(regional.decimal, g_decimalSymbol);
    g_listSeparator = Usable(regional.list, g_listSeparator);
}

Separators CurrentSeparators() {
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
    LoadLocaleSeparators();
    return ConvertPdbToCsv(pdbPath, csvPath, CurrentSeparators());
}

}  // namespace tabrel

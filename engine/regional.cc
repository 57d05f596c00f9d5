/*
 * Reads the user's decimal symbol and list separator from the registry and turns the first
 * character of each into a Windows-1252 byte.
 */
#include "engine/regional.h"

#include "desktop/registry_backend.h"
#include "desktop/registry_path.h"
#include "engine/windows1252.h"

namespace tabrel {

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
    // Text that is not valid UTF-8 is taken as Windows-1252, and a byte undefined there stands for
    // its own number.
    if (!DecodeUtf8(text, 0, codePoint)) {
        auto byte = static_cast<unsigned char>(text[0]);
        if (!Windows1252ToCodePoint(byte, codePoint)) {
            codePoint = byte;
        }
    }
    unsigned char byte = 0;
    if (!CodePointToWindows1252(codePoint, byte)) {
        // Outside Windows-1252 there is no byte to give, so the code point is reported instead.
        return RegionalCharacter{'\0', codePoint};
    }
    return RegionalCharacter{static_cast<char>(byte), 0};
}

}  // namespace

RegionalSeparators ReadRegionalSeparators() {
    RegionalSeparators regional;
    regional.decimal = FirstCharacter("sDecimal");
    regional.list = FirstCharacter("sList");
    // Asked for after both reads.
    regional.problem = RegistryProblem();
    return regional;
}

}  // namespace tabrel

#include "desktop/settings.h"

#include <cstdio>

#include "desktop/palm_user.h"
#include "desktop/registry_path.h"
#include "platform/text.h"

namespace tabrel {

char g_settingsKey[kSettingsKeySize];

namespace {

constexpr size_t kValueSize = 512;

// Writes text as valueName when it is not empty; the write's status is not looked at.
void WriteIfNotEmpty(const char* key, const char* valueName, const std::string& text) {
    if (text.empty()) {
        return;
    }
    char value[kValueSize];
    CopyCut(value, kValueSize, text);
    RegPathValue(key, valueName, value, nullptr);
}

}  // namespace

void FormSettingsKey(char* key) {
    std::snprintf(key, kSettingsKeySize, "%s%s\\%s", kMakerKeyPrefix, kProductName,
                  kSettingsKeyName);
}

std::string ReadSettingOrDefault(const char* key, const char* valueName, const char* defaultText) {
    char value[kPathReadCapacity];
    RegPathReadLong(key, valueName, value, kPathReadCapacity);
    if (value[0] == '\0' && defaultText != nullptr) {
        return defaultText;
    }
    return value;
}

bool LeadingNumberIsPositive(const char* text) {
    while (IsAtoiSpace(*text)) {
        ++text;
    }
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    // The sign and whether any digit before the first other character is nonzero decide;
    // the value itself never needs to be formed, so no text can overflow it.
    bool nonzero = false;
    for (; *text >= '0' && *text <= '9'; ++text) {
        nonzero = nonzero || *text != '0';
    }
    return nonzero && !negative;
}

int ReadSavedDirectionInverted(const char* key) {
    char value[kValueSize];
    value[0] = '\0';
    RegPathValue(key, kFuncValue, value, nullptr);
    return LeadingNumberIsPositive(value) ? 0 : 1;
}

void SaveSettings(const char* key, int csvToPdb, const std::string& csvIn,
                  const std::string& csvOut, const std::string& pdbIn, const std::string& pdbOut) {
    char func[kValueSize];
    std::snprintf(func, sizeof func, "%d", csvToPdb != 0 ? 1 : 0);
    RegPathValue(key, kFuncValue, func, nullptr);
    WriteIfNotEmpty(key, kCsvInValue, csvIn);
    WriteIfNotEmpty(key, kCsvOutValue, csvOut);
    WriteIfNotEmpty(key, kPdbInValue, pdbIn);
    WriteIfNotEmpty(key, kPdbOutValue, pdbOut);
}

}  // namespace tabrel

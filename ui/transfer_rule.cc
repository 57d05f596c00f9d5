#include "ui/transfer_rule.h"

#include <cstdio>
#include <cstring>

namespace tabrel::ui {
namespace {

constexpr char kDatabaseExtension[] = ".pdb";
constexpr size_t kExtensionLength = sizeof kDatabaseExtension - 1;

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares the first length characters of a with all of b, ignoring the case of A to Z, as
// _stricmp does in the C locale.
bool EqualIgnoringCase(const char* a, size_t length, const char* b) {
    if (std::strlen(b) != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsInstallFolderTarget(const char* output, const char* installFolder) {
    const char* lastSeparator = std::strrchr(output, '\\');
    if (lastSeparator == nullptr) {
        return false;
    }
    size_t folderLength = static_cast<size_t>(lastSeparator - output);
    if (!EqualIgnoringCase(output, folderLength, installFolder)) {
        return false;
    }
    const char* name = lastSeparator + 1;
    size_t nameLength = std::strlen(name);
    return nameLength > kExtensionLength &&
           std::strcmp(name + nameLength - kExtensionLength, kDatabaseExtension) == 0;
}

void FormInstallFlagName(char* name, size_t size, const char* userId) {
    std::snprintf(name, size, "Install%s", userId);
}

}  // namespace tabrel::ui

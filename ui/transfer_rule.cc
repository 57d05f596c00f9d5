/*
 * Decides whether an output path names a database directly in the install folder, and builds the
 * name of the value that flags an install for a user.
 */
#include "ui/transfer_rule.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/text.h"

namespace tabrel::ui {
namespace {

constexpr char kDatabaseExtension[] = ".pdb";
constexpr size_t kExtensionLength = sizeof kDatabaseExtension - 1;

}  // namespace

bool IsInstallFolderTarget(const char* output, const char* installFolder) {
    const char* lastSeparator = std::strrchr(output, '\\');
    if (lastSeparator == nullptr) {
        return false;
    }
    size_t folderLength = static_cast<size_t>(lastSeparator - output);
    if (!EqualsIgnoringAsciiCase(std::string_view(output, folderLength), installFolder)) {
        return false;
    }
    const char* name = lastSeparator + 1;
    size_t nameLength = std::strlen(name);
    // Strictly longer, so a bare ".pdb" fails and the subtraction stays above zero: for "x.pdb"
    // the comparison starts at 5 - 4 = 1.
    return nameLength > kExtensionLength &&
           std::strcmp(name + nameLength - kExtensionLength, kDatabaseExtension) == 0;
}

void FormInstallFlagName(char* name, size_t size, const char* userId) {
    std::snprintf(name, size, "Install%s", userId);
}

}  // namespace tabrel::ui

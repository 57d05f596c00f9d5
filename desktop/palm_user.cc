/*
 * Walks the numbered user keys upward from 0, copying names into the shared table g_userNames
 * until one reads empty or the table is full. The chooser runs after the table is complete,
 * because it picks from it, and the position it returns is also the number of the key from which
 * Path and ID are read.
 */
#include "desktop/palm_user.h"

#include <cstdio>
#include <string>

#include "desktop/registry_path.h"
#include "platform/text.h"

namespace tabrel {

char g_userNames[kUserSlots][kUserNameSize];
char g_userPath[kUserPathSize];
char g_userId[kUserIdSize];

namespace {

constexpr char kUserKeyName[] = "User";
constexpr size_t kValueSize = 512;

// Reads the string value name of key into text (kValueSize bytes); empty when missing.
void ReadValue(const char* key, const char* name, char* text) {
    text[0] = '\0';
    RegPathValue(key, name, text, nullptr);
}

}  // namespace

void FormUserKey(char* key, int number) {
    std::snprintf(key, kUserKeySize, "%s%s\\%s%d", kMakerKeyPrefix, kProductName, kUserKeyName,
                  number);
}

short SelectPalmUser(char* userId, char* userPath, UserChooser chooser) {
    userId[0] = '\0';
    userPath[0] = '\0';

    char key[kUserKeySize];
    char value[kValueSize];
    size_t count = 0;
    for (;;) {
        if (count == kMaxUsers) {
            break;  // the table is full; the users after it are not listed
        }
        FormUserKey(key, static_cast<int>(count));
        // Asked before ReadValue, because that read creates a missing key and would hide whether
        // it had been there.
        bool existed = RegKeyExists(key);
        ReadValue(key, "Name", value);
        if (value[0] == '\0') {
            if (!existed) {
                RegDeletePath(key);  // the read above created it
            }
            break;
        }
        CopyCut(g_userNames[count], kUserNameSize, value);
        ++count;
    }
    if (count == 0) {
        g_userNames[0][0] = '\0';
        return 1;
    }
    // count is at most 63 here, so the end mark still fits the 64 slots.
    g_userNames[count][0] = '\0';

    int number = 0;
    if (count > 1 && chooser != nullptr) {
        number = chooser();
        if (number < 0 || static_cast<size_t>(number) >= count) {
            number = 0;
        }
    }
    FormUserKey(key, number);
    ReadValue(key, "Path", value);
    CopyCut(userPath, kUserPathSize, value);
    ReadValue(key, "ID", value);
    CopyCut(userId, kUserIdSize, value);
    return 0;
}

}  // namespace tabrel

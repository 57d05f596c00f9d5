// The Palm desktop user the converter works for.
//
// The Tabrel desktop installation records its users under the product key as User0, User1, ...
// each with the string values "Name", "Path" and "ID". The numbers are consecutive: the first
// number whose "Name" reads empty ends the list. SelectPalmUser finds them, lets the caller's
// chooser pick one when there are several, and reads the chosen user's Path and ID.
#pragma once

#include <cstddef>

namespace tabrel {

inline constexpr char kMakerKeyPrefix[] = "HKEY_CURRENT_USER\\Software\\Marlowen\\";
inline constexpr char kProductName[] = "Tabrel";

// The name table: kUserSlots slots of kUserNameSize bytes, each name cut to kUserNameSize - 1
// characters. The slot after the last name starts with NUL, so at most kMaxUsers are listed.
inline constexpr size_t kUserSlots = 64;
inline constexpr size_t kUserNameSize = 64;
inline constexpr size_t kMaxUsers = kUserSlots - 1;
inline constexpr size_t kUserPathSize = 512;
inline constexpr size_t kUserIdSize = 64;  // an ID is cut to kUserIdSize - 1 characters
inline constexpr size_t kUserKeySize = 512;

extern char g_userNames[kUserSlots][kUserNameSize];
extern char g_userPath[kUserPathSize];
extern char g_userId[kUserIdSize];

// Runs the choice among the names of g_userNames and returns the chosen position; a negative
// result (nothing chosen) counts as position 0.
using UserChooser = int (*)();

// Forms the key path of user number into key, which holds kUserKeySize bytes.
void FormUserKey(char* key, int number);

// Fills g_userNames and picks a user: with one user that one, with several the chooser's
// choice. userId (kUserIdSize bytes) and userPath (kUserPathSize bytes) then hold the user's ID
// and Path, each empty when missing. Returns 0 when a user was chosen, 1 when there is none
// (both buffers empty). The key of the number at which the list ended is removed when this
// call's own read created it; a key that was there before (values without a "Name") is kept.
short SelectPalmUser(char* userId, char* userPath, UserChooser chooser);

}  // namespace tabrel
